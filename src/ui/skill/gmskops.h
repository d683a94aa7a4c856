// What the skill controls ask of layers they may not include: the agent views'
// target and character answers, and the skill functions of the in-game windows
// (descriptions, ranks, where a skill may be used, the item container of an agent).
// Until a table is installed the neutral answers hold: the views' target with no
// valid agent behind it; text 1, rank 0, allowed, no tooltip, no item container.
// Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "game/agent/agtypes.h"

struct GmSkAgentOps {
    AgentId (*target)();
    bool (*isAgentValid)(AgentId agent);
    uint32_t (*allegiance)(AgentId agent);
    uint32_t (*marker)(AgentId agent);
    uint32_t (*charFlags)(AgentId agent);
};
void GmSkSetAgentOps(const GmSkAgentOps* ops);  // null restores the neutral table
const GmSkAgentOps& GmSkAgent();

struct GmSkGameOps {
    const char16_t* (*description)(uint32_t skill, uint32_t concise);
    const char16_t* (*descriptionAtRank)(uint32_t skill, uint32_t concise, int32_t rank);
    int32_t (*ownerRank)(AgentId owner, uint32_t skill);
    uint32_t (*isAllowedHere)(uint32_t skill);
    const char16_t* (*formatSeconds)(float seconds);
    const char16_t* (*typeName)(uint32_t skill);
    FrameProc tipProc;  // null: no tooltip
    uint32_t (*itemOwnerItems)(AgentId agent);  // 0: no item container
};
void GmSkSetGameOps(const GmSkGameOps* ops);  // null restores the neutral table
const GmSkGameOps& GmSkGame();
