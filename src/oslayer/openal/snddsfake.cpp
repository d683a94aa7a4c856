/*
 * Stands in for a sound library by answering calls from a scripted state and noting what was asked
 * of it. DsLibraryFake hands out the function table, its create entry makes a FakeDevice, and the
 * device makes the buffers, which in turn give out listener, 3D and property objects. All of them
 * read g_dsScript at the moment of the call and write g_dsRecord, so results do not depend on
 * which object was used. DsFakeSetScript has to come first, because it clears the record and the
 * hardware counts that later calls build on.
 */
#include "oslayer/openal/snddsfake.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "base/core/str.h"

namespace {

// A private copy: the counters lostLocks and commitExceptions run down in here, so the caller's
// own script keeps its values.
DsFakeScript g_dsScript;
DsFakeRecord g_dsRecord;
// Hardware buffers now alive, indexed by the kind that CreateSoundBuffer picks. It raises an entry
// and the FakeBuffer destructor lowers it, so releasing a buffer makes room for another.
uint32_t g_hardwareLive[2] = {0, 0};  // 3D, 2D

class FakeProps final : public DsCounted<IDsPropertySet> {
public:
    DsResult QuerySupport(const DsGuid& set, uint32_t id, uint32_t* support) override {
        // Set and identifier must both match a scripted pair; a match answers get and set
        // together, and anything else clears *support as well as failing.
        for (const auto& [g, i] : g_dsScript.supported)
            if (g == set && i == id) {
                *support = kDsPropertyGet | kDsPropertySet;
                return kDsOk;
            }
        *support = 0;
        return kDsErrUnsupported;
    }
    DsResult Set(const DsGuid& set, uint32_t, const void*, uint32_t bytes) override {
        if (g_dsScript.refuseSetProperty) return kDsErrGeneric;
        // The size is kept as a count of 4-byte values, so 12 bytes are recorded as 3. The data
        // itself is not kept, and a refused call leaves no entry.
        g_dsRecord.propertySets.push_back({set, bytes / 4});
        return kDsOk;
    }
};

class Fake3d final : public DsCounted<IDs3dBuffer> {
public:
    DsResult SetMinDistance(float, uint32_t) override { return kDsOk; }
    DsResult SetMaxDistance(float, uint32_t) override { return kDsOk; }
    DsResult SetPosition(float, float, float, uint32_t) override { return kDsOk; }
};

class FakeListener final : public DsCounted<IDs3dListener> {
public:
    DsResult SetDistanceFactor(float f, uint32_t) override {
        g_dsRecord.distanceFactor = f;
        return kDsOk;
    }
    DsResult SetRolloffFactor(float f, uint32_t) override {
        g_dsRecord.rolloff = f;
        return kDsOk;
    }
    DsResult SetPosition(float, float, float, uint32_t) override { return kDsOk; }
    DsResult SetOrientation(float, float, float, float, float, float, uint32_t) override { return kDsOk; }
    DsResult CommitDeferredSettings() override {
        // Counted before the scripted failure is considered, so failed commits are included. With
        // commitExceptions at 2, the third commit is the first to succeed and commits then reads
        // 3.
        ++g_dsRecord.commits;
        if (g_dsScript.commitExceptions > 0) {
            --g_dsScript.commitExceptions;
            return kDsErrException;
        }
        return kDsOk;
    }
};

class FakeBuffer final : public DsCounted<IDsBuffer> {
public:
    // The bytes are shared, not owned alone, so that a duplicate plays the same memory as its
    // master. A kind of 0 or more means the caller has already raised g_hardwareLive for this
    // buffer, and the destructor gives that place back.
    FakeBuffer(uint32_t flags, std::shared_ptr<std::vector<uint8_t>> bytes, const DsWaveFormat& format, int kind)
        : flags_(flags), bytes_(std::move(bytes)), format_(format), kind_(kind) {
        if (!(flags & kDsbPrimary)) ++g_dsRecord.liveBuffers;
    }
    DsResult GetCaps(uint32_t* flags, uint32_t* bytes) override {
        *flags = flags_;
        *bytes = uint32_t(bytes_->size());
        return kDsOk;
    }
    DsResult GetFormat(DsWaveFormat* format) override {
        *format = format_;
        return kDsOk;
    }
    DsResult SetFormat(const DsWaveFormat& format) override {
        format_ = format;
        g_dsRecord.primaryFormatSet = true;
        return kDsOk;
    }
    DsResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2, uint32_t) override {
        // A loss uses up one of lostLocks and then sticks to this buffer until Restore. Locking
        // again without Restore fails but uses up nothing: with lostLocks at 2, two rounds of Lock
        // and Restore are needed before a Lock succeeds.
        if (g_dsScript.lostLocks > 0 && !lost_) {
            --g_dsScript.lostLocks;
            lost_ = true;
            return kDsErrBufferLost;
        }
        if (lost_) return kDsErrBufferLost;
        const uint32_t size = uint32_t(bytes_->size());
        // Checking offset first keeps size - offset below from wrapping. A primary buffer holds no
        // bytes, so every range is refused there.
        if (offset >= size || bytes > size) return kDsErrInvalidParam;
        // The range wraps like a ring. In a 100-byte buffer, offset 80 with 50 bytes gives 20
        // bytes at offset 80 and 30 at the start; a range that fits gives a null second piece of
        // length 0.
        const uint32_t first = bytes < size - offset ? bytes : size - offset;
        *p1 = bytes_->data() + offset;
        *n1 = first;
        *p2 = bytes > first ? bytes_->data() : nullptr;
        *n2 = bytes - first;
        return kDsOk;
    }
    DsResult Unlock(void*, uint32_t, void*, uint32_t) override { return kDsOk; }
    DsResult Restore() override {
        lost_ = false;
        ++g_dsRecord.restores;
        return kDsOk;
    }
    DsResult Play(uint32_t, uint32_t, uint32_t flags) override {
        // The primary buffer still plays when the driver is lost; GetStatus, by contrast, fails
        // for it too.
        if (g_dsScript.lostDriver && !(flags_ & kDsbPrimary)) return kDsErrNoDriver;
        playing_ = true;
        looping_ = (flags & kDsPlayLooping) != 0;
        if (flags_ & kDsbPrimary) g_dsRecord.primaryPlaying = true;
        return kDsOk;
    }
    DsResult Stop() override {
        playing_ = false;
        return kDsOk;
    }
    DsResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        *play = *write = 0;
        return kDsOk;
    }
    DsResult GetStatus(uint32_t* status) override {
        if (g_dsScript.lostDriver) return kDsErrNoDriver;
        *status = (playing_ ? kDsStatusPlaying : 0) | (looping_ ? kDsStatusLooping : 0);
        return kDsOk;
    }
    DsResult SetVolume(int32_t) override { return kDsOk; }
    DsResult SetPan(int32_t) override { return kDsOk; }
    DsResult SetFrequency(uint32_t) override { return kDsOk; }
    DsResult Query3dBuffer(IDs3dBuffer** out) override {
        *out = (flags_ & kDsbCtrl3d) ? new Fake3d : nullptr;
        return *out ? kDsOk : kDsErrNoInterface;
    }
    // Needs both the primary and the 3D flag. Each successful query makes a new object whose
    // single reference belongs to the caller, and all listeners write to the same record.
    DsResult QueryListener(IDs3dListener** out) override {
        *out = ((flags_ & kDsbPrimary) && (flags_ & kDsbCtrl3d)) ? new FakeListener : nullptr;
        if (*out) g_dsRecord.hasListener = true;
        return *out ? kDsOk : kDsErrNoInterface;
    }
    // Tied to the hardware flag, so a software buffer has no property set, and neither does a
    // duplicate, which loses that flag.
    DsResult QueryPropertySet(IDsPropertySet** out) override {
        *out = g_dsScript.probeHasProperties && (flags_ & kDsbLocHardware) ? new FakeProps : nullptr;
        return *out ? kDsOk : kDsErrNoInterface;
    }
    const std::shared_ptr<std::vector<uint8_t>>& Bytes() const { return bytes_; }
    uint32_t Flags() const { return flags_; }
    const DsWaveFormat& Format() const { return format_; }

private:
    // Reached through the virtual destructor when Release drops the last reference. Both tests
    // mirror what was counted at creation, so the flags and kind must stay unchanged during the
    // buffer's life.
    ~FakeBuffer() override {
        if (!(flags_ & kDsbPrimary)) --g_dsRecord.liveBuffers;
        if (kind_ >= 0) --g_hardwareLive[kind_];
    }
    uint32_t flags_;
    std::shared_ptr<std::vector<uint8_t>> bytes_;
    DsWaveFormat format_;
    int kind_;  // hardware kind held (0 3D, 1 2D), -1 none
    bool playing_ = false, looping_ = false, lost_ = false;
};

class FakeDevice final : public DsCounted<IDsDevice> {
public:
    DsResult GetSpeakerConfig(uint32_t* config) override {
        *config = g_dsScript.speakerConfig;
        return kDsOk;
    }
    DsResult SetSpeakerConfig(uint32_t config) override {
        g_dsRecord.speakerConfigSet = config;
        return kDsOk;
    }
    DsResult SetCooperativeLevel(void*, uint32_t level) override {
        // A refused priority request leaves coopLevel at the last level that was accepted.
        if (level == kDsCoopPriority && g_dsScript.refusePriority) return kDsErrGeneric;
        g_dsRecord.coopLevel = level;
        return kDsOk;
    }
    DsResult CreateSoundBuffer(const DsBufferDesc& desc, IDsBuffer** out) override {
        *out = nullptr;
        // Tested before anything else, so it refuses primary and secondary buffers alike. A caller
        // gets past it by retrying with kDsDescSizeOld.
        if (desc.size == kDsDescSize && g_dsScript.refuseLongDesc) {
            ++g_dsRecord.refusedLongDescs;
            return kDsErrInvalidParam;
        }
        // The primary buffer starts with no bytes and a 16-bit stereo format at 22050 samples per
        // second: 4 bytes a frame, hence 88200 bytes per second. SetFormat can replace it later.
        if (desc.flags & kDsbPrimary) {
            if ((desc.flags & kDsbCtrl3d) && g_dsScript.refusePrimary3d) return kDsErrGeneric;
            *out = new FakeBuffer(desc.flags, std::make_shared<std::vector<uint8_t>>(), DsWaveFormat{1, 2, 22050, 88200, 4, 16, 0}, -1);
        } else {
            if (!desc.format) return kDsErrInvalidParam;
            // Buffers of 16 bytes or fewer can still be made while the driver is lost; larger ones
            // fail.
            if (g_dsScript.lostDriver && desc.bufferBytes > 16) return kDsErrNoDriver;
            int kind = -1;
            if (desc.flags & kDsbLocHardware) {
                kind = (desc.flags & kDsbCtrl3d) ? 0 : 1;
                const uint32_t limit = kind == 0 ? g_dsScript.hardware3d : g_dsScript.hardware2d;
                // The limit is on buffers alive at once. With hardware3d at 1 the first 3D
                // hardware buffer is made and a second is refused until the first is destroyed; a
                // limit of 0 refuses them all.
                if (g_hardwareLive[kind] >= limit) return kDsErrUnsupported;
                ++g_hardwareLive[kind];
            }
            *out = new FakeBuffer(desc.flags, std::make_shared<std::vector<uint8_t>>(desc.bufferBytes), *desc.format, kind);
        }
        // Reached by accepted creations alone, since each refusal returns earlier. Duplicates are
        // counted separately and do not appear in this list.
        g_dsRecord.created.push_back({desc.size, desc.flags, desc.bufferBytes, desc.algorithm});
        return kDsOk;
    }
    // The master must be a FakeBuffer, as the cast is unchecked. The copy shares its bytes but has
    // its own play state, and dropping the hardware flag with kind -1 means it takes no hardware
    // place. It still counts in liveBuffers.
    DsResult DuplicateSoundBuffer(IDsBuffer* master, IDsBuffer** out) override {
        auto* m = static_cast<FakeBuffer*>(master);
        *out = new FakeBuffer(m->Flags() & ~kDsbLocHardware, m->Bytes(), m->Format(), -1);
        ++g_dsRecord.duplicates;
        return kDsOk;
    }
};

DsResult FakeCreate(IDsDevice** out) {
    *out = g_dsScript.refuseDevice ? nullptr : new FakeDevice;
    return *out ? kDsOk : kDsErrNoDriver;
}

// The callback ends the listing early by returning false, and the result is still success. The
// strings passed belong to the script.
DsResult FakeEnumerate(DsEnumCallback callback, void* context) {
    for (const DsFakeScript::Device& d : g_dsScript.devices)
        if (!callback(&d.guid, d.description.c_str(), d.module.c_str(), context)) break;
    return kDsOk;
}

DsResult FakeGetDeviceId(const DsGuid& alias, DsGuid* out) {
    // No other alias is resolved, not even the identifier of a scripted device.
    if (!(alias == kDsDefaultPlayback)) return kDsErrInvalidParam;
    *out = g_dsScript.defaultDevice;
    return kDsOk;
}

bool FakeDriverVersion(const char*, DsDriverVersion* out) {
    *out = g_dsScript.version;
    return true;
}

void FakeUnload() { g_dsRecord.unloaded = true; }

}  // namespace

// Release every buffer of the previous run before calling this: the counts restart at zero, and a
// late destructor would take them below it.
void DsFakeSetScript(const DsFakeScript& script) {
    g_dsScript = script;
    g_dsRecord = DsFakeRecord{};
    g_hardwareLive[0] = g_hardwareLive[1] = 0;
}

DsFakeRecord& DsFakeLast() { return g_dsRecord; }

// A missing library leaves *out untouched. With noEnumeration the entry is null, so callers have
// to test it before use.
bool DsLibraryFake(DsLibrary* out) {
    if (g_dsScript.missing) return false;
    *out = DsLibrary{&FakeCreate, g_dsScript.noEnumeration ? nullptr : &FakeEnumerate, &FakeGetDeviceId, &FakeDriverVersion, &FakeUnload};
    return true;
}
