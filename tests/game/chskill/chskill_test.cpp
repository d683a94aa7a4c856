// Skill bars and the skill library: charge, recharge, (skill, copy) identity,
// pending uses, active and disabled slots, library copies and replacement.
#include "game/chskill/chskill.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>

#include "game/chstate/chstatetest.h"
#include "game/host/modelops.h"
#include "support/loglines.h"

using namespace chstatetest;

namespace {

constexpr AgentId kSkillAgent = 9;
// Skills of the table with a maximum charge: 6 gathers 50, 7 25, 10 100; 1 none.
constexpr uint32_t kCharge50 = 6, kCharge25 = 7, kCharge100 = 10, kNoCharge = 1;

std::vector<std::u16string>& Preloaded() {
    static std::vector<std::u16string> names;
    return names;
}
const GameModelOps kModels = {[](const char16_t* name) { Preloaded().push_back(name); }};

// S() is shared client state, not a member, so the base SetUp and TearDown must run around each
// test. Slot reads the first bar in the list, which has to exist by then.
class ChSkillTest : public ChStateTest {
protected:
    void SetUp() override {
        ChStateTest::SetUp();
        Preloaded().clear();
        GameSetModelOps(&kModels);
    }
    void TearDown() override {
        GameSetModelOps(nullptr);
        ChStateTest::TearDown();
    }
    // The handler returns 1 for a message it recognises, and the dropped ones further down also
    // pass here; a refusal shows in the log and the unchanged state.
    void Send(std::vector<uint32_t> record) { EXPECT_EQ(ChCliSkillOnMessage(S(), record.data()), 1u); }
    // Message 219 (record bound 84 bytes).
    void Bar(AgentId agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies, uint32_t create) {
        // Words 3 to 10 hold up to eight skills and 12 to 19 up to eight copies, each behind its
        // count, with create last: 21 words of 4 bytes. A longer list would run into the fields
        // after it.
        std::vector<uint32_t> record(21, 0);
        record[0] = 219, record[1] = agent, record[2] = uint32_t(skills.size());
        std::copy(skills.begin(), skills.end(), record.begin() + 3);
        record[11] = uint32_t(copies.size());
        std::copy(copies.begin(), copies.end(), record.begin() + 12);
        record[20] = create;
        Send(record);
    }
    const ChCliSkillSlot& Slot(uint32_t k) { return S()->bars[0].slots[k]; }
    ChCliSkillState* S() { return ChCliSkills(); }
};

TEST_F(ChSkillTest, ChargeDropsByTwentyFiveAfterAUse) {
    Bar(kSkillAgent, {kCharge50, kCharge25, kCharge100, kCharge50}, {0, 0, 0, 1}, 1);
    // Slot 0 is used; the others hold 24, 26 and 25.
    const uint32_t before[4] = {40, 24, 26, 25}, after[4] = {0, 0, 1, 0};
    // Slot 3 holds the same skill as slot 0 but copy 1, so it counts as another slot. Using (6, 0)
    // empties slot 0 from 40, where a drop of 25 would leave 15; the others go 24 to 0, 26 to 1
    // and 25 to 0.
    for (uint32_t k = 0; k < 4; ++k) Send(Msg({210, kSkillAgent, Slot(k).skill, Slot(k).copy, before[k]}));
    Send(Msg({211, kSkillAgent, kCharge50, 0}));
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(Slot(k).charge, after[k]) << k;
        EXPECT_EQ(ChCliSkillGetSlotCharge(S(), kSkillAgent, k), after[k]) << k;
    }
}

TEST_F(ChSkillTest, ChargeGainSkipsRechargingSlotsAndStopsAtTheMaximum) {
    Bar(kSkillAgent, {kCharge50, kCharge25, kNoCharge, kCharge100}, {0, 0, 0, 0}, 1);
    Send(Msg({230, kSkillAgent, kCharge100, 0, 10}));  // slot 3 recharging
    Notices().clear();
    // Gain 30 from zero: slot 0 has room up to 50 and takes it all, slot 1 stops at its maximum of
    // 25, slot 2 has no charge, and slot 3 would have room up to 100 but is recharging.
    Send(Msg({208, kSkillAgent, 30}));
    EXPECT_EQ(Slot(0).charge, 30u);
    EXPECT_EQ(Slot(1).charge, 25u);
    EXPECT_EQ(Slot(2).charge, 0u);
    EXPECT_EQ(Slot(3).charge, 0u);
    // The neutral views run the deferred half at once: the shown charge caught up.
    EXPECT_EQ(Slot(0).shownCharge, 30u);
    EXPECT_TRUE(S()->deferredCharge.Empty());
    EXPECT_EQ(Of(0x10000058), (std::vector<std::vector<uint32_t>>{{kSkillAgent, F(25.0f)}}));
    EXPECT_EQ(Of(0x10000059), (std::vector<std::vector<uint32_t>>{{kSkillAgent}}));
    // A reset between the gain and the deferred call leaves nothing to do.
    ChCliSkillBarClear(S());
    ChCliSkillOnChargeDone(S());
}

TEST_F(ChSkillTest, ABarIsCreatedOnlyWhenAskedAndKeepsRechargesBySkillAndCopy) {
    Bar(kSkillAgent, {kCharge50, kCharge50}, {0, 1}, 0);
    EXPECT_TRUE(S()->bars.Empty());
    Bar(kSkillAgent, {kCharge50, kCharge50, kCharge25}, {0, 1, 0}, 1);
    Send(Msg({230, kSkillAgent, kCharge50, 1, 20}));  // the second copy recharges for 20 s
    // Disables slot 2. The bar sent next clears the mask, so unlike recharges the disabled bits do
    // not survive a new bar.
    Send(Msg({100, kSkillAgent, 2, 1}));
    // The same (skill, copy) moves to slot 0; the first copy goes to slot 2.
    Bar(kSkillAgent, {kCharge50, kCharge25, kCharge50}, {1, 0, 0}, 0);
    // The simulated clock stands at 100000 ms, so 20 s end at 120000.
    EXPECT_EQ(Slot(0).rechargeEnd, 120000u);
    EXPECT_EQ(Slot(2).rechargeEnd, 0u);
    EXPECT_EQ(S()->bars[0].disabledMask, 0u);
    EXPECT_EQ(ChCliSkillGetRecharge(S(), kSkillAgent, 0), 20000u);
    // At 125000 the end has passed, but the getter still gives 1: 0 is kept for a slot whose
    // rechargeEnd is 0.
    TimeAdvanceSimulated(25000);
    EXPECT_EQ(ChCliSkillGetRecharge(S(), kSkillAgent, 0), 1u);
    // With create set the old state is not kept.
    Bar(kSkillAgent, {kCharge50, kCharge50}, {1, 0}, 1);
    EXPECT_EQ(Slot(0).rechargeEnd, 0u);
}

TEST_F(ChSkillTest, RechargeMessages) {
    Bar(kSkillAgent, {kCharge50, kCharge25}, {0, 0}, 1);
    Send(Msg({210, kSkillAgent, kCharge50, 0, 30}));
    Notices().clear();
    SetControlled(4);
    Send(Msg({230, kSkillAgent, kCharge50, 0, 0}));  // 0 s: ready, and still announced
    EXPECT_EQ(Slot(0).rechargeEnd, 0u);
    EXPECT_EQ(Slot(0).charge, 0u);
    EXPECT_EQ(Of(0x1000005D), (std::vector<std::vector<uint32_t>>{{kSkillAgent, kCharge50, 0, F(0), F(0)}}));
    EXPECT_EQ(Of(0x10000059), (std::vector<std::vector<uint32_t>>{{4}}));  // the controlled agent's id

    Notices().clear();
    // Message 232 starts a recharge without an end: the getter reports INT_MAX and both notice
    // times are infinite, until message 231 makes the slot ready.
    Send(Msg({232, kSkillAgent, kCharge25, 0}));
    EXPECT_EQ(ChCliSkillGetRecharge(S(), kSkillAgent, 1), uint32_t(INT_MAX));
    const uint32_t inf = F(INFINITY);
    EXPECT_EQ(Of(0x1000005D), (std::vector<std::vector<uint32_t>>{{kSkillAgent, kCharge25, 0, inf, inf}}));
    Send(Msg({231, kSkillAgent, kCharge25, 0}));
    EXPECT_EQ(ChCliSkillGetRecharge(S(), kSkillAgent, 1), 0u);

    Notices().clear();
    // Message 233 gives the full time, 8 s, and the time left, 2.5 s. The end comes from the time
    // left, 100000 + 2500, and the notice puts the time left first.
    Send(Msg({233, kSkillAgent, kCharge25, 0, 8, F(2.5f)}));
    EXPECT_EQ(Slot(1).rechargeEnd, 102500u);
    EXPECT_EQ(Of(0x1000005D), (std::vector<std::vector<uint32_t>>{{kSkillAgent, kCharge25, 0, F(2.5f), F(8.0f)}}));
    LogLines log(2);
    Send(Msg({233, kSkillAgent, kCharge25, 0, 8, F(4194.304f)}));  // 4194304 ms: one too many
    EXPECT_EQ(log.Count("ChCliSkillOnRecharge"), 1);
    EXPECT_EQ(Slot(1).rechargeEnd, 102500u);
    Send(Msg({233, kSkillAgent, kCharge25, 0, 8, F(4194.303f)}));
    EXPECT_EQ(Slot(1).rechargeEnd, 100000u + 4194303u);
    Send(Msg({233, kSkillAgent, kCharge25, 0, 8, F(0)}));
    EXPECT_EQ(Slot(1).rechargeEnd, 0u);
}

// rechargeEnd 0 means ready and 0xFFFFFFFF is reserved as well, so a computed end that hits either
// is stored as 1.
TEST_F(ChSkillTest, ARechargeEndNeverLandsOnReadyOrNever) {
    Bar(kSkillAgent, {kCharge50}, {0}, 1);
    TimeAdvanceSimulated(0xFFFFFFFFu - 5000 - TimeGetMs());
    Send(Msg({230, kSkillAgent, kCharge50, 0, 5}));  // now + 5000 = 0xFFFFFFFF
    EXPECT_EQ(Slot(0).rechargeEnd, 1u);
    // The clock is now 2000 ms before it wraps to 0, so the 2 s below end exactly at 0. With the
    // end stored as 1, the time left is 1 - now = 2001 in 32 bits.
    TimeAdvanceSimulated(3001);
    Send(Msg({230, kSkillAgent, kCharge50, 0, 2}));  // now + 2000 = 0 after the wrap
    EXPECT_EQ(Slot(0).rechargeEnd, 1u);
    EXPECT_EQ(ChCliSkillGetRecharge(S(), kSkillAgent, 0), 2001u);
}

TEST_F(ChSkillTest, PendingUsesCountAndLogWhenMissing) {
    Bar(kSkillAgent, {kCharge50}, {0}, 1);
    // The same use is added twice, so it takes two removals, 227 and 228, before the slot stops
    // being pending.
    ChCliSkillOnPendingAdd(S(), kSkillAgent, kCharge50, 0);
    ChCliSkillOnPendingAdd(S(), kSkillAgent, kCharge50, 0);
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 1u);
    Send(Msg({227, kSkillAgent, kCharge50, 0}));
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 1u);
    Send(Msg({228, kSkillAgent, kCharge50, 0}));
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 0u);
    EXPECT_EQ(Of(0x1000005B),
              (std::vector<std::vector<uint32_t>>{{kSkillAgent, kCharge50, 0, 1}, {kSkillAgent, kCharge50, 0, 0}}));
    LogLines log(2);
    Send(Msg({227, kSkillAgent, kCharge50, 0}));
    EXPECT_EQ(log.Count("Pending skill 6 copy 0 not found"), 1);
    // 229 adds for other agents; for the controlled one the local use already did.
    SetControlled(kSkillAgent);
    Send(Msg({229, kSkillAgent, kCharge50, 0}));
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 0u);
    SetControlled(1);
    Send(Msg({229, kSkillAgent, kCharge50, 0}));
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 1u);
}

TEST_F(ChSkillTest, ALocalUseReadsTheSlotAndBecomesPending) {
    uint32_t skill = 9, copy = 9;
    EXPECT_FALSE(ChCliSkillSlotUsable(S(), kSkillAgent, 0, &skill, &copy));
    EXPECT_EQ(skill, 0u);
    Bar(kSkillAgent, {kCharge50, kCharge25}, {0, 3}, 1);
    EXPECT_TRUE(ChCliSkillSlotUsable(S(), kSkillAgent, 1, &skill, &copy));
    EXPECT_EQ(skill, kCharge25);
    EXPECT_EQ(copy, 3u);
    Send(Msg({100, kSkillAgent, 1, 1}));
    EXPECT_FALSE(ChCliSkillSlotUsable(S(), kSkillAgent, 1, &skill, &copy));
    ChCliSkillOnSlotUsed(S(), kSkillAgent, 0);
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 0), 1u);
    EXPECT_EQ(ChCliSkillIsSlotPending(S(), kSkillAgent, 1), 0u);
    ChCliSkillOnSlotUsed(S(), kSkillAgent, 5);  // an empty slot adds nothing
    EXPECT_EQ(S()->bars[0].pending.Count(), 1u);
}

TEST_F(ChSkillTest, ActiveAndDisabledSlots) {
    Bar(kSkillAgent, {kCharge50, kCharge25}, {0, 0}, 1);
    Send(Msg({104, kSkillAgent, kCharge25, 0}));
    Send(Msg({104, kSkillAgent, kCharge25, 0}));  // already active: nothing
    // A bar has one active skill: making skill 6 active first switches skill 7 off, so an off
    // notice comes before the on notice.
    Send(Msg({104, kSkillAgent, kCharge50, 0}));
    Send(Msg({104, kSkillAgent, kCharge50, 7}));  // no such slot
    Send(Msg({105, kSkillAgent}));
    EXPECT_EQ(Of(0x1000005C), (std::vector<std::vector<uint32_t>>{{kSkillAgent, kCharge25, 0, 1},
                                                                   {kSkillAgent, kCharge25, 0, 0},
                                                                   {kSkillAgent, kCharge50, 0, 1},
                                                                   {kSkillAgent, kCharge50, 0, 0}}));
    EXPECT_EQ(ChCliSkillIsSlotActive(S(), kSkillAgent, 0), 0u);
    Send(Msg({100, kSkillAgent, 3, 1}));
    // The mask 0x81 stands for slots 0 and 7 and replaces 0x08. Notices go out for the differences
    // alone, in slot order: 0 on, 3 off, 7 on.
    Send(Msg({101, kSkillAgent, 0x81}));
    EXPECT_EQ(Of(0x1000005A), (std::vector<std::vector<uint32_t>>{{kSkillAgent, 3, 1}, {kSkillAgent, 0, 1},
                                                                   {kSkillAgent, 3, 0}, {kSkillAgent, 7, 1}}));
    EXPECT_EQ(ChCliSkillIsSlotDisabled(S(), kSkillAgent, 7), 1u);
}

TEST_F(ChSkillTest, SlotsPlacedByTheServerPreloadTheirEffectsInAnInstance) {
    Bar(kSkillAgent, {}, {}, 1);
    // This slot is filled without loading a model; the same kind of message loads one after
    // instanceType is set to 1.
    Send(Msg({218, kSkillAgent, 4, kNoCharge, 2}));
    EXPECT_TRUE(Preloaded().empty());
    P().instanceType = 1;
    Send(Msg({218, kSkillAgent, 5, kNoCharge, 0}));
    ASSERT_EQ(Preloaded().size(), 1u);  // skill 1: one effect with a model
    Send(Msg({218, kSkillAgent, 6, 0, 0}));   // an emptied slot preloads nothing
    EXPECT_EQ(Preloaded().size(), 1u);
    uint32_t copy = 9;
    EXPECT_EQ(ChCliSkillGetSlotSkill(S(), kSkillAgent, 4, &copy), kNoCharge);
    EXPECT_EQ(copy, 2u);
    EXPECT_EQ(ChCliSkillGetSlotSkill(S(), 99, 4, &copy), 0u);
    EXPECT_EQ(Of(0x1000005E).size(), 4u);
}

TEST_F(ChSkillTest, LibraryCopies) {
    // Three copies are numbered 0 to 2, and the notice carries the highest, 2. Message 222 sets a
    // count without this notice, and a count of 0 leaves skill 43 out of the library.
    Send(Msg({221, 40, 3}));
    Send(Msg({222, 41, 1}));
    Send(Msg({222, 42, 2}));
    Send(Msg({222, 43, 0}));
    EXPECT_EQ(Of(0x10000051), (std::vector<std::vector<uint32_t>>{{40, 2, 0xFFFFFFFF}}));
    std::vector<std::pair<uint32_t, uint32_t>> held;
    uint32_t it = 0, copies = 0;
    while (uint32_t skill = ChCliSkillLibEnum(S(), &it, &copies)) held.push_back({skill, copies});
    EXPECT_EQ(held, (std::vector<std::pair<uint32_t, uint32_t>>{{40, 3}, {41, 1}, {42, 2}}));
    EXPECT_EQ(copies, 0u);
    // Removing a skill takes its copies off from the highest number down, with one notice for
    // each.
    Send(Msg({223, 40}));
    EXPECT_EQ(Of(0x10000060), (std::vector<std::vector<uint32_t>>{{40, 2}, {40, 1}, {40, 0}}));
    EXPECT_EQ(ChCliSkillLibCopies(S(), 40), 0u);
    EXPECT_EQ(ChCliSkillLibCopies(S(), 41), 1u);
    // 220 replaces the set; skill 0 and ids past the table are never held.
    LogLines log(2);
    std::vector<uint32_t> set(2 + 128, 0);
    // The set is 128 words with bit n for skill n: 3 in the first word is skills 0 and 1, and the
    // top bit of word 106 is 106 * 32 + 31 = 3423. Skill 1 is the one that stays, with one copy.
    set[0] = 220, set[1] = 128, set[2] = 0x3, set[3 + 106] = 0x80000000u;  // bits 0, 1 and 3423
    Send(set);
    EXPECT_EQ(log.Count("ChCliSkillOnLibrary"), 1);
    it = 0;
    EXPECT_EQ(ChCliSkillLibEnum(S(), &it, &copies), 1u);
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(ChCliSkillLibEnum(S(), &it, &copies), 0u);
    EXPECT_EQ(ChCliSkillLibCopies(S(), 42), 0u);
    EXPECT_EQ(S()->library.held.Count(), 1u);
    ChCliSkillLibClear(S());
    EXPECT_EQ(ChCliSkillLibCopies(S(), 1), 0u);
}

TEST_F(ChSkillTest, ReplacingALibrarySkillRenumbersTheControlledBar) {
    SetControlled(kSkillAgent);
    Send(Msg({221, kCharge50, 3}));
    Bar(kSkillAgent, {kCharge50, kCharge50, kCharge50, kCharge25}, {0, 1, 2, 0}, 1);
    Notices().clear();
    // Copy 1 of skill 6 becomes skill 1, copy 0. Copies stay numbered from 0 without a gap, so the
    // old copy 2 in slot 2 turns into copy 1, while slot 0 keeps copy 0.
    Send(Msg({215, kNoCharge, kCharge50, 1}));
    EXPECT_EQ(ChCliSkillLibCopies(S(), kCharge50), 2u);
    EXPECT_EQ(ChCliSkillLibCopies(S(), kNoCharge), 1u);
    EXPECT_EQ(Slot(0).skill, kCharge50);
    EXPECT_EQ(Slot(0).copy, 0u);
    EXPECT_EQ(Slot(1).skill, kNoCharge);
    EXPECT_EQ(Slot(1).copy, 0u);
    EXPECT_EQ(Slot(2).copy, 1u);
    EXPECT_EQ(Of(0x10000051), (std::vector<std::vector<uint32_t>>{{kNoCharge, 0, 0xFFFFFFFF}}));
    EXPECT_EQ(Of(0x10000060), (std::vector<std::vector<uint32_t>>{{kCharge50, 1}}));
    EXPECT_EQ(Of(0x10000054), (std::vector<std::vector<uint32_t>>{{kNoCharge}}));
    EXPECT_EQ(Preloaded().size(), 1u);
}

TEST_F(ChSkillTest, MessagesThatBreakTheServersPromisesAreDropped) {
    LogLines log(2);
    SetControlled(kSkillAgent);
    Bar(kSkillAgent, {kCharge50}, {0}, 1);
    // Gives the cases something to clash with: one copy of skill 6, so copy 1 is not held, and two
    // of skill 7, so it cannot be the new skill.
    Send(Msg({221, kCharge50, 1}));
    Send(Msg({221, kCharge25, 2}));
    Send(Msg({210, kSkillAgent, kCharge50, 0, 30}));
    Notices().clear();
    // Each record breaks a rule and names the operation whose log line is expected. Slots run 0 to
    // 7, so 8 is out of range; 3410 and 5000 are not accepted as skills; the second 219 lists
    // skill 6 twice as copy 0, and such a pair must be unique on a bar; a time left may not be
    // negative or NaN.
    const struct {
        std::vector<uint32_t> record;
        const char* operation;
    } cases[] = {
        {Msg({210, kSkillAgent, 0, 0, 5}), "ChCliSkillOnCharge"},
        {Msg({211, kSkillAgent, 0, 0}), "ChCliSkillOnChargeUsed"},
        {Msg({215, kCharge50, kCharge50, 0}), "ChCliSkillOnReplaceLib"},     // new = old
        {Msg({215, kCharge25, kCharge50, 0}), "ChCliSkillOnReplaceLib"},     // new has copies
        {Msg({215, kNoCharge, kCharge50, 1}), "ChCliSkillOnReplaceLib"},     // copy not held
        {Msg({215, kNoCharge, kCharge50, 0x80000000u}), "ChCliSkillOnReplaceLib"},
        {Msg({215, kNoCharge, 3410, 0}), "ChCliSkillOnReplaceLib"},
        {Msg({221, kNoCharge, 0}), "ChCliSkillOnLibAdd"},                    // copies 0
        {Msg({221, kNoCharge, 0x10000}), "ChCliSkillOnLibrary"},             // copies past 16 bits
        {Msg({222, kNoCharge, 0x10000}), "ChCliSkillOnLibrary"},
        {Msg({221, 0, 1}), "ChCliSkillOnLibrary"},
        {Msg({222, 5000, 1}), "ChCliSkillOnLibrary"},
        {Msg({100, kSkillAgent, 8, 1}), "ChCliSkillOnDisable"},
        {Msg({218, kSkillAgent, 8, kCharge25, 0}), "ChCliSkillOnSlot"},
        {Msg({218, kSkillAgent, 1, 3410, 0}), "ChCliSkillOnSlot"},
        {Msg({219, kSkillAgent, 1, 3410, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "ChCliSkillOnBar"},
        {Msg({219, kSkillAgent, 2, 6, 6, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "ChCliSkillOnBar"},
        {Msg({233, kSkillAgent, kCharge50, 0, 1, F(-1.0f)}), "ChCliSkillOnRecharge"},
        {Msg({233, kSkillAgent, kCharge50, 0, 1, F(NAN)}), "ChCliSkillOnRecharge"},
        {Msg({229, 1, kCharge50, 0x10000}), "ChCliSkillOnPendingAdd"},
    };
    for (const auto& c : cases) {
        Send(c.record);
        // Operation names repeat between cases and the count is still 1, so Count has to forget
        // the lines it has counted.
        EXPECT_EQ(log.Count(c.operation), 1) << c.record[0] << " " << c.operation;
    }
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Slot(0).skill, kCharge50);
    EXPECT_EQ(Slot(0).charge, 30u);
    EXPECT_EQ(ChCliSkillLibCopies(S(), kCharge50), 1u);
    EXPECT_EQ(ChCliSkillLibCopies(S(), kNoCharge), 0u);
}

TEST_F(ChSkillTest, MutatedMessagesNeverReachAFatalCheck) {
    LogLines log;
    std::mt19937 random(144);
    SetControlled(kSkillAgent);
    // Mutations start from well-formed records. 520 bytes are 130 words, the size of a record with
    // two words and a 128-word set.
    const std::vector<std::vector<uint32_t>> seeds = {
        Msg({100, kSkillAgent, 3, 1}), Msg({101, kSkillAgent, 5}), Msg({104, kSkillAgent, 6, 0}), Msg({105, kSkillAgent}),
        Msg({208, kSkillAgent, 20}), Msg({209, kSkillAgent}), Msg({210, kSkillAgent, 6, 0, 5}), Msg({211, kSkillAgent, 6, 0}),
        Msg({212, 2, 1, 2}, 520), Msg({215, 7, 6, 0}), Msg({218, kSkillAgent, 2, 7, 0}),
        Msg({219, kSkillAgent, 2, 6, 7, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        Msg({220, 2, 0xC0, 0x1}, 520), Msg({221, 6, 2}), Msg({222, 7, 3}), Msg({223, 6}),
        Msg({227, kSkillAgent, 6, 0}), Msg({228, kSkillAgent, 6, 0}), Msg({229, 3, 6, 0}), Msg({230, kSkillAgent, 6, 0, 2}),
        Msg({231, kSkillAgent, 6, 0}), Msg({232, kSkillAgent, 6, 0}), Msg({233, kSkillAgent, 6, 0, 4, F(1.5f)})};
    for (int round = 0; round < 6000; ++round) {
        std::vector<uint32_t> record = seeds[random() % seeds.size()];
        const int flips = 1 + int(random() % 2);
        for (int k = 0; k < flips; ++k) {
            // Word 0 is left alone, because Send expects a number the handler knows. The upper
            // limit of 20 keeps changes to the long records near the front, where their values
            // are.
            const size_t at = 1 + random() % std::min<size_t>(record.size() - 1, 20);
            switch (random() % 4) {
            case 0: record[at] = random(); break;
            case 1: record[at] = random() % 12; break;
            case 2: record[at] ^= 1u << (random() % 32); break;
            // Word 1 is the agent in bar messages, so this steers records towards agent 9, which
            // can have a bar, or 3.
            default: record[1] = random() % 2 ? kSkillAgent : 3; break;
            }
        }
        Notices().clear();
        Send(record);
        // Now and then a pending use is added directly, so messages 227 and 228 can find one to
        // take off.
        if (random() % 16 == 0) ChCliSkillOnPendingAdd(S(), kSkillAgent, 6, 0);
        // After each record the library must hold no skill with zero copies, since a count of 0 is
        // the same as not held.
        uint32_t it = 0, copies = 0;
        while (ChCliSkillLibEnum(S(), &it, &copies)) ASSERT_NE(copies, 0u);
        for (uint32_t k = 0; k < ChCliSkillSlots; ++k) ChCliSkillGetRecharge(S(), kSkillAgent, k);
    }
}

}  // namespace
