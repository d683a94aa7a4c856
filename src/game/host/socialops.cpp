#include "game/host/socialops.h"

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
    // Each client installs its own half: a member left null keeps what is installed.
    auto take = [](auto* slot, auto given) {
        if (given) *slot = given;
    };
    take(&g_ops.guildMyName, ops->guildMyName);
    take(&g_ops.partyPlayerCount, ops->partyPlayerCount);
    take(&g_ops.partyMember, ops->partyMember);
    take(&g_ops.partyFindMember, ops->partyFindMember);
    take(&g_ops.rosterCount, ops->rosterCount);
    take(&g_ops.rosterEntry, ops->rosterEntry);
}

const GameSocialOps& GameSocial() { return g_ops; }
