// The output-device interface: every sound the sound system plays goes through one
// CSndDevice. The base class is the none device (every operation does nothing, every
// create gives null). Per-sound operations take a DevSound made by the same device,
// never null. The decode thread calls SetVolume, GetPlayPosition, LockSound,
// UnlockSound and EndLoop; every other call comes from the game thread.
#pragma once
#include <cstdint>

#include "sound/format/sndformat.h"

// A device's own reference-counted sound object; the caller never looks inside.
struct DevSoundObject;
using DevSound = DevSoundObject*;

// Creation flags the devices read.
constexpr uint32_t kSndFlagLoop = 0x10;
constexpr uint32_t kSndFlagPan = 0x100;
constexpr uint32_t kSndFlagFrequency = 0x200;
constexpr uint32_t kSndFlag3d = 0x400;
constexpr uint32_t kSndFlagOwnDistance = 0x1000;
constexpr uint32_t kSndFlagLoopAlt = 0x4000;
constexpr uint32_t kSndFlagStream = 0x40000000;  // a streamed ring, written while it plays
constexpr uint32_t kSndFlagsLooping = kSndFlagLoop | kSndFlagLoopAlt | kSndFlagStream;
// The largest streamed ring: eight seconds of 44.1 kHz 16-bit stereo.
constexpr uint32_t kSndStreamMaxBytes = 1411200;

// The leading fields of a sound instance's creation record, as the devices read them.
struct SndPlayParams {
    uint32_t flags;
    int32_t level;     // hundredths of a decibel, 0 loudest, -10000 silent
    float pan;         // -1 left .. 1 right
    float pitch;       // multiplies the format's sample rate
    float distance;    // the sound's own distance (flag 0x1000), world units
    float position[3];
};

// A reverb environment: levels in hundredths of a decibel, the rest floats.
struct SndEaxEnvironment {
    int32_t room, roomHF, roomLF;
    float roomRolloff, decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime, echoDepth, modulationTime, modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float diffusion, airAbsorptionHF;
};

// A sound's occlusion as the core computes it; `unused` is read by no device.
struct SndEaxOcclusion {
    int32_t direct, directHF, room, roomHF;
    float roomRolloff;
    int32_t obstruction;
    float unused, obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};

// The distance rules of SetDistanceModel, shared by the devices that place sounds.
struct SndDistanceModel {
    float rolloff;
    float minFactor;
    float maxFactor;
    float defaultDistance;
};
// Minimum and maximum distance of a 3D sound started with these flags and own distance.
void SndDistanceRange(const SndDistanceModel& model, uint32_t flags, float ownDistance, float* minDistance,
                      float* maxDistance);

// "None", "EAX 1" .. "EAX 5" for levels 0..5 (other levels: "None").
const char* SndEaxLevelName(uint32_t level);

// The window the core opens its devices on (any non-null value on this platform).
void SndDevSetWindow(void* window);
void* SndDevGetWindow();

class CSndDevice {
public:
    CSndDevice() = default;
    CSndDevice(const CSndDevice&) = delete;
    CSndDevice& operator=(const CSndDevice&) = delete;
    virtual ~CSndDevice() = default;

    virtual void RefSound(DevSound sound);
    virtual DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data);
    virtual void Shutdown();
    virtual DevSound DuplicateSound(DevSound sound);
    virtual int HasSeriousError();
    virtual uint32_t GetHardwareSoundCount();
    virtual const char* GetName();
    virtual uint32_t GetEaxLevel();
    virtual uint32_t Get2dChannels();
    virtual uint32_t Get3dChannels();
    virtual int GetPlayPosition(DevSound sound, uint32_t* position);
    virtual uint32_t GetSpeakerMode();
    virtual const char* GetVendor();
    virtual int Initialize();
    virtual int LockSound(DevSound sound, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                          uint32_t* n2);
    virtual void PlaySound(const SndPlayParams& params, const SndFormat& format, DevSound sound);
    virtual int IsPlaying(DevSound sound);
    virtual void ReleaseSound(DevSound sound);
    virtual void SetMaxEaxLevel(uint32_t level);
    virtual void SetMaxHardwareSounds(uint32_t count);
    virtual void SetForceStereo(int flag);
    virtual void SetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance);
    virtual void ClearSeriousError();
    virtual void EndLoop(DevSound sound);
    virtual void Update();
    virtual void SetFrequency(DevSound sound, uint32_t samplesPerSec);
    virtual void UpdateListener(const float position[3], const float facing[3]);
    virtual void SetEnvironment(const SndEaxEnvironment& environment);
    virtual void SetPan(DevSound sound, float pan);
    virtual void SetPosition(DevSound sound, const float position[3]);
    virtual void SetOcclusion(DevSound sound, const SndEaxOcclusion& occlusion);
    virtual void SetVolume(DevSound sound, int32_t level);
    virtual void UnlockSound(DevSound sound, void* p1, uint32_t n1, void* p2, uint32_t n2);
};

// The none device; the core compares its device pointer with this one.
CSndDevice* SndDevNone();
