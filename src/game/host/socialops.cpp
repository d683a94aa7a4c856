/*
 * Answers guild, party and roster questions through one shared table that can be filled in several
 * steps. Neutral answers stand in at first; GameSetSocialOps overlays the non-null members, and
 * GameSocial returns the result.
 */
#include "game/host/socialops.h"

namespace {

const char16_t* NeutralGuildMyName() { return nullptr; }
uint32_t NeutralZero() { return 0; }
// False means past the end; both out parameters stay unwritten, so callers must test the result
// before reading them.
bool NeutralPartyMember(uint32_t, uint32_t*, uint32_t*) { return false; }
bool NeutralFindMember(uint32_t) { return false; }
const char16_t* NeutralRosterEntry(uint32_t, uint32_t*) { return nullptr; }

// NeutralZero serves both partyPlayerCount and rosterCount.
constexpr GameSocialOps kSocialNeutral = {&NeutralGuildMyName, &NeutralZero, &NeutralPartyMember,
                                    &NeutralFindMember,  &NeutralZero, &NeutralRosterEntry};
GameSocialOps g_socialOps = kSocialNeutral;

}  // namespace

void GameSetSocialOps(const GameSocialOps* ops) {
    if (!ops) {
        g_socialOps = kSocialNeutral;
        return;
    }
    // Each client installs its own half: a member left null keeps what is installed.
    auto take = [](auto* slot, auto given) {
        // A table with only guild members set leaves party entries installed earlier untouched; a
        // member given twice takes the later value.
        if (given) *slot = given;
    };
    take(&g_socialOps.guildMyName, ops->guildMyName);
    take(&g_socialOps.partyPlayerCount, ops->partyPlayerCount);
    take(&g_socialOps.partyMember, ops->partyMember);
    take(&g_socialOps.partyFindMember, ops->partyFindMember);
    take(&g_socialOps.rosterCount, ops->rosterCount);
    take(&g_socialOps.rosterEntry, ops->rosterEntry);
}

const GameSocialOps& GameSocial() { return g_socialOps; }
