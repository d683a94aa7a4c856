/*
 * Connects the start-up and the game state to the sound core. Both name files by archive id while
 * the core takes names, so the loaders and creators convert the id first and then forward the
 * call. The start-up reaches the static functions through the table filled at the end; the game's
 * handle table calls the SndHost functions directly.
 */
#include "sound/host/sndhost.h"
#include "sound/host/sndhost_internal.h"

#include <cstdint>

#include "base/file/fileid.h"
#include "client/main/main.h"
#include "client/main/mainhost.h"
#include "platform/drawwin/drawwin.h"
#include "sound/category/sndcategory.h"
#include "sound/category/sndeax.h"
#include "sound/core/sndcore.h"
#include "sound/device/snddevice.h"
#include "sound/options/sndopt.h"
#include "sound/options/sndsettings.h"

// The start-up's switch choice is a device type as it stands.
static_assert(MainSoundAuto == kSndDeviceAuto && MainSoundFmod == kSndDeviceFmod &&
              MainSoundDirect == kSndDeviceDirect && MainSoundSilent == kSndDeviceMute &&
              MainSoundNone == kSndDeviceNone);

namespace {

void LoadCategories(uint32_t fileId) {
    char16_t name[3];
    FileIdToName(fileId, name);
    SndLoadCategoryFile(name);
}

void LoadEax(uint32_t fileId) {
    char16_t name[3];
    FileIdToName(fileId, name);
    SndLoadEaxFile(name);
}

void Initialize(uint32_t seed) {
    // The game window, or any window-shaped token when the interface drew none.
    void* window = reinterpret_cast<void*>(uintptr_t(OsGetMainWindow()));
    // Being static, the token keeps its address for the whole process, so the pointer handed on
    // stays valid.
    static int token;
    SndSetWindow(window ? window : &token);
    SndInitialize(seed);
}

// The game and map tables go first, so neither can call into a core that is shutting down, and the
// game's open handles are closed before SndShutdown.
void Shutdown() {
    SndRemoveGameOps();
    SndRemoveMapOps();
    SndShutdown();
}

}  // namespace

Handle SndHostCreate(uint32_t fileId, uint32_t flags) {
    char16_t name[3];
    FileIdToName(fileId, name);
    return SndCreate(name, flags);
}

Handle SndHostCreate3d(uint32_t fileId, uint32_t flags, const float position[3]) {
    char16_t name[3];
    FileIdToName(fileId, name);
    return SndCreate3D(name, flags, position, 0.0f);
}

void SndHostStop(Handle sound, uint32_t fadeMs) { SndStop(sound, fadeMs); }
void SndHostSetVolume(Handle sound, float volume) { SndSetInstanceVolume(sound, volume); }
// The game's handle table closes and forgets each handle for which this is false when it sweeps.
bool SndHostAlive(Handle sound) { return SndIsPlaying(sound) != 0; }

void SndFillMainHostOps(MainHostOps* ops) {
    ops->sndSetOutput = &SndSetDeviceType;
    ops->sndSetOption = &SndSetOption;
    ops->sndLoadCategories = &LoadCategories;
    ops->sndLoadEax = &LoadEax;
    ops->sndInitialize = &Initialize;
    ops->sndShutdown = &Shutdown;
    ops->sndSetFocus = &SndSetAppFocus;
}

