// HSound handles and the creation path.
#include <algorithm>

#include "base/core/edassert.h"
#include "sound/cache/sndcache.h"
#include "sound/core/sndcore.h"
#include "sound/core/sndcore_internal.h"
#include "sound/core/sndinstance.h"
#include "sound/decode/snddecode.h"
#include "sound/device/snddevice.h"
#include "sound/options/sndsettings.h"
#include "sound/script/sndscript.h"

namespace {

// Null means the sound is gone, which is normal and which callers must handle. A null handle or
// one of another kind is a caller's error and asserts.
CSoundImp* Instance(HSound sound) {
    ED_ASSERT_MSG(sound != nullptr, "HSound: null handle");
    auto* h = HandleGetAs<CSoundHandle>(sound, kSndHandleKey);
    ED_ASSERT_MSG(h != nullptr, "HSound: not a sound handle");
    return h->instance;
}

}  // namespace

// Both links are cut before the instance may be deleted. Otherwise its destructor would call
// SndHandleForget on the handle that is just being destroyed.
CSoundHandle::~CSoundHandle() {
    CSoundImp* s = instance;
    instance = nullptr;
    if (!s) return;
    SndInstanceDetach(s);
    // A looping or scripted sound ends with its handle; a one-shot plays to its end.
    if (SndInstanceLooping(s) || SndInstanceScript(s)) SndInstanceDelete(s);
}

// Called by the instance's destructor; the handle itself stays valid and from then on reads as a
// finished sound.
void SndHandleForget(Handle handle) {
    auto* h = HandleGetAs<CSoundHandle>(handle, kSndHandleKey);
    if (h) h->instance = nullptr;
}

HSound SndCreateEx(const char16_t* name, SndCreateRecord* record) {
    ED_ASSERT_MSG(name != nullptr, "SndCreateEx(): no file name");
    // A reference into the caller's record: the flag changes below stay visible to the caller
    // after the return.
    uint32_t& flags = record->flags;
    HSound handle = nullptr;
    // Such a sound gets no handle, so the function returns null and nobody could stop a loop.
    if (flags & kSndFlagFireAndForget) {
        ED_ASSERT_MSG(!(flags & kSndFlagLoop), "SndCreateEx(): a fire-and-forget sound cannot loop");
        flags |= kSndFlagForgotten;
    } else {
        handle = HandleCreate(new CSoundHandle, "HSound", kSndHandleKey, nullptr, nullptr);
    }
    // Callers still get a usable handle; without an instance, operations on it do nothing.
    if (SndIsNullDevice()) return handle;
    // A zero distance would make a range of zero and the sound would never be heard. Dropping the
    // flag selects the default range, so SndCreate3D with distance 0 uses that too.
    if ((flags & kSndFlagOwnDistance) && record->distance == 0.0f) flags &= ~kSndFlagOwnDistance;
    // Panning and 3D placement exclude each other, and panning wins.
    if ((flags & kSndFlagPan) && (flags & kSndFlag3d)) flags &= ~kSndFlag3d;
    SndRequest(name, handle, flags, record);
    return handle;
}

HSound SndCreate(const char16_t* name, uint32_t flags) {
    ED_ASSERT_MSG(!(flags & kSndFlagsForbidden2d), "SndCreate(): flags outside those a caller may pass");
    SndCreateRecord record;
    record.flags = flags;
    return SndCreateEx(name, &record);
}

HSound SndCreate3D(const char16_t* name, uint32_t flags, const float position[3], float distance) {
    ED_ASSERT_MSG(!(flags & kSndFlagsForbidden3d), "SndCreate3D(): flags outside those a caller may pass");
    SndCreateRecord record;
    record.flags = flags | kSndFlag3d | kSndFlagOwnDistance;
    std::copy(position, position + 3, record.position);
    record.distance = distance;
    return SndCreateEx(name, &record);
}

int SndIsPlaying(HSound sound) { return Instance(sound) ? 1 : 0; }

int SndSetPosition(HSound sound, const float position[3]) {
    CSoundImp* s = Instance(sound);
    if (!s) return 0;
    SndInstanceSetPosition(s, position);
    return 1;
}

void SndSetInstanceVolume(HSound sound, float volume) {
    ED_ASSERT_MSG(volume >= 0.0f && volume <= 1.0f, "SndSetInstanceVolume(): volume outside 0..1");
    if (CSoundImp* s = Instance(sound)) SndInstanceSetVolume(s, volume);
}

// The device sound is handed to the fade before the instance is deleted. With fadeMs 0, or for a
// virtual sound, there is no fade. The handle stays open and reads as finished afterwards.
void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundImp* s = Instance(sound);
    if (!s) return;
    if (Handle script = SndInstanceScript(s)) SndScriptStop(script, fadeMs);
    if (fadeMs > 0 && SndInstanceDeviceSound(s) && !SndInstanceIsVirtual(s))
        SndFadeOut(SndInstanceDeviceSound(s), fadeMs, SndInstanceLevel(s));
    SndInstanceDelete(s);
}

float SndGetAmplitude(HSound sound) {
    CSoundImp* s = Instance(sound);
    return s ? SndInstanceAmplitude(s) : 0.0f;
}

void SndSetScriptVar(HSound sound, uint32_t key, uint32_t value) {
    CSoundImp* s = Instance(sound);
    if (Handle script = s ? SndInstanceScript(s) : nullptr) SndScriptSetVar(script, key, value);
}

// Cuts both directions, so closing the handle later no longer ends a loop or script. SndIsPlaying
// then reports 0 although the sound may play on.
void SndDetach(HSound sound) {
    auto* h = HandleGetAs<CSoundHandle>(sound, kSndHandleKey);
    ED_ASSERT_MSG(h != nullptr, "SndDetach(): null handle");
    if (!h->instance) return;
    SndInstanceDetach(h->instance);
    h->instance = nullptr;
}

int32_t SndGetLevel(HSound sound) {
    CSoundImp* s = Instance(sound);
    // Real levels end at 0, so 1 can't be mistaken for one.
    return s ? SndInstanceLevel(s) : 1;
}

SndState SndGetState(HSound sound) {
    CSoundImp* s = Instance(sound);
    if (!s) return SndState::None;
    // Tested first, because a virtual streamed sound can still hold a device sound. A scripted
    // sound holds none and therefore reports Waiting.
    if (SndInstanceIsVirtual(s)) return SndState::Virtual;
    return SndInstanceDeviceSound(s) ? SndState::Real : SndState::Waiting;
}

uint32_t SndGetFlags(HSound sound) {
    CSoundImp* s = Instance(sound);
    return s ? SndInstanceFlags(s) : 0;
}
