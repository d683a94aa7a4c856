#include "ui/pregame/uieffects.h"

#include <cstdint>

#include "client/download/dnapi.h"
#include "client/main/main.h"
#include "model/effects/mdleffects.h"

namespace {

FcRequestHandle g_request = DnNoRequest;

// A missing or refused file is logged by the loader; models then draw without effects.
// One that a finished fetch did not bring is on no server, which the player learns.
void Load(bool fetched) {
    if (fetched)
        MainTellMissingStartFile(ModelEffectsContentId, "models' effects file", "models draw without their effects");
    ModelEffectsLoad(ModelEffectsContentId, nullptr);
}

}  // namespace

void UiEffectsStart() {
    UiEffectsStop();
    if (DnIsEnabled()) {
        const uint32_t id = ModelEffectsContentId;
        g_request = DnFileCacheRequest(1, &id, 0);
        if (g_request != DnNoRequest && FcRequestStatus(g_request) != FcStatusFinished) return;
        const bool fetched = g_request != DnNoRequest;
        g_request = DnNoRequest;
        Load(fetched);
        return;
    }
    Load(false);
}

void UiEffectsFrame() {
    if (g_request == DnNoRequest) return;
    DnArchivePump();
    if (FcRequestStatus(g_request) != FcStatusFinished) return;
    g_request = DnNoRequest;
    Load(true);
}

void UiEffectsStop() {
    if (g_request != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_request);
    g_request = DnNoRequest;
    ModelEffectsReleaseAll();
}

bool UiEffectsWaiting() { return g_request != DnNoRequest; }
