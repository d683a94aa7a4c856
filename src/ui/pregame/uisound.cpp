#include "ui/pregame/uisound.h"

#include <cmath>

#include "base/file/fileid.h"
#include "sound/core/sndcore.h"

namespace {

HSound g_ambient = nullptr;
float g_facing[2] = {0, 1};

}  // namespace

void UiSoundMapLoaded(float x, float y) {
    UiSoundStop();
    char16_t name[3];
    FileIdToName(kUiAmbientFileId, name);
    const float at[3] = {x, y, 0};
    g_ambient = SndCreate3D(name, 0x10, at, 0.0f);
}

void UiSoundFollow(float x, float y, float facingX, float facingY) {
    const float length = std::sqrt(facingX * facingX + facingY * facingY);
    // Standing still keeps the last direction walked.
    if (length > 0) g_facing[0] = facingX / length, g_facing[1] = facingY / length;
    const float at[3] = {x, y, 0};
    const float facing[3] = {g_facing[0], g_facing[1], 0};
    SndSetListener(at, facing);
}

void UiSoundFrame() { SndUpdate(); }

void UiSoundStop() {
    if (g_ambient) HandleClose(g_ambient);
    g_ambient = nullptr;
}
