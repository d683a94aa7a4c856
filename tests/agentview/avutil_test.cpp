// Sequence aliases and variants, world flags, link positions, angles and the
// ray-against-cylinder test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "agentview/avtest.h"
#include "agentview/util/avflags.h"
#include "agentview/util/avutil.h"
#include "client/download/dnapi.h"
#include "support/fatal.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using namespace avtest;

class AvUtilTest : public AvTest {};

// The letter offset by which the character views append a weapon letter.
uint32_t AvUtilAppendOffset(char ch) {
    return uint32_t(ch - 'a') - (ch >= 'k') - (ch >= 'v') - 4 * (ch == 'v') - (ch >= 'z') - (ch == 'z');
}

TEST(AvSeqAliases, LetterCodesMatchTheAppendRuleAndTheTableKeepsItsShape) {
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(AvSeqLetterCode(c) - 'a', AvUtilAppendOffset(c)) << c;
        EXPECT_EQ(AvSeqDerivedId(0x33E46F23, c), 0x33E46F23u * 23u + AvUtilAppendOffset(c) - 0x20000000u) << c;
    }
    std::set<uint32_t> ids;
    uint32_t targets = 0;
    for (uint32_t i = 0; i < AvSeqAliasRowCount; ++i) ids.insert(AvSeqAliasRows()[i].id);
    for (uint32_t i = 0; i < AvSeqAliasRowCount; ++i) {
        const AvSeqAliasRow& row = AvSeqAliasRows()[i];
        for (uint32_t ref : {row.variant1, row.variant2, row.target})
            if (ref != AvSeqNone) {
                EXPECT_TRUE(ids.count(ref)) << std::hex << ref;
            }
        targets += row.target != AvSeqNone;
    }
    EXPECT_EQ(ids.size(), 57u);
    EXPECT_EQ(targets, 37u);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    AvSeqAliasPairs(&pairs);
    EXPECT_EQ(pairs.size(), 37u * 8u);
}

TEST(AvSeqAliases, VariantsOfKnownAndUnknownIds) {
    EXPECT_EQ(AvSeqAlias(0x12345678, 1), AvSeqNone);
    EXPECT_EQ(AvSeqAlias(0x12345678, 0), 0x12345678u);
    EXPECT_EQ(AvSeqAlias(0x337C96C1, 1), 0x3001DCFEu);
    EXPECT_EQ(AvSeqAlias(0x337C96C1, 2), 0x3011E7B1u);
    EXPECT_EQ(AvSeqAlias(0x365BE353, 1), AvSeqNone);
    EXPECT_FATAL(AvSeqAlias(0x337C96C1, 3), "AvSeqAlias: variant above 2");
}

TEST_F(AvUtilTest, SequenceVariantsDurationsAndEvents) {
    HModel model = MakeModel(ModelDesc(10, 10, {{4, 0.5f}, {9, 0.25f}, {9, 0.5f}, {9, 0.75f}}));
    EXPECT_EQ(AvSeqFind(model, 9, 5), 2);  // (5 - 1) mod 3 = 1: the second
    EXPECT_EQ(AvSeqFind(model, 9, 1), 1);
    EXPECT_EQ(AvSeqFind(model, 4, 3), 0);
    EXPECT_EQ(AvSeqFind(model, 77, 0), -1);
    const int32_t any = AvSeqFind(model, 9, 0);
    EXPECT_GE(any, 1);
    EXPECT_LE(any, 3);
    EXPECT_FLOAT_EQ(AvSeqDuration(model, 3), 0.75f);
    EXPECT_EQ(AvSeqDuration(model, -1), 1.0f);
    EXPECT_EQ(AvSeqEventTime(model, 0, 1), std::numeric_limits<float>::infinity());
    EXPECT_EQ(AvSeqEventTime(model, -1, 1), std::numeric_limits<float>::infinity());
    HandleClose(model);
}

TEST_F(AvUtilTest, WorldFlagsGrowTheirTableAndRefuseHighNumbers) {
    // No file server here: with downloads off every flag is planted at once.
    DnEnable(false);
    struct Downloads {
        ~Downloads() { DnEnable(true); }
    } downloadsBack;
    AvFlagShow(2, {100, 200, 0, 0});
    ASSERT_EQ(AvFlagCount(), 3u);
    EXPECT_EQ(AvFlagGhost(0), nullptr);
    EXPECT_EQ(AvFlagGhost(1), nullptr);
    AvGhost* flag = AvFlagGhost(2);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->position.x, 100.0f);
    EXPECT_EQ(flag->position.y, 200.0f);
    EXPECT_EQ(flag->flags, AvGhostNoPreload);
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    // A flag number from the server above 3 is logged and ignored.
    LogLines lines(2);
    AvFlagShow(7, {0, 0, 0, 0});
    EXPECT_EQ(lines.Count("AvFlagShow(): Flag 7 is above 3"), 1);
    EXPECT_EQ(AvFlagCount(), 3u);
    // Planting again replaces; while selection is suspended it only removes.
    AvFlagShow(2, {5, 5, 0, 0});
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    AvSuspendSelection();
    AvFlagShow(2, {5, 5, 0, 0});
    AvResumeSelection();
    EXPECT_EQ(AvFlagGhost(2), nullptr);
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    // A flag whose ghost is ended leaves its slot empty and the others in place.
    AvFlagShow(0, {0, 0, 0, 0});
    AvFlagShow(1, {0, 0, 0, 0});
    AvGhost* second = AvFlagGhost(1);
    AvGhostEndAfter(AvFlagGhost(0), 0.0f);
    AvTriggerAdvance(0.0);
    EXPECT_EQ(AvFlagGhost(0), nullptr);
    EXPECT_EQ(AvFlagGhost(1), second);
}

// With downloads on, a flag waits for its model's file: nothing answers here, so it
// stays unplanted across frames until it is removed, which ends the wait.
TEST_F(AvUtilTest, AWorldFlagWaitsForItsFileWhileDownloadsAreOn) {
    ASSERT_TRUE(DnIsEnabled());
    AvFlagShow(1, {100, 200, 0, 0});
    EXPECT_TRUE(AvFlagWaits(1));
    EXPECT_EQ(AvFlagGhost(1), nullptr);
    for (int i = 0; i < 3; ++i) AvFlagsPoll();
    EXPECT_TRUE(AvFlagWaits(1));
    EXPECT_EQ(AvGhostActiveCount(), 0u);
    AvFlagRemove(1);
    EXPECT_FALSE(AvFlagWaits(1));
    AvFlagsPoll();
    EXPECT_EQ(AvFlagGhost(1), nullptr);
}

TEST_F(AvUtilTest, LinkPositionsNeedEnoughLocations) {
    HModel model = MakeModel(ModelDesc(10, 10, {{1, 1.0f}}, {77}));
    Vec3 at[2] = {};
    EXPECT_TRUE(AvGetLinkPositions(model, 77, 1, at));
    EXPECT_FALSE(AvGetLinkPositions(model, 77, 2, at));
    Vec3 one{5, 5, 5};
    EXPECT_FALSE(AvGetLinkPosition(model, 78, &one));
    EXPECT_EQ(one.x, 0.0f);
    EXPECT_EQ(one.z, 0.0f);
    HandleClose(model);
}

// A line about a character whose joining text cannot be had (this run serves no
// string files) is still logged, alone and at once, and waits for nothing.
TEST_F(AvUtilTest, ACharactersLineWithoutItsStringsIsLoggedAlone) {
    LogLines lines(2);
    AvShowDebugText(2, TextEncodeString(3), u"Health non-zero on resurrect (agent %u)", 7u);
    EXPECT_EQ(lines.Count("Health non-zero on resurrect (agent 7)"), 1);
    EXPECT_EQ(AvDebugTextPendingCount(), 0u);
    // Without a name there is nothing to join.
    AvShowDebugText(2, nullptr, u"scale=%g", 2.5);
    EXPECT_EQ(lines.Count("scale=2.5"), 1);
}

TEST(AvUtilMath, AngleNormalisationIsOneStep) {
    EXPECT_FLOAT_EQ(AvNormalizeAngle(7.0f), 7.0f - 2 * kPi);
    EXPECT_NEAR(AvNormalizeAngle(13.0f), 6.717f, 1e-3f);
    EXPECT_FLOAT_EQ(AvNormalizeAngle(-7.0f), -7.0f + 2 * kPi);
    EXPECT_EQ(AvNormalizeAngle(1.0f), 1.0f);
}

struct AvCylCase {
    const char* name;
    Vec3 origin, direction;
    bool hit;
    float distance;
};

TEST(AvUtilMath, RayAgainstAnUprightCylinder) {
    // Radius 10 around (0, 0) from z -50 to z 0 (up is -z).
    const float s = std::sqrt(0.5f);
    const AvCylCase cases[] = {
        {"miss beside", {-100, 20, -10}, {1, 0, 0}, false, 0},
        {"through", {-100, 0, -10}, {1, 0, 0}, true, 90},
        {"both ends below", {-100, 0, 5}, {1, 0, 0}, false, 0},
        {"both ends above", {-100, 0, -60}, {1, 0, 0}, false, 0},
        {"descending through", {-30, 0, -30}, {s, 0, s}, true, 20 / s},
        {"beyond the distance", {-1000, 0, -10}, {1, 0, 0}, false, 0},
    };
    for (const AvCylCase& c : cases) {
        AvCylinderRay ray{10, -50, 0, c.direction, 500};
        EXPECT_EQ(AvRayHitsCylinder({0, 0}, c.origin, &ray), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(ray.distance, c.distance, 1e-3f) << c.name;
        }
    }
}

}  // namespace
