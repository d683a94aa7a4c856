#include "game/chhero/chhero.h"

#include <cstring>

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "game/chstate/chstate.h"
#include "game/host/frameops.h"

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
    uint32_t lookPresent, look[5], dye[5];
    char16_t name[kWireNameUnits];
};
// 117: id, agent. 118, 119: id, hero.
struct MsgOne {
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
static_assert(sizeof(MsgActivate) == 20 && sizeof(MsgData) == 80 + 64 && sizeof(MsgOne) == 8);
static_assert(sizeof(MsgTwo) == 12 && sizeof(MsgMoveTo) == 20);
constexpr uint32_t kData115Bytes = 36;

struct MoveTo {
    uint32_t agent;
    float x, y;
    uint32_t plane, word;
};

auto HeroKey = [](const ChCliHeroData& d) { return d.hero; };
auto AgentKey = [](const ChCliHeroActive& a) { return a.agent; };

void Activate(ChCliHeroState* state, const MsgActivate& m) {
    ChCliHeroData* data = SortedFind(state->pool, m.hero, HeroKey);
    if (!data) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero pool", m.hero,
                   m.agent, m.inventory, m.mode);
        return;
    }
    const uint32_t at = SortedLowerBound(state->active, m.agent, AgentKey);
    if (at < state->active.Count() && state->active[at].agent == m.agent) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated", m.hero,
                   m.agent, m.inventory, m.mode);
        return;
    }
    data->agent = m.agent;
    const ChCliHeroActive* active =
        ArrayInsertAt(&state->active, at, ChCliHeroActive{m.hero, m.agent, m.inventory, m.mode, PathPositionNone(), 0});
    GameFrame().notify(kNoticeActivated, active);
}

void AddData(ChCliHeroState* state, const MsgData& m, bool withLook) {
    const uint32_t at = SortedLowerBound(state->pool, m.hero, HeroKey);
    if (at < state->pool.Count() && state->pool[at].hero == m.hero) {
        LogPrintfA(2, "HeroDataAdd (hero %d, level %d): Hero already added", m.hero, m.level);
        return;
    }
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
        data.lookPresent = m.lookPresent;
        std::memcpy(data.look, m.look, sizeof data.look);
        std::memcpy(data.dye, m.dye, sizeof data.dye);
        if (data.lookPresent) {
            for (uint32_t i = 0; i + 1 < ChCliHeroNameUnits && m.name[i]; ++i) data.name[i] = m.name[i];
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
    const ChCliHeroActive copy = state->active[at];
    ChCliHeroData* data = SortedFind(state->pool, copy.hero, HeroKey);
    if (!data) {
        LogPrintfA(2, "HeroDeactivate (agent %d): Hero %d not in hero pool", agent, copy.hero);
        return false;
    }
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
    active->point = {m.x, m.y, m.plane, 0};
    ChCliNotifyRecord(kNoticeMoveTo, MoveTo{m.agent, m.x, m.y, m.plane, 0});
}

template <class T>
const T* Next(const TArray<T>& list, uint32_t* iterator) {
    if (*iterator >= list.Count()) return nullptr;
    return list.AtConst((*iterator)++);
}

}  // namespace

uint32_t ChCliHeroOnMessage(ChCliHeroState* state, const void* record) {
    switch (ChCliRead<uint32_t>(record)) {
    case 114: Activate(state, ChCliRead<MsgActivate>(record)); break;
    case 115: {
        MsgData m{};
        std::memcpy(&m, record, kData115Bytes);
        AddData(state, m, false);
        break;
    }
    case 116: AddData(state, ChCliRead<MsgData>(record), true); break;
    case 117: Deactivate(state, ChCliRead<MsgOne>(record).value, true); break;
    case 118: ChCliHeroDisable(state, ChCliRead<MsgOne>(record).value); break;
    case 119: SetFlag(state, ChCliRead<MsgOne>(record).value, false); break;
    case 121: {  // ChCliHeroSetPoolWord6
        const auto m = ChCliRead<MsgTwo>(record);
        ChCliHeroData* data = SortedFind(state->pool, m.key, HeroKey);
        if (!data) {
            LogPrintfA(2, "HeroEnable (hero %d): Hero not in hero pool", m.key);
            break;
        }
        data->value4 = m.value;
        GameFrame().notify(kNoticePoolWord, data);
        break;
    }
    case 98: {  // ChCliHeroSetBehaviour
        const auto m = ChCliRead<MsgTwo>(record);
        if (ChCliHeroActive* active = SortedFind(state->active, m.key, AgentKey)) {
            active->aiMode = m.value;
            GameFrame().notify(kNoticeBehaviour, active);
        }
        break;
    }
    case 99: {  // ChCliHeroSetWord8
        const auto m = ChCliRead<MsgTwo>(record);
        if (ChCliHeroActive* active = SortedFind(state->active, m.key, AgentKey)) {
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
    data->lookPresent = look;
    if (look == 0) {
        std::memset(data->look, 0, sizeof data->look);
        std::memset(data->dye, 0, sizeof data->dye);
        return;
    }
    // The look words and the name follow the owner of the character inventory; the
    // item client that names it is not part of this client yet, so there is none.
}

void ChCliHeroRemoveAgent(ChCliHeroState* state, AgentId agent) { Deactivate(state, agent, false); }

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
