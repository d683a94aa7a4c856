// The DirectSound-shaped seam: a device with a primary buffer (deferred 3D listener and
// commit), secondary buffers with the usual capability flags, Lock/Unlock, Play, cursor,
// status, volume, pan, frequency, duplicates, 3D buffers, capabilities, property sets,
// device enumeration and the driver's version facts. Objects are reference counted
// (AddRef/Release); results are HRESULT-shaped (negative = failure). One implementation
// over OpenAL Soft (DsLibraryOpenAl) and a scripted fake (snddsfake.h). Any thread.
#pragma once
#include <atomic>
#include <cstdint>

using DsResult = int32_t;
constexpr DsResult kDsOk = 0;
constexpr DsResult kDsErrGeneric = int32_t(0x80004005);
constexpr DsResult kDsErrNoInterface = int32_t(0x80004002);
constexpr DsResult kDsErrInvalidParam = int32_t(0x80070057);
constexpr DsResult kDsErrUnsupported = int32_t(0x80004001);
constexpr DsResult kDsErrNoDriver = int32_t(0x88780078);
constexpr DsResult kDsErrBufferLost = int32_t(0x88780096);
// A fault the layer caught inside a call (the call did not complete).
constexpr DsResult kDsErrException = int32_t(0x8878FFFF);
inline bool DsFailed(DsResult r) { return r < 0; }

// Buffer capability flags.
constexpr uint32_t kDsbPrimary = 0x1;
constexpr uint32_t kDsbStatic = 0x2;
constexpr uint32_t kDsbLocHardware = 0x4;
constexpr uint32_t kDsbLocSoftware = 0x8;
constexpr uint32_t kDsbCtrl3d = 0x10;
constexpr uint32_t kDsbCtrlFrequency = 0x20;
constexpr uint32_t kDsbCtrlPan = 0x40;
constexpr uint32_t kDsbCtrlVolume = 0x80;
constexpr uint32_t kDsbGlobalFocus = 0x8000;
constexpr uint32_t kDsbGetCurrentPosition2 = 0x10000;
constexpr uint32_t kDsbMute3dAtMaxDistance = 0x20000;

constexpr uint32_t kDsPlayLooping = 0x1;
constexpr uint32_t kDsStatusPlaying = 0x1;
constexpr uint32_t kDsStatusLooping = 0x4;
constexpr uint32_t kDs3dImmediate = 0, kDs3dDeferred = 1;
constexpr uint32_t kDsCoopNormal = 1, kDsCoopPriority = 2;
constexpr uint32_t kDsSpeakerStereo = 4;
constexpr uint32_t kDsPropertyGet = 1, kDsPropertySet = 2;
// Description sizes: with the 3D algorithm identifier, and the older one without.
constexpr uint32_t kDsDescSize = 36, kDsDescSizeOld = 20;

struct DsGuid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    bool operator==(const DsGuid&) const = default;
};

struct DsWaveFormat {
    uint16_t formatTag, channels;
    uint32_t samplesPerSec, avgBytesPerSec;
    uint16_t blockAlign, bitsPerSample, extraSize;
};

struct DsBufferDesc {
    uint32_t size;  // kDsDescSize or kDsDescSizeOld
    uint32_t flags;
    uint32_t bufferBytes;
    const DsWaveFormat* format;  // null for the primary buffer
    DsGuid algorithm;            // read only with kDsDescSize
};

class IDsUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;  // the references left
protected:
    virtual ~IDsUnknown() = default;
};

// The reference count the implementations of these interfaces share: created with one
// reference, destroyed at the last release.
template <class Base>
class DsCounted : public Base {
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
protected:
    std::atomic<uint32_t> refs_{1};
};

class IDsPropertySet : public IDsUnknown {
public:
    virtual DsResult QuerySupport(const DsGuid& set, uint32_t id, uint32_t* support) = 0;
    virtual DsResult Set(const DsGuid& set, uint32_t id, const void* data, uint32_t bytes) = 0;
};

class IDs3dBuffer : public IDsUnknown {
public:
    virtual DsResult SetMinDistance(float distance, uint32_t apply) = 0;
    virtual DsResult SetMaxDistance(float distance, uint32_t apply) = 0;
    virtual DsResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
};

class IDs3dListener : public IDsUnknown {
public:
    virtual DsResult SetDistanceFactor(float factor, uint32_t apply) = 0;
    virtual DsResult SetRolloffFactor(float factor, uint32_t apply) = 0;
    virtual DsResult SetPosition(float x, float y, float z, uint32_t apply) = 0;
    virtual DsResult SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply) = 0;
    virtual DsResult CommitDeferredSettings() = 0;
};

class IDsBuffer : public IDsUnknown {
public:
    virtual DsResult GetCaps(uint32_t* flags, uint32_t* bytes) = 0;
    virtual DsResult GetFormat(DsWaveFormat* format) = 0;
    virtual DsResult SetFormat(const DsWaveFormat& format) = 0;  // the primary buffer's
    virtual DsResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                          uint32_t flags) = 0;
    virtual DsResult Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) = 0;
    virtual DsResult Restore() = 0;
    virtual DsResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual DsResult Stop() = 0;
    virtual DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual DsResult GetStatus(uint32_t* status) = 0;
    virtual DsResult SetVolume(int32_t level) = 0;  // hundredths of a decibel, -10000..0
    virtual DsResult SetPan(int32_t pan) = 0;       // -10000..10000
    virtual DsResult SetFrequency(uint32_t samplesPerSec) = 0;
    virtual DsResult Query3dBuffer(IDs3dBuffer** out) = 0;
    virtual DsResult QueryListener(IDs3dListener** out) = 0;  // the primary buffer's
    virtual DsResult QueryPropertySet(IDsPropertySet** out) = 0;
};

class IDsDevice : public IDsUnknown {
public:
    virtual DsResult GetSpeakerConfig(uint32_t* config) = 0;
    virtual DsResult SetSpeakerConfig(uint32_t config) = 0;
    virtual DsResult SetCooperativeLevel(void* window, uint32_t level) = 0;
    virtual DsResult CreateSoundBuffer(const DsBufferDesc& desc, IDsBuffer** out) = 0;
    virtual DsResult DuplicateSoundBuffer(IDsBuffer* master, IDsBuffer** out) = 0;
};

// What the driver file's version resource tells.
struct DsDriverVersion {
    uint32_t resourceBytes;  // 0: none
    char description[256];
    uint32_t versionMs, versionLs;
    bool hasUsEnglish;       // translation 0x0409 with code page 0x04B0
    char company[256];
};

using DsEnumCallback = bool (*)(const DsGuid* guid, const char* description, const char* module, void* context);

// The library: null entries are ones the library lacks.
struct DsLibrary {
    DsResult (*create)(IDsDevice** out);
    DsResult (*enumerate)(DsEnumCallback callback, void* context);
    DsResult (*getDeviceId)(const DsGuid& alias, DsGuid* out);
    bool (*driverVersion)(const char* module, DsDriverVersion* out);
    void (*unload)();
};

// Loads the library; false when it is missing.
using DsLoadFn = bool (*)(DsLibrary* out);
bool DsLibraryOpenAl(DsLibrary* out);

// The default playback device's alias.
constexpr DsGuid kDsDefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
