// What the quest, text, progress and notice topics ask of the modules beside the
// character client that are built on other branches (friends and chat, attributes
// and skills, the party client), as a table each installs when it lands. Until then,
// and for members left null: nobody is ignored, no chat line is shown, no skill is
// held, no mark is set, no attribute list is refitted. Game thread only.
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

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void ChCliSetNeighbourOps(const ChCliNeighbourOps* ops);
const ChCliNeighbourOps& ChCliNeighbours();
