// The character client's queries. Keys and indices come from the server, so a key
// naming a record the server never sent answers the neutral value with a level-2
// line rather than a fatal check.
#include "game/char/chquery.h"

#include <atomic>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chobject.h"
#include "game/char/chpeers.h"
#include "text/catalog/constcatalog.h"
#include "text/chardata/chardata.h"
#include "text/text/text.h"

namespace {

// The loop stops at the first difference or at the end of a, and the last comparison is true only
// if both strings ended together: "ab" against "abc" stops at the terminator and 'c', so it is
// false. Neither pointer may be null.
bool TextEqual(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The pointer leads into the players array itself, not to a copy. Number 0 is not refused here;
// callers that treat it as no player must test for it.
const ChCliPlayerRecord* PlayerAt(const ChCliContext* c, PlayerNumber n) {
    return n < c->players.Count() ? &c->players[n] : nullptr;
}

// The key's range picks the array and the offset from its base picks the record. A key in neither
// range and an index past the end both fall through to the log line, where op names the query that
// asked.
const ChCliAppearance* AppearanceByKey(const ChCliContext* c, AppearanceKey key, const char* op) {
    if (ChCliIsNpcKey(key)) {
        const uint32_t n = key - ChCliNpcKeyBase;
        if (n < c->npcs.Count()) return &c->npcs[n].appearance;
    } else if (ChCliIsPlayerKey(key)) {
        const uint32_t n = key - ChCliPlayerKeyBase;
        if (n < c->players.Count()) return &c->players[n].appearance;
    }
    LogPrintfA(2, "%s: appearance key %08x names no record", op, key);
    return nullptr;
}

// A missing appearance reads as no flags, so callers can test bits without a null check.
uint32_t FlagsOf(const ChCliAppearance* a) { return a ? a->words[4] : 0; }

}  // namespace

// ---- players ----

AgentId ChCliGetControlledAgentId() {
    // The number comes from the mission client, not from the context's localPlayer, which is set
    // only by the agent event.
    const PlayerNumber n = ChCliPeers().playerNumber();
    return n ? ChCliGetPlayerAgentId(n) : 0;
}

AgentId ChCliGetPlayerAgentId(PlayerNumber n) {
    ED_ASSERT(n < ChCliKeyIndexLimit);
    const ChCliPlayerRecord* r = ChCliPlayerGrow(ChCliGetContext(), n, "ChCliGetPlayerAgentId");
    return r ? r->agent : 0;
}

const ChCliAppearance* ChCliGetPlayerAppearance(PlayerNumber n) {
    ED_ASSERT(n < ChCliKeyIndexLimit);
    const ChCliPlayerRecord* r = ChCliPlayerGrow(ChCliGetContext(), n, "ChCliGetPlayerAppearance");
    return r ? &r->appearance : nullptr;
}

const char16_t* ChCliGetPlayerEncodedName(PlayerNumber n) {
    ED_ASSERT(n < ChCliKeyIndexLimit);
    const ChCliContext* c = ChCliGetContext();
    // The local player's own name wins over the record. The test for a nonzero n matters because
    // localPlayer is also 0 while there is no local player.
    if (n && n == c->localPlayer && !c->ownName.Empty()) return c->ownName.Data();
    const ChCliPlayerRecord* r = PlayerAt(c, n);
    return r ? ChCliTextGet(r->encodedName) : nullptr;
}

const char16_t* ChCliGetPlayerName(PlayerNumber n) {
    ED_ASSERT(n < ChCliKeyIndexLimit);
    const ChCliPlayerRecord* r = PlayerAt(ChCliGetContext(), n);
    return r ? ChCliTextGet(r->name) : nullptr;
}

PlayerNumber ChCliFindPlayerByName(const char16_t* name) {
    ED_ASSERT(name);
    const ChCliContext* c = ChCliGetContext();
    // The search starts at 1 because 0 is the answer for not found. It compares the plain name
    // exactly, not the encoded one, and with duplicates the lowest number wins.
    for (PlayerNumber n = 1; n < c->players.Count(); ++n) {
        const char16_t* own = ChCliTextGet(c->players[n].name);
        if (own && TextEqual(own, name)) return n;
    }
    return 0;
}

const char16_t* ChCliGetOwnName() { return ChCliTextGet(ChCliGetContext()->ownName); }
uint32_t ChCliGetOwnTeam() { return ChCliGetContext()->ownTeam; }

uint32_t ChCliGetPlayerWord12(PlayerNumber n) {
    const ChCliPlayerRecord* r = PlayerAt(ChCliGetContext(), n);
    return r ? r->word12 : 0;
}

uint32_t ChCliGetPlayerAppearanceBit11() {
    const PlayerNumber n = ChCliGetContext()->localPlayer;
    if (!n) return 0;
    return (FlagsOf(ChCliGetPlayerAppearance(n)) & ChCliLookBit11) ? 1 : 0;
}

const ChCliGroup* ChCliGetGroupMembers(PlayerNumber n) {
    const ChCliContext* c = ChCliGetContext();
    const ChCliPlayerRecord* r = PlayerAt(c, n);
    // The group is kept in the leader's record, so it takes two lookups: player 5 with leader 3
    // gets the group of record 3. If either record is missing the answer is null.
    const ChCliPlayerRecord* leader = r ? PlayerAt(c, r->leader) : nullptr;
    return leader ? &leader->group : nullptr;
}

// ---- agents ----

namespace {

// The flag stands alone and no other data is published with it, so relaxed access is enough.
std::atomic<bool> g_chQueryHideOwnTag{false};

}  // namespace

bool ChCliHideOwnGuildTag() { return g_chQueryHideOwnTag.load(std::memory_order_relaxed); }

void ChCliSetHideOwnGuildTag(bool hide) { g_chQueryHideOwnTag.store(hide, std::memory_order_relaxed); }

// Sources are tried from the most specific down: own name, the agent's override, the active hero's
// row, then the NPC or player record. The first three need no character object; string 3 is the
// answer when nothing fits.
const char16_t* ChCliGetAgentDisplayName(AgentId agent) {
    ChCliContext* c = ChCliGetContext();
    if (agent && agent == ChCliGetControlledAgentId() && !c->ownName.Empty()) return c->ownName.Data();
    if (const ChCliAgentOverride* o = ChCliOverrideFind(c, agent))
        if (!o->displayName.Empty()) return o->displayName.Data();
    if (const uint32_t hero = ChCliPeers().activeHero(agent)) {
        // The hero number is checked against the table first; one out of range falls through to
        // the record's name.
        if (const HeroRow* row = hero < ConstHeroCount ? ConstGetHero(hero) : nullptr)
            return TextEncodeString(row->name);
    }
    const ChCliBase* object = ChCliFindObject(agent);
    if (!AgIsIdValid(agent) || !object) return TextEncodeString(3);
    // The base key is used, so an appearance override does not change the name.
    const AppearanceKey key = object->baseKey;
    if (ChCliIsNpcKey(key) && key - ChCliNpcKeyBase < c->npcs.Count())
        return ChCliTextGet(c->npcs[key - ChCliNpcKeyBase].name);
    if (ChCliIsPlayerKey(key) && key - ChCliPlayerKeyBase < c->players.Count())
        return ChCliTextGet(c->players[key - ChCliPlayerKeyBase].encodedName);
    return TextEncodeString(3);
}

const ChCliAppearance* ChCliGetAppearanceByKey(AppearanceKey key) {
    return AppearanceByKey(ChCliGetContext(), key, "ChCliGetAppearanceByKey");
}

const ChCliAppearance* ChCliGetAgentAppearance(AgentId agent) {
    const ChCliBase* object = ChCliFindObject(agent);
    // Key() prefers the override key, so this is the appearance shown now;
    // ChCliGetAgentBaseAppearance below ignores the override.
    return object ? AppearanceByKey(ChCliGetContext(), object->Key(), "ChCliGetAgentAppearance")
                  : nullptr;
}

const ChCliAppearance* ChCliGetAgentBaseAppearance(AgentId agent) {
    const ChCliBase* object = ChCliFindObject(agent);
    return object ? AppearanceByKey(ChCliGetContext(), object->baseKey, "ChCliGetAgentBaseAppearance")
                  : nullptr;
}

const ChCliNpcRecord* ChCliGetNpcByAgent(AgentId agent) {
    const ChCliContext* c = ChCliGetContext();
    // The key table is asked instead of the character object, so this can answer for an agent that
    // has no object.
    const ChCliAgentKey* k = ChCliAgentKeyFind(c, agent);
    if (!k || !ChCliIsNpcKey(k->appearanceKey)) return nullptr;
    const uint32_t n = k->appearanceKey - ChCliNpcKeyBase;
    return n < c->npcs.Count() ? &c->npcs[n] : nullptr;
}

uint32_t ChCliGetAgentScaleWord(AgentId agent) {
    ChCliContext* c = ChCliGetContext();
    const ChCliBase* object = ChCliFindObject(agent);
    if (!object) return 0;
    const AppearanceKey key = object->Key();
    // An override's scale counts only for NPC keys and only if its top byte is nonzero: 0x64000000
    // is returned, while 0x00FFFFFF is passed over for the record's word.
    if (ChCliIsNpcKey(key))
        if (const ChCliAgentOverride* o = ChCliOverrideFind(c, agent); o && (o->scale >> 24))
            return o->scale;
    const ChCliAppearance* a = AppearanceByKey(c, key, "ChCliGetAgentScaleWord");
    return a ? a->words[2] : 0;
}

uint32_t ChCliGetAgentLook(AgentId agent) {
    // An override look of 0 means not set and falls through to the appearance.
    if (const ChCliAgentOverride* o = ChCliOverrideFind(ChCliGetContext(), agent); o && o->look)
        return o->look;
    const ChCliAppearance* a = ChCliGetAgentAppearance(agent);
    return a ? a->words[7] : 0;
}

// The caller keeps the iterator, starts it at 0 and calls until the result is 0. Each 1 delivers
// one file id; on 0 the file id is not written.
uint32_t ChCliEnumAgentModelFiles(AgentId agent, uint32_t* iterator, uint32_t* fileId) {
    const ChCliContext* c = ChCliGetContext();
    const ChCliBase* object = ChCliFindObject(agent);
    if (!object || !ChCliIsNpcKey(object->Key())) return 0;
    const uint32_t n = object->Key() - ChCliNpcKeyBase;
    if (n >= c->npcs.Count()) return 0;
    const TArray<uint32_t>& files = c->npcs[n].modelFiles;
    while (*iterator < files.Count()) {
        // The iterator moves on before the mask test, so hidden files are passed over and the next
        // call resumes after the file returned.
        const uint32_t i = (*iterator)++;
        *fileId = files[i];
        // A set mask bit hides the file at that index. With mask 0x5 and four files, the calls
        // give files 1 and 3, then 0. The mask has 32 bits, so later files are always given, and
        // testing i first also avoids an undefined shift.
        if (i >= 32 || !(object->modelMask & (1u << i))) return 1;
    }
    return 0;
}

uint32_t ChCliGetAgentOverrideWord0(AgentId agent) {
    const ChCliAgentOverride* o = ChCliOverrideFind(ChCliGetContext(), agent);
    return o ? o->word0 : 0;
}

uint32_t ChCliGetAgentOverrideSetA(AgentId agent, uint32_t i) {
    ED_ASSERT(i <= 4);
    const ChCliAgentOverride* o = ChCliOverrideFind(ChCliGetContext(), agent);
    return o ? o->setA[i] : 0;
}

uint32_t ChCliGetAgentOverrideSetB(AgentId agent, uint32_t i) {
    ED_ASSERT(i <= 4);
    const ChCliAgentOverride* o = ChCliOverrideFind(ChCliGetContext(), agent);
    return o ? o->setB[i] : 0;
}

uint32_t ChCliIsCharacterKnown(AgentId agent) {
    return ChCliAgentKeyFind(ChCliGetContext(), agent) ? 1 : 0;
}

uint32_t ChCliGetAgentEquipSlot(AgentId agent, uint32_t viewSlot) {
    const ChCliBase* object = ChCliFindObject(agent);
    // The equip array is in the object's slot order, so view slot 3 reads equip[4].
    return object ? object->equip[ChCliEquipSlotFromView(viewSlot)] : 0;
}

uint32_t ChCliGetAgentWeapon(AgentId agent) {
    const ChCliBase* object = ChCliFindObject(agent);
    // ChCliBaseSetEquipSlot keeps weaponType in step with slot 0, so the type tested belongs to
    // the item returned.
    return object && object->weaponType == 6 ? object->equip[0] : 0;
}

ChCliAllegiance ChCliGetAgentAllegiance(AgentId agent) {
    ChCliContext* c = ChCliGetContext();
    ChCliOverrideGrow(c, agent, "ChCliGetAgentAllegiance");
    const uint32_t team = AgGetTeam(agent);
    // The team decides first, and an agent of another team never reaches the appearance flags.
    if (team != c->ownTeam) {
        if (team == ChCliTeamAnimal) return ChCliAllegianceAnimal;
        if (team == ChCliTeamNeutral1 || team == ChCliTeamNeutral2) return ChCliAllegianceNpc6;
        return ChCliAllegianceEnemy;
    }
    const ChCliBase* object = ChCliFindObject(agent);
    // On the own team only a non-player object can be anything but Own; players and agents without
    // an object fall through to the last line.
    if (object && !ChCliIsPlayerKey(object->baseKey)) {
        const uint32_t flags = FlagsOf(AppearanceByKey(c, object->baseKey, "ChCliGetAgentAllegiance"));
        // Either own-side flag gives Own. Otherwise kind 6 is tested before kind 5, so an NPC with
        // both is Npc6, and one with neither is an Ally.
        if (!(flags & (ChCliLookOwnSide1 | ChCliLookOwnSide2))) {
            if (flags & ChCliLookKind6) return ChCliAllegianceNpc6;
            if (flags & ChCliLookKind5) return ChCliAllegianceNpc5;
            return ChCliAllegianceAlly;
        }
    }
    return ChCliAllegianceOwn;
}

uint32_t ChCliIsFriendlyAllegiance(uint32_t allegiance) {
    switch (allegiance) {
        case 1: case 2: case 4: case 5: case 6:
            return 1;
        default:
            return 0;
    }
}

// Every rule needs a living connection between two objects: the target and the controlled
// character must both have valid ids and character objects, or the answer is 0 whatever the rule.
uint32_t ChCliIsValidTarget(uint32_t rule, AgentId agent) {
    ED_ASSERT(agent != 0);
    ED_ASSERT_MSG(rule <= 19 && rule != 17, "no such target rule");
    const ChCliBase* target = ChCliFindObject(agent);
    if (!AgIsIdValid(agent) || !target) return 0;
    const AgentId controlledId = ChCliGetControlledAgentId();
    if (!controlledId || !AgIsIdValid(controlledId) || !ChCliFindObject(controlledId)) return 0;
    const ChCliBase* controlled = ChCliFindObject(controlledId);
    const bool alive = !target->Dead();
    const bool self = target == controlled;
    const bool player = ChCliIsPlayerKey(target->baseKey);
    // Friendliness and look are worked out only by the rules that use them, since these lookups
    // can write a log line for an unknown key.
    const auto friendly = [&] { return ChCliIsFriendlyAllegiance(ChCliGetAgentAllegiance(agent)) != 0; };
    const auto look = [&] {
        return FlagsOf(AppearanceByKey(ChCliGetContext(), target->baseKey, "ChCliIsValidTarget"));
    };
    bool ok = false;
    switch (rule) {
        case 0: ok = alive && self; break;
        case 1: ok = alive; break;
        case 2: ok = alive && !self; break;
        case 3: ok = friendly() && alive; break;
        case 4: ok = friendly() && alive && !self; break;
        case 5:
        case 16: ok = !friendly() && alive; break;
        // A dead party member other than oneself: players are looked up by number, other agents by
        // agent id.
        case 6:
            ok = !alive && !self &&
                 (player ? ChCliPeers().rosterHasPlayer(target->baseKey - ChCliPlayerKeyBase)
                         : ChCliPeers().rosterHasAgent(agent));
            break;
        // Holds only for the controlled character's own pet, and only while it is dead.
        case 7: ok = ChCliPeers().petOwner(agent) == controlledId && !alive; break;
        case 9: ok = alive && (look() & ChCliLookKind6); break;
        // ChCliFlagRule11 on the target rules out a dead character that would otherwise qualify.
        case 11: ok = !alive && !(target->flags & ChCliFlagRule11) && (look() & ChCliLookPlayer); break;
        case 12: ok = alive && player; break;
        case 13: ok = alive && player && !self; break;
        case 14: ok = friendly() && alive && (look() & ChCliLookKind5); break;
        case 15: ok = friendly() && !alive && !self; break;
        case 18: ok = friendly() && alive && (look() & ChCliLookRule18); break;
        case 19: ok = alive && (look() & ChCliLookRule18); break;
        default: ok = false; break;  // 8 and 10 never hold
    }
    return ok ? 1 : 0;
}

// ---- slots and character data ----

namespace {
// The two tables are inverses and must be changed together: slot 3 goes to view slot 5, and
// kFromView[5] gives 3 back.
constexpr uint32_t kToView[ChCliEquipSlots] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
constexpr uint32_t kFromView[ChCliEquipSlots] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
}  // namespace

uint32_t ChCliEquipSlotToView(uint32_t slot) {
    ED_ASSERT(slot < ChCliEquipSlots);
    return kToView[slot];
}

uint32_t ChCliEquipSlotFromView(uint32_t viewSlot) {
    ED_ASSERT(viewSlot < ChCliEquipSlots);
    return kFromView[viewSlot];
}

uint32_t CharDataPackField(uint32_t field, uint32_t value) { return CharDataPack(field, value); }
uint32_t CharDataUnpackField(uint32_t field, uint32_t word) { return CharDataUnpack(field, word); }
