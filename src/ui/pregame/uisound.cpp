#include "ui/pregame/uisound.h"

#include <cmath>
#include <iterator>

#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "sound/core/sndcore.h"
#include "sound/music/sndmusic.h"

namespace {

HSound g_ambient = nullptr;
HSound g_music = nullptr;
float g_facing[2] = {0, 1};
// The loop's file on its way, and where it will sound once it is in the archive.
FcRequestHandle g_request = DnNoRequest;
float g_spawn[3] = {};

// The files a map's sound needs; the script names the music file, fetched alongside.
constexpr uint32_t kMusicFileId = 380003;
const uint32_t kMapSoundFiles[] = {kUiAmbientFileId, kUiMusicScriptFileId, kMusicFileId};

void StartMapSound() {
    char16_t name[3];
    FileIdToName(kUiAmbientFileId, name);
    g_ambient = SndCreate3D(name, 0x10, g_spawn, 0.0f);
    FileIdToName(kUiMusicScriptFileId, name);
    g_music = SndCreate(name, 0);
}

}  // namespace

void UiSoundMapLoaded(uint32_t mapId, float x, float y) {
    UiSoundStop();
    g_spawn[0] = x, g_spawn[1] = y, g_spawn[2] = 0;
    SndSetMapId(mapId);
    SndSetMusic(0, 0);
    // Without sound nothing would be heard: no files are fetched and no sounds made
    // (making them would only report files that were never fetched as missing).
    if (SndIsNullDevice()) return;
    // The map's sound files are no start-up files: they are fetched when first needed.
    if (DnIsEnabled()) {
        g_request = DnFileCacheRequest(uint32_t(std::size(kMapSoundFiles)), kMapSoundFiles, 0);
        if (g_request != DnNoRequest) return;
    }
    StartMapSound();
}

void UiSoundFollow(float x, float y, float facingX, float facingY) {
    const float length = std::sqrt(facingX * facingX + facingY * facingY);
    // Standing still keeps the last direction walked.
    if (length > 0) g_facing[0] = facingX / length, g_facing[1] = facingY / length;
    const float at[3] = {x, y, 0};
    const float facing[3] = {g_facing[0], g_facing[1], 0};
    SndSetListener(at, facing);
}

void UiSoundFrame() {
    if (g_request != DnNoRequest) {
        DnArchivePump();
        if (FcRequestStatus(g_request) == FcStatusFinished) {
            g_request = DnNoRequest;
            StartMapSound();
        }
    }
    SndUpdate();
}

void UiSoundStop() {
    if (g_request != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_request);
    g_request = DnNoRequest;
    if (g_ambient) HandleClose(g_ambient);
    g_ambient = nullptr;
    // The script's music fades out with it.
    if (g_music) HandleClose(g_music);
    g_music = nullptr;
}

bool UiSoundAmbientWaiting() { return g_request != DnNoRequest; }
HSound UiSoundAmbient() { return g_ambient; }
HSound UiSoundMusicScript() { return g_music; }
