// The DirectSound-shaped device's class, split over dsdevice.cpp (sounds and play),
// dsdevice_init.cpp (opening, hardware counts, EAX detection, the info section).
#pragma once
#include <atomic>
#include <mutex>

#include "base/containers/array.h"
#include "sound/device/dsdevice.h"

struct DsEaxGuids;

// Holds one reference to each interface it stores, with null meaning absent, and none to the
// sounds it hands out. The public methods take the lock where they need it; the private helpers
// that use the device object or property set expect it to be held already.
class DsDevice final : public CSndDevice {
public:
    explicit DsDevice(DsLoadFn load) : load_(load) {}
    ~DsDevice() override { Shutdown(); }

    void RefSound(DevSound sound) override;
    DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data) override;
    void Shutdown() override;
    DevSound DuplicateSound(DevSound sound) override;
    int HasSeriousError() override { return serious_.load() ? 1 : 0; }
    uint32_t GetHardwareSoundCount() override { return uint32_t(liveHardware_.load()); }
    const char* GetName() override { return name_; }
    uint32_t GetEaxLevel() override { return eaxDetected_; }
    uint32_t Get2dChannels() override { return channels2d_; }
    uint32_t Get3dChannels() override { return channels3d_; }
    int GetPlayPosition(DevSound sound, uint32_t* position) override;
    uint32_t GetSpeakerMode() override { return speakerIndex_; }
    const char* GetVendor() override { return vendor_; }
    int Initialize() override;
    int LockSound(DevSound sound, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2) override;
    void PlaySound(const SndPlayParams& params, const SndFormat& format, DevSound sound) override;
    int IsPlaying(DevSound sound) override;
    void ReleaseSound(DevSound sound) override;
    // Read only during initialization, so a later change waits for the next one.
    void SetMaxEaxLevel(uint32_t level) override { maxEax_ = level; }
    // Checked on each DuplicateSound call, so a change works at once. Streams created in hardware
    // add to the count but are not refused by this limit.
    void SetMaxHardwareSounds(uint32_t count) override { maxHardware_ = count; }
    void SetForceStereo(int flag) override { forceStereo_ = flag != 0; }
    void SetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) override;
    void ClearSeriousError() override { serious_.store(false); }
    void EndLoop(DevSound sound) override;
    void SetFrequency(DevSound sound, uint32_t samplesPerSec) override;
    void UpdateListener(const float position[3], const float facing[3]) override;
    void SetEnvironment(const SndEaxEnvironment& environment) override;
    void SetPan(DevSound sound, float pan) override;
    void SetPosition(DevSound sound, const float position[3]) override;
    void SetOcclusion(DevSound sound, const SndEaxOcclusion& occlusion) override;
    void SetVolume(DevSound sound, int32_t level) override;
    void UnlockSound(DevSound sound, void* p1, uint32_t n1, void* p2, uint32_t n2) override;

    uint32_t EaxInUse() const { return eaxInUse_; }

private:
    bool InitializeLocked();
    // Uses the device object without a check, so callers must know it exists.
    DsResult CreateBuffer(uint32_t flags, uint32_t bytes, const DsWaveFormat* format, const DsGuid& algorithm,
                          IDsBuffer** out);
    DsResult CreatePrimary(uint32_t flags);
    uint32_t CountHardwareVoices(uint32_t flags);
    void DetectEax();
    bool Supports(const DsGuid& set, uint32_t id);
    void WriteInfo();
    void NoteResult(DsResult r);
    void ReleaseEax();
    IDsBuffer* DuplicateInHardware(IDsBuffer* master, uint32_t masterFlags, uint32_t masterBytes);

    DsLoadFn load_;
    DsLibrary lib_{};
    bool loaded_ = false;
    std::mutex lock_;
    IDsDevice* ds_ = nullptr;
    IDsBuffer* primary_ = nullptr;
    // Null when the driver gives no 3D primary buffer; the 3D paths test this before they do
    // anything.
    IDs3dListener* listener_ = nullptr;
    // Never played: it is kept alive for its property set, through which the environment is sent.
    IDsBuffer* probe_ = nullptr;
    IDsPropertySet* props_ = nullptr;
    uint32_t descSize_ = kDsDescSize;
    char name_[48] = "Unknown Device";
    char vendor_[48] = "Unknown Vendor";
    uint32_t channels2d_ = 0, channels3d_ = 0;
    // Atomic because ReleaseSound and GetHardwareSoundCount touch it without the lock.
    std::atomic<int32_t> liveHardware_{0};
    int32_t devices_ = 0;
    // The first is what the driver passed, up to 5; the second is what is sent to it: 0, 2 or 3.
    uint32_t eaxDetected_ = 0, eaxInUse_ = 0;
    uint32_t speakerIndex_ = 0;
    // Raised by a missing driver or repeated commit exceptions. While it is up, PlaySound leaves
    // out the 3D settings.
    std::atomic<bool> serious_{false};
    bool forceStereo_ = false, infoWritten_ = false, priority_ = false;
    uint32_t maxEax_ = 5, maxHardware_ = 256;
    // In order: rolloff, minimum factor, maximum factor and default distance. These values hold
    // until SetDistanceModel replaces them, and they survive Shutdown.
    SndDistanceModel distance_{1.0f, 0.15f, 15.0f, 600.0f};
    uint32_t commitExceptions_ = 0;
    TArray<char> info_;
};

// Whether a buffer of these capabilities takes per-sound reverb settings.
constexpr uint32_t kDsOcclusionCaps = kDsbCtrl3d | kDsbLocHardware;
