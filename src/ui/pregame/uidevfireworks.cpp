#include "ui/pregame/uidevfireworks.h"

#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/param/paramdev.h"
#include "map/current/map.h"
#include "map/env/envgame.h"
#include "map/env/envproject.h"
#include "map/write/mapwritelayers.h"

namespace {

bool g_udfStarted = false;

}  // namespace

void UiDevFireworksStep() {
    if (g_udfStarted || !ParamDevGet(ParamDevFireworks) || !MapGetCurrent()) return;
    g_udfStarted = true;
    // Files every map of the local server carries: the cloud texture for the sparks
    // and the sky, its ambient loop for the show's sound.
    char16_t names[6][3];
    for (uint32_t i = 0; i < 5; ++i) FileIdToName(EnvProjectCloudTextureId, names[i]);
    FileIdToName(MapProjectAmbientSoundId, names[5]);
    EnvGameOverride(names, 0);
    LogPrintfA(1, "Developer switch -fireworks: a show starts above the character");
}
