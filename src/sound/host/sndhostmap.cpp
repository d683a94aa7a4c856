// The map's sound table: the listener, the frame step, stopping everything, and the
// map layers' own sounds (made by archive file-id name, faded, released).
#include "base/time/handle.h"
#include "map/host/mapengine.h"
#include "sound/core/sndcore.h"
#include "sound/host/sndhost.h"

namespace {

void ShmSetListener(const Vec3& at, const Vec3& direction) {
    const float p[3] = {at.x, at.y, at.z}, f[3] = {direction.x, direction.y, direction.z};
    SndSetListener(p, f);
}
void* ShmCreate(const char16_t* name, uint32_t flags) { return SndCreate(name, flags); }
void ShmSetVolume(void* sound, float volume) { SndSetInstanceVolume(static_cast<Handle>(sound), volume); }
void ShmStop(void* sound, uint32_t fadeMs) { SndStop(static_cast<Handle>(sound), fadeMs); }
void ShmRelease(void* sound) { HandleCloseSafe(static_cast<Handle>(sound)); }

constexpr MapSoundOps kShmOps = {&SndStopAll, &ShmSetListener, &SndUpdate, &ShmCreate,
                                 &ShmSetVolume, &ShmStop,       &ShmRelease};

}  // namespace

void SndInstallMapOps() { MapSetSoundOps(&kShmOps); }
void SndRemoveMapOps() { MapSetSoundOps(nullptr); }
