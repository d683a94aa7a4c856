#include "game/host/socialops.h"
#include "game/host/hostops_internal.h"

namespace {

const char16_t* NeutralGuildMyName() { return nullptr; }
uint32_t NeutralZero() { return 0; }
bool NeutralPartyMember(uint32_t, uint32_t*, uint32_t*) { return false; }
bool NeutralFindMember(uint32_t) { return false; }
const char16_t* NeutralRosterEntry(uint32_t, uint32_t*) { return nullptr; }

constexpr GameSocialOps kNeutral = {&NeutralGuildMyName, &NeutralZero, &NeutralPartyMember,
                                    &NeutralFindMember,  &NeutralZero, &NeutralRosterEntry};
GameSocialOps g_ops = kNeutral;

}  // namespace

void GameSetSocialOps(const GameSocialOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    HostTakeOp(&g_ops.guildMyName, ops->guildMyName, kNeutral.guildMyName);
    HostTakeOp(&g_ops.partyPlayerCount, ops->partyPlayerCount, kNeutral.partyPlayerCount);
    HostTakeOp(&g_ops.partyMember, ops->partyMember, kNeutral.partyMember);
    HostTakeOp(&g_ops.partyFindMember, ops->partyFindMember, kNeutral.partyFindMember);
    HostTakeOp(&g_ops.rosterCount, ops->rosterCount, kNeutral.rosterCount);
    HostTakeOp(&g_ops.rosterEntry, ops->rosterEntry, kNeutral.rosterEntry);
}

const GameSocialOps& GameSocial() { return g_ops; }
