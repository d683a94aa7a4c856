// The audio-kit seam over OpenAL Soft: the driver list is OpenAL's device list, the
// kit mixes everything in software (no hardware channels), and a channel is a voice
// of the engine in one of 128 slots.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "oslayer/openal/alengine_internal.h"
#include "oslayer/openal/sndkit.h"

namespace {

// Init cuts a larger channel count down to this, so a request for 5000 gives 1024 slots.
constexpr uint32_t kMaxSlots = 1024;

// A sound handle that holds one reference to the engine's data. Each voice playing it holds
// another, so releasing the sound does not take the samples from a channel still playing. The
// engine pointer is borrowed, so sounds must be released before the system that made them.
class AlKitSound final : public IKitSound {
public:
    AlKitSound(AlEngine* engine, AlData* data, uint32_t mode) : engine_(engine), data_(data), mode_(mode) {}
    void Release() override {
        engine_->ReleaseData(data_);
        delete this;
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) override {
        return engine_->LockData(data_, offset, bytes, p1, n1, p2, n2);
    }
    // The arguments are ignored because the engine itself remembers which range is locked.
    bool Unlock(void*, uint32_t, void*, uint32_t) override {
        engine_->UnlockData(data_);
        return true;
    }
    AlData* Data() const { return data_; }
    uint32_t Mode() const { return mode_; }

private:
    // Private, so that a sound can only end through Release, which also gives the data reference
    // back.
    ~AlKitSound() override = default;
    AlEngine* engine_;
    AlData* data_;
    uint32_t mode_;
};

// A voice stays in its slot after its sound has ended, until the slot is reused or stopped. The
// generation rises with each new voice, which makes handles to earlier sounds in the same slot
// fail in Find.
struct Slot {
    AlVoice* voice = nullptr;
    uint32_t generation = 0;
    bool paused = false;
    bool loop = false;
};

class AlKitSystem final : public IKitSystem {
public:
    AlKitSystem() {
        // The driver list: every output device OpenAL names, the default first.
        const char* list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
        // Without the extension behind the fuller list the first query gives null, and the basic
        // list is tried.
        if (!list) list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        // The names lie one after another, each ended by a zero, with an empty name closing the
        // list: "A\0B\0\0" gives two drivers.
        for (const char* p = list; p && *p; p += strlen(p) + 1) drivers_.emplace_back(p);
        if (drivers_.empty()) drivers_.emplace_back("OpenAL Soft");
    }
    void Release() override {
        CloseAll();
        delete this;
    }
    bool GetNumDrivers(int32_t* count) override {
        *count = int32_t(drivers_.size());
        return true;
    }
    bool GetDriverName(int32_t driver, char* name, uint32_t size) override {
        if (driver < 0 || size_t(driver) >= drivers_.size()) return false;
        StrCopyA(name, drivers_[size_t(driver)].c_str(), size);
        return true;
    }
    bool GetDriverCaps(int32_t driver, KitDriverCaps* caps) override {
        if (driver < 0 || size_t(driver) >= drivers_.size()) return false;
        *caps = {0, 8000, 192000, kKitSpeakerStereo};
        return true;
    }
    // The count is checked but not kept; the one passed to Init sizes the slots.
    bool SetChannelCount(int32_t count) override { return !engine_ && count > 0; }
    bool SetSpeakerMode(int32_t mode) override {
        if (engine_) return false;
        // The mix is stereo; other layouts are the output library's configuration.
        if (mode != kKitSpeakerStereo) LogPrintfA(1, "Audio kit: speaker mode %d mixed as stereo", mode);
        return true;
    }
    // Only the samples per buffer are kept, for Init to hand to the engine. The buffer count is
    // checked and then dropped.
    bool SetMixBuffers(uint32_t samples, int32_t count) override {
        if (engine_ || samples == 0 || count <= 0) return false;
        periodSamples_ = samples;
        return true;
    }
    bool SetOutput(int32_t type) override {
        if (engine_) return false;
        if (type != kKitOutputAuto) LogPrintfA(1, "Audio kit: output type %d not offered, default output used", type);
        return true;
    }
    bool Init(int32_t channels, uint32_t) override {
        if (engine_ || channels <= 0) return false;
        engine_ = AlEngine::Open({periodSamples_});
        if (!engine_) return false;
        // The slots are not resized again until CloseAll, so a Slot pointer from Find stays valid
        // through a call.
        slots_.assign(size_t(channels) < kMaxSlots ? size_t(channels) : kMaxSlots, Slot{});
        return true;
    }
    bool GetHardwareChannels(int32_t* count2d, int32_t* count3d) override {
        if (!engine_) return false;
        *count2d = 0;
        *count3d = 0;
        return true;
    }
    bool Set3dSettings(float, float distanceFactor, float rolloff) override {
        if (!engine_) return false;
        engine_->SetDistanceFactor(distanceFactor);
        engine_->SetRolloff(rolloff);
        return true;
    }
    // There is one listener, number 0. The unnamed vectors are not used.
    bool SetListener(int32_t listener, const float position[3], const float*, const float forward[3],
                     const float*) override {
        if (!engine_ || listener != 0) return false;
        engine_->SetListener(position, forward);
        return true;
    }
    // Nothing needs a regular push here, since the engine keeps its rings queued by itself; the
    // result only tells whether Init has succeeded.
    bool Update() override { return engine_ != nullptr; }
    IKitSound* CreateSound(const void* data, uint32_t mode, const KitSoundInfo& info) override {
        if (!engine_ || info.bytes == 0) return nullptr;
        AlData* d = engine_->CreateData(info.channels, info.frequency, info.bytes, data, (mode & kKitSoundRing) != 0);
        return d ? new AlKitSound(engine_, d, mode) : nullptr;
    }
    bool PlaySound(IKitSound* sound, bool paused, KitChannel* channel) override {
        if (!engine_ || !sound) return false;
        // The cast is unchecked: the sound must come from this system's CreateSound.
        auto* s = static_cast<AlKitSound*>(sound);
        // A free slot: never used, or its voice has ended and is not paused.
        size_t index = slots_.size();
        for (size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            // The paused test comes first because IsPlaying is false for a paused voice too, and
            // without it a waiting channel would lose its slot.
            if (!slot.voice || (!slot.paused && !engine_->IsPlaying(slot.voice))) {
                index = i;
                break;
            }
        }
        // With all slots busy the call fails; no playing voice is cut off to make room.
        if (index == slots_.size()) return false;
        Slot& slot = slots_[index];
        if (slot.voice) engine_->DestroyVoice(slot.voice);
        slot.voice = engine_->CreateVoice(s->Data(), (s->Mode() & kKitSound3d) != 0);
        if (!slot.voice) return false;
        // 22 bits of generation above 10 bits of slot number fill the 32-bit handle. Index 2 in
        // generation 5 gives 5 * 1024 + 3 = 5123, which Find splits back into 5 and 2. After
        // 0x3FFFFF the generation starts again at 0.
        slot.generation = (slot.generation + 1) & 0x3FFFFF;
        // Marked paused before it has ever played, so that ChannelSetPaused below sees a change
        // and really starts it. A caller asking for a paused start can set volume, pan and
        // position before anything is heard.
        slot.paused = true;
        slot.loop = (s->Mode() & kKitSoundLoop) != 0;
        *channel = (slot.generation << 10) | uint32_t(index + 1);
        if (!paused) ChannelSetPaused(*channel, false);
        return true;
    }
    bool ChannelSetPaused(KitChannel channel, bool paused) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        // Repeating the current state does nothing, so a second unpause does not touch the voice.
        if (paused == slot->paused) return true;
        slot->paused = paused;
        if (paused) {
            engine_->Stop(slot->voice);
        } else {
            // No rewind: the voice goes on from where Stop left it, or from the beginning on its
            // first play.
            engine_->Play(slot->voice, slot->loop, false);
        }
        return true;
    }
    bool ChannelSetVolume(KitChannel channel, float volume) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        engine_->SetGain(slot->voice, volume);
        return true;
    }
    bool ChannelSetPan(KitChannel channel, float pan) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        engine_->SetPan(slot->voice, pan);
        return true;
    }
    bool ChannelSetFrequency(KitChannel channel, float frequency) override {
        Slot* slot = Find(channel);
        if (!slot || frequency <= 0) return false;
        // The engine takes a ratio to the sound's own rate: 22050 asked of a 44100 sound gives
        // 0.5, half speed and an octave down.
        engine_->SetPitch(slot->voice, frequency / float(engine_->VoiceRate(slot->voice)));
        return true;
    }
    bool ChannelSetLoopCount(KitChannel channel, int32_t count) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        // Looping is on or off: 0 plays once, any other count repeats without end. The slot keeps
        // the flag too, because the next unpause passes it to Play.
        slot->loop = count != 0;
        engine_->SetLoop(slot->voice, slot->loop);
        return true;
    }
    bool ChannelSet3dMinMax(KitChannel channel, float minDistance, float maxDistance) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        engine_->SetDistances(slot->voice, minDistance, maxDistance);
        return true;
    }
    bool ChannelSet3dAttributes(KitChannel channel, const float position[3], const float*) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        engine_->SetPosition(slot->voice, position);
        return true;
    }
    // A paused channel counts as playing, so that a caller polling for the end does not give it up
    // early.
    bool ChannelIsPlaying(KitChannel channel, bool* playing) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        *playing = slot->paused || engine_->IsPlaying(slot->voice);
        return true;
    }
    bool ChannelGetPosition(KitChannel channel, uint32_t* bytes) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        *bytes = engine_->Position(slot->voice);
        return true;
    }
    bool ChannelStop(KitChannel channel) override {
        Slot* slot = Find(channel);
        if (!slot) return false;
        engine_->DestroyVoice(slot->voice);
        // The empty voice pointer makes the old handle fail at once; the generation moves on only
        // at the next PlaySound.
        slot->voice = nullptr;
        slot->paused = false;
        return true;
    }

private:
    ~AlKitSystem() override = default;
    Slot* Find(KitChannel channel) {
        // Slot numbers in handles start at 1. A handle with zero in its low ten bits wraps here to
        // 0xFFFFFFFF and fails the range test below.
        const uint32_t index = (channel & 0x3FF) - 1;
        if (!engine_ || channel == kKitNoChannel || index >= slots_.size()) return nullptr;
        Slot& slot = slots_[index];
        // The shift binds tighter than the comparison, so this compares the slot's generation with
        // the handle's upper 22 bits.
        return slot.voice && slot.generation == channel >> 10 ? &slot : nullptr;
    }
    void CloseAll() {
        if (!engine_) return;
        // Voices go before the engine, since DestroyVoice needs its lock and context.
        for (Slot& slot : slots_)
            if (slot.voice) engine_->DestroyVoice(slot.voice);
        slots_.clear();
        delete engine_;
        engine_ = nullptr;
    }

    std::vector<std::string> drivers_;
    std::vector<Slot> slots_;
    AlEngine* engine_ = nullptr;
    // Stays 0 unless SetMixBuffers is called before Init, which leaves the period to the library.
    uint32_t periodSamples_ = 0;
};

}  // namespace

// The new system has no engine, so most calls fail until Init succeeds. The caller ends it with
// Release.
IKitSystem* KitCreateOpenAl() { return new AlKitSystem; }
