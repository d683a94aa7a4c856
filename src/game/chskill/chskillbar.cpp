// Skill bars: requests, queries and the server's slot, charge, recharge, disabled,
// active and pending messages.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <limits>

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/time/time.h"
#include "game/char/chcontext.h"
#include "game/chstate/chstate.h"
#include "game/chskill/chskill_internal.h"
#include "game/host/modelops.h"
#include "game/host/viewops.h"
#include "text/effect/consteffect.h"
#include "text/skill/constskill.h"

using namespace chskill;

namespace {

constexpr uint32_t kNoticeChargeGained = 0x10000058;
constexpr uint32_t kNoticeCharge = 0x10000059;
constexpr uint32_t kNoticeDisabled = 0x1000005A;
constexpr uint32_t kNoticePending = 0x1000005B;
constexpr uint32_t kNoticeActive = 0x1000005C;
constexpr uint32_t kNoticeRecharge = 0x1000005D;
// 2^22 - 1 ms, a little under 70 minutes; message 233 is dropped when its remaining time is
// longer.
constexpr uint32_t kMaxRechargeMs = 4194303;
constexpr uint32_t kChargePerUse = 25;

#pragma pack(push, 1)
// 209, 105: id, agent.
struct MsgAgent {
    uint32_t msg, agent;
};
// 208: id, agent, amount. 101: id, agent, mask.
struct MsgAgentWord {
    uint32_t msg, agent, value;
};
// 100: id, agent, slot, on.
struct MsgDisable {
    uint32_t msg, agent, slot, on;
};
// 104, 211, 227 to 229, 231, 232: id, agent, skill, copy.
struct MsgSkill {
    uint32_t msg, agent, skill, copy;
};
// 210 and 230: id, agent, skill, copy, value.
struct MsgSkillValue {
    uint32_t msg, agent, skill, copy, value;
};
// 218: id, agent, slot, skill, copy.
struct MsgPlace {
    uint32_t msg, agent, slot, skill, copy;
};
// 219: id, agent, skill count, 8 skills, copy count, 8 copies, create.
struct MsgBar {
    uint32_t msg, agent, count, skills[8], copyCount, copies[8], create;
};
// 233: id, agent, skill, copy, total seconds, remaining seconds.
struct MsgRecharge {
    uint32_t msg, agent, skill, copy, total;
    float remaining;
};
// Requests 32 and 33 (33 without the target): id, agent, skill, copy, target.
struct MsgUse {
    // The target comes last so that request 33 can send the same struct cut off before it, as 16
    // bytes.
    uint32_t msg, agent, skill, copy, target;
};
// Request 95: id, agent, slot, skill, copy.
struct MsgSetSlot {
    uint32_t msg, agent, slot, skill, copy;
};
// Request 96: id, agent, count, 8 skills.
struct MsgSetBar {
    uint32_t msg, agent, count, skills[8];
};
// Request 97: id, agent, skill, copy, other skill, other copy.
struct MsgSwap {
    uint32_t msg, agent, skill, copy, otherSkill, otherCopy;
};
// Request 98: id, agent, skill, copy, empty slot.
struct MsgMove {
    uint32_t msg, agent, skill, copy, slot;
};
#pragma pack(pop)
// The records are read and sent as raw bytes, so a changed field would shift what follows it;
// these sizes catch that at compile time.
static_assert(sizeof(MsgAgentWord) == 12 && sizeof(MsgDisable) == 16 && sizeof(MsgSkill) == 16);
static_assert(sizeof(MsgSkillValue) == 20);
static_assert(sizeof(MsgPlace) == 20 && sizeof(MsgBar) == 4 * 21 && sizeof(MsgRecharge) == 24);
static_assert(sizeof(MsgUse) == 20 && sizeof(MsgSetSlot) == 20 && sizeof(MsgSetBar) == 44);
static_assert(sizeof(MsgSwap) == 24 && sizeof(MsgMove) == 20);

struct AgentFloat {
    uint32_t agent;
    float value;
};
struct SlotBit {
    uint32_t agent, slot, on;
};
struct SkillFlag {
    uint32_t agent, skill, copy, on;
};
// The notice has remaining before total, the reverse of message 233.
struct Recharge {
    uint32_t agent, skill, copy;
    float remaining, total;
};

// The bars stay sorted by this key; the searches are binary, so an insertion must go to the lower
// bound and a deletion must keep the order.
auto BarKey = [](const ChCliSkillBar& b) { return b.agent; };
auto PendingKey = [](const ChCliSkillPending& p) { return p.key; };

// Skill 5 with copy 2 gives 0x50002. The copy must fit 16 bits, or it would spill into the skill
// half and name another skill.
uint32_t PendingKeyOf(uint32_t skill, uint32_t copy) { return skill << 16 | copy; }

// Only the low 16 bits of the cost count. A result of 0 means the skill takes no charge, and an id
// beyond the table gives the same.
uint32_t MaxCharge(uint32_t skill) {
    return skill < ConstSkillCount ? static_cast<uint16_t>(ConstGetSkill(skill)->cost) : 0;
}

// A recharge end never lands on the two values that mean ready and never.
uint32_t RechargeEnd(uint64_t ms) {
    // The sum is cut to 32 bits, so the end may lie past the wrap of the clock;
    // ChCliSkillGetRecharge allows for that with a signed difference. Stepping off a reserved
    // value makes the recharge at most 2 ms longer.
    uint32_t end = static_cast<uint32_t>(TimeGetMs() + ms);
    while (end == 0 || end == ChCliSkillNeverReady) ++end;
    return end;
}

void PostCharge(AgentId agent) { ChCliNotifyRecord(kNoticeCharge, agent); }

// Charges drop to 0; a visible change is announced for the controlled agent.
void ClearCharge(ChCliSkillSlot* slot) {
    // Read before the values are cleared, so that a slot already showing 0 posts nothing.
    const bool shown = slot->shownCharge != 0;
    slot->charge = slot->shownCharge = 0;
    if (shown) PostCharge(ChCliStateControlledAgent());
}

bool InInstance() { return ChCliStateInstanceType() == 1; }
bool MayEditBar() { return ChCliStateInstanceType() == 0 || (ChCliStateMessage91() & 0x2); }

// The deferred call takes a plain function without arguments, so the state is looked up again when
// it runs and the agent comes from the queue in that state.
void RunChargeDone() {
    ChCliSkillOnChargeDone(static_cast<ChCliSkillState*>(ChCliTopicState(ChCliTopicSkills)));
}

// Raises only the real charge; the shown charge stays behind until ChCliSkillOnChargeDone copies
// it over. Slots that are empty, recharging or hold a skill without a charge cost gain nothing,
// and if no slot can gain, nothing is posted or queued.
void OnChargeGain(ChCliSkillBar* bar, uint32_t amount, ChCliSkillState* state) {
    bool any = false;
    for (ChCliSkillSlot& slot : bar->slots) {
        const uint32_t max = slot.skill ? MaxCharge(slot.skill) : 0;
        // A slot whose recharge time has run out still counts as recharging here until its end is
        // set to 0, as message 231 does.
        if (slot.rechargeEnd != 0 || max == 0) continue;
        // The sum is taken in 64 bits and capped at the cost: with a cost of 100, a charge of 90
        // plus 25 becomes 100.
        slot.charge = static_cast<uint32_t>(std::min<uint64_t>(max, uint64_t{slot.charge} + amount));
        any = true;
    }
    if (!any) return;
    ChCliNotifyRecord(kNoticeChargeGained, AgentFloat{bar->agent, 25.0f});
    // One queue entry goes with one deferred call, so an agent that gains twice before the first
    // call runs is queued twice.
    state->deferredCharge.Add(bar->agent);
    GameViews().runDeferred(&RunChargeDone);
}

// The used skill loses its whole charge and the other filled slots lose 25 each, stopping at 0: 60
// becomes 35 and 20 becomes 0. Real and shown charge drop separately because a gain may still be
// waiting between them.
void OnChargeUsed(ChCliSkillBar* bar, uint32_t skill, uint32_t copy) {
    auto drop = [](uint32_t* charge) { *charge = *charge <= kChargePerUse ? 0 : *charge - kChargePerUse; };
    for (ChCliSkillSlot& slot : bar->slots) {
        if (!slot.skill) continue;
        if (slot.skill == skill && slot.copy == copy) {
            slot.charge = slot.shownCharge = 0;
            continue;
        }
        drop(&slot.charge);
        drop(&slot.shownCharge);
    }
    PostCharge(bar->agent);
}

void PostRecharge(const ChCliSkillBar& bar, const ChCliSkillSlot& slot, float remaining, float total) {
    ChCliNotifyRecord(kNoticeRecharge, Recharge{bar.agent, slot.skill, slot.copy, remaining, total});
}

// Sets the recharge end from the remaining seconds, so 1.5 becomes 1500 ms from now and 0 makes
// the slot ready. The total only goes into the notice. A skill that is not on the bar is ignored
// without a log line.
void OnRecharge233(ChCliSkillBar* bar, const MsgRecharge& m) {
    const uint32_t k = SlotOf(*bar, m.skill, m.copy);
    if (k == ChCliSkillNoSlot) return;
    uint32_t end = 0;
    if (m.remaining != 0.0f) {
        const double ms = std::nearbyint(double(m.remaining) * 1000.0);
        // Written as a negated range test so that NaN, which fails both comparisons, is dropped
        // before the cast to an integer.
        if (!(ms >= 0.0 && ms <= kMaxRechargeMs)) return Drop("ChCliSkillOnRecharge", "recharge beyond 4194303 ms", m.agent);
        end = RechargeEnd(static_cast<uint64_t>(ms));
    }
    bar->slots[k].rechargeEnd = end;
    PostRecharge(*bar, bar->slots[k], m.remaining, static_cast<float>(m.total));
}

// Moves the active mark to slot k, or takes it away when k is ChCliSkillNoSlot. The old slot is
// reported off before the new one is reported on, both by the skill and copy the slots hold now.
// The callers make sure that k differs from the current slot, as an equal one would post off and
// on again.
void SetActive(ChCliSkillBar* bar, uint32_t k) {
    if (bar->activeSlot < ChCliSkillSlots) {
        const ChCliSkillSlot& old = bar->slots[bar->activeSlot];
        ChCliNotifyRecord(kNoticeActive, SkillFlag{bar->agent, old.skill, old.copy, 0});
    }
    bar->activeSlot = k;
    if (k < ChCliSkillSlots) {
        const ChCliSkillSlot& now = bar->slots[k];
        ChCliNotifyRecord(kNoticeActive, SkillFlag{bar->agent, now.skill, now.copy, 1});
    }
}

// Takes back one use counted by ChCliSkillOnPendingAdd. With two uses waiting, the first call only
// lowers the count to 1; the second deletes the entry and posts the notice that the skill is no
// longer pending.
void OnPendingRemove(ChCliSkillBar* bar, uint32_t skill, uint32_t copy) {
    const uint32_t at = SortedLowerBound(bar->pending, PendingKeyOf(skill, copy), PendingKey);
    if (at >= bar->pending.Count() || bar->pending[at].key != PendingKeyOf(skill, copy)) {
        LogPrintfA(2, "Pending skill %u copy %d not found", skill, copy);
        return;
    }
    ChCliSkillPending& entry = bar->pending[at];
    if (entry.count == 0) return Drop("ChCliSkillOnPendingRemove", "pending count 0 for agent", bar->agent);
    // Entries exist only while uses are waiting, since ChCliSkillIsSlotPending tests for the entry
    // and not for its count.
    if (--entry.count) return;
    bar->pending.DeleteOrdered(at);
    ChCliNotifyRecord(kNoticePending, SkillFlag{bar->agent, skill, copy, 0});
}

struct OldSlot {
    uint32_t skill, copy, charge, shownCharge, rechargeEnd;
};

// Replaces a whole bar. An update of an existing bar (create 0) carries charge and recharge over
// to wherever the same skill and copy now sits; with create set the slots start fresh. Active slot
// and disabled bits are cleared in both cases, while the pending list is kept. An update for an
// agent without a bar is ignored.
void OnBar(ChCliSkillState* state, const MsgBar& m) {
    const uint32_t count = std::min(m.count, ChCliSkillSlots);
    if (m.count != m.copyCount) return Drop("ChCliSkillOnBar", "skill and copy counts differ for agent", m.agent);
    // The ids are checked before anything is touched, so a dropped message leaves the old bar
    // whole; PreloadEffects also relies on them being inside the table.
    for (uint32_t i = 0; i < count; ++i)
        if (m.skills[i] >= ConstSkillCount) return Drop("ChCliSkillOnBar", "skill id beyond the table", m.skills[i]);
    ChCliSkillBar* bar = FindBar(state, m.agent);
    if (!bar && !m.create) return;
    OldSlot old[ChCliSkillSlots] = {};
    uint32_t oldCount = 0;
    if (!bar) {
        const uint32_t at = SortedLowerBound(state->bars, m.agent, BarKey);
        ChCliSkillBar created;
        created.agent = m.agent;
        // Inserting can move the bars in memory, so the pointer is taken from the insertion
        // itself.
        bar = ArrayInsertAt(&state->bars, at, std::move(created));
    } else if (!m.create) {
        // Every slot, counted as a constant: GCC 12 cannot bound a running count into std::sort.
        for (uint32_t k = 0; k < ChCliSkillSlots; ++k) {
            const ChCliSkillSlot& s = bar->slots[k];
            old[k] = {s.skill, s.copy, s.charge, s.shownCharge, s.rechargeEnd};
        }
        oldCount = ChCliSkillSlots;
        // Sorted by skill, then copy; the search below must use the same order to find its
        // entries.
        std::sort(old, old + oldCount,
                  [](const OldSlot& a, const OldSlot& b) { return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy; });
    }
    bar->activeSlot = ChCliSkillNoSlot;
    bar->disabledMask = 0;
    // The old values have been copied out by now. Slots from count upward stay empty.
    for (ChCliSkillSlot& slot : bar->slots) slot = {};
    for (uint32_t i = 0; i < count; ++i) {
        ChCliSkillSlot& slot = bar->slots[i];
        slot.skill = m.skills[i];
        slot.copy = m.copies[i];
        const OldSlot key{slot.skill, slot.copy, 0, 0, 0};
        const OldSlot* found = std::lower_bound(old, old + oldCount, key, [](const OldSlot& a, const OldSlot& b) {
            return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy;
        });
        // A skill that moved from slot 0 to slot 3 keeps its charge and its recharge end; a skill
        // new to the bar starts at 0 and ready.
        if (found != old + oldCount && found->skill == slot.skill && found->copy == slot.copy) {
            slot.charge = found->charge;
            slot.shownCharge = found->shownCharge;
            slot.rechargeEnd = found->rechargeEnd;
        }
        if (InInstance() && slot.skill) PreloadEffects(slot.skill);
    }
    PostSlotsChanged(m.agent);
}

// Handles the bar messages in two steps. 219 may have to create the bar and 229 does its own
// lookup, so they come before the common search; the rest are ignored when the agent has no bar.
void Apply(ChCliSkillState* state, uint32_t msg, const void* record) {
    switch (msg) {
    case 219: return OnBar(state, ChCliRead<MsgBar>(record));
    case 229: {
        const auto m = ChCliRead<MsgSkill>(record);
        if (m.agent == ChCliStateControlledAgent()) return;  // added when it was used here
        // Without this limit skill 4 with copy 0x10002 would get the key 0x50002, which belongs to
        // skill 5 with copy 2.
        if (m.copy > 0xFFFF) return Drop("ChCliSkillOnPendingAdd", "copy beyond 16 bits for agent", m.agent);
        return ChCliSkillOnPendingAdd(state, m.agent, m.skill, m.copy);
    }
    default: break;
    }
    // The records handled below all begin with id and agent, so the agent can be read before the
    // exact layout is chosen.
    const uint32_t agent = ChCliRead<MsgAgent>(record).agent;
    ChCliSkillBar* bar = FindBar(state, agent);
    if (!bar) return;
    switch (msg) {
    case 100: {
        const auto m = ChCliRead<MsgDisable>(record);
        if (m.slot >= ChCliSkillSlots) return Drop("ChCliSkillOnDisable", "slot above 7 for agent", agent);
        // Reduced to 0 or 1, because the value is shifted into the mask and a larger one would
        // touch other slots' bits.
        const uint32_t on = m.on ? 1 : 0;
        bar->disabledMask = (bar->disabledMask & ~(1u << m.slot)) | on << m.slot;
        return ChCliNotifyRecord(kNoticeDisabled, SlotBit{agent, m.slot, on});
    }
    case 101: {
        const uint32_t mask = ChCliRead<MsgAgentWord>(record).value & 0xFF;
        // Only slots that change are announced: from 0x03 to 0x06 the difference is 0x05, so slot
        // 0 is reported enabled and slot 2 disabled.
        const uint32_t changed = bar->disabledMask ^ mask;
        bar->disabledMask = mask;
        for (uint32_t k = 0; k < ChCliSkillSlots; ++k)
            if (changed >> k & 1) ChCliNotifyRecord(kNoticeDisabled, SlotBit{agent, k, mask >> k & 1});
        return;
    }
    case 104: {
        const auto m = ChCliRead<MsgSkill>(record);
        const uint32_t k = SlotOf(*bar, m.skill, m.copy);
        // A repeated message for the slot that is already active posts nothing.
        if (k != ChCliSkillNoSlot && k != bar->activeSlot) SetActive(bar, k);
        return;
    }
    case 105:
        if (bar->activeSlot != ChCliSkillNoSlot) SetActive(bar, ChCliSkillNoSlot);
        return;
    case 208: return OnChargeGain(bar, ChCliRead<MsgAgentWord>(record).value, state);
    case 209:
        for (ChCliSkillSlot& slot : bar->slots) slot.charge = slot.shownCharge = 0;
        return PostCharge(agent);
    case 210: {
        const auto m = ChCliRead<MsgSkillValue>(record);
        if (!m.skill) return Drop("ChCliSkillOnCharge", "skill 0 for agent", agent);
        const uint32_t k = SlotOf(*bar, m.skill, m.copy);
        // Real and shown charge are set together, so this value shows at once instead of waiting
        // for the deferred step. The notice goes out even when no slot matches.
        if (k != ChCliSkillNoSlot) bar->slots[k].charge = bar->slots[k].shownCharge = m.value;
        return PostCharge(agent);
    }
    case 211: {
        const auto m = ChCliRead<MsgSkill>(record);
        if (!m.skill) return Drop("ChCliSkillOnChargeUsed", "skill 0 for agent", agent);
        return OnChargeUsed(bar, m.skill, m.copy);
    }
    case 218: {
        const auto m = ChCliRead<MsgPlace>(record);
        if (m.slot >= ChCliSkillSlots) return Drop("ChCliSkillOnSlot", "slot above 7 for agent", agent);
        if (m.skill >= ConstSkillCount) return Drop("ChCliSkillOnSlot", "skill id beyond the table", m.skill);
        // The field order is charge, shown charge, recharge end, skill, copy: the placed skill
        // starts uncharged and ready. Skill 0 empties the slot.
        bar->slots[m.slot] = {0, 0, 0, m.skill, m.copy};
        if (InInstance() && m.skill) PreloadEffects(m.skill);
        return PostSlotsChanged(agent);
    }
    case 227:
    case 228: {
        const auto m = ChCliRead<MsgSkill>(record);
        return OnPendingRemove(bar, m.skill, m.copy);
    }
    case 230: {
        const auto m = ChCliRead<MsgSkillValue>(record);
        const uint32_t k = SlotOf(*bar, m.skill, m.copy);
        if (k == ChCliSkillNoSlot) return;
        ChCliSkillSlot& slot = bar->slots[k];
        ClearCharge(&slot);
        // Whole seconds here, unlike the fractional ones of message 233. 0 makes the slot ready at
        // once; otherwise the product is formed in 64 bits before the clock is added.
        slot.rechargeEnd = m.value ? RechargeEnd(uint64_t{m.value} * 1000) : 0;
        const float seconds = static_cast<float>(m.value);
        return PostRecharge(*bar, slot, seconds, seconds);
    }
    case 231: {
        const auto m = ChCliRead<MsgSkill>(record);
        const uint32_t k = SlotOf(*bar, m.skill, m.copy);
        // This is what makes a slot ready after its recharge; the passing of the end time alone
        // does not clear it.
        if (k != ChCliSkillNoSlot) bar->slots[k].rechargeEnd = 0;
        return;
    }
    case 232: {
        const auto m = ChCliRead<MsgSkill>(record);
        const uint32_t k = SlotOf(*bar, m.skill, m.copy);
        if (k == ChCliSkillNoSlot) return;
        ChCliSkillSlot& slot = bar->slots[k];
        ClearCharge(&slot);
        slot.rechargeEnd = ChCliSkillNeverReady;
        // Listeners get infinity for both times, while ChCliSkillGetRecharge answers INT_MAX for
        // the same slot.
        const float endless = std::numeric_limits<float>::infinity();
        return PostRecharge(*bar, slot, endless, endless);
    }
    case 233: return OnRecharge233(bar, ChCliRead<MsgRecharge>(record));
    default: return;
    }
}

// Null when the agent has no bar. The pointer leads into the bar array, so it must not be kept
// across a change of the bars.
const ChCliSkillSlot* SlotAt(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    ED_ASSERT(slot < ChCliSkillSlots);
    const ChCliSkillBar* bar = FindBar(state, agent);
    return bar ? &bar->slots[slot] : nullptr;
}

}  // namespace

namespace chskill {

ChCliSkillBar* FindBar(ChCliSkillState* state, AgentId agent) { return SortedFind(state->bars, agent, BarKey); }
const ChCliSkillBar* FindBar(const ChCliSkillState* state, AgentId agent) {
    return SortedFind(state->bars, agent, BarKey);
}

// Cleared slots hold skill 0 and copy 0, so a search for that pair finds the first empty slot;
// message 210 refuses skill 0 before it searches.
uint32_t SlotOf(const ChCliSkillBar& bar, uint32_t skill, uint32_t copy) {
    for (uint32_t k = 0; k < ChCliSkillSlots; ++k)
        if (bar.slots[k].skill == skill && bar.slots[k].copy == copy) return k;
    return ChCliSkillNoSlot;
}

void PreloadEffects(uint32_t skill) {
    const SkillRow* row = ConstGetSkill(skill);
    for (uint32_t effect : {row->effect0, row->effect1, row->effect2, row->effect3, row->effect4, row->effect5}) {
        if (effect >= ConstEffectCount) continue;  // 2077: none
        const uint32_t model = ConstGetEffect(effect)->model;
        // An effect with model 0 has nothing to load.
        if (!model) continue;
        char16_t name[3];
        FileIdToName(model, name);
        GameModels().preload(name);
    }
}

void PostSlotsChanged(AgentId agent) { ChCliNotifyRecord(kNoticeSlotsChanged, agent); }

void Drop(const char* operation, const char* what, uint32_t value) {
    LogPrintfA(2, "%s: %s %u; message dropped", operation, what, value);
}

}  // namespace chskill

// Only sends the request; the bar does not change here. ChCliSkillOnSlotUsed is the separate step
// that marks the use as pending.
uint32_t ChCliSkillUseSlot(ChCliSkillState* state, AgentId agent, uint32_t slot, AgentId target) {
    if (!InInstance()) return ChCliStateInstanceType();
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    if (!s) return 1;
    return ChCliSend(MsgUse{32, agent, s->skill, s->copy, target});
}

uint32_t ChCliSkillUseSlot2(ChCliSkillState* state, AgentId agent, uint32_t slot) {
    if (!InInstance()) return ChCliStateInstanceType();
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    if (!s) return 1;
    const MsgUse m{33, agent, s->skill, s->copy, 0};
    // The length ends where the target begins, so the 0 placed there is not sent.
    return ChCliSendRecord(&m, offsetof(MsgUse, target));
}

uint32_t ChCliSkillSetSlot(ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t skill, uint32_t copy) {
    ED_ASSERT(slot < ChCliSkillSlots);
    if (!MayEditBar()) return 1;
    // Sent before the bar is touched, so a refused request leaves nothing to undo.
    if (ChCliSend(MsgSetSlot{95, agent, slot, skill, copy})) return 1;
    if (ChCliSkillBar* bar = FindBar(state, agent)) {
        bar->slots[slot] = {0, 0, 0, skill, copy};
        // The new skill does not inherit the disabled bit of the one it replaces.
        bar->disabledMask &= ~(1u << slot);
    }
    PostSlotsChanged(agent);
    return 0;
}

// Sends only the skills and numbers the copies itself. Slots from count upward are emptied and the
// disabled bits cleared; charges and recharges are not carried over, unlike an update by message
// 219.
uint32_t ChCliSkillSetBar(ChCliSkillState* state, AgentId agent, uint32_t count, const uint32_t* skills) {
    ED_ASSERT(count <= ChCliSkillSlots);
    if (!MayEditBar()) return 1;
    // Zeroed first, because the record is sent with all 8 skill entries even when fewer are used.
    MsgSetBar m{};
    m.msg = 96;
    m.agent = agent;
    m.count = count;
    std::copy_n(skills, count, m.skills);
    if (ChCliSend(m)) return 1;
    if (ChCliSkillBar* bar = FindBar(state, agent)) {
        for (uint32_t i = 0; i < ChCliSkillSlots; ++i) {
            bar->slots[i] = {};
            if (i >= count) continue;
            bar->slots[i].skill = skills[i];
            // The copy number is how often the same skill occurs earlier in the list: skills 7, 3,
            // 7 get copies 0, 0, 1.
            bar->slots[i].copy = static_cast<uint32_t>(std::count(skills, skills + i, skills[i]));
        }
        bar->disabledMask = 0;
    }
    PostSlotsChanged(agent);
    return 0;
}

// Picks the request by what the slots hold: 97 names two skills, 98 names one skill and the number
// of the empty slot it moves to. With both slots empty nothing is sent, but the notice is still
// posted.
uint32_t ChCliSkillSwapSlots(ChCliSkillState* state, AgentId agent, uint32_t n, uint32_t m) {
    ED_ASSERT(n < ChCliSkillSlots && m < ChCliSkillSlots);
    ChCliSkillBar* bar = FindBar(state, agent);
    if (!bar) return 1;
    const ChCliSkillSlot& a = bar->slots[n];
    const ChCliSkillSlot& b = bar->slots[m];
    uint32_t refused = 0;
    if (a.skill && b.skill)
        refused = ChCliSend(MsgSwap{97, agent, a.skill, a.copy, b.skill, b.copy});
    else if (a.skill)
        refused = ChCliSend(MsgMove{98, agent, a.skill, a.copy, m});
    else if (b.skill)
        refused = ChCliSend(MsgMove{98, agent, b.skill, b.copy, n});
    if (refused) return refused;
    std::swap(bar->slots[n], bar->slots[m]);
    // The disabled bits move with the skills: for slots 1 and 4, mask 0x02 becomes 0x10. Both bits
    // are read before the mask is rewritten.
    const uint32_t bitN = bar->disabledMask >> n & 1, bitM = bar->disabledMask >> m & 1;
    bar->disabledMask = (bar->disabledMask & ~(1u << n | 1u << m)) | bitN << m | bitM << n;
    PostSlotsChanged(agent);
    return 0;
}

bool ChCliSkillSlotUsable(const ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t* skill,
                          uint32_t* copy) {
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    *skill = s ? s->skill : 0;
    *copy = s ? s->copy : 0;
    // An empty slot that is not disabled counts as usable and gives skill 0. Skill and copy are
    // filled in even when the answer is false.
    return s && !ChCliSkillIsSlotDisabled(state, agent, slot);
}

void ChCliSkillOnSlotUsed(ChCliSkillState* state, AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    // For the controlled agent this is where the pending use is added, since Apply ignores message
    // 229 for it. Empty slots are left out.
    if (s && s->skill) ChCliSkillOnPendingAdd(state, agent, s->skill, s->copy);
}

uint32_t ChCliSkillGetSlotSkill(const ChCliSkillState* state, AgentId agent, uint32_t slot, uint32_t* copy) {
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    *copy = s ? s->copy : 0;
    return s ? s->skill : 0;
}

uint32_t ChCliSkillGetSlotCharge(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    // The shown charge, so a gain is not visible here until its deferred step has run.
    return s ? s->shownCharge : 0;
}

uint32_t ChCliSkillGetRecharge(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    const ChCliSkillSlot* s = SlotAt(state, agent, slot);
    if (!s || s->rechargeEnd == 0) return 0;
    if (s->rechargeEnd == ChCliSkillNeverReady) return INT_MAX;
    // The signed difference stays right across the wrap of the clock: an end of 100 seen at
    // 0xFFFFFF00 leaves 356 ms.
    const int32_t left = static_cast<int32_t>(s->rechargeEnd - TimeGetMs());
    // With an end of 5000, a time of 4200 gives 800 and a time of 5100 gives 1. The answer stays 1
    // until the end is cleared, because 0 is kept for a slot that is ready.
    return left > 0 ? static_cast<uint32_t>(left) : 1;
}

uint32_t ChCliSkillIsSlotDisabled(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    ED_ASSERT(slot < ChCliSkillSlots);
    const ChCliSkillBar* bar = FindBar(state, agent);
    return bar ? bar->disabledMask >> slot & 1 : 0;
}

uint32_t ChCliSkillIsSlotPending(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    ED_ASSERT(slot < ChCliSkillSlots);
    const ChCliSkillBar* bar = FindBar(state, agent);
    if (!bar) return 0;
    const ChCliSkillSlot& s = bar->slots[slot];
    // Pending uses belong to the skill and copy, not to the slot number, so the mark follows a
    // skill that is moved.
    return SortedFind(bar->pending, PendingKeyOf(s.skill, s.copy), PendingKey) ? 1 : 0;
}

uint32_t ChCliSkillIsSlotActive(const ChCliSkillState* state, AgentId agent, uint32_t slot) {
    ED_ASSERT(slot < ChCliSkillSlots);
    const ChCliSkillBar* bar = FindBar(state, agent);
    return bar && bar->activeSlot == slot ? 1 : 0;
}

// The first word of the record is its id; the six library ids go to the library half and the rest
// to the bar half.
uint32_t ChCliSkillOnMessage(ChCliSkillState* state, const void* record) {
    const uint32_t msg = ChCliRead<uint32_t>(record);
    switch (msg) {
    case 212:
    case 215:
    case 220:
    case 221:
    case 222:
    case 223: OnLibraryMessage(state, msg, record); break;
    default: Apply(state, msg, record); break;
    }
    return 1;
}

// Uses of the same skill and copy share one counted entry, and only the first of them posts the
// notice. Each use needs a matching OnPendingRemove before the entry goes away. The copy must fit
// 16 bits.
void ChCliSkillOnPendingAdd(ChCliSkillState* state, AgentId agent, uint32_t skill, uint32_t copy) {
    ChCliSkillBar* bar = FindBar(state, agent);
    if (!bar) return;
    const uint32_t key = PendingKeyOf(skill, copy);
    const uint32_t at = SortedLowerBound(bar->pending, key, PendingKey);
    if (at < bar->pending.Count() && bar->pending[at].key == key) {
        ++bar->pending[at].count;
        return;
    }
    // Inserted at the lower bound, which keeps the list sorted for the binary searches.
    ArrayInsertAt(&bar->pending, at, ChCliSkillPending{key, 1});
    ChCliNotifyRecord(kNoticePending, SkillFlag{agent, skill, copy, 1});
}

void ChCliSkillOnChargeDone(ChCliSkillState* state) {
    // A reset between the gain and this call empties the queue: nothing is left to do.
    if (state->deferredCharge.Empty()) return;
    const AgentId agent = state->deferredCharge[0];
    // Taken off the queue before the bar is looked up, so an agent whose bar is gone does not
    // block those behind it.
    state->deferredCharge.DeleteOrdered(0);
    ChCliSkillBar* bar = FindBar(state, agent);
    if (!bar) return;
    // Copies the charge as it is now, so with two gains queued the first call already shows both
    // and the second finds the values equal.
    for (ChCliSkillSlot& slot : bar->slots) slot.shownCharge = slot.charge;
    PostCharge(agent);
}

// The pending uses go with the bar. Entries of the agent in the charge queue stay, and
// ChCliSkillOnChargeDone skips them when it finds no bar.
void ChCliSkillRemoveAgent(ChCliSkillState* state, AgentId agent) {
    const uint32_t at = SortedLowerBound(state->bars, agent, BarKey);
    if (at < state->bars.Count() && state->bars[at].agent == agent) state->bars.DeleteOrdered(at);
}

void ChCliSkillBarClear(ChCliSkillState* state) {
    state->bars.Truncate(0);
    // The queue is emptied with the bars, as its entries refer to agents whose bars are gone. The
    // library is not touched.
    state->deferredCharge.Truncate(0);
}
