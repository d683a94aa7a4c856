/*
 * Gets a character view's model files before the model is built. CharViewFetchModelFiles collects
 * the ids and stores the request in the view's modelFiles; while that handle is open the view
 * counts as waiting, and AvCharPollModelFiles passes it on to CharViewModelArrived once the files
 * are in.
 */
#include "agentview/char/avcharfiles.h"

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/fetch/avfetch.h"
#include "agentview/manager/avmanager.h"
#include "client/download/dnapi.h"
#include "game/char/chquery.h"
#include "game/char/chrecords.h"
#include "game/mission/mscli.h"

void CharModelFileIds(const CharView* v, TArray<uint32_t>* out) {
    // The view's own appearance key comes first, then the agent's appearance. With neither, no ids
    // are added.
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
    // The second bound protects the array should the returned count exceed its eight entries.
    for (uint32_t i = 0; i < n && i < 8; ++i)
        if (parts[i]) out->Add(parts[i]);
}

bool CharViewFetchModelFiles(CharView* v) {
    // An earlier request is given up first, because the assignment below would overwrite its
    // handle.
    CharViewCancelModelFiles(v);
    if (!DnIsEnabled()) return true;
    TArray<uint32_t> ids;
    CharModelFileIds(v, &ids);
    v->modelFiles = AvFetchFiles(ids.Data(), ids.Count());
    return v->modelFiles == DnNoRequest;
}

bool CharViewWaitsForFiles(const CharView* v) { return v->modelFiles != DnNoRequest; }

void CharViewCancelModelFiles(CharView* v) { AvFetchCancel(&v->modelFiles); }

void AvCharPollModelFiles() {
    bool pumped = false;
    for (AgentId id = 1; id < AvViewTableCount(); ++id) {
        CharView* v = AvGetCharViewOf(id);
        if (!v || !CharViewWaitsForFiles(v)) continue;
        // One pump serves all waiting views of this poll.
        if (!pumped) AvFetchPump();
        pumped = true;
        if (!AvFetchArrived(&v->modelFiles)) continue;
        CharViewModelArrived(v);
    }
}
