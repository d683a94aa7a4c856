// Character animation choice: the lookup through weapon letters, fallbacks and
// variants with its memo and random picks, the animation set cache, and the
// decisions on movement, idles, ended states, state flags, attack timing, fidgets
// and knock-downs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "agentview/avtest.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avchartables.h"
#include "agentview/util/avutil.h"
#include "base/time/rand.h"

namespace {

using namespace avtest;

uint32_t CharAnimLetterId(uint32_t id, char letter) { return AvSeqDerivedId(id, letter); }

// Fills the set directly, with no links and no random idles, so these tests bypass the cache and
// owe no release.
CharAnimSet CharAnimSetOf(const std::vector<uint32_t>& ids) {
    CharAnimSet set;
    CharAnimSetFill(&set, ids, {}, false);
    return set;
}

constexpr uint32_t kCharWalk = 0x365BE353;   // state 17
constexpr uint32_t kCharAttack = 0x337C96C1; // state 41, variant 1 0x3001DCFE
constexpr uint32_t kCharAttack44 = 0x34D2901F;

// The weapon set number picks the own letter (3 is 'h') and an ordered list of fallback letters. A
// lookup goes through the own letter, then the fallbacks, then the remaining letters by ascending
// index.
TEST(CharAnimLookupTest, OwnLetterThenFallbacksThenTheRestByIndex) {
    struct Case {
        uint32_t weaponSet;
        std::vector<char> present;
        char want;
    };
    const Case cases[] = {
        {3, {'h', 'b', 's'}, 'h'},  // own letter first
        {3, {'b', 's'}, 'b'},       // then the first fallback (4)
        {3, {'s', 'w'}, 'w'},       // fallback 2 before fallback 1
        {3, {'a', 'y', 't'}, 't'},  // outside the fallbacks: ascending index (5 't')
        {3, {'a', 'y'}, 'y'},       // 10 before 11
        {0, {'c', 'r'}, 'c'},       // set 0's fallbacks end 8, 7
        {11, {'y', 'u'}, 'u'},      // set 11 never lists 0: then by index, 0 first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.weaponSet << " want " << c.want);
        std::vector<uint32_t> ids;
        // Ids go in by the order of `present`, which in most cases is not the order of preference.
        // For {'s', 'w'} the wanted 'w' sits at position 1, so a lookup that took the first match
        // in the list would fail.
        for (char letter : c.present) ids.push_back(CharAnimLetterId(kCharWalk, letter));
        CharAnimSet set = CharAnimSetOf(ids);
        const CharSeqFound found = CharAnimSetLookup(&set, c.weaponSet, 17);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(found.id, CharAnimLetterId(kCharWalk, c.want));
        // The reported index is the position in the list the set was filled from, not a letter
        // index.
        const auto at = std::find(ids.begin(), ids.end(), found.id) - ids.begin();
        EXPECT_EQ(found.index, at);
    }
}

TEST(CharAnimLookupTest, NothingFoundIsMemoisedAsNone) {
    // None of these ids derives from state 17's id, so all letters and variants are exhausted
    // before the lookup gives up.
    CharAnimSet set = CharAnimSetOf({1, 2, 3});
    const CharSeqFound f = CharAnimSetLookup(&set, 0, 17);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.id, 0xFFFFFFFFu);
    EXPECT_EQ(f.index, -1);
    // The memo holds twelve entries per state, one for each weapon set, so state 17 with set 0 is
    // entry 204. A miss is stored as its own value, distinct from an entry that was never looked
    // up.
    EXPECT_EQ(set.memo[17 * 12 + 0], CharAnimMemoNone);
    // States whose sequence the caller supplies are never found in the table.
    EXPECT_FALSE(CharAnimSetLookup(&set, 0, 59).found);
    EXPECT_FALSE(CharAnimSetLookup(&set, 0, 45).found);
}

TEST(CharAnimLookupTest, OwnLetterOnlyStateAndVariantsOfIds) {
    // State 44 tries only the own letter for its first id.
    CharAnimSet other = CharAnimSetOf({CharAnimLetterId(kCharAttack44, 's')});
    EXPECT_FALSE(CharAnimSetLookup(&other, 0, 44).found);
    // 'u' is set 0's own letter, the one letter state 44 accepts here; the 's' above is refused
    // although it is set 0's first fallback.
    CharAnimSet own = CharAnimSetOf({CharAnimLetterId(kCharAttack44, 'u')});
    EXPECT_TRUE(CharAnimSetLookup(&own, 0, 44).found);
    // The same letter rule does not bind a normal state: 's' is set 0's first fallback.
    CharAnimSet attack = CharAnimSetOf({CharAnimLetterId(kCharAttack, 's')});
    EXPECT_TRUE(CharAnimSetLookup(&attack, 0, 41).found);
    // A variant of the id is tried with every letter once the id itself has none.
    const uint32_t variant = AvSeqAlias(kCharAttack, 1);
    // Without an existing variant the derived id below would mean nothing, so the test stops here.
    ASSERT_NE(variant, AvSeqNone);
    // The leading 7 moves the match to position 1, which tells a real index from a default of 0.
    CharAnimSet viaVariant = CharAnimSetOf({7, CharAnimLetterId(variant, 'y')});
    const CharSeqFound f = CharAnimSetLookup(&viaVariant, 0, 41);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.id, CharAnimLetterId(variant, 'y'));
    EXPECT_EQ(f.index, 1);
}

TEST(CharAnimLookupTest, SecondIdIsTriedAfterTheFirst) {
    // State 5: 0x370D234D, then 0x33E3FEA7.
    CharAnimSet set = CharAnimSetOf({CharAnimLetterId(0x33E3FEA7, 'u')});
    // No letter of the first id is in the set, so the search has to run out of letters there
    // before it turns to the second id.
    const CharSeqFound f = CharAnimSetLookup(&set, 0, 5);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.id, CharAnimLetterId(0x33E3FEA7, 'u'));
}

class CharAnimRandomTest : public AvTest {};

TEST_F(CharAnimRandomTest, AGroupOfEqualIdsPicksAnewEachLookup) {
    // A fixed seed makes the sixty draws repeatable. Even with uniform random draws, missing one
    // of three members in sixty tries has a chance of about one in ten billion.
    RandSeed(4242, 99);
    const uint32_t id = CharAnimLetterId(kCharWalk, 'u');
    // The ids 5 and 6 fence the group in, so a pick outside positions 1 to 3 shows up as an index
    // error.
    CharAnimSet set = CharAnimSetOf({5, id, id, id, 6});
    std::set<int32_t> seen;
    for (int i = 0; i < 60; ++i) {
        const CharSeqFound f = CharAnimSetLookup(&set, 0, 17);
        ASSERT_TRUE(f.found);
        EXPECT_GE(f.index, 1);
        EXPECT_LE(f.index, 3);
        seen.insert(f.index);
    }
    EXPECT_EQ(seen.size(), 3u);
    // The memo entry is filled although the index keeps changing: what is remembered must lead to
    // the group, not to one chosen member.
    EXPECT_NE(set.memo[17 * 12], 0);
}

// Unlike the lookup by state, this one takes the base id directly and gives up after four letters.
// For set 3 those are 'h', 'b', 'w' and 'u', so a lone 's' is not found, though the lookup by
// state would reach it as a later fallback.
TEST(CharAnimLookupTest, SkillLookupTriesOwnTwoFallbacksAndU) {
    const uint32_t base = 0x31000000;
    struct Case {
        std::vector<char> present;
        bool found;
        char want;
    };
    const Case cases[] = {
        {{'h', 'b'}, true, 'h'}, {{'w', 'b'}, true, 'b'}, {{'w'}, true, 'w'}, {{'u', 's'}, true, 'u'}, {{'s'}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> ids;
        for (char letter : c.present) ids.push_back(CharAnimLetterId(base, letter));
        CharAnimSet set = CharAnimSetOf(ids);
        const CharSeqFound f = CharAnimSetLookupSkill(&set, 3, base);  // 'h': fallbacks 'b', 'w'
        EXPECT_EQ(f.found, c.found);
        // A miss has no wanted letter (`want` is 0), so the id is compared for hits alone.
        if (c.found) {
            EXPECT_EQ(f.id, CharAnimLetterId(base, c.want));
        }
    }
}

TEST_F(CharAnimRandomTest, RandomIdlesOnlyFromTheFixedSet) {
    CharAnimSet set;
    // The last argument asks for random idles to be collected. Two of the four ids qualify and
    // keep their order, and the links are found although they are given unsorted.
    CharAnimSetFill(&set, {0x3036F616, 0x313AC9D1, 0x30000004, 0x33E46F23}, {9, 3}, true);
    EXPECT_EQ(set.randomIdles, (std::vector<uint32_t>{0x3036F616, 0x313AC9D1}));
    EXPECT_TRUE(CharAnimSetHasLink(&set, 3));
    EXPECT_FALSE(CharAnimSetHasLink(&set, 4));
    const uint32_t r = CharAnimSetRandomIdle(&set);
    EXPECT_TRUE(r == 0x3036F616 || r == 0x313AC9D1);
    CharAnimSet none;
    // The id is one that qualifies, but collecting is off, so the list stays empty and the pick
    // answers with the all-ones id.
    CharAnimSetFill(&none, {0x3036F616}, {}, false);
    EXPECT_EQ(CharAnimSetRandomIdle(&none), 0xFFFFFFFFu);
    // Each fixed id leaves remainder 4 when its offset from 0x30000000 is divided by 23. The
    // remainder alone is not enough to qualify: 0x30000004 has it too and is left out above.
    for (uint32_t id : CharRandomIdleIds) EXPECT_EQ((id - 0x30000000u) % 23u, 4u);
}

// Milliseconds. The cache takes its clock as a plain function, which cannot capture anything, so
// the test time lives in a global.
uint32_t g_charAnimNow = 0;
uint32_t CharAnimTestClock() { return g_charAnimNow; }

class CharAnimCacheTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        // Tests move the time forward, so each one starts again from 1000.
        g_charAnimNow = 1000;
        CharAnimSetUseClock(&CharAnimTestClock);
    }
    void TearDown() override {
        // Cached sets go while the test clock is still installed, so none carries a test time into
        // a later test.
        CharAnimSetClearAll();
        CharAnimSetUseClock(nullptr);
        AvTest::TearDown();
    }
};

TEST_F(CharAnimCacheTest, SetsAreSharedAndFreedSixtySecondsAfterRelease) {
    // Three sequences with two distinct ids give two groups; the equal walk ids form one group of
    // two starting at 0.
    HModel a = MakeModel(ModelDesc(10, 50, {{kCharWalk, 1.0f}, {kCharWalk, 1.0f}, {7, 0.5f}}, {36543}));
    CharAnimSet* s1 = CharAnimSetAcquire(a, false);
    CharAnimSet* s2 = CharAnimSetAcquire(a, false);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(CharAnimSetCachedCount(), 1u);
    ASSERT_EQ(s1->groups.size(), 2u);
    EXPECT_TRUE(CharAnimSetHasLink(s1, 36543));
    const CharSeqGroup* g = CharAnimSetGroup(s1, kCharWalk);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->first, 0u);
    EXPECT_EQ(g->count, 2u);
    // Every acquire needs its own release. The set begins to age once the second user has let go.
    CharAnimSetRelease(s1);
    CharAnimSetRelease(s2);
    // The clock reads 31000: a purge is due, but the set is half as old as it must be.
    g_charAnimNow += 30000;
    CharAnimSetPurge();
    EXPECT_EQ(CharAnimSetCachedCount(), 1u);  // released 30 s ago
    // Acquiring again takes it off the released list.
    CharAnimSet* s3 = CharAnimSetAcquire(a, false);
    EXPECT_EQ(s3, s1);
    CharAnimSetRelease(s3);
    // The age counts from the latest release at 31000, so at 91001 it is 60001 ms, just past the
    // limit.
    g_charAnimNow += 60001;
    CharAnimSetPurge();
    EXPECT_EQ(CharAnimSetCachedCount(), 0u);
    HandleClose(a);
}

TEST_F(CharAnimCacheTest, PurgeRunsAtMostEveryFifteenSeconds) {
    HModel a = MakeModel(ModelDesc(10, 50, {{kCharWalk, 1.0f}}));
    CharAnimSetRelease(CharAnimSetAcquire(a, false));  // purge ran at 1000
    g_charAnimNow += 61000;
    CharAnimSetPurge();  // 62000: due, and the set is 61 s old
    EXPECT_EQ(CharAnimSetCachedCount(), 0u);
    // Acquire and release in one expression leave no user, so the set's age starts at the current
    // clock value.
    CharAnimSetRelease(CharAnimSetAcquire(a, false));  // released at 62000, purge not due
    // At 76000 only 14 s have passed since the purge at 62000, so this call falls within the
    // interval.
    g_charAnimNow += 14000;
    CharAnimSetPurge();
    g_charAnimNow += 50000;  // 126000: due; released 64 s ago
    CharAnimSetPurge();
    EXPECT_EQ(CharAnimSetCachedCount(), 0u);
    HandleClose(a);
}

// Octants count clockwise from straight ahead: 0 forward, 2 right, 4 back, 6 left, with the
// diagonals between. The borders lie at 22.5 and 67.5 degrees, and d is the dot product of
// direction and facing, so cos 22.5 = 0.92388 and cos 67.5 = 0.382683.
TEST(CharAnimChoiceTest, OctantsOfDirectionAgainstFacing) {
    // Diagonals are scaled to unit length, because the thresholds on d assume unit vectors.
    const float h = std::sqrt(0.5f);
    struct Case {
        float vx, vy;
        uint32_t want;
    };
    const Case cases[] = {
        {1, 0, 0}, {-1, 0, 4}, {0, 1, 6}, {0, -1, 2}, {h, h, 7}, {h, -h, 1}, {-h, h, 5}, {-h, -h, 3},
        {0.93f, 0.3676f, 0},   // just inside the forward octant (d > 0.92388)
        {0.92f, 0.3919f, 7},
        {0.38f, 0.925f, 6},    // d just below 0.382683
        {0.39f, 0.9208f, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(CharMoveOctant(c.vx, c.vy, 1, 0), c.want) << c.vx << "," << c.vy;
    // The facing turns the frame: facing +y, moving +x lies to the right.
    EXPECT_EQ(CharMoveOctant(1, 0, 0, 1), 2u);
}

TEST(CharAnimChoiceTest, MovementRowBySpeedAndState) {
    // Velocity and facing both point along +x, so the direction is always straight ahead and only
    // speed and flags decide.
    auto choose = [](float speed, bool player, bool combat, uint32_t shown = 0, uint32_t base = 0) {
        return CharChooseMovement({speed, 0, 1, 0, base, shown, player, combat});
    };
    EXPECT_EQ(choose(315, true, false), 30u);   // 99,225 sprints for players
    EXPECT_EQ(choose(315, false, false), 24u);  // others run
    EXPECT_EQ(choose(314.9f, true, false), 24u);
    EXPECT_EQ(choose(150, false, false), 24u);  // 22,500 runs
    EXPECT_EQ(choose(150, false, true), 21u);
    EXPECT_EQ(choose(149.9f, false, true), 17u);
    // The shown bit 0x8 outranks the speed: 400 would otherwise be fast enough for a player's
    // sprint.
    EXPECT_EQ(choose(400, true, true, 0x8), 29u);
    EXPECT_EQ(choose(0, true, false), 63u);
    EXPECT_EQ(choose(0, true, false, 0, 0x2000), 31u);
    EXPECT_EQ(choose(0, true, false, 0, 0x4000), 32u);
    // Moving backwards at 200 is past the running threshold of 150, yet the result is the backward
    // state 18 and not the running 24.
    EXPECT_EQ(CharChooseMovement({-200, 0, 1, 0, 0, 0, false, false}), 18u);
}

// The checks run in order of rank. The first field gives 61 whatever else is set, then 0x4000 wins
// over 0x2000, and only without these do the two remaining flags and the numeric arguments count.
TEST(CharAnimChoiceTest, IdleChoice) {
    EXPECT_EQ(CharChooseIdle({true, 0x4000, true, true}, 3, 0), 61u);
    EXPECT_EQ(CharChooseIdle({false, 0x4000 | 0x2000, true, false}, 0, 0), 0u);
    EXPECT_EQ(CharChooseIdle({false, 0x2000, true, false}, 0, 0), 1u);
    EXPECT_EQ(CharChooseIdle({false, 0, true, false}, 0, 4), 7u);
    EXPECT_EQ(CharChooseIdle({false, 0, true, false}, 0, 5), 3u);
    EXPECT_EQ(CharChooseIdle({false, 0, false, true}, 7, 0), 7u);
    EXPECT_EQ(CharChooseIdle({false, 0, false, true}, 6, 0), 2u);
    EXPECT_EQ(CharChooseIdle({false, 0, false, false}, 3, 0), 2u);
}

TEST(CharAnimChoiceTest, WhatFollowsAnEndedState) {
    using E = CharEndNext;
    struct Case {
        uint32_t ended;
        E next;
        uint32_t state;
    };
    const Case cases[] = {
        {0, E::SameState, 0},   {2, E::SameState, 2},  {4, E::State, 0},        {5, E::State, 1},
        {6, E::State, 2},       {7, E::State, 3},      {12, E::Idle, 0},        {59, E::Idle, 0},
        {13, E::SameSequence, 13}, {60, E::SameSequence, 60}, {17, E::Retime, 17}, {24, E::Retime, 24},
        {30, E::Retime, 30},    {21, E::Nothing, 0},   {23, E::Nothing, 0},     {31, E::Nothing, 0},
        {35, E::SameState, 35}, {40, E::SameState, 40}, {41, E::CombatThenMove, 0}, {52, E::CombatThenMove, 0},
        {8, E::MovementOrIdle, 0}, {16, E::MovementOrIdle, 0}, {33, E::MovementOrIdle, 0},
        {55, E::MovementOrIdle, 0}, {53, E::Nothing, 0}, {57, E::State, 57}, {58, E::Idle, 0},
        {61, E::Nothing, 0},    {62, E::Finalise, 0},
    };
    for (const Case& c : cases) {
        // Neutral arguments keep the table to states whose successor depends on the ended state
        // alone; 3 and 56 react to the others and are checked below.
        const CharEndChoice got = CharAfterEnd(c.ended, false, 0, 0, true);
        EXPECT_EQ(got.next, c.next) << c.ended;
        // For other outcomes the state column only documents the case and is not compared.
        if (c.next == E::State) {
            EXPECT_EQ(got.state, c.state) << c.ended;
        }
    }
    EXPECT_EQ(CharAfterEnd(3, false, 0, 0, true).next, E::Idle);
    // The values 4 and 5 lead to the same states 7 and 3 as in the idle choice, so the two
    // functions must stay in step.
    EXPECT_EQ(CharAfterEnd(3, true, 4, 0, true).state, 7u);
    EXPECT_EQ(CharAfterEnd(3, true, 5, 0, true).state, 3u);
    // State 56 moves on to 57 up to and including 512, and only while the last argument is true.
    EXPECT_EQ(CharAfterEnd(56, false, 0, 512, true).state, 57u);
    EXPECT_EQ(CharAfterEnd(56, false, 0, 513, true).next, E::Nothing);
    EXPECT_EQ(CharAfterEnd(56, false, 0, 0, false).next, E::Nothing);
}

// The arguments are the old flags, the state being left and the state being entered.
TEST(CharAnimChoiceTest, FlagsOfAStateChange) {
    EXPECT_EQ(CharAnimFlagsAfter(0, 63, 41), 0x20u);
    EXPECT_EQ(CharAnimFlagsAfter(0x20, 41, 3), 0x20u);   // 3 keeps the attacking bit
    EXPECT_EQ(CharAnimFlagsAfter(0x20, 41, 2), 0x0u);
    EXPECT_EQ(CharAnimFlagsAfter(0x8 | 0x4, 17, 2), 0x4u);  // walking's bit goes
    EXPECT_EQ(CharAnimFlagsAfter(0x410 | 0x20, 55, 58), 0x410u);
    // 0x1 is replaced by 0x2 on entering state 12, while the unrelated 0x80 passes through.
    EXPECT_EQ(CharAnimFlagsAfter(0x1 | 0x80, 36, 12), 0x2u | 0x80u);  // other bits stay
}

TEST(CharAnimChoiceTest, PlaybackScaleAndItsLimit) {
    // Starts as true so that the first check proves the call writes false and does not merely
    // leave the variable alone.
    bool limited = true;
    EXPECT_FLOAT_EQ(CharAnimScaleFor(2.0f, 1.0f, &limited), 2.0f);
    EXPECT_FALSE(limited);
    EXPECT_FLOAT_EQ(CharAnimScaleFor(2.0f, INFINITY, &limited), 1.0f);
    EXPECT_FALSE(limited);
    // The scale is the sequence's length over the wanted time: 2 / 0.04 = 50 is still allowed.
    // With 0.03 it would be 66.7, and the result falls back to 1 instead of being cut to 50.
    EXPECT_FLOAT_EQ(CharAnimScaleFor(2.0f, 0.04f, &limited), 50.0f);
    EXPECT_FALSE(limited);
    EXPECT_FLOAT_EQ(CharAnimScaleFor(2.0f, 0.03f, &limited), 1.0f);
    EXPECT_TRUE(limited);
}

void CharExpectTriggers(const CharAttackPlan& plan, const std::vector<CharAttackTrigger>& want) {
    // Stops this helper on a count mismatch, before the loop could index past the end of the plan.
    ASSERT_EQ(plan.triggers.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(plan.triggers[i].kind, want[i].kind) << i;
        EXPECT_NEAR(plan.triggers[i].at, want[i].at, 1e-5f) << i;
    }
}

TEST(CharAttackTest, EarlyHitHoldsTheWindUp) {
    // D 1: launch 0.4, impact 0.5; hit 0.1 + 0.05 < 0.5 -> hold for 0.4.
    const CharAttackPlan p = CharPlanAttack({0.1f, 0.3f, 0.6f, 1.2f, 1.0f, false, 5});
    EXPECT_TRUE(p.hold);
    EXPECT_NEAR(p.wait, 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(p.playDuration, 1.0f);
    EXPECT_NEAR(p.impact, 0.5f, 1e-6f);
    // The wait of 0.4 is impact 0.5 minus hit 0.1, and it shifts the later events too: 0.3 becomes
    // 0.7 and 0.6 becomes 1.0. Kinds 8 and 6 stay tied to the impact, 0.05 before it and at it.
    CharExpectTriggers(p, {{0.4f, 4}, {0.4f, 18}, {0.45f, 8}, {0.5f, 6}, {0.7f, 2}, {0.95f, 18}, {1.0f, 7}});
}

TEST(CharAttackTest, LateHitScalesTheSequence) {
    // Second kind, D 1: launch 0.3, impact 0.4; hit 0.5 -> scale 0.8; second = 0.3 + 0.4.
    const CharAttackPlan p = CharPlanAttack({0.5f, 0.2f, INFINITY, 1.0f, 1.0f, true, 2});
    EXPECT_FALSE(p.hold);
    // Impact over hit, 0.4 / 0.5 = 0.8, shortens the sequence so that its hit lands on the impact.
    EXPECT_NEAR(p.playDuration, 0.8f, 1e-6f);
    EXPECT_NEAR(p.streakTime, 0.4f, 1e-6f);
    // Weapon type 2 has no release; the second hit comes at 0.7 x 0.8.
    CharExpectTriggers(p, {{0.3f, 18}, {0.35f, 8}, {0.4f, 6}, {0.51f, 18}, {0.56f, 7}});
}

TEST(CharAttackTest, MissingEventsAndTheEdgeOfTheHold) {
    // No hit event counts as 0.001: always held.
    EXPECT_TRUE(CharPlanAttack({INFINITY, INFINITY, INFINITY, 1.0f, 1.0f, false, 0}).hold);
    // hit + 0.05 past impact is not held.
    const CharAttackPlan p = CharPlanAttack({0.46f, INFINITY, INFINITY, 1.0f, 1.0f, false, 0});
    EXPECT_FALSE(p.hold);
    // With no second moment given, the list ends at the impact and has no closing pair of kinds 18
    // and 7.
    CharExpectTriggers(p, {{0.4f, 18}, {0.45f, 8}, {0.5f, 6}});
    // The second moment minus 0.05 never goes below 0.
    const CharAttackPlan q = CharPlanAttack({0.5f, INFINITY, 0.01f, 0.6f, 0.3f, false, 0});
    // The second moment is 0.01 before scaling, far less than 0.05, so the trigger ahead of it
    // would get a negative time without the clamp.
    EXPECT_EQ(q.triggers[q.triggers.size() - 2].at, 0.0f);
}

TEST(CharAnimChoiceTest, FidgetDelays) {
    // The first flag decides before the second. The random fraction is passed in rather than
    // drawn, which makes exact results possible.
    EXPECT_FLOAT_EQ(CharFidgetDelay(true, true, 0.5f), 12.5f);
    EXPECT_FLOAT_EQ(CharFidgetDelay(false, true, 0.5f), 230.0f);
    EXPECT_FLOAT_EQ(CharFidgetDelay(false, false, 0.5f), 10.0f);
    EXPECT_FLOAT_EQ(CharFidgetDelay(false, false, 0.0f), 5.0f);
}

TEST(CharAnimChoiceTest, KnockDownFitsIntoItsTime) {
    // The two parts need 3 s but have 2, so both shrink by 2/3 to 1 s. Getting up starts at the
    // total minus the time for getting up.
    CharKnockPlan p = CharPlanKnockDown(2.0f, true, true, 1.5f, 1.5f);
    EXPECT_FLOAT_EQ(p.down, 1.0f);
    EXPECT_FLOAT_EQ(p.up, 1.0f);
    EXPECT_FLOAT_EQ(p.getUpAt, 1.0f);
    // 1.5 s fit into 4, so nothing is scaled and the character stays down from 1.0 until 3.5.
    p = CharPlanKnockDown(4.0f, true, true, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(p.down, 1.0f);
    EXPECT_FLOAT_EQ(p.up, 0.5f);
    EXPECT_FLOAT_EQ(p.getUpAt, 3.5f);
    // Without the falling part, getting up is stretched over the whole 3 s.
    p = CharPlanKnockDown(3.0f, false, true, 1.0f, 0.5f);
    EXPECT_TRUE(p.onlyGetUp);
    EXPECT_FLOAT_EQ(p.up, 3.0f);
}

}  // namespace
