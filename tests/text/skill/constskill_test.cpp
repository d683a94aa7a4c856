// Skills: the given rows field by field, the none id, cost indices, rank scaling,
// descriptions by level, the bar-conflict rules and the invariants of every row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "text/skill/constskill.h"
#include "text/text/text.h"

namespace {

// Fields 1..47 of a row as numbers (times and distances exact in the data).
std::vector<double> Fields(const SkillRow& r) {
    // The order here must match the number lists in the cases below. A double holds any 32-bit
    // integer exactly, so the ids and flags lose nothing and plain equality is enough.
    return {double(r.id),       double(r.value2),      double(r.chapter),   double(r.type),
            double(r.flags),    double(r.value6),      double(r.flags7),    double(r.flags8),
            double(r.flags9),   double(r.value10),     double(r.profession), double(r.attribute),
            double(r.barCategory), double(r.linkedSkill), double(r.value15), double(r.value16),
            double(r.value17),  double(r.value18),     double(r.value19),   double(r.costIndex),
            double(r.value21),  double(r.cost),        r.time1,             r.time2,
            double(r.value25),  double(r.value26),     double(r.value27),   double(r.value28),
            double(r.value29),  double(r.value30),     double(r.scale1Low), double(r.scale1High),
            double(r.scale2Low), double(r.scale2High), r.distance1,         r.distance2,
            double(r.effect0),  double(r.effect1),     double(r.effect2),   double(r.effect3),
            double(r.effect4),  double(r.effect5),     double(r.icon),      double(r.icon2),
            double(r.name),     double(r.shortDescription), double(r.description)};
}

TEST(ConstSkill, GivenRowsFieldByField) {
    const struct {
        SkillId skill;
        std::vector<double> fields;
    } cases[] = {
        {0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 51, 48, 3410, 0, 0, 0, 0, 99, 0, 0, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0, 0.0, 0.0, 2077, 2077, 2077, 2077, 2077, 2077, 12394, 0, 26312, 60295, 26313}},
        {1, {1, 1, 0, 7, 0x80, 0, 0, 0, 4, 0, 1, 21, 48, 3410, 0, 0, 0, 1, 5, 0, 0, 0, 2.0, 0.75, 0, 0, 4, 0, 0,
             2, 82, 172, 0, 0, 0.0, 0.0, 807, 2077, 2077, 2077, 2077, 2077, 87236, 0, 24962, 59240, 24963}},
        {3409, {3409, 36543, 0, 17, 0x2000, 0, 0, 0, 0, 0, 0, 51, 48, 3410, 0, 0, 0, 0, 99, 0, 0, 0, 0.0, 0.0, 0,
                0, 0, 0, 0, 2, 0, 0, 0, 0, 0.0, 0.0, 2077, 2077, 2077, 2077, 2077, 2077, 12394, 0, 100211, 100213,
                100212}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        // Guards against a miscounted list in the test itself, which would otherwise look like an
        // error in the row.
        ASSERT_EQ(c.fields.size(), 47u);
        EXPECT_EQ(Fields(*ConstGetSkill(c.skill)), c.fields);
    }
    EXPECT_FATAL(ConstGetSkill(ConstSkillNone), "");
}

TEST(ConstSkill, EveryRowKeepsItsIdAndRanges) {
    for (SkillId s = 0; s < ConstSkillCount; ++s) {
        SCOPED_TRACE(s);
        const SkillRow& r = *ConstGetSkill(s);
        // Rows are looked up by position, so one missing or extra row shifts all those after it.
        // The assert stops at the first shifted row instead of reporting the whole tail.
        ASSERT_EQ(r.id, s);
        EXPECT_TRUE(r.value2 >= 1 && r.value2 <= 36543);
        EXPECT_LE(r.chapter, 5u);
        EXPECT_LE(r.type, 29u);
        EXPECT_LE(r.value6, 16u);
        EXPECT_LE(r.value10, 255u);
        EXPECT_LE(r.profession, 10);
        EXPECT_LE(r.attribute, 51);
        // Categories 5 and 6 take part in the bar-conflict rules tested below; the plain skills
        // picked there have category 48.
        const std::vector<int> categories = {5, 6, 17, 20, 38, 39, 40, 41, 48};
        EXPECT_NE(std::find(categories.begin(), categories.end(), r.barCategory), categories.end());
        // The none id itself is allowed here, meaning no linked skill, so the bound includes it.
        // The effects below work the same way with their own none id.
        EXPECT_LE(r.linkedSkill, ConstSkillNone);
        EXPECT_LE(r.value15, 3);
        EXPECT_LE(r.value16, 16);
        EXPECT_LE(r.value17, 7);
        EXPECT_LE(r.value18, 3);
        EXPECT_LE(r.value19, 99);
        // 18 is the last index of the cost table checked below; 19 is fatal there.
        EXPECT_LE(r.costIndex, 18);
        EXPECT_LE(r.value21, 100);
        EXPECT_LE(r.cost, 250u);
        EXPECT_LE(r.value25, 999999u);
        EXPECT_LE(r.value26, 999999u);
        EXPECT_LE(r.value30, 7u);
        for (uint32_t e : {r.effect0, r.effect1, r.effect2, r.effect3, r.effect4, r.effect5})
            EXPECT_LE(e, ConstEffectNone);
    }
}

TEST(ConstSkill, CostIndexTable) {
    // Indices 0 to 10 stand for themselves, and from 11 on the index is no longer the cost: 11
    // gives 15 and 17 gives 200. The last entry is negative, so the result has to stay signed.
    const int32_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, -1};
    for (uint32_t i = 0; i < ConstSkillCostIndexCount; ++i) EXPECT_EQ(ConstSkillValueFromIndex(i), expected[i]);
    EXPECT_FATAL(ConstSkillValueFromIndex(19), "");
}

TEST(ConstSkill, ValueAtRank) {
    // The value is low + (high - low) * rank / 15, rounded to the nearest whole number and kept
    // from going below 0. It also works when high is less than low.
    const struct {
        int32_t rank;
        uint32_t low, high, value;
    } cases[] = {
        {0, 82, 172, 82},   // rank 0 is the low value exactly
        {0, 172, 82, 172},
        {8, 82, 172, 130},  // 82 + 48
        {15, 82, 172, 172},
        {1, 0, 7, 0},       // 0.47 rounds down
        {1, 0, 8, 1},       // 0.53 rounds up
        {20, 0, 15, 20},    // ranks above 15 extrapolate
        {15, 10, 0, 0},
        {30, 10, 0, 0},     // 10 - 20 is negative: 0
        {20, 10, 5, 3},     // 10 - 6.67
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConstSkillValueAtRank(c.rank, c.low, c.high), c.value)
            << "rank " << c.rank << " low " << c.low << " high " << c.high;
    }
}

TEST(ConstSkill, SpecialTypes) {
    // Goes past 29, the highest type a row may have, so unused numbers must answer 0 too.
    for (uint32_t type = 0; type < 32; ++type) {
        const bool special = type == 3 || type == 15 || type == 16 || type == 20;
        EXPECT_EQ(ConstSkillTypeIsSpecial(type), special ? 1u : 0u) << type;
    }
}

TEST(ConstSkill, DescriptionsUseTheRankOfTheLevel) {
    // 24963 is the description text of skill 1, and 82 and 172 are its first low and high values.
    // The expected texts are built from the scaled numbers, so this test ties the level to its
    // rank: levels 0 and 1 use rank 0, level 2 rank 8, level 3 rank 15.
    const std::u16string atRank0 = TextEncodeStringArgs(24963, TextParamNum1, 82);
    const std::u16string atRank8 = TextEncodeStringArgs(24963, TextParamNum1, 130);
    const std::u16string atRank15 = TextEncodeStringArgs(24963, TextParamNum1, 172);
    EXPECT_EQ(std::u16string(ConstSkillDescribeAtLevel(1, 0)), atRank0);
    EXPECT_EQ(std::u16string(ConstSkillDescribeAtLevel(1, 1)), atRank0);
    EXPECT_EQ(std::u16string(ConstSkillDescribeAtLevel(1, 2)), atRank8);
    EXPECT_EQ(std::u16string(ConstSkillDescribeAtLevel(1, 3)), atRank15);
    // The texts above were copied into strings before this point, so no pointer is used after the
    // release.
    TextReleaseBuffers();
}

// Skills of our own rows with the properties a case needs, found by scanning.
std::vector<SkillId> Find(const std::function<bool(const SkillRow&)>& want, size_t count) {
    std::vector<SkillId> found;
    // Starts at 1 because the bars below use skill 0 for an empty slot.
    for (SkillId s = 1; s < ConstSkillCount && found.size() < count; ++s)
        if (want(*ConstGetSkill(s))) found.push_back(s);
    // An ASSERT cannot be used in a function that returns a value, so a shortage is recorded as a
    // failure and the search result is still returned.
    EXPECT_EQ(found.size(), count) << "the skill list lacks rows for this case";
    return found;
}

// Masking with these three flags lets a case pick skills that follow one bar rule and no other, so
// a reported slot can have just one cause.
constexpr uint32_t kBarFlags = SkillFlagOnePerBar | SkillFlagMayRepeat | SkillFlagThreePerBar;
bool Plain(const SkillRow& r) { return !(r.flags & kBarFlags) && r.barCategory == 48; }

TEST(ConstSkillBar, TheSameSkillClashesUnlessItMayRepeat) {
    const SkillId once = Find(Plain, 1)[0];
    const SkillId repeat =
        Find([](const SkillRow& r) { return (r.flags & kBarFlags) == SkillFlagMayRepeat && r.barCategory == 48; }, 1)[0];
    SkillId bar[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bar[2] = once;
    // The result has one bit per slot, bit 0 for slot 0. Here the skill is reported even though
    // the slot being filled is the one that holds it.
    EXPECT_EQ(ConstSkillBarConflicts(once, 2, bar), 1u << 2);  // also in the target slot
    bar[5] = once;
    EXPECT_EQ(ConstSkillBarConflicts(once, 0, bar), (1u << 2) | (1u << 5));
    SkillId bar2[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bar2[2] = repeat;
    bar2[6] = repeat;
    EXPECT_EQ(ConstSkillBarConflicts(repeat, 2, bar2), 0u);
}

TEST(ConstSkillBar, OnePerBarSkillsClashOutsideTheTargetSlot) {
    // Two different skills are needed, so that the clash comes from the one-per-bar rule and not
    // from the same skill appearing twice.
    const std::vector<SkillId> s =
        Find([](const SkillRow& r) { return (r.flags & kBarFlags) == SkillFlagOnePerBar && r.barCategory == 48; }, 2);
    SkillId bar[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bar[4] = s[1];
    EXPECT_EQ(ConstSkillBarConflicts(s[0], 0, bar), 1u << 4);
    EXPECT_EQ(ConstSkillBarConflicts(s[0], 4, bar), 0u);  // replacing it is fine
}

TEST(ConstSkillBar, ThreePerBarReportsFromTheThirdMetDownwards) {
    // One skill to place and four others to fill the bar step by step.
    const std::vector<SkillId> s = Find(
        [](const SkillRow& r) { return (r.flags & kBarFlags) == SkillFlagThreePerBar && r.barCategory == 48; }, 5);
    const SkillId place = s[0];
    SkillId bar[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bar[7] = s[1];
    bar[5] = s[2];
    EXPECT_EQ(ConstSkillBarConflicts(place, 0, bar), 0u);  // two others are allowed
    bar[3] = s[3];
    EXPECT_EQ(ConstSkillBarConflicts(place, 0, bar), 1u << 3);
    bar[1] = s[4];
    // The bar is walked from slot 7 down. Slots 7 and 5 are the two that may stay, and those met
    // after them, 3 and 1, are reported.
    EXPECT_EQ(ConstSkillBarConflicts(place, 0, bar), (1u << 3) | (1u << 1));  // the two lowest
    // The target slot is not counted: placing over slot 7 leaves three others.
    EXPECT_EQ(ConstSkillBarConflicts(place, 7, bar), 1u << 1);
}

TEST(ConstSkillBar, Categories5And6ExcludeEachOtherEvenInTheTargetSlot) {
    const SkillId five = Find([](const SkillRow& r) { return !(r.flags & kBarFlags) && r.barCategory == 5; }, 1)[0];
    const SkillId six = Find([](const SkillRow& r) { return !(r.flags & kBarFlags) && r.barCategory == 6; }, 1)[0];
    const SkillId plain = Find(Plain, 1)[0];
    SkillId bar[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bar[6] = six;
    bar[2] = plain;
    EXPECT_EQ(ConstSkillBarConflicts(five, 0, bar), 1u << 6);
    // Unlike the one-per-bar rule, replacing the other category does not lift the clash: slot 6 is
    // reported although it is the target.
    EXPECT_EQ(ConstSkillBarConflicts(five, 6, bar), 1u << 6);
    bar[6] = five;
    EXPECT_EQ(ConstSkillBarConflicts(six, 6, bar), 1u << 6);
    // The plain skill is reported only for its own copy in slot 2; the category 5 skill in slot 6
    // does not concern it.
    EXPECT_EQ(ConstSkillBarConflicts(plain, 0, bar), 1u << 2);
}

TEST(ConstSkillBar, BadIdsAreFatal) {
    // The none id is in slot 3 while slot 0 is the target, so ids elsewhere on the bar are checked
    // too. Empty slots must hold 0.
    SkillId bar[8] = {0, 0, 0, ConstSkillNone, 0, 0, 0, 0};
    EXPECT_FATAL(ConstSkillBarConflicts(1, 0, bar), "");
    SkillId empty[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FATAL(ConstSkillBarConflicts(ConstSkillNone, 0, empty), "");
    // A bar has slots 0 to 7, so 8 is the first slot number out of range.
    EXPECT_FATAL(ConstSkillBarConflicts(1, 8, empty), "");
}

}  // namespace
