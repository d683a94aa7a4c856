/*
 * Keeps the last known values of agents in a table indexed by agent id, with the records
 * themselves in a pool, and does the arithmetic on their bars. Setters go through AvGetCharData,
 * which grows the table and creates a missing record, while queries use AvFindCharData and answer
 * defaults when there is none. AvCharAdvanceRecords moves the bars on by their rates between
 * updates. The setters for professions, level and state send their notice after the value is
 * stored.
 */
#include "agentview/char/avchardata.h"

#include <algorithm>
#include <new>

#include "agentview/select/avselect.h"
#include "agentview/view/avview.h"
#include "base/containers/array.h"
#include "base/containers/pool.h"

using IAgentView::CCharData;

namespace {

constexpr uint32_t kCharRecordStep = 64;

struct CharRecordStore {
    TArray<CCharData*> records{kCharRecordStep};
    Pool pool{};
};

CharRecordStore& CharRecords() {
    static CharRecordStore store;
    return store;
}

CharBar& BarOf(CCharData* r, uint32_t bar) { return bar == CharBarEnergy ? r->energy : r->health; }

void CharNotify3(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c) {
    const uintptr_t words[3] = {a, b, c};
    AvNotify(code, words, 3);
}

}  // namespace

// A bar already below zero may stay there but not sink further: old -0.1 with x -0.3 gives -0.1,
// while old 0.5 with x -0.2 gives 0.
float CharBarClamp(float old, float x) { return std::min(1.0f, std::max(x, std::min(old, 0.0f))); }

float CharBarShown(const CharBar& bar) { return std::min(bar.value, bar.cap); }

// Value and cap run independently, so the value may climb past the cap; CharBarShown hides the
// excess.
void CharBarAdvance(CharBar* bar, float dt) {
    if (bar->rate != 0.0f) bar->value = CharBarClamp(bar->value, bar->value + bar->rate * dt);
    if (bar->capRate != 0.0f) bar->cap = CharBarClamp(bar->cap, bar->cap + bar->capRate * dt);
}

// Starts from the shown fraction, so value hidden above the cap is dropped first: value 0.9, cap
// 0.6 and change -0.1 store 0.5 and answer -0.1.
float CharBarChange(CharBar* bar, float change) {
    const float from = CharBarShown(*bar);
    bar->value = CharBarClamp(from, from + change);
    return bar->value - from;
}

void CharBarSetMaxUnits(CharBar* bar, uint32_t n) {
    const uint32_t m = bar->maxUnits;
    if (n == 0) {
        *bar = CharBar{};
        return;
    }
    if (m != 0 && n != m) {
        const float fm = static_cast<float>(m), fn = static_cast<float>(n);
        auto rescale = [&](float v) {
            // The points gained are added whole: 0.5 of 100 raised to 120 gives (50 + 20) / 120,
            // about 0.58. The min holds the result at 1 when v is above 1.
            if (n > m) return (fm * v + std::min(fn - fm, fn - fm * v)) / fn;
            // The points lost come off whole, so a low bar can go negative: 0.1 of 100 cut to 80
            // gives (10 - 20) / 80 = -0.125.
            return (fm * v + (fn - fm)) / fn;
        };
        bar->value = rescale(bar->value);
        bar->cap = rescale(bar->cap);
        // Rates keep their points per second: 0.06 of 100 becomes 0.05 of 120.
        bar->rate *= fm / fn;
        bar->capRate *= fm / fn;
    }
    bar->maxUnits = n;
}

void CharRecordReset(CCharData* r) {
    const uint8_t pose = r->stancePose;
    *r = CCharData{};
    r->stancePose = pose;
}

// ---- the store ----

CCharData* AvFindCharData(AgentId agent) {
    CharRecordStore& s = CharRecords();
    return agent < s.records.Count() ? s.records[agent] : nullptr;
}

CCharData* AvGetCharData(AgentId agent) {
    CharRecordStore& s = CharRecords();
    if (agent >= s.records.Count()) {
        // Rounds up to a whole step, so agent 70 gives 128 slots. Records stay where they are when
        // the table grows, as it holds only pointers.
        const uint32_t want = (agent / kCharRecordStep + 1) * kCharRecordStep;
        const uint32_t from = s.records.Count();
        s.records.SetCount(want, true);
        for (uint32_t i = from; i < want; ++i) s.records[i] = nullptr;
    }
    CCharData*& slot = s.records[agent];
    if (!slot) slot = new (PoolAlloc(&s.pool, sizeof(CCharData), "IAgentView::CCharData")) CCharData{};
    return slot;
}

uint32_t AvCharRecordCapacity() { return CharRecords().records.Count(); }

void AvCharAdvanceRecords(float dt) {
    CharRecordStore& s = CharRecords();
    // Slot 0 is not advanced, although AvCharFreeRecords does cover it.
    for (uint32_t id = 1; id < s.records.Count(); ++id) {
        CCharData* r = s.records[id];
        if (!r) continue;
        CharBarAdvance(&r->energy, dt);
        CharBarAdvance(&r->health, dt);
    }
}

void AvCharFreeRecords() {
    CharRecordStore& s = CharRecords();
    // The records were built by placement new, so their destructors are called by hand before the
    // pool goes. Pointers handed out earlier are dead after this.
    for (uint32_t id = 0; id < s.records.Count(); ++id)
        if (s.records[id]) s.records[id]->~CCharData();
    s.records.SetCapacity(0, 0);
    PoolDestroy(&s.pool);
}

// ---- setters ----

void AvCharRecordReset(AgentId agent) { CharRecordReset(AvGetCharData(agent)); }
void AvCharRecordSetGuild(AgentId agent, uint16_t guild) { AvGetCharData(agent)->guildIndex = guild; }
void AvCharRecordSetStancePose(AgentId agent, uint8_t pose) { AvGetCharData(agent)->stancePose = pose; }

void AvCharRecordSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary) {
    CCharData* r = AvGetCharData(agent);
    r->primaryProfession = primary;
    r->secondaryProfession = secondary;
    CharNotify3(CharNotifyProfessions, agent, primary, secondary);
}

void AvCharRecordSetLevel(AgentId agent, uint8_t level) {
    AvGetCharData(agent)->level = level;
    const uintptr_t words[2] = {agent, level};
    AvNotify(CharNotifyLevel, words, 2);
}

void AvCharRecordSetTeamColour(AgentId agent, uint8_t colour) {
    AvGetCharData(agent)->teamColour = colour;
    AvSelectRefresh(agent);
}

// Stored without limits; CharBarStateOf limits what the queries answer.
void AvCharRecordSetBar(AgentId agent, uint32_t bar, float value, float rate, float cap, float capRate) {
    CharBar& b = BarOf(AvGetCharData(agent), bar);
    b.value = value;
    b.rate = rate;
    b.cap = cap;
    b.capRate = capRate;
}

void AvCharRecordSetMaxUnits(AgentId agent, uint32_t bar, uint32_t maxUnits) {
    BarOf(AvGetCharData(agent), bar).maxUnits = maxUnits;
}

void AvCharRecordAddEnergy(AgentId agent, float delta) { CharBarChange(&AvGetCharData(agent)->energy, delta); }

void AvCharRecordDamage(AgentId agent, float change, uint32_t flags) {
    // Leaves before AvGetCharData, so a skipped change creates no record either.
    if (flags & 0x2) return;
    CharBarChange(&AvGetCharData(agent)->health, change);
}

void AvCharRecordChangeBar(AgentId agent, uint32_t bar, float change, uint32_t flags) {
    if (flags & 0x1) return;
    CharBarChange(&BarOf(AvGetCharData(agent), bar), change);
}

// With change set, the bars are emptied only when the dead bit goes from clear to set; without it,
// whenever the bit is set. Caps and cap rates are left alone.
uint32_t CharRecordApplyState(CCharData* r, uint32_t flags, bool change) {
    const uint32_t old = r->stateFlags;
    const bool dies = change ? (flags & CharStateDead) && !(old & CharStateDead) : (flags & CharStateDead) != 0;
    if (dies) {
        r->energy.value = r->energy.rate = 0.0f;
        r->health.value = r->health.rate = 0.0f;
    }
    r->stateFlags = flags;
    return (old ^ flags) & CharStateAnnounced;
}

void AvCharRecordSetState(AgentId agent, uint32_t flags, bool notify) {
    CharRecordApplyState(AvGetCharData(agent), flags, false);
    // Passes the full announced mask as changed, since a set replaces the state whatever it was
    // before.
    if (notify) CharNotify3(CharNotifyState, agent, flags & CharStateAnnounced, CharStateAnnounced);
}

void AvCharRecordChangeState(AgentId agent, uint32_t flags, bool notify) {
    const uint32_t changed = CharRecordApplyState(AvGetCharData(agent), flags, true);
    if (notify && changed) CharNotify3(CharNotifyState, agent, flags & CharStateAnnounced, changed);
}

// ---- queries ----

uint8_t AvCharRecordLevel(AgentId agent) {
    const CCharData* r = AvFindCharData(agent);
    return r ? r->level : CharLevelUnknown;
}

uint32_t AvCharRecordState(AgentId agent) {
    const CCharData* r = AvFindCharData(agent);
    return r ? r->stateFlags : 0;
}

bool AvCharRecordHasKnownLevel(AgentId agent) {
    const CCharData* r = AvFindCharData(agent);
    return r && r->level != CharLevelUnknown;
}

CharBarState CharBarStateOf(const CCharData* r, uint32_t bar) {
    // Without a record the bar reads as full, with maximum, rate, cap and flags at 0.
    if (!r) return {1.0f, 0, 0.0f, 0.0f, 0};
    const CharBar& b = bar == CharBarEnergy ? r->energy : r->health;
    CharBarState out{std::clamp(CharBarShown(b), 0.0f, 1.0f), b.maxUnits, b.rate, std::max(b.cap, 0.0f),
                     r->stateFlags};
    if (r->stateFlags & CharStateDead) out.fraction = out.rate = 0.0f;
    return out;
}

CharBarState AvCharRecordBar(AgentId agent, uint32_t bar) { return CharBarStateOf(AvFindCharData(agent), bar); }
