/*
 * Runs the per-sound side of the device: creating, copying, starting, adjusting and releasing
 * buffers, and moving the 3D listener. A DevSound is the buffer pointer itself under another type,
 * so facts such as hardware placement are read back from the buffer's capabilities. CreateSound
 * makes and fills a master, DuplicateSound makes further voices from it, and PlaySound applies the
 * parameters before starting one. 3D positions and distances are written deferred and wait for the
 * commit in UpdateListener. Code that uses the device object, the listener or the distance model
 * holds the lock.
 */
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "sound/device/dsdevice_internal.h"
#include "sound/options/sndsettings.h"

namespace {

// 3D algorithms: no virtualisation; and the identifier of hardware streams and the
// higher quality presets (zero but byte 11).
constexpr DsGuid kDs3dNoVirtualization = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr DsGuid kDs3dOther = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};
constexpr DsGuid kDsNoAlgorithm = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

IDsBuffer* Buffer(DevSound sound) {
    ED_ASSERT(sound != nullptr);
    return reinterpret_cast<IDsBuffer*>(sound);
}

DevSound AsSound(IDsBuffer* buffer) { return reinterpret_cast<DevSound>(buffer); }

DsWaveFormat ToWave(const SndFormat& f) {
    return {f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample, 0};
}

}  // namespace

// Only the missing-driver code raises the flag; other failures pass through without a trace here.
// The flag then stays up until ClearSeriousError.
void DsDevice::NoteResult(DsResult r) {
    if (r == kDsErrNoDriver) serious_.store(true);
}

DsResult DsDevice::CreateBuffer(uint32_t flags, uint32_t bytes, const DsWaveFormat* format, const DsGuid& algorithm,
                                IDsBuffer** out) {
    // The description size was settled when the primary buffer was made, so every later buffer
    // uses the form the driver accepted.
    const DsBufferDesc desc{descSize_, flags, bytes, format, algorithm};
    return ds_->CreateSoundBuffer(desc, out);
}

void DsDevice::RefSound(DevSound sound) { Buffer(sound)->AddRef(); }

DevSound DsDevice::CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!ds_) return nullptr;
    uint32_t dsFlags = kDsbCtrlVolume | kDsbGlobalFocus;
    bool hardware = false;
    DsGuid algorithm = kDsNoAlgorithm;
    if (flags & kSndFlagStream) {
        dsFlags |= kDsbGetCurrentPosition2;
        // Only streams can be placed in hardware here, and only in the hardware 3D mode. Other
        // sounds start in software and may reach hardware through DuplicateSound.
        hardware = SndGetAccelerationMode() == kSndAccelHardware3d;
    }
    if (hardware) {
        dsFlags |= kDsbLocHardware;
        algorithm = kDs3dOther;
    } else {
        dsFlags |= kDsbLocSoftware;
    }
    if (flags & kSndFlagFrequency) dsFlags |= kDsbCtrlFrequency;
    // 3D wins over pan, as DirectSound does not allow both controls on one buffer. Without a
    // listener, a sound carrying both flags falls back to pan.
    if ((flags & kSndFlag3d) && listener_) {
        dsFlags |= kDsbCtrl3d | kDsbMute3dAtMaxDistance;
        // Quality 2 and below takes the plain algorithm, 3 and above the other one. A hardware
        // stream already has its algorithm.
        if (!hardware) algorithm = SndGetQuality() <= 2 ? kDs3dNoVirtualization : kDs3dOther;
    } else if (flags & kSndFlagPan) {
        dsFlags |= kDsbCtrlPan;
    }
    const DsWaveFormat wave = ToWave(format);
    IDsBuffer* buffer = nullptr;
    const DsResult r = CreateBuffer(dsFlags, bytes, &wave, algorithm, &buffer);
    if (DsFailed(r) || !buffer) {
        NoteResult(r);
        LogPrintfA(2, "DsDevice::CreateSound() failed %#x", uint32_t(r));
        return nullptr;
    }
    // Null data leaves the buffer unfilled; otherwise data must hold at least the given number of
    // bytes.
    if (data) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        const DsResult locked = buffer->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
        if (DsFailed(locked)) {
            LogPrintfA(2, "DsDev::CreateSound() lock failed %#x", uint32_t(locked));
            buffer->Release();
            return nullptr;
        }
        // A lock that starts at 0 and spans the buffer does not wrap, so the first region holds
        // everything and the second needs no copy.
        memcpy(p1, data, n1);
        const DsResult unlocked = buffer->Unlock(p1, n1, p2, n2);
        if (DsFailed(unlocked)) LogPrintfA(0, "DsDev::CreateSound() unlock failed %#x", uint32_t(unlocked));
    }
    if (hardware) ++liveHardware_;
    return AsSound(buffer);
}

// Builds a separate hardware buffer with the master's format and size and copies the samples
// across, where a DirectSound duplicate would share the master's memory. Null lets DuplicateSound
// choose its fallback. The caller holds the lock and has checked the device object.
IDsBuffer* DsDevice::DuplicateInHardware(IDsBuffer* master, uint32_t masterFlags, uint32_t masterBytes) {
    DsWaveFormat wave{};
    master->GetFormat(&wave);
    const uint32_t flags = (masterFlags & ~kDsbLocSoftware) | kDsbLocHardware;
    IDsBuffer* copy = nullptr;
    if (DsFailed(CreateBuffer(flags, masterBytes, &wave, kDs3dOther, &copy)) || !copy) return nullptr;
    void *c1 = nullptr, *c2 = nullptr, *m1 = nullptr, *m2 = nullptr;
    uint32_t cn1 = 0, cn2 = 0, mn1 = 0, mn2 = 0;
    DsResult r = copy->Lock(0, masterBytes, &c1, &cn1, &c2, &cn2, 0);
    if (DsFailed(r)) {
        LogPrintfA(0, "DsDev::DsLock() failed %#x", uint32_t(r));
        copy->Release();
        return nullptr;
    }
    r = master->Lock(0, masterBytes, &m1, &mn1, &m2, &mn2, 0);
    if (DsFailed(r)) {
        LogPrintfA(0, "DsDev::DsLock() failed %#x", uint32_t(r));
        // The copy is locked but still unwritten, so it is unlocked with zero sizes before its
        // release.
        copy->Unlock(c1, 0, c2, 0);
        copy->Release();
        return nullptr;
    }
    // The smaller region size bounds the copy, so neither buffer is overrun.
    memcpy(c1, m1, cn1 < mn1 ? cn1 : mn1);
    if (DsFailed(r = copy->Unlock(c1, cn1, c2, cn2))) LogPrintfA(0, "DsUnlock failed %#x", uint32_t(r));
    // The master was only read, hence zero bytes reported as written.
    if (DsFailed(r = master->Unlock(m1, 0, m2, 0))) LogPrintfA(0, "DsUnlock failed %#x", uint32_t(r));
    ++liveHardware_;
    return copy;
}

DevSound DsDevice::DuplicateSound(DevSound sound) {
    IDsBuffer* master = Buffer(sound);
    std::lock_guard<std::mutex> hold(lock_);
    if (!ds_) return nullptr;
    uint32_t flags = 0, bytes = 0;
    master->GetCaps(&flags, &bytes);
    const uint32_t mode = SndGetAccelerationMode();
    // Software mode never tries hardware, and plain hardware mode tries it only for 3D masters.
    // The limit stops further attempts: with a maximum of 256, a count of 255 still tries and 256
    // does not.
    const bool tryHardware = !(mode == kSndAccelSoftware || (mode == kSndAccelHardware && !(flags & kDsbCtrl3d)) ||
                               uint32_t(liveHardware_.load()) >= maxHardware_);
    if (tryHardware)
        if (IDsBuffer* copy = DuplicateInHardware(master, flags, bytes)) return AsSound(copy);
    // This mode has no software fallback, so a full or refusing card means no voice, and the
    // caller must accept null.
    if (mode == kSndAccelHardware3d) return nullptr;
    IDsBuffer* duplicate = nullptr;
    const DsResult r = ds_->DuplicateSoundBuffer(master, &duplicate);
    if (DsFailed(r)) {
        NoteResult(r);
        return nullptr;
    }
    return AsSound(duplicate);
}

int DsDevice::GetPlayPosition(DevSound sound, uint32_t* position) {
    uint32_t write = 0;
    return DsFailed(Buffer(sound)->GetCurrentPosition(position, &write)) ? 0 : 1;
}

int DsDevice::LockSound(DevSound sound, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                        uint32_t* n2) {
    IDsBuffer* buffer = Buffer(sound);
    DsResult r = buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
    // Restore brings back the memory of a lost buffer but not its samples. The lock is retried
    // once, and that second result decides the return value.
    if (r == kDsErrBufferLost) {
        buffer->Restore();
        r = buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
    }
    return DsFailed(r) ? 0 : 1;
}

void DsDevice::UnlockSound(DevSound sound, void* p1, uint32_t n1, void* p2, uint32_t n2) {
    Buffer(sound)->Unlock(p1, n1, p2, n2);
}

void DsDevice::PlaySound(const SndPlayParams& params, const SndFormat& format, DevSound sound) {
    IDsBuffer* buffer = Buffer(sound);
    SetVolume(sound, params.level);
    // Pan is scaled to DirectSound's range of -10000 to 10000, so 0.5 becomes 5000.
    if (params.flags & kSndFlagPan) buffer->SetPan(int32_t(params.pan * 10000.0f));
    // Pitch is a factor on the recorded rate: 22050 Hz at 1.5 plays at 33075 Hz.
    if (params.flags & kSndFlagFrequency) buffer->SetFrequency(uint32_t(float(format.samplesPerSec) * params.pitch));
    {
        // The lock covers the listener and distance model and is dropped before Play. After a
        // serious error the 3D part is skipped and the sound still starts.
        std::lock_guard<std::mutex> hold(lock_);
        IDs3dBuffer* b3 = nullptr;
        if (!serious_.load() && (params.flags & kSndFlag3d) && listener_ && !DsFailed(buffer->Query3dBuffer(&b3)) &&
            b3) {
            float minDistance, maxDistance;
            SndDistanceRange(distance_, params.flags, params.distance, &minDistance, &maxDistance);
            b3->SetMinDistance(minDistance, kDs3dDeferred);
            b3->SetMaxDistance(maxDistance, kDs3dDeferred);
            b3->SetPosition(params.position[0], params.position[1], params.position[2], kDs3dDeferred);
            b3->Release();
        }
    }
    const DsResult r = buffer->Play(0, 0, (params.flags & kSndFlagsLooping) ? kDsPlayLooping : 0);
    if (DsFailed(r)) NoteResult(r);
}

int DsDevice::IsPlaying(DevSound sound) {
    uint32_t status = 0;
    const DsResult r = Buffer(sound)->GetStatus(&status);
    if (DsFailed(r)) {
        NoteResult(r);
        return 0;
    }
    return (status & kDsStatusPlaying) ? 1 : 0;
}

void DsDevice::ReleaseSound(DevSound sound) {
    IDsBuffer* buffer = Buffer(sound);
    uint32_t flags = 0, bytes = 0;
    buffer->GetCaps(&flags, &bytes);
    // Capabilities are read before Release because the buffer may not exist afterwards. The count
    // drops only with the last reference, so extra ones taken by RefSound do not lower it early.
    if (buffer->Release() == 0 && (flags & kDsbLocHardware)) --liveHardware_;
}

void DsDevice::SetDistanceModel(float rolloff, float minFactor, float maxFactor, float defaultDistance) {
    std::lock_guard<std::mutex> hold(lock_);
    distance_ = {rolloff, minFactor, maxFactor, defaultDistance};
    // Rolloff changes at once for all sounds, while the minimum and maximum distances are worked
    // out in PlaySound, so voices already started keep theirs.
    if (listener_) listener_->SetRolloffFactor(rolloff, kDs3dImmediate);
}

// Playing again without the looping flag lets a running loop finish its current pass and stop. A
// stopped buffer would be started by this call.
void DsDevice::EndLoop(DevSound sound) { Buffer(sound)->Play(0, 0, 0); }

void DsDevice::SetFrequency(DevSound sound, uint32_t samplesPerSec) { Buffer(sound)->SetFrequency(samplesPerSec); }

void DsDevice::UpdateListener(const float position[3], const float facing[3]) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!listener_) return;
    listener_->SetPosition(position[0], position[1], position[2], kDs3dDeferred);
    listener_->SetOrientation(facing[0], facing[1], facing[2], 0.0f, 0.0f, -1.0f, kDs3dDeferred);
    // Applies everything deferred since the last commit, including positions from PlaySound and
    // SetPosition. Only the exception code is acted on; the second one marks the device as failed.
    // ClearSeriousError does not reset this count, so after it a single further exception raises
    // the flag again.
    if (listener_->CommitDeferredSettings() != kDsErrException) return;
    LogPrintfA(2, "DirectSound initialization exception caught");
    if (++commitExceptions_ >= 2) {
        serious_.store(true);
        LogPrintfA(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }
}

void DsDevice::SetPan(DevSound sound, float pan) { Buffer(sound)->SetPan(int32_t(pan * 10000.0f)); }

// The new position is heard only after the next UpdateListener. Without a listener, or for a
// buffer with no 3D interface, the call does nothing.
void DsDevice::SetPosition(DevSound sound, const float position[3]) {
    IDsBuffer* buffer = Buffer(sound);
    std::lock_guard<std::mutex> hold(lock_);
    if (!listener_) return;
    IDs3dBuffer* b3 = nullptr;
    if (DsFailed(buffer->Query3dBuffer(&b3)) || !b3) return;
    b3->SetPosition(position[0], position[1], position[2], kDs3dDeferred);
    b3->Release();
}

void DsDevice::SetVolume(DevSound sound, int32_t level) {
    ED_ASSERT_MSG(level <= 0, "DsDevice::SetVolume(): level above 0");
    // Levels are hundredths of a decibel, 0 being full volume. DirectSound's floor is -10000, so
    // -12000 is sent as -10000.
    Buffer(sound)->SetVolume(level < -10000 ? -10000 : level);
}
