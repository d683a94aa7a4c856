// What the quest, text, progress and notice topics ask of the modules beside the
// character client: the friend list's ignore test, the communication client's chat
// line, the skill library's held bit, the party client's marks and the attribute
// state's refit. Every member answers from its module; the table is the seam where a
// test installs a double. Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"

struct ChCliNeighbourOps {
    bool (*isIgnored)(const char16_t* name);                   // FriendIsIgnored
    void (*showText)(uint32_t channel, const char16_t* text);  // CommCliShowText
    bool (*skillHeld)(uint32_t skill);                         // the skill state's held-skill bit set
    void (*partySetMark)(uint32_t member, uint32_t mark);      // PyCliSetMark
    void (*attributesRefit)(AgentId agent);                    // the attribute state after message 184
};

// Members left null answer from the modules; null restores them whole. The table
// must outlive its use.
void ChCliSetNeighbourOps(const ChCliNeighbourOps* ops);
const ChCliNeighbourOps& ChCliNeighbours();
