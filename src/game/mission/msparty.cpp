// The parties of a mission as the windows and the gadget client read them.
#include "base/core/edassert.h"
#include "game/mission/mscli_internal.h"
#include "text/text/text.h"

namespace {

// Text 3 is also what OnNotice uses for a side without a name.
constexpr TextStringId kNoParty = 3;
constexpr TextStringId kPlayerParty = 8;
constexpr TextStringId kGuildParty = 2654;
constexpr TextStringId kNamedParty = 2656;

// Every read of the party table here goes through this check, so these functions may be called
// only in an explorable instance.
const MsnTeam* Parties() {
    MsCliContext* c = MsCliGet();
    ED_ASSERT_MSG(c->instanceType == InstanceExplorable, "Mission parties asked for outside a mission");
    return &c->parties;
}

const MsnTeamMember* Entry(uint32_t partyId) { return MsnTeamGetMember(Parties(), partyId); }

}  // namespace

// The first match wins: player, then guild, then the entry's own name. An entry with both a player
// and a guild shows the player.
const char16_t* MsCliGetPartyDisplayName(uint32_t partyId) {
    const MsnTeamMember* m = Entry(partyId);
    if (!m) return TextEncodeString(kNoParty);
    if (m->player) return TextEncodeStringArgs(kPlayerParty, TextParamStr1, m->player->name);
    if (m->guild) return TextEncodeStringArgs(kGuildParty, TextParamStr1, m->guild->name, TextParamStr2, m->guild->tag);
    return TextEncodeStringArgs(kNamedParty, TextParamStr1, m->name);
}

// Follows the same player-before-guild order as the display name. A 0 can mean no such party or an
// entry with neither.
uint32_t MsCliGetPartyValue1(uint32_t partyId) {
    const MsnTeamMember* m = Entry(partyId);
    if (m && m->player) return m->player->value;
    if (m && m->guild) return m->guild->value;
    return 0;
}

uint32_t MsCliGetPartyValue2(uint32_t partyId) {
    const MsnTeamMember* m = Entry(partyId);
    if (m && m->player) return m->player->value2;
    if (m && m->guild) return m->guild->value2;
    return 0;
}

uint32_t MsCliGetPartyColor(uint32_t partyId) { return MsCliGetAgentTeamColor(Entry(partyId)); }

const uint32_t* MsCliGetPartyCape(uint32_t partyId) { return MsCliGetAgentComposite(Entry(partyId)); }

uint32_t MsCliGetPartyStyle(uint32_t partyId) {
    const MsnTeamMember* m = Entry(partyId);
    // 7 is the answer for an unknown party, not 0 as in the value getters.
    return m ? m->value3 : 7;
}

uint32_t MsCliGetPartyCount() { return Parties()->count; }

uint32_t MsCliFindPartyBySide(uint32_t sideKey, uint32_t n) {
    const MsnTeamMember* m = MsnTeamFind(Parties(), sideKey, n);
    // 0 reports that no entry matched.
    return m ? m->index : 0;
}

bool MsCliIsSideInMission(uint32_t sideKey) { return MsnTeamFind(Parties(), sideKey, 0) != nullptr; }

void MsCliListSides(TArray<uint32_t>* out) {
    ED_ASSERT(out);
    const MsnTeam* team = Parties();
    // Appends without clearing out, one key per entry, so a side with several parties is listed
    // several times.
    for (const MsnTeamMember* m = MsnTeamNext(team, nullptr); m; m = MsnTeamNext(team, m)) out->Add(m->key);
}

const MsnTeamMember* MsCliFindAgent(uint32_t sideKey, uint32_t n) { return MsnTeamFind(Parties(), sideKey, n); }

// Accepts null, which lets MsCliGetPartyColor pass a failed lookup straight in.
uint32_t MsCliGetAgentTeamColor(const MsnTeamMember* entry) { return entry ? entry->value2 : 0; }

const uint32_t* MsCliGetAgentComposite(const MsnTeamMember* entry) {
    // The guild's block is returned only if flag 0x4 is set and a guild is present; callers must
    // handle null.
    return entry && (entry->flags & 0x4) && entry->guild ? entry->guild->block : nullptr;
}
