#include "game/agent/agtrack.h"

#include "game/agent/agent_internal.h"

void AgTrackOnCreate(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    if (track.entries.Count() <= id) track.entries.SetCount(id + 1, true);
    if (track.lastOwned == id) track.lastOwned = 0;
    ++track.copyCount;
}

void AgTrackOnDestroy(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    ED_ASSERT(id < track.entries.Count() && track.copyCount > 0);
    track.entries[id] = {};
    if (--track.copyCount == 0) {
        track.lastOwned = 0;
        track.entries.SetCapacity(0, 0);
    }
}

void AgTrackOnMove(AgAgent*) {
    // Motion history is recorded here once the client-view correction uses it.
}

void AgTrackTakeOwnership(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    ED_ASSERT(id < track.entries.Count());
    if (track.entries[id].owned) return;
    track.entries[id].owned = 1;
    track.lastOwned = id;
}

bool AgTrackIsOwned(const AgContext* context, AgentId id) {
    const AgTrack& track = context->track;
    return id && (track.lastOwned == id || (id < track.entries.Count() && track.entries[id].owned));
}
