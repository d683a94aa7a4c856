/*
 * Plays sounds through a kit system made by the factory it is given. A DevSound is an FModVoice
 * holding a share of an FModSoundRef, so duplicates play the same samples on channels of their
 * own. Initialize creates and configures the kit and must come before Update, UpdateListener,
 * SetPosition and SetDistanceModel, which assert that the kit exists; the other per-channel
 * setters do nothing without a kit or a channel. SetMaxEaxLevel and SetForceStereo take effect
 * during Initialize, so they have to be called before it.
 */
#include "sound/device/fmoddevice.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"

namespace {

constexpr int32_t kKitChannels = 128;
constexpr uint32_t kMixSamples = 1024;
constexpr const char* kInfoSection = "DirectSound Device Info";

struct FModSoundRef {
    std::atomic<int32_t> refs{1};
    IKitSound* sound = nullptr;
};

// Its own count tracks the holders of this handle, apart from the count in ref, which tracks the
// voices sharing the kit sound. The channel stays kKitNoChannel until PlaySound succeeds.
struct FModVoice {
    std::atomic<int32_t> refs{1};
    FModSoundRef* ref = nullptr;
    KitChannel channel = kKitNoChannel;
};

FModVoice* Voice(DevSound sound) {
    ED_ASSERT(sound != nullptr);
    return reinterpret_cast<FModVoice*>(sound);
}

class FModDevice final : public CSndDevice {
public:
    explicit FModDevice(KitCreateFn createKit) : createKit_(createKit) {}
    ~FModDevice() override { Shutdown(); }

    void RefSound(DevSound sound) override { ++Voice(sound)->refs; }

    DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data) override {
        std::lock_guard<std::mutex> hold(lock_);
        uint32_t mode = 0;
        if (flags & kSndFlag3d) mode |= kKitSound3d;
        if (flags & kSndFlagsLooping) mode |= kKitSoundLoop;
        const KitSoundInfo info{bytes, format.channels, format.samplesPerSec};
        if (!data) {
            ED_ASSERT_MSG(bytes <= kSndStreamMaxBytes, "FModDevice::CreateSound(): stream larger than its staging");
            // Sounds without data start silent and are written while they play.
            if (staging_.empty()) staging_.resize(kSndStreamMaxBytes);
            // One buffer serves every stream and is cleared over the bytes used, so each new ring
            // starts from zeros. The size check above keeps this inside the 1411200 bytes
            // allocated on first use.
            memset(staging_.data(), 0, bytes);
            data = staging_.data();
            mode |= kKitSoundRing;
        }
        if (!system_) return nullptr;
        IKitSound* kitSound = system_->CreateSound(data, mode, info);
        if (!kitSound) return nullptr;
        auto* voice = new FModVoice;
        voice->ref = new FModSoundRef;
        voice->ref->sound = kitSound;
        return reinterpret_cast<DevSound>(voice);
    }

    // Setting system_ to null makes a second call do nothing, which the destructor relies on when
    // the caller has already shut the device down.
    void Shutdown() override {
        std::lock_guard<std::mutex> hold(lock_);
        if (system_) system_->Release();
        system_ = nullptr;
    }

    // The new voice has a count of 1 and no channel, so it must be played separately and has its
    // own volume and pan. LockSound through either voice reaches the same kit sound.
    DevSound DuplicateSound(DevSound sound) override {
        FModVoice* master = Voice(sound);
        auto* voice = new FModVoice;
        voice->ref = master->ref;
        ++voice->ref->refs;
        return reinterpret_cast<DevSound>(voice);
    }

    int HasSeriousError() override { return serious_.load() ? 1 : 0; }
    uint32_t GetEaxLevel() override { return eaxReported_; }
    uint32_t Get2dChannels() override { return channels2d_; }
    uint32_t Get3dChannels() override { return channels3d_; }
    uint32_t GetSpeakerMode() override { return speakerIndex_; }

    // Gives 0 and leaves position unwritten when the voice has no channel, so the caller has to
    // test the result first.
    int GetPlayPosition(DevSound sound, uint32_t* position) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        if (!system_ || v->channel == kKitNoChannel) return 0;
        return system_->ChannelGetPosition(v->channel, position) ? 1 : 0;
    }

    int Initialize() override {
        std::lock_guard<std::mutex> hold(lock_);
        if (InitializeLocked()) return 1;
        LogPrintfA(2, "Unable to initialize FMod.");
        return 0;
    }

    int LockSound(DevSound sound, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        return v->ref->sound->Lock(offset, bytes, p1, n1, p2, n2) ? 1 : 0;
    }

    void UnlockSound(DevSound sound, void* p1, uint32_t n1, void* p2, uint32_t n2) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        v->ref->sound->Unlock(p1, n1, p2, n2);
    }

    void PlaySound(const SndPlayParams& params, const SndFormat& format, DevSound sound) override {
        FModVoice* v = Voice(sound);
        ED_ASSERT(v->ref && v->ref->sound);
        std::lock_guard<std::mutex> hold(lock_);
        if (!system_) return;
        KitChannel channel = kKitNoChannel;
        // The channel starts paused and is let go at the end, so nothing is heard before volume,
        // pan and distances are set. On failure the voice keeps the channel value it had.
        if (!system_->PlaySound(v->ref->sound, true, &channel)) return;
        v->channel = channel;
        SetVolumeLocked(v, params.level);
        // A count of -1 repeats until EndLoop sets it to 0. Streams need it too, since their ring
        // must wrap while it is being refilled.
        if (params.flags & (kSndFlagLoop | kSndFlagStream)) system_->ChannelSetLoopCount(channel, -1);
        if (params.flags & kSndFlagPan) system_->ChannelSetPan(channel, params.pan);
        if (params.flags & kSndFlagFrequency)
            system_->ChannelSetFrequency(channel, float(format.samplesPerSec) * params.pitch);
        if ((params.flags & kSndFlag3d) && !serious_.load()) {
            float minDistance, maxDistance;
            SndDistanceRange(distance_, params.flags, params.distance, &minDistance, &maxDistance);
            system_->ChannelSet3dMinMax(channel, minDistance, maxDistance);
            const float still[3] = {0, 0, 0};
            system_->ChannelSet3dAttributes(channel, params.position, still);
        }
        system_->ChannelSetPaused(channel, false);
    }

    int IsPlaying(DevSound sound) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        bool playing = false;
        if (!system_ || v->channel == kKitNoChannel || !system_->ChannelIsPlaying(v->channel, &playing)) return 0;
        return playing ? 1 : 0;
    }

    // Two counts fall in turn: the handle's, then, once that reaches zero, the shared sound's.
    // With one duplicate, releasing the master takes the shared count from 2 to 1 and the
    // duplicate keeps its samples.
    void ReleaseSound(DevSound sound) override {
        FModVoice* v = Voice(sound);
        const int32_t left = --v->refs;
        ED_ASSERT_MSG(left >= 0, "FModVoice released too often");
        if (left > 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (--v->ref->refs == 0) {
            v->ref->sound->Release();
            delete v->ref;
        }
        if (system_ && v->channel != kKitNoChannel) system_->ChannelStop(v->channel);
        delete v;
    }

    void SetMaxEaxLevel(uint32_t level) override { maxEax_ = level; }
    void SetForceStereo(int flag) override { forceStereo_ = flag != 0; }

    // PlaySound reads the stored model when a sound starts, so voices already playing keep their
    // minimum and maximum distances, while the rolloff goes to the kit at once.
    void SetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) override {
        std::lock_guard<std::mutex> hold(lock_);
        ED_ASSERT(system_ != nullptr);
        distance_ = {rolloff, minFactor, maxFactor, defaultDistance};
        system_->Set3dSettings(1.0f, 0.0254f, rolloff);
    }

    void ClearSeriousError() override { serious_.store(false); }

    void EndLoop(DevSound sound) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        if (system_ && v->channel != kKitNoChannel) system_->ChannelSetLoopCount(v->channel, 0);
    }

    void Update() override {
        std::lock_guard<std::mutex> hold(lock_);
        ED_ASSERT(system_ != nullptr);
        system_->Update();
    }

    void SetFrequency(DevSound sound, uint32_t samplesPerSec) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        if (system_ && v->channel != kKitNoChannel) system_->ChannelSetFrequency(v->channel, float(samplesPerSec));
    }

    void UpdateListener(const float position[3], const float facing[3]) override {
        std::lock_guard<std::mutex> hold(lock_);
        ED_ASSERT(system_ != nullptr);
        const float still[3] = {0, 0, 0};
        const float up[3] = {0, 0, -1};
        system_->SetListener(0, position, still, facing, up);
    }

    void SetPan(DevSound sound, float pan) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        if (system_ && v->channel != kKitNoChannel) system_->ChannelSetPan(v->channel, pan);
    }

    void SetPosition(DevSound sound, const float position[3]) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        ED_ASSERT(system_ != nullptr);
        const float still[3] = {0, 0, 0};
        if (v->channel != kKitNoChannel) system_->ChannelSet3dAttributes(v->channel, position, still);
    }

    void SetVolume(DevSound sound, int32_t level) override {
        FModVoice* v = Voice(sound);
        std::lock_guard<std::mutex> hold(lock_);
        SetVolumeLocked(v, level);
    }

private:
    // The caller must hold lock_, which is not recursive. The level is in hundredths of a decibel
    // and becomes a linear factor: 0 gives 1.0, -600 about 0.5, -2000 gives 0.1 and -10000 gives
    // 0.00001.
    void SetVolumeLocked(FModVoice* v, int32_t level) {
        ED_ASSERT_MSG(level <= 0, "FModDevice::SetVolume(): level above 0");
        if (system_ && v->channel != kKitNoChannel)
            system_->ChannelSetVolume(v->channel, std::pow(10.0f, float(level) / 2000.0f));
    }

    // Runs with lock_ held and needs a window from SndDevSetWindow. A failed attempt leaves the
    // kit in system_, so the next one reuses it. Channel count, speaker mode, mix buffers and
    // output are all chosen before Init.
    bool InitializeLocked() {
        if (!SndDevGetWindow()) return false;
        if (!system_) system_ = createKit_();
        if (!system_) return false;
        ScanDrivers();
        system_->SetChannelCount(kKitChannels);
        KitDriverCaps caps{};
        if (!system_->GetDriverCaps(0, &caps)) return false;
        // Index 0 covers every mode not listed, stereo included. It is taken from the driver's
        // caps, so forcing stereo below does not change it.
        switch (caps.speakerMode) {
        case kKitSpeakerSurround: speakerIndex_ = 2; break;
        case kKitSpeaker51: speakerIndex_ = 3; break;
        case kKitSpeaker71: speakerIndex_ = 4; break;
        default: speakerIndex_ = 0; break;
        }
        if (forceStereo_) {
            system_->SetSpeakerMode(kKitSpeakerStereo);
        } else if (!SndGetOption(kSndOptKeepSpeakerMode)) {
            system_->SetSpeakerMode(caps.speakerMode);
        }
        // More buffers add delay but tolerate late mixing: 4 blocks of 1024 samples hold 4096, 10
        // hold 10240. An emulated driver gets 10 whatever the options say; otherwise, without the
        // fast option, quality 0 or 1 gives 8, 2 gives 6 and higher gives 4.
        int32_t buffers;
        if (caps.caps & kKitCapsEmulated) {
            buffers = 10;
        } else if (SndGetOption(kSndOptFastBuffers)) {
            buffers = 4;
        } else {
            const uint32_t quality = SndGetQuality();
            buffers = quality <= 1 ? 8 : quality == 2 ? 6 : 4;
        }
        system_->SetMixBuffers(kMixSamples, buffers);
        if (SndGetOption(kSndOptWinMm)) {
            system_->SetOutput(kKitOutputWaveform);
            system_->SetMixBuffers(kMixSamples, 10);
        } else if (SndGetOption(kSndOptAsio)) {
            system_->SetOutput(kKitOutputAsio);
        }
        // The chosen speaker mode may be what made Init fail, so it is tried once more in stereo
        // before giving up.
        if (!system_->Init(kKitChannels, 0)) {
            system_->SetSpeakerMode(kKitSpeakerStereo);
            if (!system_->Init(kKitChannels, 0)) return false;
        }
        int32_t count2d = 0, count3d = 0;
        if (!system_->GetHardwareChannels(&count2d, &count3d)) return false;
        // A negative count would become a huge unsigned value, so it is raised to 0 first.
        channels2d_ = uint32_t(count2d < 0 ? 0 : count2d);
        channels3d_ = uint32_t(count3d < 0 ? 0 : count3d);
        WriteInfo();
        return true;
    }

    // Takes the reverb level from the first driver whose caps, frequency range and speaker mode
    // equal those of the primary entry. The primary has to be listed before its match, because
    // drivers ahead of it are compared with the zeroed stereo default. No match leaves level 0.
    void ScanDrivers() {
        KitDriverCaps primary{0, 0, 0, kKitSpeakerStereo};
        eaxDetected_ = 0;
        int32_t count = 0;
        if (!system_->GetNumDrivers(&count)) count = 0;
        drivers_ = count;
        for (int32_t d = 0; d < count; ++d) {
            char name[129] = {};
            system_->GetDriverName(d, name, sizeof(name));
            KitDriverCaps caps{};
            if (!system_->GetDriverCaps(d, &caps)) continue;
            if (strcmp(name, "Primary Sound Driver") == 0) {
                primary = caps;
                continue;
            }
            if (caps.caps == primary.caps && caps.minFrequency == primary.minFrequency &&
                caps.maxFrequency == primary.maxFrequency && caps.speakerMode == primary.speakerMode) {
                eaxDetected_ = (caps.caps & kKitCapsReverb4) ? 4 : (caps.caps & kKitCapsReverb3) ? 3
                             : (caps.caps & kKitCapsReverb2) ? 2 : 0;
                break;
            }
        }
        // With the default limit of 3, a detected level 4 is reported as 3, while WriteInfo still
        // writes the detected 4.
        eaxReported_ = eaxDetected_ < maxEax_ ? eaxDetected_ : maxEax_;
    }

    void WriteInfo() {
        if (infoWritten_) return;
        infoWritten_ = true;
        TArray<char> text;
        StrAppendPrintfA(&text, "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                         int(channels3d_), int(channels2d_), SndEaxLevelName(eaxDetected_), int(drivers_));
        EdWriteSection(kInfoSection, text.Data());
    }

    KitCreateFn createKit_;
    std::mutex lock_;
    IKitSystem* system_ = nullptr;
    uint32_t channels2d_ = 0, channels3d_ = 0;
    int32_t drivers_ = 0;
    uint32_t eaxDetected_ = 0, eaxReported_ = 0, maxEax_ = 3;
    uint32_t speakerIndex_ = 0;
    bool forceStereo_ = false, infoWritten_ = false;
    std::atomic<bool> serious_{false};
    SndDistanceModel distance_{1.0f, 0.15f, 15.0f, 600.0f};
    std::vector<uint8_t> staging_;
};

}  // namespace

CSndDevice* SndDevFMod() {
    static FModDevice device(&KitCreateOpenAl);
    return &device;
}

CSndDevice* SndDevFModCreate(KitCreateFn createKit) { return new FModDevice(createKit); }
