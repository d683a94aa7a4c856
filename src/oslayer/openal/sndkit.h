// The audio-kit seam: the shape of a software-mixing audio kit as the kit-shaped
// sound device calls it (a system with a driver list, speaker mode, mixing buffers
// and output type; 16-bit PCM sounds, 2D or 3D, with two-piece lock and unlock;
// channels that start paused; a listener and 3D settings). One implementation over
// OpenAL Soft (KitCreateOpenAl) and a scripted fake (sndkitfake.h). The caller
// serialises every call on one system with its own lock.
#pragma once
#include <cstdint>

// Speaker modes in the kit's numbering.
constexpr int32_t kKitSpeakerRaw = 0, kKitSpeakerMono = 1, kKitSpeakerStereo = 2, kKitSpeakerQuad = 3,
                  kKitSpeakerSurround = 4, kKitSpeaker51 = 5, kKitSpeaker71 = 6;
// Driver capability bits.
constexpr uint32_t kKitCapsEmulated = 0x2;
constexpr uint32_t kKitCapsReverb2 = 0x100, kKitCapsReverb3 = 0x200, kKitCapsReverb4 = 0x400;
// Output types.
constexpr int32_t kKitOutputAuto = 0, kKitOutputWaveform = 7, kKitOutputAsio = 10;
// Sound modes.
constexpr uint32_t kKitSound3d = 0x1;     // placed in world coordinates; else 2D
constexpr uint32_t kKitSoundLoop = 0x2;   // loops (loop count -1) unless the channel says otherwise
constexpr uint32_t kKitSoundRing = 0x4;   // written through Lock while it plays

// A channel: slot and generation; a channel that ended or was reused fails every call.
using KitChannel = uint32_t;
constexpr KitChannel kKitNoChannel = 0;

struct KitSoundInfo {
    uint32_t bytes;
    uint32_t channels;
    uint32_t frequency;  // samples per second
};

struct KitDriverCaps {
    uint32_t caps;
    int32_t minFrequency;
    int32_t maxFrequency;
    int32_t speakerMode;
};

class IKitSound {
public:
    virtual void Release() = 0;
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) = 0;
    virtual bool Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) = 0;
protected:
    virtual ~IKitSound() = default;
};

class IKitSystem {
public:
    virtual void Release() = 0;
    virtual bool GetNumDrivers(int32_t* count) = 0;
    virtual bool GetDriverName(int32_t driver, char* name, uint32_t size) = 0;
    virtual bool GetDriverCaps(int32_t driver, KitDriverCaps* caps) = 0;
    virtual bool SetChannelCount(int32_t count) = 0;
    virtual bool SetSpeakerMode(int32_t mode) = 0;
    virtual bool SetMixBuffers(uint32_t samples, int32_t count) = 0;
    virtual bool SetOutput(int32_t type) = 0;
    virtual bool Init(int32_t channels, uint32_t flags) = 0;
    virtual bool GetHardwareChannels(int32_t* count2d, int32_t* count3d) = 0;
    virtual bool Set3dSettings(float doppler, float distanceFactor, float rolloff) = 0;
    virtual bool SetListener(int32_t listener, const float position[3], const float velocity[3],
                             const float forward[3], const float up[3]) = 0;
    virtual bool Update() = 0;
    // Copies `info.bytes` bytes of data; null when the kit refuses.
    virtual IKitSound* CreateSound(const void* data, uint32_t mode, const KitSoundInfo& info) = 0;
    virtual bool PlaySound(IKitSound* sound, bool paused, KitChannel* channel) = 0;

    virtual bool ChannelSetPaused(KitChannel channel, bool paused) = 0;
    virtual bool ChannelSetVolume(KitChannel channel, float volume) = 0;  // linear
    virtual bool ChannelSetPan(KitChannel channel, float pan) = 0;
    virtual bool ChannelSetFrequency(KitChannel channel, float frequency) = 0;
    virtual bool ChannelSetLoopCount(KitChannel channel, int32_t count) = 0;  // -1 endless, 0 this pass
    virtual bool ChannelSet3dMinMax(KitChannel channel, float minDistance, float maxDistance) = 0;
    virtual bool ChannelSet3dAttributes(KitChannel channel, const float position[3], const float velocity[3]) = 0;
    virtual bool ChannelIsPlaying(KitChannel channel, bool* playing) = 0;
    virtual bool ChannelGetPosition(KitChannel channel, uint32_t* bytes) = 0;
    virtual bool ChannelStop(KitChannel channel) = 0;
protected:
    virtual ~IKitSystem() = default;
};

// Makes a system object; null when none can be made.
using KitCreateFn = IKitSystem* (*)();
// Over OpenAL Soft, on the default output device (the null output under ALSOFT_DRIVERS=null).
IKitSystem* KitCreateOpenAl();
