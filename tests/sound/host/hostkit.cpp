/*
 * Runs the sound core on one mute device and a clock fixed at 1000, both reached through a table
 * of functions.
 */
#include "hostkit.h"

#include <memory>

#include "platform/file/file.h"
#include "sound/core/sndcore.h"
#include "sound/device/sndmute.h"
#include "sound/options/sndsettings.h"

namespace {

uint32_t g_now = 1000;
std::unique_ptr<CSndDevice> g_mute;
const SndCoreOps kOps = {
    [] { return g_now; },
    [] { return 1u; },
    [] { return g_mute.get(); },
    [] { return g_mute.get(); },
    [] { return g_mute.get(); },
};

}  // namespace

void HostKitStart() {
    FileInstallSeam();
    SndSettingsResetState();
    g_mute.reset(SndDevMuteCreate([] { return g_now; }));
    SndCoreSetOps(&kOps);
    SndSetDeviceType(kSndDeviceMute);
    SndInitialize(0);
}

// The core shuts down and drops the table before g_mute is freed, since the table hands out that
// raw pointer.
void HostKitStop() {
    SndShutdown();
    SndSetDeviceType(kSndDeviceAuto);
    SndCoreSetOps(nullptr);
    SndSettingsResetState();
    g_mute.reset();
}
