/*
 * Opens and closes the device, finds out what the driver offers, and sends reverb settings to it.
 * Initialization loads the library, creates the device object, primary buffer and listener, counts
 * hardware voices, and then keeps one tiny hardware buffer whose property set answers the EAX
 * queries. That same property set later carries the environment, while occlusion goes through each
 * sound's own. The window, the EAX limit and the stereo switch are read during initialization, so
 * they must be set before it. Shutdown releases the device's own objects before unloading the
 * library.
 */
#include <cstring>

#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "sound/device/dsdevice_internal.h"
#include "sound/device/dsguid.h"

namespace {

constexpr const char* kInfoSection = "DirectSound Device Info";
constexpr uint32_t kCountFlags3d = 0x100b4;  // position 2, volume, frequency, 3D, hardware
constexpr uint32_t kCountFlags2d = 0x100e4;  // position 2, volume, frequency, pan, hardware
// Bounds both the counting loop and its array of kept buffers, so a driver that never refuses is
// reported as 256.
constexpr uint32_t kMaxCounted = 256;
constexpr DsWaveFormat kMono16{1, 1, 44100, 88200, 2, 16, 0};
constexpr DsWaveFormat kStereo16{1, 2, 44100, 176400, 4, 16, 0};
constexpr DsGuid kNoAlgorithm{};

// One property that must be both readable and writable. An EAX level counts as present only when
// every entry in its table passes.
struct PropertyProbe {
    DsGuid set;
    uint32_t id;
};
constexpr PropertyProbe kEax5[] = {
    {DsGuidOf("57E13437-B932-4AB2-B8BD-5266C1A887EE"), 1}, {DsGuidOf("91F9590F-C388-407A-84B0-1BAE0EF71ABC"), 0x10001},
    {DsGuidOf("8F5F7ACA-9608-4965-8137-8213C7B9D9DE"), 0x10001}, {DsGuidOf("3C0F5252-9834-46F0-A1D8-5B95C4A00A30"), 0x10001},
    {DsGuidOf("E2EB0EAA-E806-45E7-9F86-06C1571A6FA3"), 0x10001}, {DsGuidOf("5EDF82F0-24A7-4F38-8E64-2F09CA05DEE1"), 1}};
constexpr PropertyProbe kEax4[] = {
    {DsGuidOf("1D4870AD-0DEF-43C0-A40C-523632296342"), 1}, {DsGuidOf("C4D79F1E-F1AC-436B-A81D-A738E7045469"), 0x10001},
    {DsGuidOf("08C00E96-74BE-4491-93AA-E8AD35A49117"), 0x10001}, {DsGuidOf("1D433B88-F0F6-4637-919F-60E7E06B5EDD"), 0x10001},
    {DsGuidOf("EFFF08EA-C7D8-44AB-93AD-6DBD5F910064"), 0x10001}, {DsGuidOf("1B86B823-22DF-4EAE-8B3C-1278CE544227"), 1}};
constexpr PropertyProbe kEax3[] = {{kEax3Listener, 1}, {kEax3Buffer, 1}};
constexpr PropertyProbe kEax2[] = {{kEax2Listener, 1}, {kEax2Buffer, 1}};

// A property's values: 4-byte integers and floats in order.
struct Words {
    // Room for exactly the longest block, the 28 values (112 bytes) of the level 3 environment.
    // Nothing checks the bound, so a longer block needs a larger array.
    uint32_t w[28] = {};
    uint32_t n = 0;
    Words& I(int32_t v) {
        // The bits are copied, not converted: 7.5f is stored as 0x40F00000. The driver gets a raw
        // block, so the order of the calls is the layout.
        memcpy(&w[n++], &v, 4);
        return *this;
    }
    Words& F(float v) {
        memcpy(&w[n++], &v, 4);
        return *this;
    }
    Words& F3(const float v[3]) { return F(v[0]).F(v[1]).F(v[2]); }
};

// Accepts null and clears the pointer, which makes repeated release harmless.
template <class T>
void ReleaseNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

int DsDevice::Initialize() {
    std::lock_guard<std::mutex> hold(lock_);
    return InitializeLocked() ? 1 : 0;
}

DsResult DsDevice::CreatePrimary(uint32_t flags) {
    // A DirectSound that refuses the long description gets the older one from then on.
    DsResult r = CreateBuffer(flags, 0, nullptr, kNoAlgorithm, &primary_);
    // The retry happens only while the long size is in use; once the old size has worked, it is
    // kept.
    if (DsFailed(r) && descSize_ == kDsDescSize) {
        descSize_ = kDsDescSizeOld;
        r = CreateBuffer(flags, 0, nullptr, kNoAlgorithm, &primary_);
        // If both sizes fail, the size was not the cause. The long one is put back so that the
        // next attempt, without 3D, can try both again.
        if (DsFailed(r)) descSize_ = kDsDescSize;
    }
    if (DsFailed(r)) primary_ = nullptr;
    return r;
}

// Runs with the lock held, so nothing called from here may take it again. A false return can leave
// objects already created in place. Shutdown must come before another attempt, since the pointers
// are overwritten without a release.
bool DsDevice::InitializeLocked() {
    liveHardware_.store(0);
    devices_ = 0;
    void* window = SndDevGetWindow();
    if (!window) return false;
    // The library stays loaded when a later step fails, so a retry does not load it twice.
    if (!loaded_) {
        if (!load_ || !load_(&lib_) || !lib_.create) return false;
        loaded_ = true;
    }
    if (DsFailed(lib_.create(&ds_)) || !ds_) {
        ds_ = nullptr;
        return false;
    }
    descSize_ = kDsDescSize;
    uint32_t config = 0;
    ds_->GetSpeakerConfig(&config);
    // Only the low byte names the layout, as DirectSound packs speaker geometry above it: 0x140006
    // is masked to 6 and gives index 3. Unlisted values give 0.
    switch (config & 0xFF) {
    case 3: speakerIndex_ = 1; break;
    case 5: speakerIndex_ = 2; break;
    case 6: speakerIndex_ = 3; break;
    case 7: speakerIndex_ = 4; break;
    default: speakerIndex_ = 0; break;
    }
    // Comes after the query, so GetSpeakerMode reports the layout that was found, not the forced
    // stereo.
    if (forceStereo_) ds_->SetSpeakerConfig(kDsSpeakerStereo);
    // DirectSound lets the primary format be set only at priority level or above. With the normal
    // level the format is left as it is.
    priority_ = !DsFailed(ds_->SetCooperativeLevel(window, kDsCoopPriority));
    if (!priority_) ds_->SetCooperativeLevel(window, kDsCoopNormal);
    bool primary3d = !DsFailed(CreatePrimary(kDsbPrimary | kDsbCtrl3d));
    // A primary buffer without 3D is still usable. The listener then stays null and 3D sounds are
    // created as ordinary ones.
    if (!primary3d && DsFailed(CreatePrimary(kDsbPrimary))) return false;
    if (primary3d && (DsFailed(primary_->QueryListener(&listener_)) || !listener_)) listener_ = nullptr;
    if (listener_) {
        // World units are inches: 0.0254 metres each, so 100 units are 2.54 m. Being deferred,
        // this waits for the first commit in UpdateListener.
        listener_->SetDistanceFactor(0.0254f, kDs3dDeferred);
        listener_->SetRolloffFactor(distance_.rolloff, kDs3dDeferred);
    }
    if (priority_) primary_->SetFormat(kStereo16);
    // A primary buffer that never stops keeps the mixer running between sounds.
    primary_->Play(0, 0, kDsPlayLooping);
    // Counting comes before the probe buffer is made, because the probe would occupy a voice
    // itself.
    channels3d_ = CountHardwareVoices(kCountFlags3d);
    channels2d_ = CountHardwareVoices(kCountFlags2d);
    if (!DsFailed(CreateBuffer(kDsbLocHardware | kDsbCtrl3d, 16, &kMono16, kNoAlgorithm, &probe_)) && probe_) {
        if (DsFailed(probe_->QueryPropertySet(&props_)) || !props_) {
            props_ = nullptr;
            // Without a property set the probe has no use, so its voice is given back. Afterwards
            // the two pointers are either both set or both null.
            ReleaseNull(probe_);
        }
    } else {
        probe_ = nullptr;
    }
    DetectEax();
    WriteInfo();
    eaxInUse_ = eaxDetected_ < maxEax_ ? eaxDetected_ : maxEax_;
    // SetEnvironment and SetOcclusion know only the level 2 and level 3 layouts. A detected level
    // of 5 is therefore used as 3, while GetEaxLevel still returns 5.
    if (eaxInUse_ > 3) eaxInUse_ = 3;
    return true;
}

// Creates 16-byte buffers until the driver refuses one. They must all stay alive during the loop,
// since releasing one would free its voice and the count would never reach the limit.
uint32_t DsDevice::CountHardwareVoices(uint32_t flags) {
    IDsBuffer* kept[kMaxCounted];
    uint32_t count = 0;
    while (count < kMaxCounted) {
        IDsBuffer* b = nullptr;
        if (DsFailed(CreateBuffer(flags, 16, &kMono16, kNoAlgorithm, &b)) || !b) break;
        kept[count++] = b;
    }
    for (uint32_t i = 0; i < count; ++i) kept[i]->Release();
    return count;
}

// Support for reading alone is not enough; both bits must be present. The caller makes sure the
// property set exists.
bool DsDevice::Supports(const DsGuid& set, uint32_t id) {
    uint32_t support = 0;
    return !DsFailed(props_->QuerySupport(set, id, &support)) &&
           (support & (kDsPropertyGet | kDsPropertySet)) == (kDsPropertyGet | kDsPropertySet);
}

void DsDevice::DetectEax() {
    eaxDetected_ = 0;
    if (!props_ || !ds_) return;
    auto all = [this](const PropertyProbe* probes, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!Supports(probes[i].set, probes[i].id)) return false;
        return true;
    };
    // Tried from the highest level down, and the first complete table wins. The limit skips tests
    // too: with a maximum of 3, the tables for 5 and 4 are never queried.
    if (maxEax_ >= 5 && all(kEax5, std::size(kEax5))) eaxDetected_ = 5;
    else if (maxEax_ >= 4 && all(kEax4, std::size(kEax4))) eaxDetected_ = 4;
    else if (maxEax_ >= 3 && all(kEax3, std::size(kEax3))) eaxDetected_ = 3;
    else if (maxEax_ >= 2 && all(kEax2, std::size(kEax2))) eaxDetected_ = 2;
}

void DsDevice::WriteInfo() {
    // Written once per device object. A failed enumeration leaves the mark unset, so the next
    // initialization tries again.
    if (infoWritten_ || !lib_.enumerate) return;
    StrCopyA(name_, "Unknown Device", sizeof(name_));
    StrCopyA(vendor_, "Unknown Vendor", sizeof(vendor_));
    info_.SetCapacity(0, 0);
    auto visit = [](const DsGuid* guid, const char* description, const char* module, void* context) {
        auto* self = static_cast<DsDevice*>(context);
        // DirectSound lists the default device with a null identifier before the real ones;
        // skipping it avoids counting one device twice. Returning true keeps the enumeration
        // going.
        if (!guid || !description || !module) return true;
        ++self->devices_;
        DsGuid playback{};
        // Each device is counted, but only the one that is the default for playback supplies the
        // name and version text.
        if (!self->lib_.getDeviceId || DsFailed(self->lib_.getDeviceId(kDsDefaultPlayback, &playback)) ||
            !(playback == *guid))
            return true;
        DsDriverVersion version{};
        // The driver file is looked for by its module name only (no path from outside).
        if (!self->lib_.driverVersion || !self->lib_.driverVersion(module, &version) || version.resourceBytes == 0 ||
            version.resourceBytes > 8192)
            return true;
        // Ends both strings by force, because they are printed with %s below.
        version.description[sizeof(version.description) - 1] = 0;
        version.company[sizeof(version.company) - 1] = 0;
        StrAppendPrintfA(&self->info_,
                         "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
                         version.description, module, version.versionMs, version.versionLs);
        StrCopyA(self->name_, version.description, sizeof(self->name_));
        if (version.hasUsEnglish) {
            StrAppendPrintfA(&self->info_, "Company      = %s\r\n", version.company);
            StrCopyA(self->vendor_, version.company, sizeof(self->vendor_));
        }
        return true;
    };
    if (DsFailed(lib_.enumerate(visit, this))) return;
    StrAppendPrintfA(&info_, "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                     int(channels3d_), int(channels2d_), SndEaxLevelName(eaxDetected_), int(devices_));
    infoWritten_ = true;
    EdWriteSection(kInfoSection, info_.Data());
}

// With the level in use at 0, SetEnvironment and SetOcclusion return early until the next
// initialization. The detected level is kept. The caller holds the lock.
void DsDevice::ReleaseEax() {
    ReleaseNull(props_);
    ReleaseNull(probe_);
    eaxInUse_ = 0;
}

// May be called repeatedly, and the destructor calls it too. Interfaces go before the library
// whose code they run. Sounds handed out are not tracked or released here; they belong to their
// holders.
void DsDevice::Shutdown() {
    std::lock_guard<std::mutex> hold(lock_);
    ReleaseNull(probe_);
    ReleaseNull(props_);
    ReleaseNull(listener_);
    ReleaseNull(primary_);
    ReleaseNull(ds_);
    if (loaded_ && lib_.unload) lib_.unload();
    loaded_ = false;
}

void DsDevice::SetEnvironment(const SndEaxEnvironment& e) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!listener_ || !props_ || eaxInUse_ == 0) return;
    Words v;
    DsResult r;
    // Level 2 takes 14 values (56 bytes) in its own order, with room first; level 3 takes 28 and
    // adds low-frequency, pan, echo and modulation values.
    if (eaxInUse_ == 2) {
        v.I(e.room).I(e.roomHF).F(e.roomRolloff).F(e.decayTime).F(e.decayHFRatio).I(e.reflections)
            .F(e.reflectionsDelay).I(e.reverb).F(e.reverbDelay).I(0).F(7.5f).F(e.diffusion).F(e.airAbsorptionHF)
            .I(0x20);
        r = props_->Set(kEax2Listener, 1, v.w, v.n * 4);
    } else {
        v.I(0).F(7.5f).F(e.diffusion).I(e.room).I(e.roomHF).I(e.roomLF).F(e.decayTime).F(e.decayHFRatio)
            .F(e.decayLFRatio).I(e.reflections).F(e.reflectionsDelay).F3(e.reflectionsPan).I(e.reverb)
            .F(e.reverbDelay).F3(e.reverbPan).F(e.echoTime).F(e.echoDepth).F(e.modulationTime)
            .F(e.modulationDepth).F(e.airAbsorptionHF).F(5000.0f).F(250.0f).F(e.roomRolloff).I(0x20);
        r = props_->Set(kEax3Listener, 1, v.w, v.n * 4);
    }
    // A driver that takes the detection but not the settings has no reverb after all.
    if (DsFailed(r)) ReleaseEax();
}

void DsDevice::SetOcclusion(DevSound sound, const SndEaxOcclusion& o) {
    auto* buffer = reinterpret_cast<IDsBuffer*>(sound);
    ED_ASSERT(buffer != nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    if (eaxInUse_ == 0) return;
    uint32_t flags = 0, bytes = 0;
    buffer->GetCaps(&flags, &bytes);
    // Both bits are required, so software voices and hardware voices without 3D are left alone.
    if ((flags & kDsOcclusionCaps) != kDsOcclusionCaps) return;
    IDsPropertySet* set = nullptr;
    if (DsFailed(buffer->QueryPropertySet(&set)) || !set) return;
    Words v;
    // The blocks are 13 values (52 bytes) for level 2 and 18 (72 bytes) for level 3. Unlike in
    // SetEnvironment, a refusal here does not switch reverb off.
    if (eaxInUse_ == 2) {
        v.I(o.direct).I(o.directHF).I(o.room).I(o.roomHF).F(o.roomRolloff).I(o.obstruction)
            .F(o.obstructionLFRatio).I(o.occlusion).F(o.occlusionLFRatio).F(0.5f).I(0).F(0.0f).I(7);
        set->Set(kEax2Buffer, 1, v.w, v.n * 4);
    } else {
        v.I(o.direct).I(o.directHF).I(o.room).I(o.roomHF).I(o.obstruction).F(o.obstructionLFRatio)
            .I(o.occlusion).F(o.occlusionLFRatio).F(1.5f).F(1.0f).I(o.exclusion).F(o.exclusionLFRatio).I(0)
            .F(0.0f).F(0.0f).F(0.0f).F(1.0f).I(7);
        set->Set(kEax3Buffer, 1, v.w, v.n * 4);
    }
    set->Release();
}

CSndDevice* SndDevDs() {
    // Built on the first call and destroyed at process exit, where the destructor shuts it down if
    // nobody has.
    static DsDevice device(&DsLibraryOpenAl);
    return &device;
}

CSndDevice* SndDevDsCreate(DsLoadFn load) { return new DsDevice(load); }
