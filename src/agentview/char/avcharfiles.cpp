#include "agentview/char/avcharfiles.h"

#include <algorithm>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/manager/avmanager.h"
#include "client/download/dnapi.h"
#include "game/char/chquery.h"
#include "game/char/chrecords.h"
#include "game/mission/mscli.h"

void CharModelFileIds(const CharView* v, TArray<uint32_t>* out) {
    const ChCliAppearance* look = v->appearanceKey ? ChCliGetAppearanceByKey(v->appearanceKey) : nullptr;
    if (!look) look = ChCliGetAgentAppearance(v->agent);
    if (!look) return;
    if (v->playerNumber) {
        // The same creation flags the model is built with (bit 1: the local player).
        const bool local = v->playerNumber == MsCliGetPlayerNumber();
        CpsAddPlayerManifestIds(local ? 2u : 0u, look->words[3], out);
        return;
    }
    for (const uint32_t id : {look->words[0], look->words[1]})
        if (id) out->Add(id);
    uint32_t parts[8];
    const uint32_t n = CpsAgentPartFiles(v->agent, parts);
    for (uint32_t i = 0; i < n && i < 8; ++i)
        if (parts[i]) out->Add(parts[i]);
}

bool CharViewFetchModelFiles(CharView* v) {
    CharViewCancelModelFiles(v);
    if (!DnIsEnabled()) return true;
    TArray<uint32_t> ids;
    CharModelFileIds(v, &ids);
    if (ids.Empty()) return true;
    std::sort(ids.begin(), ids.end());
    const uint32_t count = static_cast<uint32_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
    const FcRequestHandle request = DnFileCacheRequest(count, ids.Data(), 0);
    if (request == DnNoRequest || FcRequestStatus(request) == FcStatusFinished) return true;
    v->modelFiles = request;
    return false;
}

bool CharViewWaitsForFiles(const CharView* v) { return v->modelFiles != DnNoRequest; }

void CharViewCancelModelFiles(CharView* v) {
    if (v->modelFiles != DnNoRequest && DnIsEnabled()) FcRequestCancel(v->modelFiles);
    v->modelFiles = DnNoRequest;
}

void AvCharPollModelFiles() {
    bool pumped = false;
    for (AgentId id = 1; id < AvViewTableCount(); ++id) {
        CharView* v = AvGetCharViewOf(id);
        if (!v || !CharViewWaitsForFiles(v)) continue;
        if (!pumped) DnArchivePump();
        pumped = true;
        if (FcRequestStatus(v->modelFiles) != FcStatusFinished) continue;
        v->modelFiles = DnNoRequest;
        CharViewModelArrived(v);
    }
}
