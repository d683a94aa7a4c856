/*
 * Keeps two linked lists: the pool sorted by hero id and the activated heroes sorted by agent id.
 * A hero must be in the pool (115 or 116) before 114 can activate it; activation stores the agent
 * in the pool record and the hero in the active one, and Deactivate undoes both.
 * ChCliHeroOnMessage picks the handler by the record's first word, and the handlers find their
 * record by binary search, change it and then pass it to the frame's notify. The local calls for
 * level and appearance change pool records without a notice. CopyLocalLook builds a hero's look
 * from what the local character wears.
 */
#include "game/chhero/chhero.h"

#include <cstring>

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "game/char/chpeers.h"
#include "game/char/chquery.h"
#include "game/chmorale/chmorale.h"
#include "game/chprogress/chprogress.h"
#include "game/chstate/chstate.h"
#include "game/host/frameops.h"
#include "game/item/item.h"
#include "text/costume/constcostume.h"

namespace {

constexpr uint32_t kNoticeActivated = 0x10000038;
constexpr uint32_t kNoticeAdded = 0x10000039;
constexpr uint32_t kNoticeBehaviour = 0x1000003A;
constexpr uint32_t kNoticeDeactivated = 0x1000003B;
constexpr uint32_t kNoticeDisabled = 0x1000003C;
constexpr uint32_t kNoticeEnabled = 0x1000003D;
constexpr uint32_t kNoticePoolWord = 0x1000003E;
constexpr uint32_t kNoticeSecondAgent = 0x1000003F;
constexpr uint32_t kNoticeMoveTo = 0x1000009D;
// Longer than the stored name: CopyName keeps the first 19 units of these 32.
constexpr uint32_t kWireNameUnits = 32;

#pragma pack(push, 1)
// 114: id, hero, agent, inventory id, AI mode.
struct MsgActivate {
    uint32_t msg, hero, agent, inventory, mode;
};
// 115: id, hero, level, values 1 to 5, disabled; 116 adds look present, five look
// words, five dye words and the name.
struct MsgData {
    uint32_t msg, hero, level, value1, value2, value3, value4, value5, disabled;
    // Only 116 carries the fields from here on; 115 ends after disabled.
    uint32_t lookPresent, look[5], dye[5];
    char16_t name[kWireNameUnits];
};
// 117: id, agent. 118, 119: id, hero.
struct HeroMsgOne {
    uint32_t msg, value;
};
// 121, 98, 99: id, key, value.
struct MsgTwo {
    uint32_t msg, key, value;
};
// 102: id, agent, point, plane.
struct MsgMoveTo {
    uint32_t msg, agent;
    float x, y;
    uint32_t plane;
};
#pragma pack(pop)
// The structs mirror the record bytes, so a changed or padded field would shift the ones behind
// it.
static_assert(sizeof(MsgActivate) == 20 && sizeof(MsgData) == 80 + 64 && sizeof(HeroMsgOne) == 8);
static_assert(sizeof(MsgTwo) == 12 && sizeof(MsgMoveTo) == 20);
// The nine words from msg to disabled. Must follow any change to the front part of MsgData.
constexpr uint32_t kData115Bytes = 36;

// What the move-to notice carries; the last word is sent as 0.
struct MoveTo {
    uint32_t agent;
    float x, y;
    uint32_t plane, word;
};

// At most 19 characters and the terminator; null leaves the name empty.
void CopyName(char16_t (&name)[ChCliHeroNameUnits], const char16_t* from) {
    // Clearing the whole array first supplies the terminator and leaves nothing of a longer
    // earlier name behind.
    std::memset(name, 0, sizeof name);
    // The limit is tested before from[i] is read, so a wire name without a terminator is read no
    // further than 19 units.
    for (uint32_t i = 0; from && i + 1 < ChCliHeroNameUnits && from[i]; ++i) name[i] = from[i];
}

// The sort keys of the two lists. Every search and insertion uses them, so the id in a stored
// record must not be changed in place.
auto HeroKey = [](const ChCliHeroData& d) { return d.hero; };
auto AgentKey = [](const ChCliHeroActive& a) { return a.agent; };

void Activate(ChCliHeroState* state, const MsgActivate& m) {
    ChCliHeroData* data = SortedFind(state->pool, m.hero, HeroKey);
    if (!data) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero pool", m.hero,
                   m.agent, m.inventory, m.mode);
        return;
    }
    // One search serves both the duplicate test and the insertion point that keeps the list
    // sorted.
    const uint32_t at = SortedLowerBound(state->active, m.agent, AgentKey);
    if (at < state->active.Count() && state->active[at].agent == m.agent) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", m.hero,
                   m.agent, m.inventory, m.mode);
        return;
    }
    // The pool pointer is still good here, because the insertion below changes only the active
    // list.
    data->agent = m.agent;
    // The notice needs the address the insertion returns, since the elements may have moved. The
    // new record has no move-to point and no second agent.
    const ChCliHeroActive* active =
        ArrayInsertAt(&state->active, at, ChCliHeroActive{m.hero, m.agent, m.inventory, m.mode, PathPositionNone(), 0});
    GameFrame().notify(kNoticeActivated, active);
}

void AddData(ChCliHeroState* state, const MsgData& m, bool withLook) {
    // A hero already in the pool keeps its record unchanged; a second add does not refresh it.
    const uint32_t at = SortedLowerBound(state->pool, m.hero, HeroKey);
    if (at < state->pool.Count() && state->pool[at].hero == m.hero) {
        LogPrintfA(2, "HeroDataAdd (hero %d, level %d): Hero already added", m.hero, m.level);
        return;
    }
    // Zeroed, so the hero starts with agent 0 (not activated), and after a 115 the look, dye and
    // name stay empty.
    ChCliHeroData data{};
    data.hero = m.hero;
    data.level = m.level;
    data.value1 = m.value1;
    data.value2 = m.value2;
    data.value3 = m.value3;
    data.value4 = m.value4;
    data.value5 = m.value5;
    data.flags = m.disabled ? 1 : 0;
    if (withLook) {
        // The look and dye words are taken over even when lookPresent is 0; only the name depends
        // on it.
        data.lookPresent = m.lookPresent;
        std::memcpy(data.look, m.look, sizeof data.look);
        std::memcpy(data.dye, m.dye, sizeof data.dye);
        if (data.lookPresent) {
            CopyName(data.name, m.name);
        }
    }
    GameFrame().notify(kNoticeAdded, ArrayInsertAt(&state->pool, at, data));
}

// Removes the activated record of the agent; false when it is none.
bool Deactivate(ChCliHeroState* state, AgentId agent, bool logMissing) {
    const uint32_t at = SortedLowerBound(state->active, agent, AgentKey);
    if (at >= state->active.Count() || state->active[at].agent != agent) {
        if (logMissing) LogPrintfA(2, "HeroDeactivate (agent %d): Hero not activated", agent);
        return false;
    }
    // Copied because the delete closes the gap: a reference into the list would then show the next
    // hero, or lie past the end, when the notice goes out.
    const ChCliHeroActive copy = state->active[at];
    ChCliHeroData* data = SortedFind(state->pool, copy.hero, HeroKey);
    // Activation requires a pool record and the pool is emptied only together with the active
    // list, so this guards that rule. The active record is left in place.
    if (!data) {
        LogPrintfA(2, "HeroDeactivate (agent %d): Hero %d not in hero pool", agent, copy.hero);
        return false;
    }
    // Agent 0 marks the pool record as not activated again.
    data->agent = 0;
    state->active.DeleteOrdered(at);
    GameFrame().notify(kNoticeDeactivated, &copy);
    return true;
}

void SetFlag(ChCliHeroState* state, uint32_t hero, bool disabled) {
    ChCliHeroData* data = SortedFind(state->pool, hero, HeroKey);
    if (!data) {
        LogPrintfA(2, disabled ? "HeroDisable (hero %d): Hero not in hero pool" : "HeroEnable (hero %d): Hero not in hero pool",
                   hero);
        return;
    }
    // Only bit 0 changes; the other flag bits are kept. The notice goes out even if the hero was
    // already in that state.
    data->flags = disabled ? data->flags | 1 : data->flags & ~1u;
    GameFrame().notify(disabled ? kNoticeDisabled : kNoticeEnabled, data);
}

void MoveToPoint(ChCliHeroState* state, const MsgMoveTo& m) {
    ChCliHeroActive* active = SortedFind(state->active, m.agent, AgentKey);
    if (!active) {
        LogPrintfA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", m.agent, double(m.x),
                   double(m.y));
        return;
    }
    // The point is stored in the active record as well as announced, so later queries can still
    // read it.
    active->point = {m.x, m.y, m.plane, 0};
    ChCliNotifyRecord(kNoticeMoveTo, MoveTo{m.agent, m.x, m.y, m.plane, 0});
}

// Equipment slots 2..6 give look words 0..4; slot 7 holds a costume set, slot 8 a
// costume head.
constexpr uint32_t kFirstLookSlot = 2;
// Slots 7 and 8 lie outside the plain look loop, which covers slots 2 to 6.
constexpr uint32_t kSetSlot = 7;
constexpr uint32_t kHeadSlot = 8;
// Local flag bits 0x10 and 0x40: the player shows the costume set and the head.
constexpr uint32_t kShowSetBit = 4;
constexpr uint32_t kShowHeadBit = 6;
// A costume set covers every look word but the head's: {look word, set part}.
constexpr struct {
    uint32_t look, part;
} kSetParts[] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
// The one look word missing from kSetParts. It normally comes from equipment slot 4.
constexpr uint32_t kHeadLook = 2;

// The info of the item in an equipment slot of the owner, null when the slot is empty.
const ItCliItemInfo* Equipped(uint32_t owner, uint32_t slot) {
    // The lookup wants somewhere to put this value, but the look does not depend on it.
    uint32_t usable = 0;
    const ItemId item = ItCliGetEquippedItem(owner, slot, &usable);
    return item ? ItCliGetItemInfo(item) : nullptr;
}

// Model in the low 16 bits, type byte above: model 0x1234 with type byte 5 gives 0x51234.
uint32_t LookWord(uint32_t model, const ItCliItemInfo& info) { return model | uint32_t(info.typeByte2) << 16; }

// The look and dye words of the local character's equipment and costumes, and its
// player's name.
void CopyLocalLook(ChCliHeroData* data) {
    // Without an inventory or an owner the hero's look, dye and name stay as they were.
    if (!ItCliHasInventory()) return;
    const uint32_t owner = ItCliGetInventoryOwner();
    if (!owner) return;
    // Plain equipment goes in first and covers all five words, an empty slot as 0, so nothing of
    // an earlier look remains. Costume pieces then overwrite single words.
    for (uint32_t i = 0; i < 5; ++i) {
        const ItCliItemInfo* info = Equipped(owner, kFirstLookSlot + i);
        data->look[i] = info ? LookWord(info->modelFileId, *info) : 0;
        data->dye[i] = info ? info->word16 : 0;
    }
    // Costume pieces are chosen by the wearer's profession; without one (0, or none
    // known) the plain equipment stands.
    const uint32_t profession = ChCliGetPrimaryProfession(ChCliGetControlledAgentId());
    // The test also keeps the column in range: professions count from 1, columns from 0, so
    // profession 3 uses column 2.
    if (profession >= 1 && profession <= ConstCostumeColumns) {
        const uint32_t column = profession - 1;
        const ItCliItemInfo* set = ChCliGetLocalFlagBit(kShowSetBit) ? Equipped(owner, kSetSlot) : nullptr;
        // Row 0 means the item has no costume entry; the plain equipment then stays.
        const uint32_t setRow = set ? ConstCostumeFindSet(set->modelFileId, 0) : 0;
        if (setRow) {
            for (const auto& p : kSetParts) {
                // The model comes from the costume table, the type byte and dye from the worn set
                // item, so all four pieces share one dye.
                data->look[p.look] = LookWord(ConstCostumeItem(setRow, p.part, column), *set);
                data->dye[p.look] = set->word16;
            }
        }
        // Independent of the set: either can be shown alone, and without a costume head word 2
        // keeps the plain equipment.
        const ItCliItemInfo* head = ChCliGetLocalFlagBit(kShowHeadBit) ? Equipped(owner, kHeadSlot) : nullptr;
        const uint32_t headRow = head ? ConstCostumeFind(head->modelFileId, 0) : 0;
        if (headRow) {
            data->look[kHeadLook] = LookWord(ConstCostumeHeadItem(headRow, column), *head);
            data->dye[kHeadLook] = head->word16;
        }
    }
    // Player number 0 leads to a null name, which empties the stored one.
    const uint32_t player = ChCliPeers().playerNumber();
    CopyName(data->name, player ? ChCliGetPlayerName(player) : nullptr);
}

template <class T>
const T* Next(const TArray<T>& list, uint32_t* iterator) {
    // The iterator is a plain index that the caller starts at 0. Removing a record between calls
    // moves later ones down, so one could be skipped.
    if (*iterator >= list.Count()) return nullptr;
    return list.AtConst((*iterator)++);
}

}  // namespace

uint32_t ChCliHeroOnMessage(ChCliHeroState* state, const void* record) {
    switch (ChCliRead<uint32_t>(record)) {
    case 114: Activate(state, ChCliRead<MsgActivate>(record)); break;
    case 115: {
        // A 115 record has only 36 bytes, so just those are copied; the zeroed rest stands for the
        // fields it lacks.
        MsgData m{};
        std::memcpy(&m, record, kData115Bytes);
        AddData(state, m, false);
        break;
    }
    case 116: AddData(state, ChCliRead<MsgData>(record), true); break;
    case 117: Deactivate(state, ChCliRead<HeroMsgOne>(record).value, true); break;
    // Takes the same path as the local release, so both set the flag and give the same notice.
    case 118: ChCliHeroDisable(state, ChCliRead<HeroMsgOne>(record).value); break;
    case 119: SetFlag(state, ChCliRead<HeroMsgOne>(record).value, false); break;
    case 121: {  // ChCliHeroSetPoolWord6
        const auto m = ChCliRead<MsgTwo>(record);
        ChCliHeroData* data = SortedFind(state->pool, m.key, HeroKey);
        if (!data) {
            LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", m.key);
            break;
        }
        // Counted from 0, value4 is word 6 of ChCliHeroData.
        data->value4 = m.value;
        GameFrame().notify(kNoticePoolWord, data);
        break;
    }
    case 98: {  // ChCliHeroSetBehaviour
        const auto m = ChCliRead<MsgTwo>(record);
        // An agent that is not an activated hero is passed over without a log line.
        if (ChCliHeroActive* active = SortedFind(state->active, m.key, AgentKey)) {
            active->aiMode = m.value;
            GameFrame().notify(kNoticeBehaviour, active);
        }
        break;
    }
    case 99: {  // ChCliHeroSetWord8
        const auto m = ChCliRead<MsgTwo>(record);
        if (ChCliHeroActive* active = SortedFind(state->active, m.key, AgentKey)) {
            // Counted from 0, this is word 8 of ChCliHeroActive, after the four words of the
            // point.
            active->secondAgent = m.value;
            GameFrame().notify(kNoticeSecondAgent, active);
        }
        break;
    }
    case 102: MoveToPoint(state, ChCliRead<MsgMoveTo>(record)); break;
    default: break;
    }
    return 1;
}

void ChCliHeroSetLevel(ChCliHeroState* state, AgentId agent, uint32_t level) {
    // Goes from agent to hero through the active list, then to the pool, where the level is kept.
    // An agent that is no activated hero is ignored silently, so the caller need not check first.
    const ChCliHeroActive* active = SortedFind(state->active, agent, AgentKey);
    if (!active) return;
    ChCliHeroData* data = SortedFind(state->pool, active->hero, HeroKey);
    if (!data) {
        LogPrintfA(2, "ChCliHeroSetLevel (agent %d): Hero %d not in hero pool", agent, active->hero);
        return;
    }
    data->level = level;
}

void ChCliHeroDisable(ChCliHeroState* state, uint32_t hero) { SetFlag(state, hero, true); }

void ChCliHeroSetAppearance(ChCliHeroState* state, uint32_t hero, uint32_t look) {
    ChCliHeroData* data = SortedFind(state->pool, hero, HeroKey);
    if (!data) {
        LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", hero);
        return;
    }
    // Stored before the copy, because CopyLocalLook may return without copying anything.
    data->lookPresent = look;
    // Clearing zeroes the look and dye words; the name is left as it is.
    if (look == 0) {
        std::memset(data->look, 0, sizeof data->look);
        std::memset(data->dye, 0, sizeof data->dye);
        return;
    }
    CopyLocalLook(data);
}

void ChCliHeroRemoveAgent(ChCliHeroState* state, AgentId agent) { Deactivate(state, agent, false); }

// Both lists are emptied together, so no active record is left naming a hero missing from the
// pool. No notices are given.
void ChCliHeroClear(ChCliHeroState* state) {
    state->pool.Truncate(0);
    state->active.Truncate(0);
}

const ChCliHeroActive* ChCliHeroEnumActive(const ChCliHeroState* state, uint32_t* iterator) {
    return Next(state->active, iterator);
}
const ChCliHeroData* ChCliHeroEnumData(const ChCliHeroState* state, uint32_t* iterator) {
    return Next(state->pool, iterator);
}
uint32_t ChCliHeroActiveCount(const ChCliHeroState* state) { return state->active.Count(); }
uint32_t ChCliHeroDataCount(const ChCliHeroState* state) { return state->pool.Count(); }
const ChCliHeroData* ChCliHeroFindData(const ChCliHeroState* state, uint32_t hero) {
    return SortedFind(state->pool, hero, HeroKey);
}
const ChCliHeroActive* ChCliHeroFindActive(const ChCliHeroState* state, AgentId agent) {
    return SortedFind(state->active, agent, AgentKey);
}
uint32_t ChCliHeroIsDisabled(const ChCliHeroState* state, uint32_t hero) {
    const ChCliHeroData* data = SortedFind(state->pool, hero, HeroKey);
    return data ? data->flags & 1 : 0;
}
