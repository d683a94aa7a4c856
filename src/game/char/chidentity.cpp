// Identity, group and equipment messages. Records come as the catalogue unpacks
// them: the id word, four bytes per number, a text inline at its full capacity.
#include "game/char/chidentity.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/catalog/catalog.h"
#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/host/frameops.h"
#include "game/host/modelops.h"
#include "game/host/viewops.h"
#include "text/chardata/chardata.h"
#include "text/costume/constcostume.h"
#include "text/effect/consteffect.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kPlayerNameText = 2729;
// ChCliSetEquipSlot posts the weapon notifications only for a slot 0 item of this type; an item of
// another type changes slot 0 without them.
constexpr uint32_t kWeaponType = 6;
constexpr uint32_t kCostumeColumn = 0;

#pragma pack(push, 1)
// 62, 90, 191, 249: id, one word.
struct MsgOne {
    // The handlers copy these layouts straight over the unpacked record, so field order and width
    // must match the catalogue's unpacking exactly.
    uint32_t msg, a;
};
// 109, 111, 155, 171, 175, 177, 178: id, agent or number, up to two words.
struct MsgThree {
    uint32_t msg, a, b, c;
};
// 86: id, index, appearance words 0..4, bytes for words 5 and 7, encoded name.
struct MsgNpc {
    uint32_t msg, n, words[5], byte5, byte7;
    char16_t name[8];
};
// 87: id, index, count, up to 8 file ids.
struct MsgNpcFiles {
    uint32_t msg, n, count, files[ChCliNpcModelFilesMax];
};
// 88: id, player number, name.
struct MsgPlayerName {
    uint32_t msg, n;
    char16_t name[ChCliNameMax];
};
// 89: id, player number, agent, packed character data, byte, flags, unused, name.
struct MsgPlayer {
    uint32_t msg, n, agent, packed, byte6, flags, unused;
    char16_t name[ChCliNameMax];
};
// 110: id, agent, nine items.
struct MsgEquip9 {
    uint32_t msg, agent, items[9];
};
// 156: id, agent, name.
struct MsgAgentName {
    uint32_t msg, agent;
    char16_t name[ChCliNameMax];
};
#pragma pack(pop)
// With packing at 1 the sizes are plain sums: MsgNpc has nine words and eight 2-byte characters,
// 36 + 16 = 52; MsgPlayer has seven words and 32 characters, 28 + 64 = 92. A change to a limit
// constant that would shift a layout stops the build here.
static_assert(sizeof(MsgNpc) == 52 && sizeof(MsgNpcFiles) == 44 && sizeof(MsgPlayerName) == 72);
static_assert(sizeof(MsgPlayer) == 92 && sizeof(MsgEquip9) == 44 && sizeof(MsgAgentName) == 72);

// Copies instead of casting, so the record pointer needs no particular alignment. It reads
// sizeof(T) bytes without looking at the id word, so the route table must pair each id with the
// right struct.
template <class T>
T IdentityRead(const void* record) {
    T m;
    std::memcpy(&m, record, sizeof m);
    return m;
}

// Callers here pass the address of a local or a parameter, so a payload holds good only until
// notify returns; a listener that needs it later must copy it.
void Post(uint32_t code, const void* payload) { GameFrame().notify(code, payload); }

// The plain name is stored first because the encoder reads it back from r->name, which
// ChCliTextSet leaves terminated even for an empty name. Changing one name without the other would
// leave the two out of step.
void SetPlayerNames(ChCliPlayerRecord* r, const char16_t* name) {
    ChCliTextSet(&r->name, name);
    TextEncodeStringArgsTo(&r->encodedName, kPlayerNameText, TextParamStr1, r->name.Data());
    // The encoder's array holds the text without promising its terminator in the count.
    if (r->encodedName.Empty() || *r->encodedName.Last() != 0) r->encodedName.Add(0);
}

// Stops at the first difference or at the end of a, then compares where it stopped: "ab" against
// "abc" ends on 0 against c and is unequal. Both texts must be 0-terminated.
bool TextEqual(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Removes the first occurrence; the last element takes its place.
template <class T>
void RemoveFirst(TArray<T>* array, const T& value) {
    // Returning right after the deletion matters, since the element moved into place i has not
    // been looked at. A value that is absent leaves the array as it is.
    for (uint32_t i = 0; i < array->Count(); ++i)
        if ((*array)[i] == value) {
            array->DeleteUnordered(i);
            return;
        }
}

// The aura of a costume item in slot 7 or 8, or the none aura.
uint32_t CostumeAura(uint32_t slot, uint32_t modelFile) {
    // Slot 8 is looked up as a single head piece, any other slot as a whole set. The two lookups
    // use separate tables, and 0 from either means the model is no costume.
    if (slot == 8) {
        const uint32_t head = ConstCostumeFind(modelFile, kCostumeColumn);
        return head ? ConstCostumeHeadAura(head) : ConstCostumeAuraNone;
    }
    const uint32_t set = ConstCostumeFindSet(modelFile, kCostumeColumn);
    return set ? ConstCostumeAura(set) : ConstCostumeAuraNone;
}

// Works out the aura from the item each time instead of remembering it, so switching off with the
// old item finds the same aura that switching on did. No item, or one the peers have no
// information on, changes nothing.
void SwitchAura(AgentId agent, uint32_t slot, uint32_t item, bool on) {
    uint32_t model = 0, type = 0;
    if (!item || !ChCliPeers().itemInfo(item, &model, &type)) return;
    const uint32_t aura = CostumeAura(slot, model);
    // The none value also serves as the upper bound: whatever reaches it is dropped before
    // ConstGetAura is asked for a record.
    if (aura >= ConstCostumeAuraNone) return;
    if (on) {
        // The aura's model is asked for before the view switches it on, so it is ready.
        char16_t name[3];
        FileIdToName(ConstGetAura(aura)->model, name);
        GameModels().preload(name);
    }
    GameViews().setAura(agent, aura, on);
}

// Answers 0 both for an empty slot and for an item without information, so neither can pass for
// kWeaponType.
uint32_t ItemType(uint32_t item) {
    uint32_t model = 0, type = 0;
    return item && ChCliPeers().itemInfo(item, &model, &type) ? type : 0;
}

// ---- handlers ----

uint32_t OnRemoved(const void* r, void*) {
    ChCliOnAgentRemoved(IdentityRead<MsgOne>(r).a);
    return 1;
}

uint32_t OnNpcRecord(const void* r, void*) {
    const auto m = IdentityRead<MsgNpc>(r);
    ChCliNpcRecord* npc = ChCliNpcGrow(ChCliGetContext(), m.n, "ChCliOnNpcRecord");
    if (!npc) return 1;
    // Words 0 to 4 come straight from the message, word 5 from byte5 and word 7 from byte7; word 6
    // has no source in this message and is set to 0.
    npc->appearance = {{m.words[0], m.words[1], m.words[2], m.words[3], m.words[4], m.byte5, 0, m.byte7}};
    ChCliTextSet(&npc->name, TextFromOutside(m.name, "ChCliOnNpcRecord"));
    // A new NPC record drops the model files of the previous one, so message 87 has to follow
    // message 86 for its files to remain.
    npc->modelFiles.Truncate(0);
    return 1;
}

uint32_t OnNpcModelFiles(const void* r, void*) {
    const auto m = IdentityRead<MsgNpcFiles>(r);
    ChCliNpcRecord* npc = ChCliNpcGrow(ChCliGetContext(), m.n, "ChCliOnNpcModelFiles");
    if (!npc) return 1;
    if (npc->modelFiles.Capacity() != m.count) npc->modelFiles.SetCapacity(m.count, 0);
    // Empties the list before filling it, so a repeated message replaces the files and does not
    // append to them.
    npc->modelFiles.Truncate(0);
    for (uint32_t i = 0; i < m.count && i < ChCliNpcModelFilesMax; ++i) npc->modelFiles.Add(m.files[i]);
    return 1;
}

uint32_t OnPlayerName(const void* r, void*) {
    const auto m = IdentityRead<MsgPlayerName>(r);
    ChCliPlayerRecord* p = ChCliPlayerGrow(ChCliGetContext(), m.n, "ChCliOnPlayerName");
    if (!p) return 1;
    // This message brings a name without an agent, so an earlier agent link and look are cleared.
    // Group and leader stay as they were.
    p->agent = 0;
    p->appearance = {};
    SetPlayerNames(p, m.name);
    return 1;
}

uint32_t OnPlayerRecord(const void* r, void*) {
    const auto m = IdentityRead<MsgPlayer>(r);
    ChCliPlayerRecord* p = ChCliPlayerGrow(ChCliGetContext(), m.n, "ChCliOnPlayerRecord");
    if (!p) return 1;
    p->agent = m.agent;
    // Word 3 keeps the packed character data whole, while word 5 repeats the profession unpacked
    // from it so that readers need not unpack it. Word 4 is marked as a player's look whatever
    // flags the server sent.
    p->appearance = {{0, 0, 0, m.packed, m.flags | ChCliLookPlayer, CharDataUnpack(CharFieldProfession, m.packed),
                      m.byte6, 0}};
    SetPlayerNames(p, m.name);
    // Agent 0 means the player has no character here yet, so only the table is filled and the view
    // hears nothing.
    if (m.agent) GameViews().setCharacterInfo(m.agent, p->appearance.words[5], p->appearance.words[6]);
    return 1;
}

uint32_t OnPlayerLeave(const void* r, void*) {
    ChCliOnPlayerLeave(IdentityRead<MsgOne>(r).a);
    return 1;
}

uint32_t OnEquipment2(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    ChCliSetEquipSlot(m.a, 0, m.b);
    ChCliSetEquipSlot(m.a, 1, m.c);
    return 1;
}

uint32_t OnEquipment9(const void* r, void*) {
    const auto m = IdentityRead<MsgEquip9>(r);
    // Slots go one by one through ChCliSetEquipSlot, so weapon notifications and the auras of
    // slots 7 and 8 behave just as for a single-slot message.
    for (uint32_t slot = 0; slot < 9; ++slot) ChCliSetEquipSlot(m.agent, slot, m.items[slot]);
    return 1;
}

uint32_t OnEquipSlot(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    if (m.b >= ChCliEquipSlots) {
        LogPrintfA(2, "ChCliSetEquipSlot: slot %u of agent %u out of range", m.b, m.a);
        return 1;
    }
    ChCliSetEquipSlot(m.a, m.b, m.c);
    return 1;
}

uint32_t OnAgentScale(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    // No character object is needed: the scale is kept by agent id and lasts until
    // ChCliOnAgentRemoved resets the override.
    if (ChCliAgentOverride* o = ChCliOverrideGrow(ChCliGetContext(), m.a, "ChCliOnAgentScale")) o->scale = m.b;
    return 1;
}

uint32_t OnAgentName(const void* r, void*) {
    const auto m = IdentityRead<MsgAgentName>(r);
    ChCliOnAgentName(m.agent, m.name);
    return 1;
}

uint32_t OnAgentKey(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    ChCliOnAgentKey(m.a, m.b, m.c);
    return 1;
}

uint32_t OnAppearanceOverride(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    ChCliBase* object = ChCliFindObject(m.a);
    if (!object) {
        LogPrintfA(2, "ChCliOnAppearanceOverride: agent %u is no known character", m.a);
        return 1;
    }
    // Index 0 is a valid request to clear the override, so only a nonzero index is held against
    // the limit.
    if (m.b && m.b >= ChCliKeyIndexLimit) {
        LogPrintfA(2, "ChCliOnAppearanceOverride: NPC index %u out of range", m.b);
        return 1;
    }
    if (m.b) {
        // The key is kept on the object as well as given to the view, and both branches must
        // change the two together. Index 12, for example, is stored as ChCliNpcKeyBase + 12.
        object->overrideKey = ChCliNpcKeyBase + m.b;
        GameViews().setAppearanceOverride(m.a, object->overrideKey);
    } else {
        object->overrideKey = 0;
        GameViews().clearAppearanceOverride(m.a);
    }
    return 1;
}

uint32_t OnPlayerGroup(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    ChCliPlayerRecord* p = ChCliPlayerGrow(ChCliGetContext(), m.a, "ChCliOnPlayerGroup");
    if (!p) return 1;
    // Only the number and value change here; who belongs to the group is decided by
    // ChCliOnPlayerLeader. Each member is then announced, as the value concerns them all.
    p->group.number = m.a;
    p->group.value = m.b;
    // A copy: a frame answering the notification may read the tables again.
    const TArray<PlayerNumber> members = p->group.members;
    for (PlayerNumber member : members) Post(UiNotifyCharGroupMember, &member);
    return 1;
}

uint32_t OnPlayerLeader(const void* r, void*) {
    const auto m = IdentityRead<MsgThree>(r);
    ChCliOnPlayerLeader(m.a, m.b);
    return 1;
}

uint32_t OnAgentDespawn(const void* r, void*) {
    const AgentId agent = IdentityRead<MsgOne>(r).a;
    // Only the view lets go of the agent. Its key, override and flag entry stay until message 62
    // runs ChCliOnAgentRemoved.
    if (agent) GameViews().despawn(agent);
    if (agent && agent == ChCliGetControlledAgentId()) Post(UiNotifyCharDespawn, &agent);
    return 1;
}

uint32_t OnAgentForget(const void* r, void*) {
    const AgentId agent = IdentityRead<MsgOne>(r).a;
    ChCliContext* c = ChCliGetContext();
    // Only these six topics are asked to drop the agent; a further topic that keeps records per
    // agent must be added to this list to hear message 249.
    for (ChCliTopic t : {ChCliTopicAttributes, ChCliTopicBuffs, ChCliTopicHeroes, ChCliTopicPets,
                         ChCliTopicMorale, ChCliTopicSkills})
        ChCliTopicForgetAgent(t, agent);
    for (uint32_t i = 0; i < c->keyValues.Count(); ++i)
        if (c->keyValues[i].key == agent) {
            // keyValues is unsorted, so the last entry may fill the gap. At most one entry goes
            // per message.
            c->keyValues.DeleteUnordered(i);
            break;
        }
    return 1;
}

}  // namespace

// Undoes what other messages stored under the agent id: party entries, key, view data, override
// and flag. Each part is optional, so an unknown agent passes through harmlessly and a repeat
// finds nothing more to remove.
void ChCliOnAgentRemoved(AgentId agent) {
    ChCliContext* c = ChCliGetContext();
    if (const ChCliAgentKey* k = ChCliAgentKeyFind(c, agent)) {
        if (ChCliPeers().instanceType() == ChCliInstanceExplorable)
            for (uint32_t n = 0;; ++n) {
                // Asks for the first, second and further party of the side until 0 ends the list.
                // The side key is read from the agent's entry, so this must come before the entry
                // is deleted.
                const uint32_t party = ChCliPeers().findPartyBySide(k->sideKey, n);
                if (!party) break;
                ChCliPeers().partyRemoveEntry(party, agent);
            }
        // The ordered deletion keeps the table sorted for the binary search. k points into the
        // table and must not be used after this.
        c->agentKeys.DeleteOrdered(static_cast<uint32_t>(k - c->agentKeys.begin()));
    }
    GameViews().forgetAgent(agent);
    // The table is indexed by agent id, so the record is set back to defaults in place, not taken
    // out; a later agent with the same id starts without the old name and scale.
    if (ChCliAgentOverride* o = ChCliOverrideFind(c, agent)) *o = ChCliAgentOverride{};
    AgentId* end = c->flaggedAgents.end();
    AgentId* it = std::lower_bound(c->flaggedAgents.begin(), end, agent);
    if (it != end && *it == agent) {
        c->flaggedAgents.DeleteOrdered(static_cast<uint32_t>(it - c->flaggedAgents.begin()));
        // Posted only if the agent was flagged, and after the deletion, so that a listener reading
        // the list no longer finds it.
        Post(UiNotifyCharUnflagged, &agent);
    }
}

void ChCliOnPlayerLeave(uint32_t player) {
    ChCliContext* c = ChCliGetContext();
    ChCliPlayerRecord* p = ChCliPlayerGrow(c, player, "ChCliOnPlayerLeave");
    if (!p) return;
    if (p->agent) ChCliOnAgentRemoved(p->agent);
    // Taken again by index, because the removal above can post a notification and the old pointer
    // would be stale if the table had grown meanwhile.
    p = &c->players[player];
    // Both names are moved out before the reset and put back after it, so the player's name can
    // still be shown once agent, look, group and leader are gone.
    TArray<char16_t> encoded = std::move(p->encodedName), name = std::move(p->name);
    *p = ChCliPlayerRecord{};
    p->encodedName = std::move(encoded);
    p->name = std::move(name);
}

void ChCliSetEquipSlot(AgentId agent, uint32_t slot, uint32_t item) {
    if (slot >= ChCliEquipSlots) {
        LogPrintfA(2, "ChCliSetEquipSlot: slot %u of agent %u out of range", slot, agent);
        return;
    }
    ChCliBase* object = ChCliFindObject(agent);
    if (!object) return;  // not a character: nothing to dress
    // The old values are read first because ChCliBaseSetEquipSlot overwrites them, and the
    // notifications and the old aura depend on them.
    const uint32_t weapon = object->equip[0];
    const uint32_t weaponType = object->weaponType;
    const uint32_t old = object->equip[slot];
    ChCliBaseSetEquipSlot(object, slot, item);
    // Replacing one kWeaponType item with another posts only the set notification; replacing it
    // with nothing or another type posts the cleared one. The same item sent again posts neither.
    if (slot == 0 && item != weapon) {
        if (item && ItemType(item) == kWeaponType) {
            const uint32_t payload[2] = {agent, item};
            Post(UiNotifyCharWeaponSet, payload);
        } else if (weapon && weaponType == kWeaponType) {
            Post(UiNotifyCharWeaponCleared, &agent);
        }
    }
    if (slot == 7 || slot == 8) {
        // The old aura goes off before the new one comes on. If both items share an aura, the
        // reverse order would leave it switched off.
        SwitchAura(agent, slot, old, false);
        SwitchAura(agent, slot, item, true);
    }
    if (item)
        GameViews().setEquipment(agent, ChCliEquipSlotToView(slot), item);
    else
        GameViews().clearEquipment(agent, ChCliEquipSlotToView(slot));
}

void ChCliOnAgentName(AgentId agent, const char16_t* name) {
    ChCliContext* c = ChCliGetContext();
    const ChCliAgentOverride* current = ChCliOverrideFind(c, agent);
    // Compared before the text is stored, since storing overwrites the old name. Only the boolean
    // is used afterwards: growing the table may move the record current points to.
    const bool changed = !(current && !current->displayName.Empty() && TextEqual(current->displayName.Data(), name));
    ChCliAgentOverride* o = ChCliOverrideGrow(c, agent, "ChCliOnAgentName");
    if (!o) return;
    ChCliTextSet(&o->displayName, name);
    // An agent without a key from message 171 gets its name stored but not announced.
    if (changed && ChCliAgentKeyFind(c, agent)) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(o->displayName.Data());
        // {agent, address}: the address takes the words a pointer needs.
        uint32_t payload[1 + sizeof(uintptr_t) / 4];
        payload[0] = agent;
        // With 8-byte pointers the payload is three words and the address starts at the second,
        // which need not be aligned for a pointer, hence the copy. The address is that of the
        // stored text, so it goes stale when the name is next set.
        std::memcpy(payload + 1, &address, sizeof address);
        Post(UiNotifyCharName, payload);
    }
}

void ChCliOnAgentKey(AgentId agent, uint32_t sideKey, uint32_t appearanceKey) {
    ChCliContext* c = ChCliGetContext();
    // The first key stays until the agent is removed; a repeated message neither changes it nor
    // enters the agent in its parties twice.
    if (ChCliAgentKeyFind(c, agent)) return;
    if (agent == 0 || agent >= AgIdLimit) {
        LogPrintfA(2, "ChCliOnAgentKey: agent id %u out of range", agent);
        return;
    }
    const ChCliAgentKey* at = std::lower_bound(c->agentKeys.begin(), c->agentKeys.end(), agent,
                                               [](const ChCliAgentKey& k, AgentId a) { return k.agent < a; });
    // The position is turned into an index before Add, which may move the array and leave the
    // pointer stale.
    const uint32_t index = static_cast<uint32_t>(at - c->agentKeys.begin());
    c->agentKeys.Add({agent, sideKey, appearanceKey});
    // Brings the appended entry to its sorted place: agent 5 added to 3, 7, 9 gives index 1, and
    // 3, 7, 9, 5 becomes 3, 5, 7, 9. ChCliAgentKeyFind and the removal depend on this order.
    std::rotate(c->agentKeys.begin() + index, c->agentKeys.end() - 1, c->agentKeys.end());
    // The counterpart of the loop in ChCliOnAgentRemoved: the agent joins every party of its side,
    // and only in an explorable instance.
    if (ChCliPeers().instanceType() == ChCliInstanceExplorable)
        for (uint32_t n = 0;; ++n) {
            const uint32_t party = ChCliPeers().findPartyBySide(sideKey, n);
            if (!party) break;
            ChCliPeers().partyAddEntry(party, agent);
        }
}

void ChCliOnPlayerLeader(uint32_t player, uint32_t leader) {
    ChCliContext* c = ChCliGetContext();
    ChCliPlayerRecord* p = ChCliPlayerGrow(c, player, "ChCliOnPlayerLeader");
    if (!p) return;
    const PlayerNumber old = p->leader;
    // Without this return a repeated message would enter the player in the leader's member list a
    // second time.
    if (leader == old) return;
    // The player's record is created on demand, but the leader must already lie within the table;
    // otherwise nothing changes and the old leader stays.
    if (leader >= c->players.Count()) {
        LogPrintfA(2, "ChCliOnPlayerLeader: leader %u of player %u outside the table", leader, player);
        return;
    }
    // The member lists and the leader fields mirror each other and change together: when player 5
    // goes from leader 2 to leader 3, 5 leaves the list of 2 and joins that of 3.
    if (old) RemoveFirst(&c->players[old].group.members, player);
    c->players[player].leader = leader;
    c->players[leader].group.members.Add(player);
    Post(UiNotifyCharGroupMember, &player);
}

void ChCliMessagesInstall() {
    static const CatRoute routes[] = {
        {62, &OnRemoved},        {86, &OnNpcRecord},    {87, &OnNpcModelFiles},
        {88, &OnPlayerName},     {89, &OnPlayerRecord}, {90, &OnPlayerLeave},
        {109, &OnEquipment2},    {110, &OnEquipment9},  {111, &OnEquipSlot},
        {155, &OnAgentScale},    {156, &OnAgentName},   {171, &OnAgentKey},
        {175, &OnAppearanceOverride}, {177, &OnPlayerGroup}, {178, &OnPlayerLeader},
        {191, &OnAgentDespawn},  {249, &OnAgentForget},
    };
    CatGameRoutesInstall(routes, static_cast<uint32_t>(std::size(routes)));
    ChCliUpdatesInstall();
}
