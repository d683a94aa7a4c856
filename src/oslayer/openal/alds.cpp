// The DirectSound-shaped seam over OpenAL Soft: one device, buffers placed in software
// only (hardware placement is refused, so no hardware voices and no property sets),
// 3D settings deferred until the listener commits them.
#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/core/str.h"
#include "oslayer/openal/alengine_internal.h"
#include "oslayer/openal/sndds.h"

namespace {

// The one device this layer enumerates.
constexpr DsGuid kAlDeviceGuid = {0x6F70656E, 0x616C, 0x536F, {0x66, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// Enumerate reports this name and DriverVersion compares against it, so both must use the same
// constant.
constexpr const char* kAlModule = "openal";

// Turns hundredths of a decibel into a linear factor, with 20 dB for each power of ten. Level 0
// gives 1.0, -2000 gives 0.1 and -10000 gives 0.00001.
float GainOf(int32_t level) { return std::pow(10.0f, float(level) / 2000.0f); }

class AlDsDevice;

// A set of 3D changes. The flags tell which values were really set, so that merging or applying
// the set leaves the others alone.
struct Pending3d {
    bool position = false, minimum = false, maximum = false;
    float at[3] = {0, 0, 0};
    // These serve as the partner value when only one of the two distances has been set, because
    // the engine takes both together.
    float minDistance = 1, maxDistance = 1e9f;
};

// One voice playing a block of sample data that duplicates may share. Nearly every call passes
// straight to the engine; only the 3D settings are collected here first. The buffer has no
// reference of its own to data_ and relies on its voice to keep the samples alive.
class AlDsBuffer final : public DsCounted<IDsBuffer> {
public:
    AlDsBuffer(AlDsDevice* device, AlData* data, AlVoice* voice, uint32_t flags, const DsWaveFormat& format);
    DsResult GetCaps(uint32_t* flags, uint32_t* bytes) override;
    DsResult GetFormat(DsWaveFormat* format) override {
        *format = format_;
        return kDsOk;
    }
    // The format is fixed at creation, since the sample data and the pitch calculation depend on
    // it.
    DsResult SetFormat(const DsWaveFormat&) override { return kDsErrUnsupported; }
    DsResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                  uint32_t) override;
    DsResult Unlock(void*, uint32_t, void*, uint32_t) override;
    DsResult Restore() override { return kDsOk; }
    DsResult Play(uint32_t, uint32_t, uint32_t flags) override;
    DsResult Stop() override;
    DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    DsResult GetStatus(uint32_t* status) override;
    DsResult SetVolume(int32_t level) override;
    DsResult SetPan(int32_t pan) override;
    DsResult SetFrequency(uint32_t samplesPerSec) override;
    DsResult Query3dBuffer(IDs3dBuffer** out) override;
    // The listener is reached through the primary buffer.
    DsResult QueryListener(IDs3dListener**) override { return kDsErrNoInterface; }
    DsResult QueryPropertySet(IDsPropertySet**) override { return kDsErrNoInterface; }

    // The last release leaves the device's list of pending changes under its lock, so
    // that a commit never takes up a buffer that is going away.
    uint32_t Release() override;

    AlVoice* Voice() const { return voice_; }
    AlData* Data() const { return data_; }
    uint32_t Flags() const { return flags_; }
    const DsWaveFormat& Format() const { return format_; }
    void Defer(const Pending3d& change);
    void ApplyPending();

private:
    ~AlDsBuffer() override;
    AlDsDevice* device_;
    AlData* data_;
    AlVoice* voice_;
    uint32_t flags_;
    DsWaveFormat format_;
    // Guards pending_ and dirty_ only. It is never held while calling the device or the engine.
    std::mutex lock3d_;
    Pending3d pending_;
    // Set when changes are waiting, so that a batch of them lists the buffer once. An immediate
    // apply clears it while the buffer is still listed, so a later change can list it twice. The
    // second apply then finds nothing to do.
    bool dirty_ = false;
};

// The 3D face of a buffer, holding a reference to it. Each setter fills in one flagged change and
// hands it to Change, so deferred and immediate settings take the same path.
class AlDs3dBuffer final : public DsCounted<IDs3dBuffer> {
public:
    explicit AlDs3dBuffer(AlDsBuffer* buffer) : buffer_(buffer) { buffer_->AddRef(); }
    DsResult SetMinDistance(float distance, uint32_t apply) override {
        Pending3d p;
        p.minimum = true;
        p.minDistance = distance;
        return Change(p, apply);
    }
    DsResult SetMaxDistance(float distance, uint32_t apply) override {
        Pending3d p;
        p.maximum = true;
        p.maxDistance = distance;
        return Change(p, apply);
    }
    DsResult SetPosition(float x, float y, float z, uint32_t apply) override {
        Pending3d p;
        p.position = true;
        p.at[0] = x, p.at[1] = y, p.at[2] = z;
        return Change(p, apply);
    }

private:
    ~AlDs3dBuffer() override { buffer_->Release(); }
    // Immediate changes are merged first and then everything pending is applied. A position
    // deferred earlier therefore takes effect together with an immediate minimum distance.
    DsResult Change(const Pending3d& p, uint32_t apply) {
        buffer_->Defer(p);
        if (apply == kDs3dImmediate) buffer_->ApplyPending();
        return kDsOk;
    }
    AlDsBuffer* buffer_;
};

class AlDsListener;

// Stands for the mixer's output and owns no voice or samples. Playback and volume calls succeed
// without effect, and its real use is to hand out the listener.
class AlDsPrimary final : public DsCounted<IDsBuffer> {
public:
    AlDsPrimary(AlDsDevice* device, uint32_t flags);
    DsResult GetCaps(uint32_t* flags, uint32_t* bytes) override {
        *flags = flags_;
        *bytes = 0;
        return kDsOk;
    }
    DsResult GetFormat(DsWaveFormat* format) override {
        *format = format_;
        return kDsOk;
    }
    // The format is only remembered for GetFormat and does not reach the engine.
    DsResult SetFormat(const DsWaveFormat& format) override {
        format_ = format;
        return kDsOk;
    }
    DsResult Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
        return kDsErrUnsupported;
    }
    DsResult Unlock(void*, uint32_t, void*, uint32_t) override { return kDsErrUnsupported; }
    DsResult Restore() override { return kDsOk; }
    DsResult Play(uint32_t, uint32_t, uint32_t) override { return kDsOk; }  // the mixer always runs
    DsResult Stop() override { return kDsOk; }
    DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        *play = *write = 0;
        return kDsOk;
    }
    DsResult GetStatus(uint32_t* status) override {
        *status = kDsStatusPlaying | kDsStatusLooping;
        return kDsOk;
    }
    DsResult SetVolume(int32_t) override { return kDsOk; }
    DsResult SetPan(int32_t) override { return kDsOk; }
    DsResult SetFrequency(uint32_t) override { return kDsErrUnsupported; }
    DsResult Query3dBuffer(IDs3dBuffer**) override { return kDsErrNoInterface; }
    DsResult QueryListener(IDs3dListener** out) override;
    DsResult QueryPropertySet(IDsPropertySet**) override { return kDsErrNoInterface; }

private:
    ~AlDsPrimary() override;
    AlDsDevice* device_;
    uint32_t flags_;
    // 16-bit stereo PCM at 44100: 4 bytes a frame, so 44100 * 4 = 176400 bytes a second.
    DsWaveFormat format_{1, 2, 44100, 176400, 4, 16, 0};
};

// Owns the engine and the list of buffers with deferred 3D changes. Buffers, the primary and the
// listener each hold a reference to the device, so the engine is deleted only after they are gone.
class AlDsDevice final : public DsCounted<IDsDevice> {
public:
    explicit AlDsDevice(AlEngine* engine) : engine_(engine) {}
    DsResult GetSpeakerConfig(uint32_t* config) override {
        *config = kDsSpeakerStereo;
        return kDsOk;
    }
    DsResult SetSpeakerConfig(uint32_t) override { return kDsOk; }
    // The window is only tested for null and is not kept.
    DsResult SetCooperativeLevel(void* window, uint32_t level) override {
        return window && (level == kDsCoopNormal || level == kDsCoopPriority) ? kDsOk : kDsErrInvalidParam;
    }
    DsResult CreateSoundBuffer(const DsBufferDesc& desc, IDsBuffer** out) override {
        *out = nullptr;
        // Two sizes of the descriptor structure are accepted; other sizes are refused before its
        // remaining fields are read.
        if (desc.size != kDsDescSize && desc.size != kDsDescSizeOld) return kDsErrInvalidParam;
        if (desc.flags & kDsbLocHardware) return kDsErrUnsupported;  // all mixing is in software
        if (desc.flags & kDsbPrimary) {
            *out = new AlDsPrimary(this, desc.flags);
            return kDsOk;
        }
        const DsWaveFormat* f = desc.format;
        // Only 16-bit PCM passes, tag 1 being PCM. Four bytes are one stereo frame, so the data
        // can hold at least one whole frame for either channel count.
        if (!f || f->formatTag != 1 || f->bitsPerSample != 16 || desc.bufferBytes < 4) return kDsErrInvalidParam;
        // Buffers that ask for exact positions become rings, which the engine feeds in short
        // slices from memory. The others are loaded whole into one AL buffer.
        const bool ring = (desc.flags & kDsbGetCurrentPosition2) != 0;
        AlData* data = engine_->CreateData(f->channels, f->samplesPerSec, desc.bufferBytes, nullptr, ring);
        if (!data) return kDsErrInvalidParam;
        AlVoice* voice = engine_->CreateVoice(data, (desc.flags & kDsbCtrl3d) != 0);
        // Drops the reference from creation whether or not the voice was made. On success the
        // voice keeps the data alive; on failure the data goes here.
        engine_->ReleaseData(data);
        if (!voice) return kDsErrGeneric;
        *out = new AlDsBuffer(this, data, voice, desc.flags | kDsbLocSoftware, *f);
        return kDsOk;
    }
    DsResult DuplicateSoundBuffer(IDsBuffer* master, IDsBuffer** out) override {
        *out = nullptr;
        // A null pointer or a primary buffer fails the cast and is refused, as neither has sample
        // data to share.
        auto* m = dynamic_cast<AlDsBuffer*>(master);
        if (!m) return kDsErrInvalidParam;
        // The new voice plays the same samples as the master, so writing through either buffer
        // changes what both hold.
        AlVoice* voice = engine_->CreateVoice(m->Data(), (m->Flags() & kDsbCtrl3d) != 0);
        if (!voice) return kDsErrGeneric;
        *out = new AlDsBuffer(this, m->Data(), voice, m->Flags(), m->Format());
        return kDsOk;
    }

    AlEngine* Engine() const { return engine_; }
    // The list takes no reference. ReleaseBuffer removes the buffer at its last release, which
    // keeps the raw pointers valid.
    void MarkDirty(AlDsBuffer* buffer) {
        std::lock_guard<std::mutex> hold(lock_);
        dirty_.push_back(buffer);
    }
    // Drops one reference of the buffer; at the last, forgets its pending changes.
    uint32_t ReleaseBuffer(std::atomic<uint32_t>& refs, AlDsBuffer* buffer) {
        // The count falls under the lock that Commit holds when it adds references. If the last
        // release comes first, the buffer has left the list before Commit looks. If Commit comes
        // first, the count goes from 1 to 2 and this release leaves 1.
        std::lock_guard<std::mutex> hold(lock_);
        const uint32_t left = --refs;
        if (left == 0) std::erase(dirty_, buffer);
        return left;
    }
    // Applies the listener and all deferred buffer changes. A null position means that the
    // listener has not changed.
    void Commit(const float* position, const float* forward) {
        std::vector<AlDsBuffer*> dirty;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Swapping empties the shared list, so changes deferred from here on form the next
            // batch.
            dirty.swap(dirty_);
            // These references keep the buffers alive once the lock is dropped. A buffer listed
            // twice gets two and gives both back.
            for (AlDsBuffer* b : dirty) b->AddRef();
        }
        if (position) engine_->SetListener(position, forward);
        for (AlDsBuffer* b : dirty) {
            // Runs outside lock_, because Release takes that lock again and the mutex is not
            // recursive.
            b->ApplyPending();
            b->Release();
        }
    }

private:
    ~AlDsDevice() override { delete engine_; }
    AlEngine* engine_;
    std::mutex lock_;
    std::vector<AlDsBuffer*> dirty_;
};

// Collects the listener's position and direction and starts the commits. It holds a device
// reference, so the device survives a commit that releases the last reference of a buffer.
class AlDsListener final : public DsCounted<IDs3dListener> {
public:
    explicit AlDsListener(AlDsDevice* device) : device_(device) { device_->AddRef(); }
    // This factor and the rolloff go to the engine at once, whatever the apply argument says.
    DsResult SetDistanceFactor(float factor, uint32_t) override {
        device_->Engine()->SetDistanceFactor(factor);
        return kDsOk;
    }
    DsResult SetRolloffFactor(float factor, uint32_t) override {
        device_->Engine()->SetRolloff(factor);
        return kDsOk;
    }
    DsResult SetPosition(float x, float y, float z, uint32_t apply) override {
        std::lock_guard<std::mutex> hold(lock_);
        position_[0] = x, position_[1] = y, position_[2] = z;
        changed_ = true;
        // Immediate use goes through the same commit, so it also applies the changes that buffers
        // have deferred.
        return apply == kDs3dImmediate ? CommitLocked() : kDsOk;
    }
    // The up vector is ignored; the engine uses a fixed one.
    DsResult SetOrientation(float fx, float fy, float fz, float, float, float, uint32_t apply) override {
        std::lock_guard<std::mutex> hold(lock_);
        forward_[0] = fx, forward_[1] = fy, forward_[2] = fz;
        changed_ = true;
        return apply == kDs3dImmediate ? CommitLocked() : kDsOk;
    }
    DsResult CommitDeferredSettings() override {
        std::lock_guard<std::mutex> hold(lock_);
        return CommitLocked();
    }

private:
    ~AlDsListener() override { device_->Release(); }
    // The caller must hold lock_. An unchanged listener is passed as null, so a commit made only
    // for buffers does not set it again.
    DsResult CommitLocked() {
        device_->Commit(changed_ ? position_ : nullptr, forward_);
        changed_ = false;
        return kDsOk;
    }
    AlDsDevice* device_;
    std::mutex lock_;
    float position_[3] = {0, 0, 0};
    // Matches the direction the engine gives the listener when it opens, so setting only a
    // position keeps the view as it was.
    float forward_[3] = {0, 1, 0};
    bool changed_ = false;
};

AlDsBuffer::AlDsBuffer(AlDsDevice* device, AlData* data, AlVoice* voice, uint32_t flags, const DsWaveFormat& format)
    : device_(device), data_(data), voice_(voice), flags_(flags), format_(format) {
    device_->AddRef();
    // Muting beyond the maximum distance is chosen by the creation flags and is not changed later
    // by this class.
    device_->Engine()->SetMuteAtMax(voice_, (flags & kDsbMute3dAtMaxDistance) != 0);
}

// Counts down inside the device so that a commit cannot run in between. The delete comes after the
// device's lock is dropped, because the destructor may release the device that owns that lock.
uint32_t AlDsBuffer::Release() {
    const uint32_t left = device_->ReleaseBuffer(refs_, this);
    if (left == 0) delete this;
    return left;
}

AlDsBuffer::~AlDsBuffer() {
    // The voice must go before the device reference, since releasing the device may delete the
    // engine.
    device_->Engine()->DestroyVoice(voice_);
    device_->Release();
}

DsResult AlDsBuffer::GetCaps(uint32_t* flags, uint32_t* bytes) {
    *flags = flags_;
    *bytes = device_->Engine()->DataBytes(data_);
    return kDsOk;
}

DsResult AlDsBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
                          uint32_t) {
    return device_->Engine()->LockData(data_, offset, bytes, p1, n1, p2, n2) ? kDsOk : kDsErrInvalidParam;
}

// The arguments are not needed: the engine remembers the range it handed out in Lock.
DsResult AlDsBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
    device_->Engine()->UnlockData(data_);
    return kDsOk;
}

DsResult AlDsBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    device_->Engine()->Play(voice_, (flags & kDsPlayLooping) != 0, false);
    return kDsOk;
}

DsResult AlDsBuffer::Stop() {
    device_->Engine()->Stop(voice_);
    return kDsOk;
}

// One position serves as both play and write cursor. Either pointer may be null.
DsResult AlDsBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    const uint32_t at = device_->Engine()->Position(voice_);
    if (play) *play = at;
    if (write) *write = at;
    return kDsOk;
}

DsResult AlDsBuffer::GetStatus(uint32_t* status) {
    AlEngine* e = device_->Engine();
    *status = 0;
    // Looping is reported only while the voice plays; a stopped buffer has status 0.
    if (e->IsPlaying(voice_)) *status = kDsStatusPlaying | (e->IsLooping(voice_) ? kDsStatusLooping : 0);
    return kDsOk;
}

DsResult AlDsBuffer::SetVolume(int32_t level) {
    // Levels only attenuate, so values above 0 are refused.
    if (level > 0 || level < -10000) return kDsErrInvalidParam;
    device_->Engine()->SetGain(voice_, GainOf(level));
    return kDsOk;
}

DsResult AlDsBuffer::SetPan(int32_t pan) {
    if (pan < -10000 || pan > 10000) return kDsErrInvalidParam;
    // Maps the range to -1 through 1: a pan of 2500 becomes 0.25.
    device_->Engine()->SetPan(voice_, float(pan) / 10000.0f);
    return kDsOk;
}

DsResult AlDsBuffer::SetFrequency(uint32_t samplesPerSec) {
    if (samplesPerSec == 0) return kDsErrInvalidParam;
    // The rate becomes a ratio to the data's own rate: 22050 on 44100 data gives a pitch of 0.5.
    // Zero is refused above.
    device_->Engine()->SetPitch(voice_, float(samplesPerSec) / float(format_.samplesPerSec));
    return kDsOk;
}

DsResult AlDsBuffer::Query3dBuffer(IDs3dBuffer** out) {
    *out = nullptr;
    if (!(flags_ & kDsbCtrl3d)) return kDsErrNoInterface;
    *out = new AlDs3dBuffer(this);
    return kDsOk;
}

// Merges one change into those waiting. A later value replaces an earlier one of the same kind,
// and kinds that are not flagged stay as they are.
void AlDsBuffer::Defer(const Pending3d& change) {
    bool first;
    {
        std::lock_guard<std::mutex> hold(lock3d_);
        if (change.position) pending_.position = true, memcpy(pending_.at, change.at, sizeof(pending_.at));
        if (change.minimum) pending_.minimum = true, pending_.minDistance = change.minDistance;
        if (change.maximum) pending_.maximum = true, pending_.maxDistance = change.maxDistance;
        first = !dirty_;
        dirty_ = true;
    }
    // Called after lock3d_ is released, so this lock and the device's are never held together
    // here.
    if (first) device_->MarkDirty(this);
}

// Takes the pending changes under the lock and sends them to the engine after it is released. With
// nothing pending it does nothing, so repeated calls are harmless.
void AlDsBuffer::ApplyPending() {
    Pending3d p;
    {
        std::lock_guard<std::mutex> hold(lock3d_);
        p = pending_;
        pending_ = Pending3d{};
        // The flags are reset but the distances carry over. If a minimum of 5 was applied and a
        // maximum of 100 follows, the engine gets 5 and 100 rather than falling back to a minimum
        // of 1.
        pending_.minDistance = p.minDistance;
        pending_.maxDistance = p.maxDistance;
        dirty_ = false;
    }
    AlEngine* e = device_->Engine();
    if (p.minimum || p.maximum) e->SetDistances(voice_, p.minDistance, p.maxDistance);
    if (p.position) e->SetPosition(voice_, p.at);
}

AlDsPrimary::AlDsPrimary(AlDsDevice* device, uint32_t flags) : device_(device), flags_(flags) { device_->AddRef(); }
AlDsPrimary::~AlDsPrimary() { device_->Release(); }

DsResult AlDsPrimary::QueryListener(IDs3dListener** out) {
    *out = nullptr;
    if (!(flags_ & kDsbCtrl3d)) return kDsErrNoInterface;
    *out = new AlDsListener(device_);
    return kDsOk;
}

// ---- the library's entries ----

DsResult Create(IDsDevice** out) {
    *out = nullptr;
    AlEngine* engine = AlEngine::Open({0});
    if (!engine) return kDsErrNoDriver;
    *out = new AlDsDevice(engine);
    return kDsOk;
}

DsResult Enumerate(DsEnumCallback callback, void* context) {
    // OpenAL returns null when it does not know this query, so a fixed name takes its place. The
    // callback runs exactly once.
    const char* name = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
    if (!name) name = "OpenAL Soft";
    callback(&kAlDeviceGuid, name, kAlModule, context);
    return kDsOk;
}

DsResult GetDeviceId(const DsGuid& alias, DsGuid* out) {
    // Only the default playback alias is resolved, as there is one device to resolve it to.
    if (!(alias == kDsDefaultPlayback)) return kDsErrInvalidParam;
    *out = kAlDeviceGuid;
    return kDsOk;
}

bool DriverVersion(const char* module, DsDriverVersion* out) {
    *out = DsDriverVersion{};
    if (!module || strcmp(module, kAlModule) != 0) return false;
    // Starting from zero leaves version 0.0 if a query writes nothing.
    ALCint major = 0, minor = 0;
    alcGetIntegerv(nullptr, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(nullptr, ALC_MINOR_VERSION, 1, &minor);
    out->resourceBytes = 1024;
    StrCopyA(out->description, "OpenAL Soft", sizeof(out->description));
    // The major number fills the high half and the minor the low: version 1.1 becomes 0x00010001.
    out->versionMs = uint32_t(major) << 16 | uint32_t(minor);
    out->versionLs = 0;
    out->hasUsEnglish = true;
    StrCopyA(out->company, "OpenAL Soft", sizeof(out->company));
    return true;
}

// The entry table needs a function here. Nothing outlives the devices that would have to be given
// back.
void Unload() {}

}  // namespace

bool DsLibraryOpenAl(DsLibrary* out) {
    *out = DsLibrary{&Create, &Enumerate, &GetDeviceId, &DriverVersion, &Unload};
    return true;
}
