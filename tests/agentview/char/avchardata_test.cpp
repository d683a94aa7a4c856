// Character records: the bars' arithmetic (clamping, changes, advance, a new
// maximum), the state-flag rules with their notifications, the store's growth and
// the queries' answers with and without a record.
#include <gtest/gtest.h>

#include <cmath>

#include "agentview/avtest.h"
#include "agentview/char/avchardata.h"

namespace {

using namespace avtest;
using IAgentView::CCharData;

class CharDataTest : public AvTest {
protected:
    // Records outlive a single call, so they are freed after each test; otherwise the checks for
    // absent records and for the capacity would depend on test order.
    void TearDown() override {
        AvCharFreeRecords();
        AvTest::TearDown();
    }
    // Copies the notifications of one code in posting order. The copies stay valid when a test
    // clears the list.
    static std::vector<Posted> PostedOf(uint32_t code) {
        std::vector<Posted> out;
        for (const Posted& p : PostedList())
            if (p.code == code) out.push_back(p);
        return out;
    }
};

// There is one wanted rate for both rates, because the test gives them the same starting value.
struct CharMaxCase {
    uint32_t from, to;
    float value, cap, rate;
    float wantValue, wantCap, wantRate;
};

// Rates are rescaled by old over new maximum, so they keep their speed in points: 0.3 of 100 and
// 0.2 of 150 are both 30. An old maximum of 0 offers no such ratio, so the fractions stay as they
// are.
TEST(CharBarMath, NewMaximumBringsGainedPointsInFull) {
    const CharMaxCase cases[] = {
        // 50 of 100 points, 50 new points: (50 + 50) / 150.
        {100, 150, 0.5f, 1.0f, 0.3f, 100.0f / 150.0f, 1.0f, 0.3f * 100.0f / 150.0f},
        // Shrinking takes the lost points off: (75 - 50) / 100.
        {150, 100, 0.5f, 1.0f, 0.3f, 0.25f, 1.0f, 0.3f * 1.5f},
        // A full bar stays full when it grows.
        {200, 300, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        // From no maximum only the number is stored.
        {0, 150, 0.5f, 0.7f, 0.3f, 0.5f, 0.7f, 0.3f},
        // The same maximum changes nothing.
        {80, 80, 0.4f, 0.9f, 0.1f, 0.4f, 0.9f, 0.1f},
    };
    for (const CharMaxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        CharBar bar;
        bar.maxUnits = c.from;
        bar.value = c.value;
        bar.cap = c.cap;
        bar.rate = c.rate;
        bar.capRate = c.rate;
        CharBarSetMaxUnits(&bar, c.to);
        EXPECT_NEAR(bar.value, c.wantValue, 1e-6f);
        EXPECT_NEAR(bar.cap, c.wantCap, 1e-6f);
        EXPECT_NEAR(bar.rate, c.wantRate, 1e-6f);
        EXPECT_NEAR(bar.capRate, c.wantRate, 1e-6f);
        EXPECT_EQ(bar.maxUnits, c.to);
    }
}

// Setting the maximum to 0 gives a full bar that no longer moves, in contrast to leaving 0, which
// keeps value and rates.
TEST(CharBarMath, ZeroMaximumResetsTheBar) {
    CharBar bar{0.2f, -0.1f, 0.5f, 0.25f, 120};
    CharBarSetMaxUnits(&bar, 0);
    EXPECT_EQ(bar.capRate, 0.0f);
    EXPECT_EQ(bar.rate, 0.0f);
    EXPECT_EQ(bar.cap, 1.0f);
    EXPECT_EQ(bar.value, 1.0f);
    EXPECT_EQ(bar.maxUnits, 0u);
}

struct CharChangeCase {
    float value, cap, change;
    float wantValue, wantApplied;
};

// The result is the change really applied, measured from the shown fraction: 0.9 + 0.5 stops at 1
// and returns 0.1. In the second case 0.5 + 0.1 gives 0.6, so the new value may exceed the cap.
TEST(CharBarMath, ChangesStartFromTheShownFractionAndClamp) {
    const CharChangeCase cases[] = {
        {0.5f, 1.0f, -0.2f, 0.3f, -0.2f},
        {0.8f, 0.5f, 0.1f, 0.6f, 0.1f},     // from min(value, cap)
        {0.9f, 1.0f, 0.5f, 1.0f, 0.1f},     // at most 1
        {0.3f, 1.0f, -0.5f, 0.0f, -0.3f},   // not below 0 from a positive value
        {-0.2f, 1.0f, -0.1f, -0.2f, 0.0f},  // a negative value stays where it is
        {-0.2f, 1.0f, 0.5f, 0.3f, 0.5f},
    };
    for (const CharChangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " + " << c.change);
        CharBar bar;
        bar.value = c.value;
        bar.cap = c.cap;
        const float applied = CharBarChange(&bar, c.change);
        EXPECT_NEAR(bar.value, c.wantValue, 1e-6f);
        EXPECT_NEAR(applied, c.wantApplied, 1e-6f);
    }
}

TEST(CharBarMath, AdvanceRunsRatesWithinTheClamp) {
    CharBar bar;
    bar.value = 0.5f;
    bar.rate = 0.1f;
    bar.cap = 0.6f;
    bar.capRate = -0.05f;
    // Value and cap run separately: 0.5 + 2 x 0.1 = 0.7 and 0.6 - 2 x 0.05 = 0.5. The value is not
    // pulled down to the cap.
    CharBarAdvance(&bar, 2.0f);
    EXPECT_NEAR(bar.value, 0.7f, 1e-6f);
    EXPECT_NEAR(bar.cap, 0.5f, 1e-6f);
    CharBarAdvance(&bar, 10.0f);
    EXPECT_EQ(bar.value, 1.0f);
    CharBar sunk;
    sunk.value = -0.3f;
    sunk.rate = -0.1f;
    // A value already below 0 cannot sink further, yet it is not lifted to 0 either.
    CharBarAdvance(&sunk, 1.0f);
    EXPECT_NEAR(sunk.value, -0.3f, 1e-6f);
}

TEST_F(CharDataTest, StoreGrowsInStepsAndRecordsStartAtTheirDefaults) {
    // Finding never creates a record, while getting does and enlarges the store as needed.
    EXPECT_EQ(AvFindCharData(5), nullptr);
    CCharData* r = AvGetCharData(70);
    EXPECT_EQ(AvCharRecordCapacity(), 128u);
    EXPECT_EQ(r->level, 255);
    EXPECT_EQ(r->health.value, 1.0f);
    EXPECT_EQ(r->health.cap, 1.0f);
    EXPECT_EQ(r->stateFlags, 0u);
    EXPECT_EQ(AvGetCharData(70), r);
    // Slot 69 lies within the capacity but was never asked for, so it still has no record.
    EXPECT_EQ(AvFindCharData(69), nullptr);
}

// Each field gets a value other than its default first, so the reset has something to undo; the
// stance pose alone survives it.
TEST_F(CharDataTest, ResetKeepsTheStancePose) {
    AvCharRecordSetGuild(3, 12);
    AvCharRecordSetStancePose(3, 4);
    AvCharRecordSetLevel(3, 20);
    AvCharRecordSetTeamColour(3, 2);
    AvCharRecordSetBar(3, CharBarHealth, 0.4f, 0.1f, 0.8f, 0.0f);
    AvCharRecordSetState(3, 0x1000, false);
    AvCharRecordReset(3);
    const CCharData* r = AvFindCharData(3);
    EXPECT_EQ(r->guildIndex, 0);
    EXPECT_EQ(r->level, 255);
    EXPECT_EQ(r->teamColour, 0);
    EXPECT_EQ(r->health.value, 1.0f);
    EXPECT_EQ(r->stateFlags, 0u);
    EXPECT_EQ(r->stancePose, 4);
}

TEST_F(CharDataTest, SettersNotifyProfessionsAndLevel) {
    AvCharRecordSetProfessions(9, 3, 5);
    AvCharRecordSetLevel(9, 17);
    const auto prof = PostedOf(CharNotifyProfessions);
    ASSERT_EQ(prof.size(), 1u);
    EXPECT_EQ(prof[0].words, (std::vector<uintptr_t>{9, 3, 5}));
    const auto level = PostedOf(CharNotifyLevel);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].words, (std::vector<uintptr_t>{9, 17}));
}

TEST_F(CharDataTest, DeadBitZeroesBarsAndAnnouncesItsBits) {
    AvCharRecordSetBar(4, CharBarHealth, 0.6f, 0.2f, 1.0f, 0.0f);
    AvCharRecordSetBar(4, CharBarEnergy, 0.4f, 0.1f, 1.0f, 0.0f);
    AvCharRecordSetState(4, 0x10 | 0x8000 | 0x1, true);
    const CCharData* r = AvFindCharData(4);
    EXPECT_EQ(r->health.value, 0.0f);
    EXPECT_EQ(r->health.rate, 0.0f);
    EXPECT_EQ(r->energy.value, 0.0f);
    EXPECT_EQ(r->energy.rate, 0.0f);
    auto posted = PostedOf(CharNotifyState);
    ASSERT_EQ(posted.size(), 1u);
    // The words are the agent, the new bits within the mask, and the mask. 0x8011 & 0x8892 leaves
    // 0x8010, so the 0x1 is not announced.
    EXPECT_EQ(posted[0].words, (std::vector<uintptr_t>{4, 0x8010, 0x8892}));
}

TEST_F(CharDataTest, StateChangeZeroesOnlyWhenDeathBeginsAndAnnouncesChangedBits) {
    AvCharRecordChangeState(6, 0x10, true);
    // Refills the bar after death, so the next change can show that repeating the dead bit does
    // not empty it again.
    AvCharRecordSetBar(6, CharBarHealth, 0.5f, 0.1f, 1.0f, 0.0f);
    PostedList().clear();
    // Already dead: the bars keep their values; 0x2 is announced, 0x1 is not.
    AvCharRecordChangeState(6, 0x10 | 0x2 | 0x1, true);
    EXPECT_EQ(AvFindCharData(6)->health.value, 0.5f);
    auto posted = PostedOf(CharNotifyState);
    ASSERT_EQ(posted.size(), 1u);
    // The last word holds only what changed: 0x10 was already set, so 0x2 is left, whereas setting
    // the state outright announces the full mask.
    EXPECT_EQ(posted[0].words, (std::vector<uintptr_t>{6, 0x12, 0x2}));
    // A bit outside 0x8892 changing announces nothing.
    PostedList().clear();
    AvCharRecordChangeState(6, 0x10 | 0x2, true);
    EXPECT_TRUE(PostedOf(CharNotifyState).empty());
    // Without the notify argument nothing is announced either.
    AvCharRecordChangeState(6, 0x2, false);
    EXPECT_TRUE(PostedOf(CharNotifyState).empty());
}

TEST_F(CharDataTest, DamageAndBarChangesHonourTheirSkipFlags) {
    AvCharRecordSetBar(8, CharBarHealth, 0.5f, 0.0f, 1.0f, 0.0f);
    // The two calls skip on different bits: damage on 0x2, a bar change on 0x1. Each ignores the
    // other's bit.
    AvCharRecordDamage(8, -0.2f, 0x2);
    EXPECT_EQ(AvFindCharData(8)->health.value, 0.5f);
    AvCharRecordDamage(8, -0.2f, 0x1);
    EXPECT_NEAR(AvFindCharData(8)->health.value, 0.3f, 1e-6f);
    AvCharRecordChangeBar(8, CharBarHealth, 0.1f, 0x1);
    EXPECT_NEAR(AvFindCharData(8)->health.value, 0.3f, 1e-6f);
    AvCharRecordChangeBar(8, CharBarHealth, 0.1f, 0x2);
    EXPECT_NEAR(AvFindCharData(8)->health.value, 0.4f, 1e-6f);
    AvCharRecordSetBar(8, CharBarEnergy, 0.9f, 0.0f, 0.5f, 0.0f);
    AvCharRecordAddEnergy(8, 0.1f);
    // The addition starts from the cap of 0.5, which is lower than the value of 0.9.
    EXPECT_NEAR(AvFindCharData(8)->energy.value, 0.6f, 1e-6f);
}

TEST_F(CharDataTest, QueriesAnswerWithAndWithoutARecord) {
    EXPECT_EQ(AvCharRecordLevel(11), 255);
    EXPECT_EQ(AvCharRecordState(11), 0u);
    EXPECT_FALSE(AvCharRecordHasKnownLevel(11));
    CharBarState none = AvCharRecordBar(11, CharBarHealth);
    EXPECT_EQ(none.fraction, 1.0f);
    EXPECT_EQ(none.maxUnits, 0u);
    EXPECT_EQ(none.rate, 0.0f);
    EXPECT_EQ(none.cap, 0.0f);
    // The queries above must answer from defaults without creating a record as a side effect.
    EXPECT_EQ(AvFindCharData(11), nullptr);

    AvGetCharData(11);  // level 255: still no known level
    EXPECT_FALSE(AvCharRecordHasKnownLevel(11));
    AvCharRecordSetLevel(11, 7);
    EXPECT_TRUE(AvCharRecordHasKnownLevel(11));

    // The record stores these values as given; the query clamps them when it answers.
    AvCharRecordSetBar(11, CharBarHealth, 1.4f, 0.2f, -0.5f, 0.0f);
    AvCharRecordSetMaxUnits(11, CharBarHealth, 480);
    CharBarState s = AvCharRecordBar(11, CharBarHealth);
    EXPECT_EQ(s.fraction, 0.0f);  // min(1.4, -0.5) clamped
    EXPECT_EQ(s.cap, 0.0f);
    EXPECT_EQ(s.maxUnits, 480u);
    EXPECT_EQ(s.rate, 0.2f);
    AvCharRecordSetState(11, 0x10, false);
    // The bar is filled after the dead bit was set, so the zeros below come from the query itself
    // and not from the record.
    AvCharRecordSetBar(11, CharBarHealth, 0.5f, 0.2f, 1.0f, 0.0f);
    s = AvCharRecordBar(11, CharBarHealth);
    EXPECT_EQ(s.fraction, 0.0f);
    EXPECT_EQ(s.rate, 0.0f);
    EXPECT_EQ(s.stateFlags, 0x10u);
}

TEST_F(CharDataTest, AdvanceSkipsTheHiddenAgent) {
    AvCharRecordSetBar(0, CharBarHealth, 0.5f, 0.1f, 1.0f, 0.0f);
    AvCharRecordSetBar(2, CharBarHealth, 0.5f, 0.1f, 1.0f, 0.0f);
    AvCharAdvanceRecords(1.0f);
    // Agent 0 has a record with a running rate and still keeps its value, so the slot is skipped
    // and not merely empty.
    EXPECT_EQ(AvFindCharData(0)->health.value, 0.5f);
    EXPECT_NEAR(AvFindCharData(2)->health.value, 0.6f, 1e-6f);
}

}  // namespace
