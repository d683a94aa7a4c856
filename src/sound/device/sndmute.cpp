/*
 * Simulates playback as a byte position per voice, with no output. Voices sit in a linked list;
 * PlaySound rewinds one and marks it playing, and Update reads the clock and moves the playing
 * ones on until they end or wrap. Initialize has to come before the first Update, since it sets
 * the time measured from. Sample data is not kept: CreateSound ignores it, and every lock hands
 * out the same scratch array.
 */
#include "sound/device/sndmute.h"

#include <mutex>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/time/exetime.h"

namespace {

constexpr uint32_t kMaxStepMs = 200;
constexpr uint32_t kScratchInitial = 4410000;
constexpr uint32_t kLockSlack = 4096;

struct MuteVoice {
    int32_t refs = 1;
    SndFormat format{};
    uint32_t flags = 0;
    bool looping = false;
    uint32_t bytes = 0;
    uint32_t position = 0;
    bool playing = false;
    MuteVoice* prev = nullptr;
    MuteVoice* next = nullptr;
};

MuteVoice* Voice(DevSound sound) {
    ED_ASSERT(sound != nullptr);
    return reinterpret_cast<MuteVoice*>(sound);
}

class MuteDevice final : public CSndDevice {
public:
    explicit MuteDevice(SndClock clock) : clock_(clock) { scratch_.SetGrowStep(256); }
    // Voices still linked are freed whatever their count, so no handle may be used once the device
    // is gone.
    ~MuteDevice() override {
        while (head_) Unlink(head_, true);
    }

    void RefSound(DevSound sound) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++Voice(sound)->refs;
    }
    DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void*) override {
        auto* voice = new MuteVoice;
        voice->format = format;
        voice->flags = flags;
        voice->looping = (flags & kSndFlagsLooping) != 0;
        voice->bytes = bytes;
        std::lock_guard<std::mutex> hold(lock_);
        voice->prev = tail_;
        (tail_ ? tail_->next : head_) = voice;
        tail_ = voice;
        return reinterpret_cast<DevSound>(voice);
    }
    void Shutdown() override {
        std::lock_guard<std::mutex> hold(lock_);
        scratch_.SetCapacity(0, 0);
    }
    // A duplicate is the same voice with one more reference, so its holders share position and
    // playing state. RefSound takes the lock itself; holding it here as well would deadlock.
    DevSound DuplicateSound(DevSound sound) override {
        RefSound(sound);
        return sound;
    }
    int GetPlayPosition(DevSound sound, uint32_t* position) override {
        std::lock_guard<std::mutex> hold(lock_);
        *position = Voice(sound)->position;
        return 1;
    }
    int Initialize() override {
        std::lock_guard<std::mutex> hold(lock_);
        scratch_.Resize(kScratchInitial, 0);
        last_ = clock_();
        return 1;
    }
    int LockSound(DevSound sound, uint32_t, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2) override {
        Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        // All voices share the one scratch array, so only one lock may be open at a time, even
        // across different sounds.
        ED_ASSERT_MSG(!locked_, "MuteDevice::LockSound(): already locked");
        // Keeps bytes + 4096 from wrapping round to a tiny size.
        ED_ASSERT(bytes <= UINT32_MAX - kLockSlack);
        scratch_.Resize(bytes + kLockSlack, 0);
        locked_ = true;
        *p1 = scratch_.Data();
        *n1 = bytes;
        if (p2) *p2 = nullptr;
        if (n2) *n2 = 0;
        return 1;
    }
    void UnlockSound(DevSound sound, void*, uint32_t, void*, uint32_t) override {
        Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        ED_ASSERT_MSG(locked_, "MuteDevice::UnlockSound(): not locked");
        locked_ = false;
    }
    void PlaySound(const SndPlayParams&, const SndFormat&, DevSound sound) override {
        std::lock_guard<std::mutex> hold(lock_);
        MuteVoice* voice = Voice(sound);
        voice->position = 0;
        voice->playing = true;
    }
    int IsPlaying(DevSound sound) override {
        std::lock_guard<std::mutex> hold(lock_);
        return Voice(sound)->playing ? 1 : 0;
    }
    void ReleaseSound(DevSound sound) override {
        std::lock_guard<std::mutex> hold(lock_);
        MuteVoice* voice = Voice(sound);
        ED_ASSERT_MSG(voice->refs > 0, "MuteVoice released too often");
        if (--voice->refs == 0) Unlink(voice, true);
    }
    void EndLoop(DevSound sound) override {
        std::lock_guard<std::mutex> hold(lock_);
        Voice(sound)->looping = false;
    }
    // The clock runs here, every frame, rather than only when the listener moves:
    // one-shots must end even where the listener is updated at long intervals.
    void Update() override {
        std::lock_guard<std::mutex> hold(lock_);
        const uint32_t now = clock_();
        const int32_t diff = ExeTimeDiff(now, last_);
        // Stored even when no time has passed or the clock stepped back, so the next call measures
        // from here.
        last_ = now;
        if (diff <= 0) return;
        const uint32_t elapsed = uint32_t(diff) < kMaxStepMs ? uint32_t(diff) : kMaxStepMs;
        for (MuteVoice* v = head_; v; v = v->next) Advance(v, elapsed);
    }

private:
    // At 176400 bytes a second, the 200 ms limit moves a voice 35280 bytes. From 90000 in a sound
    // of 100000 that reaches 125280: a looping voice wraps to 25280, a one-shot stops and reports
    // 99999. The product is 64-bit so that it cannot overflow. An empty sound stops at position 0,
    // and the size test keeps the modulo from dividing by zero.
    static void Advance(MuteVoice* v, uint32_t elapsed) {
        if (!v->playing) return;
        const uint64_t step = uint64_t(elapsed) * v->format.avgBytesPerSec / 1000;
        const uint64_t position = v->position + step;
        if (position < v->bytes) {
            v->position = uint32_t(position);
        } else if (v->looping && v->bytes > 0) {
            v->position = uint32_t(position % v->bytes);
        } else {
            v->playing = false;
            v->position = v->bytes > 0 ? v->bytes - 1 : 0;
        }
    }
    // The caller holds lock_, except in the destructor. A voice at either end has no neighbour on
    // that side, so head_ or tail_ is changed instead.
    void Unlink(MuteVoice* v, bool destroy) {
        (v->prev ? v->prev->next : head_) = v->next;
        (v->next ? v->next->prev : tail_) = v->prev;
        if (destroy) delete v;
    }

    SndClock clock_;
    std::mutex lock_;
    MuteVoice* head_ = nullptr;
    MuteVoice* tail_ = nullptr;
    TArray<uint8_t> scratch_;
    bool locked_ = false;
    uint32_t last_ = 0;
};

}  // namespace

CSndDevice* SndDevMute() {
    static MuteDevice device(&ExeTimeGetMs);
    return &device;
}

CSndDevice* SndDevMuteCreate(SndClock clock) { return new MuteDevice(clock); }
