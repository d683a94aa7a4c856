/*
 * Holds what the output devices share: the window handle, the distance rule for 3D sounds, the
 * reverb level names and the base CSndDevice. A device that leaves a method out gets the base
 * behaviour, so an unsupported request is dropped or answered with 0, null or a placeholder name.
 * The none device is a plain CSndDevice.
 */
#include "sound/device/snddevice.h"

#include <atomic>

#include "base/core/edassert.h"

namespace {
std::atomic<void*> g_window{nullptr};
}  // namespace

// With factors 0.15 and 15, a default distance of 600 gives a range of 90 to 9000. With
// kSndFlagOwnDistance and an own distance of 100, the range is 15 to 1500.
void SndDistanceRange(const SndDistanceModel& model, uint32_t flags, float ownDistance, float* minDistance,
                      float* maxDistance) {
    const float base = (flags & kSndFlagOwnDistance) ? ownDistance : model.defaultDistance;
    *minDistance = model.minFactor * base;
    *maxDistance = model.maxFactor * base;
}

const char* SndEaxLevelName(uint32_t level) {
    static const char* const names[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    return level < 6 ? names[level] : names[0];
}

void SndDevSetWindow(void* window) { g_window.store(window); }
void* SndDevGetWindow() { return g_window.load(); }

// The none device: the interface's own behaviour.
void CSndDevice::RefSound(DevSound) {}
DevSound CSndDevice::CreateSound(uint32_t, const SndFormat&, uint32_t, const void*) { return nullptr; }
void CSndDevice::Shutdown() {}
DevSound CSndDevice::DuplicateSound(DevSound) { return nullptr; }
int CSndDevice::HasSeriousError() { return 0; }
uint32_t CSndDevice::GetHardwareSoundCount() { return 0; }
const char* CSndDevice::GetName() { return "Unknown Device"; }
uint32_t CSndDevice::GetEaxLevel() { return 0; }
uint32_t CSndDevice::Get2dChannels() { return 0; }
uint32_t CSndDevice::Get3dChannels() { return 0; }
int CSndDevice::GetPlayPosition(DevSound, uint32_t*) { return 0; }
uint32_t CSndDevice::GetSpeakerMode() { return 0; }
const char* CSndDevice::GetVendor() { return "Unknown Vendor"; }
// Reports failure, so the none device never counts as initialized.
int CSndDevice::Initialize() { return 0; }
// Fails without writing the pointers or sizes, so a caller must test the result before using them.
int CSndDevice::LockSound(DevSound, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) { return 0; }
void CSndDevice::PlaySound(const SndPlayParams&, const SndFormat&, DevSound) {}
int CSndDevice::IsPlaying(DevSound) { return 0; }
void CSndDevice::ReleaseSound(DevSound) {}
void CSndDevice::SetMaxEaxLevel(uint32_t) {}
void CSndDevice::SetMaxHardwareSounds(uint32_t) {}
void CSndDevice::SetForceStereo(int) {}
void CSndDevice::SetDistanceModel(float, float, float, float) {}
void CSndDevice::ClearSeriousError() {}
void CSndDevice::EndLoop(DevSound) {}
void CSndDevice::Update() {}
void CSndDevice::SetFrequency(DevSound, uint32_t) {}
void CSndDevice::UpdateListener(const float*, const float*) {}
// The FMod and silent devices override neither this nor SetOcclusion, so both ignore reverb and
// occlusion settings.
void CSndDevice::SetEnvironment(const SndEaxEnvironment&) {}
void CSndDevice::SetPan(DevSound, float) {}
void CSndDevice::SetPosition(DevSound, const float*) {}
void CSndDevice::SetOcclusion(DevSound, const SndEaxOcclusion&) {}
void CSndDevice::SetVolume(DevSound, int32_t) {}
void CSndDevice::UnlockSound(DevSound, void*, uint32_t, void*, uint32_t) {}

CSndDevice* SndDevNone() {
    static CSndDevice none;
    return &none;
}
