/*
 * Keeps two pointers to function tables through which the skill controls reach other layers. Both
 * start at a neutral table and go back to it on null, so a caller can use a getter's result
 * without testing it. Only the address is kept, so an installed table has to live as long as it is
 * in use.
 */
#include "ui/skill/gmskops.h"

#include "agentview/select/avselect.h"
#include "text/text/text.h"

namespace {

bool SkoNoAgent(AgentId) { return false; }
uint32_t SkoZero(AgentId) { return 0; }
const GmSkAgentOps kSkoAgentNeutral{&AvGetTarget, &SkoNoAgent, &SkoZero, &SkoZero, &SkoZero};
const GmSkAgentOps* g_skoAgent = &kSkoAgentNeutral;

const char16_t* SkoText1() { return TextEncodeString(1); }
const char16_t* SkoDescription(uint32_t, uint32_t) { return SkoText1(); }
const char16_t* SkoDescriptionAtRank(uint32_t, uint32_t, int32_t) { return SkoText1(); }
int32_t SkoRank(AgentId, uint32_t) { return 0; }
uint32_t SkoAllowed(uint32_t) { return 1; }
const char16_t* SkoSeconds(float) { return SkoText1(); }
const char16_t* SkoTypeName(uint32_t) { return SkoText1(); }
uint32_t SkoNoContainer(AgentId) { return 0; }
// The null is tipProc, the one entry to test before use.
const GmSkGameOps kSkoGameNeutral{&SkoDescription, &SkoDescriptionAtRank, &SkoRank, &SkoAllowed,
                                  &SkoSeconds,     &SkoTypeName,          nullptr,   &SkoNoContainer};
const GmSkGameOps* g_skoGame = &kSkoGameNeutral;

}  // namespace

void GmSkSetAgentOps(const GmSkAgentOps* ops) { g_skoAgent = ops ? ops : &kSkoAgentNeutral; }
const GmSkAgentOps& GmSkAgent() { return *g_skoAgent; }
void GmSkSetGameOps(const GmSkGameOps* ops) { g_skoGame = ops ? ops : &kSkoGameNeutral; }
const GmSkGameOps& GmSkGame() { return *g_skoGame; }
