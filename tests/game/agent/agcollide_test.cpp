// The cell map and collisions: spans and the time to leave them, contact
// distances, time to contact head-on, walking up to a target agent, used-up
// detours, copies that are no obstacle or not solid, and the surface sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "agtest.h"
#include "support/fatal.h"

namespace {

using namespace agtest;
using AgCells = AgentTest;
using AgCollide = AgentTest;

// Collects the ids in rising order: each call asks for the first id from the given one on, and 0
// ends the walk. A copy that spans several cells comes out once, as copy 40 does in the next test.
std::vector<AgentId> Gather(AgLayer layer, const AgCellSpan& span) {
    AgContext* context = AgGetContext();
    const AgGathered g(context, context->sets[AgSetView].map, layer, span);
    std::vector<AgentId> ids;
    for (AgentId id = g.Next(0, 0); id; id = g.Next(id + 1, 0)) ids.push_back(id);
    return ids;
}

TEST_F(AgCells, GridCoversTheWidenedMapAndCopiesEnterTheirCells) {
    // Spans count cells from the origin, with the lower corner included and the upper one
    // excluded: -5120 / 2048 is -2.5, rounded down to -3, and 2.5 is rounded up to 3.
    const AgCellSpan grid = Context()->sets[AgSetView].map.grid;
    EXPECT_EQ(grid, (AgCellSpan{-3, -3, 3, 3}));  // -5120 .. 5120 in cells of 2048
    Add(Standing(3, 100, 100));
    // Its reach is 10 + 28 = 38, so along x it covers 2002 to 2078 and crosses the edge at 2048.
    // The flag puts it in the interest layer instead of the obstacle layer.
    Add(Standing(40, 2040, 100, 1, AgFlagSolid | AgFlagNotObstacle));
    EXPECT_EQ(View(3)->cells[AgLayerObstacle], (AgCellSpan{0, 0, 1, 1}));
    // Within the margin (radius 10 + half of 56) of the edge: two cells wide.
    EXPECT_EQ(View(40)->cells[AgLayerInterest], (AgCellSpan{0, 0, 2, 1}));
    EXPECT_TRUE(View(40)->cells[AgLayerObstacle].Empty());
    EXPECT_EQ(Gather(AgLayerObstacle, grid), (std::vector<AgentId>{3}));
    // The query holds just the second cell, so it finds copy 40 only if the copy was entered in
    // both cells of its span.
    EXPECT_EQ(Gather(AgLayerInterest, {1, 0, 2, 1}), (std::vector<AgentId>{40}));
    AgRemove(3);
    EXPECT_TRUE(Gather(AgLayerObstacle, grid).empty());
    EXPECT_EQ(Gather(AgLayerInterest, grid), (std::vector<AgentId>{40}));
}

TEST_F(AgCells, AMovingCopyKnowsWhenItLeavesItsCells) {
    Add(Standing(1, 1000, 0, 1, 0));
    AgMoveTo(1, {3000, 0, 0, 0}, 1.0f, 0, 0);  // 100 units per second along x
    // (2048 - (1000 + 38)) units to the edge at 100 per second.
    EXPECT_EQ(View(1)->nextCellUpdate - Now(), 10100u);
    // One step past the predicted time the copy stands at 2020 and reaches from 1982 to 2058, so
    // it covers cells 0 and 1 along x. Along y, 0 plus or minus 38 touches cells -1 and 0.
    Step(10200);
    EXPECT_EQ(View(1)->cells[AgLayerObstacle], (AgCellSpan{0, -1, 2, 1}));
}

// New bounds build a new grid, and a copy left in the old one could no longer be gathered. Its own
// span stays {1, 1, 2, 2}, as 3000 plus or minus 38 lies between 2048 and 4096.
TEST_F(AgCells, ANewGridTakesTheCopiesAlong) {
    Add(Standing(2, 3000, 3000));
    AgSetMapBounds({0, 0, 20000, 20000});
    EXPECT_EQ(View(2)->cells[AgLayerObstacle], (AgCellSpan{1, 1, 2, 2}));
    EXPECT_EQ(Gather(AgLayerObstacle, Context()->sets[AgSetView].map.grid), (std::vector<AgentId>{2}));
}

TEST_F(AgCollide, ContactDistances) {
    AgCreateData a = Standing(1, 0, 0, 1), b = Standing(2, 500, 0, 1);
    a.radius = 10.0f, a.innerRadius = 5.0f, a.team = 4;
    b.radius = 15.0f, b.innerRadius = 8.0f, b.team = 4;
    Add(a);
    Add(b);
    // The copies are edited in place from here on, so that each expectation differs from the one
    // before by a single condition. Distances are squared: 100 stands for 2 * 5, and 625 for 10 +
    // 15.
    AgAgent* va = View(1);
    AgAgent* vb = View(2);
    EXPECT_EQ(AgContactDistSq(va, vb), 100.0f);  // team mates: twice the smaller inner radius
    vb->team = 5;
    EXPECT_EQ(AgContactDistSq(va, vb), 81.0f * 81.0f);  // 56 + 10 + 15
    vb->team = 4;
    va->targetAgent = 2;  // walking up to a mate uses the full distance
    EXPECT_EQ(AgContactDistSq(va, vb), 81.0f * 81.0f);
    va->targetAgent = 0;
    va->team = vb->team = 0;  // no team is no mate
    EXPECT_EQ(AgContactDistSq(va, vb), 81.0f * 81.0f);
    vb->kind = 2;
    EXPECT_EQ(AgContactDistSq(va, vb), 625.0f);  // other kinds: the radii alone
}

TEST_F(AgCollide, HeadOnCopiesCheckAgainOneSecondAhead) {
    // Moves the clock off zero, so that 6000 below is clearly a point in time, now plus one
    // second, and not a delay.
    Step(5000);
    AgCreateData a = Standing(1, 0, 0, 1), b = Standing(2, 225, 0, 2);
    a.radius = 10.0f;
    b.radius = 15.0f;
    Add(a);
    Add(b);
    AgMoveTo(1, {2000, 0, 0, 0}, 1.0f, 0, 0);
    AgMoveTo(2, {-2000, 0, 0, 0}, 1.0f, 0, 0);
    EXPECT_EQ(View(1)->nextAvoidCheck, 6000u);
    EXPECT_EQ(View(2)->nextAvoidCheck, 6000u);
    float seconds;
    // The arguments are the squared distance, the squared closing speed of 100 + 100, the dot
    // product of offset and relative velocity (225 * -200), and the squared contact distance of
    // 25. Contact comes after (225 - 25) / 200 = 1 second.
    ASSERT_TRUE(AgTimeToContact(225.0f * 225.0f, 200.0f * 200.0f, -45000.0f, 625.0f, &seconds));
    EXPECT_EQ(seconds, 1.0f);
}

// In the third case the copies do approach, but the closest squared distance is 10000 - 10 * 10 /
// 100 = 9999, far above the contact value of 100. A false answer must leave the output alone,
// which the -1 checks.
TEST_F(AgCollide, TimeToContactHasNoAnswerForPartingOrStillCopies) {
    float seconds = -1.0f;
    EXPECT_FALSE(AgTimeToContact(10000.0f, 0.0f, 0.0f, 100.0f, &seconds));   // no relative motion
    EXPECT_FALSE(AgTimeToContact(10000.0f, 100.0f, 1000.0f, 100.0f, &seconds));  // parting
    EXPECT_FALSE(AgTimeToContact(10000.0f, 100.0f, -10.0f, 100.0f, &seconds));  // passing wide
    EXPECT_EQ(seconds, -1.0f);
}

TEST_F(AgCollide, WalkingUpToTheTargetAgentArrives) {
    Add(Standing(1, 0, 0, 1));
    Add(Standing(2, 300, 0, 2));  // radii 10 + 10
    AgAgent* a = View(1);
    // The move's own value comes back in the arrival notification, which is how a caller tells its
    // moves apart.
    a->moveValue = 33;
    AgAgentMoveTo(a, AgGetPosition(2), 2, nullptr);
    ASSERT_TRUE(StepUntilNotified(4000));
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(Received()[0].value, 33u);
    const float gap = Dist(AgGetPosition(1), AgGetPosition(2));
    EXPECT_LE(gap, 20.0f);
    // At 100 units per second a slot of 64 ms covers 6.4 units, so a stop in the slot that reaches
    // contact at 20 leaves at least 13.6.
    EXPECT_GE(gap, 12.0f);  // stopped within one 64 ms slot of contact
    EXPECT_FALSE(a->Moving());
}

TEST_F(AgCollide, ABlockedCopyWithItsDetoursUsedStops) {
    Add(Standing(1, 0, 0, 1));
    Add(Standing(2, 300, 0, 2));
    AgMoveTo(1, {1000, 0, 0, 0}, 1.0f, 0, 9);
    // With the count already at its limit no detour is left, so contact ends the move as stopped,
    // not arrived. The unchanged y below shows that the copy did not step aside.
    View(1)->detourCount = AgMaxDetours;
    ASSERT_TRUE(StepUntilNotified(4000));
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveStopped}));
    EXPECT_EQ(Received()[0].value, 9u);
    EXPECT_LE(Dist(AgGetPosition(1), AgGetPosition(2)), 20.0f);  // stopped at contact, not detoured
    EXPECT_EQ(AgGetPosition(1).y, 0.0f);
}

TEST_F(AgCollide, AnObstacleAheadIsWalkedRound) {
    Add(Standing(1, 0, 0, 1));
    Add(Standing(2, 300, 0, 2));
    AgMoveTo(1, {1000, 0, 0, 0}, 1.0f, 0, 0);
    float widest = 0.0f;
    // The frame limit allows 16 seconds for a walk of about 10, so a copy that never arrives fails
    // the test instead of hanging it.
    for (int frame = 0; frame < 1000 && Received().empty(); ++frame) {
        Step(16);
        widest = std::max(widest, std::fabs(AgGetPosition(1).y));
    }
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(AgGetPosition(1).x, 1000.0f);
    EXPECT_GT(widest, 15.0f);  // stepped aside
}

TEST_F(AgCollide, ACopyThatIsNoObstacleIsPassedThroughButStillAvoids) {
    Add(Standing(1, 0, 0, 1));
    Add(Standing(2, 300, 0, 1, AgFlagSolid | AgFlagNotObstacle));
    AgMoveTo(1, {600, 0, 0, 0}, 1.0f, 0, 0);
    float widest = 0.0f;
    for (int frame = 0; frame < 1000 && Received().empty(); ++frame) {
        Step(16);
        widest = std::max(widest, std::fabs(AgGetPosition(1).y));
    }
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(widest, 0.0f);  // straight through

    // Old notifications would end the next wait at once. In this half the roles are swapped: copy
    // 2, itself no obstacle, walks from 300 towards 900 and meets copy 1 on its line.
    Received().clear();
    View(2)->detourCount = 0;
    AgMoveTo(2, {900, 0, 0, 0}, 1.0f, 0, 0);  // copy 1 now stands at 600
    View(2)->detourCount = AgMaxDetours;
    ASSERT_TRUE(StepUntilNotified(8000));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveStopped}));
    EXPECT_LT(AgGetPosition(2).x, 600.0f);
}

struct SweepLog {
    static std::vector<AgentId>& Calls() {
        static std::vector<AgentId> calls;
        return calls;
    }
    static int& Count() {
        static int count = 0;
        return count;
    }
    // Surface sweeps meet a wall at once; the clearance sweeps of detours pass.
    // The two kinds of sweep alternate inside the surface check.
    static void Alternate(float, const PathPosition&, float, float, const MapRect&, MapSweep* out) {
        // The count before the increment decides, so the first sweep after a reset is blocked, the
        // second clear, and so on. Zero seconds means a wall touched at once, INFINITY no wall at
        // all.
        const bool blocked = Count()++ % 2 == 0;
        out->seconds = blocked ? 0.0f : INFINITY;
        out->stop = {0, 0, 0, 0};
        out->clearance = 0.0f;
    }
    static void Record(float radius, const PathPosition& p, float vx, float vy, const MapRect&,
                       MapSweep* out) {
        // The query is not told which agent sweeps, so the radius, cut to a whole number, serves
        // as the mark of the caller.
        Calls().push_back(static_cast<AgentId>(radius));
        out->seconds = INFINITY;
        out->stop = p;
        out->clearance = 0.0f;
    }
};

TEST_F(AgCollide, TheSurfaceSweepDetoursSixTimesThenStops) {
    SweepLog::Count() = 0;
    GameMapOps ops{};
    ops.pathQuery = &SweepLog::Alternate;
    GameSetMapOps(&ops);
    Add(Standing(1, 0, 0, 1));
    AgMoveTo(1, {1000, 0, 0, 0}, 1.0f, 0, 3);
    // The whole chain runs inside AgMoveTo without a clock step: a blocked sweep and a clear
    // detour, six times over, then a seventh blocked sweep that finds the detours used up.
    // Flushing delivers the notification without moving time.
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveStopped}));
    EXPECT_EQ(Received()[0].value, 3u);
    EXPECT_EQ(View(1)->detourCount, AgMaxDetours);
    EXPECT_EQ(SweepLog::Count(), 13);  // 7 blocked sweeps, 6 clear detours
    EXPECT_FALSE(View(1)->Moving());
}

TEST_F(AgCollide, CopiesThatAreNotSolidNeitherSweepNorAvoid) {
    SweepLog::Calls().clear();
    GameMapOps ops{};
    ops.pathQuery = &SweepLog::Record;
    GameSetMapOps(&ops);
    AgCreateData ghost = Standing(1, 0, 0, 1, 0);
    // A radius that copy 2 does not share, so a recorded 7 could come only from the ghost.
    ghost.radius = 7.0f;
    ghost.innerRadius = 7.0f;
    Add(ghost);
    Add(Standing(2, 300, 0, 1));
    AgMoveTo(1, {600, 0, 0, 0}, 1.0f, 0, 0);
    ASSERT_TRUE(StepUntilNotified(8000));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(AgGetPosition(1).x, 600.0f);
    for (AgentId radius : SweepLog::Calls()) EXPECT_NE(radius, 7u);
}

}  // namespace
