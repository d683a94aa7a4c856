#include "agentview/char/avcharspawn.h"

#include <cmath>
#include <unordered_map>

#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/ghost/avghost.h"
#include "agentview/util/avutil.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "platform/file/file.h"

namespace {

std::unordered_map<AgentId, AvGhost*>& SpawnGhosts() {
    static std::unordered_map<AgentId, AvGhost*> table;
    return table;
}

// The primary profession as the views report it: the appearance's stands in.
uint32_t SpawnProfession(const CharView* v) {
    const uint32_t own = v->shown.primaryProfession;
    return own ? own : v->profession;
}

bool SpawnFileStored(uint32_t file) {
    return FileArchiveHasDefault() && (FileArchiveHasStream(nullptr, file, MDL_STREAM_SOURCE) ||
                                       FileArchiveHasStream(nullptr, file, MDL_STREAM_BLOATED_MODEL));
}

void SpawnDestroy(AvGhost* ghost) {
    // The ghosts may have shut down first (the agent views stop them before us).
    if (ghost && AvGhostIsLive(ghost)) AvGhostDestroy(ghost);
}

}  // namespace

bool CharViewSpawnGhost(CharView* v) {
    if (v->transformComposite) return false;
    if (v->stateFlags & CharViewSpawnGhostMade) return true;
    const uint32_t file = CharSpawnGhostModel(SpawnProfession(v), (v->stateFlags & CharViewSexOne) ? 1u : 0u);
    if (!file || !v->agent) return false;
    if (!SpawnFileStored(file)) {
        // Made now it would stand as a model of no file for as long as the character rises.
        CharViewLogf(v, u"CharView::SpawnGhost(): model %#x of agent %u is not in the archive", file, v->agent);
        return false;
    }
    char16_t name[3] = {};
    FileIdToName(file, name);
    AvGhost* ghost = AvGhostCreateFromFile(name, CharSpawnGhostSequence, INFINITY, v->pos, AvGhostNoPreload);
    if (!ghost) {
        // Its file gives no model: the character rises without it.
        CharViewLogf(v, u"CharView::SpawnGhost(): model %#x of agent %u could not be made", file, v->agent);
        return false;
    }
    AvGhostSetDirection(ghost, v->dir);
    SpawnDestroy(SpawnGhosts()[v->agent]);
    SpawnGhosts()[v->agent] = ghost;
    v->stateFlags |= CharViewSpawnGhostMade;
    return true;
}

void CharViewDropSpawnGhost(CharView* v) {
    v->stateFlags &= ~CharViewSpawnGhostMade;
    auto it = SpawnGhosts().find(v->agent);
    if (it == SpawnGhosts().end()) return;
    SpawnDestroy(it->second);
    SpawnGhosts().erase(it);
}

void CharViewEndSpawnState(CharView* v) {
    if (!(v->stateFlags & (CharViewSpawnLinked | CharViewSpawnGhostMade))) return;
    if (v->animState == 12 || v->animState == 13) return;
    CharViewUnlink(v, 5, 0);
    CharViewUnlink(v, 1, 0);
    CharViewDropSpawnGhost(v);
    v->stateFlags &= ~CharViewSpawnLinked;
}

void CharSpawnGhostsDropAll() {
    for (auto& [agent, ghost] : SpawnGhosts()) SpawnDestroy(ghost);
    SpawnGhosts().clear();
}

uint32_t CharSpawnGhostCount() { return static_cast<uint32_t>(SpawnGhosts().size()); }
