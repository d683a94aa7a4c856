// The bookkeeping side of the agent track: which agents the player's own commands
// own, the last owned agent, and the count of live copies. The motion history and
// the client-view correction build on these entries. Game thread only; lives in
// the agent context.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/agent/agtypes.h"

struct AgAgent;
struct AgContext;

struct AgTrackEntry {
    uint32_t owned;
};

struct AgTrack {
    uint32_t copyCount = 0;
    AgentId lastOwned = 0;
    TArray<AgTrackEntry> entries;
};

// A copy was entered into its set's table (the entries grow to its id).
void AgTrackOnCreate(AgContext* context, AgentId id);
// A copy was destroyed; the last one resets the track.
void AgTrackOnDestroy(AgContext* context, AgentId id);
// A copy started a straight move, was set down, or was set to a position.
void AgTrackOnMove(AgAgent* agent);
// The player's own command moved the agent: it follows the client view from now on.
void AgTrackTakeOwnership(AgContext* context, AgentId id);
// Owned flag set, or the agent owned last.
bool AgTrackIsOwned(const AgContext* context, AgentId id);
