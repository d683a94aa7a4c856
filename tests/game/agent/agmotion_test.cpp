// One copy's motion: straight moves and their timing, short moves, speed changes,
// turning the short way and without end, the facing styles, firing order at one
// millisecond, the local commands' ownership, two mended faults, and a new map's
// bounds under copies that stand or walk outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "agtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace agtest;
using AgMotion = AgentTest;

AgCreateData Walker(AgentId id, float x, float y) {
    AgCreateData d = AgentTest::Standing(id, x, y, 1, 0);  // not solid: no collisions
    d.speed = 200.0f;
    return d;
}

TEST_F(AgMotion, HundredUnitsAtHalfOfTwoHundredTakeOneSecond) {
    Step(40);  // the move starts at a view time other than 0
    Add(Walker(1, 0, 0));
    AgMoveTo(1, {100, 0, 0, 0}, 0.5f, 0, 77);
    EXPECT_TRUE(AgTrackIsOwned(Context(), 1));
    EXPECT_EQ(View(1)->arrivalTime, 1040u);
    Step(500);
    const PathPosition mid = AgGetPosition(1);
    EXPECT_FLOAT_EQ(mid.x, 50.0f);
    EXPECT_FLOAT_EQ(mid.y, 0.0f);
    float vx, vy;
    AgGetVelocity(1, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 100.0f);
    Step(499);
    EXPECT_TRUE(Received().empty());
    Step(1);
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(Received()[0].value, 77u);
    EXPECT_EQ(AgGetPosition(1).x, 100.0f);
    AgGetVelocity(1, &vx, &vy);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(View(1)->moveValue, 0u);
    // The server track was not moved by the local command.
    EXPECT_EQ(AgAgentPositionAt(Server(1), AgGetServerTime()).x, 0.0f);
}

TEST_F(AgMotion, AMoveWithinOneUnitCompletesOneMillisecondLater) {
    Add(Walker(1, 10, 10));
    AgMoveTo(1, {10.5f, 10.5f, 0, 0}, 1.0f, 0, 4);
    EXPECT_EQ(AgGetPosition(1).x, 10.5f);  // there at once, without motion
    float vx, vy;
    AgGetVelocity(1, &vx, &vy);
    EXPECT_EQ(vx, 0.0f);
    Step(1);
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(Received()[0].value, 4u);
}

TEST_F(AgMotion, ASpeedChangeKeepsTheDestination) {
    Add(Walker(1, 0, 0));
    AgMoveTo(1, {400, 0, 0, 0}, 0.5f, 0, 0);  // 100 units per second, due at 4000
    Step(1000);
    AgAgentSetSpeed(View(1), 600.0f);  // 300 per second for the 300 units left
    EXPECT_EQ(View(1)->arrivalTime, 2000u);
    EXPECT_EQ(View(1)->destination.x, 400.0f);
    Step(1000);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
}

TEST_F(AgMotion, StopReportsTheMoveValueAndStandsWhereItIs) {
    Add(Walker(1, 0, 0));
    AgMoveTo(1, {400, 0, 0, 0}, 0.5f, 0, 0);
    Step(250);
    AgStopMove(1, 21);
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveStopped}));
    EXPECT_EQ(Received()[0].value, 21u);
    EXPECT_FLOAT_EQ(AgGetPosition(1).x, 25.0f);
    Step(5000);
    EXPECT_FLOAT_EQ(AgGetPosition(1).x, 25.0f);
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(AgMotion, TurnsGoTheShortWayThroughHalfAFullTurn) {
    AgCreateData d = Walker(1, 0, 0);
    d.facingX = std::cos(170 * kDeg);
    d.facingY = std::sin(170 * kDeg);
    Add(d);
    AgRotateTo(1, -170 * kDeg, 1.0f, 8);
    EXPECT_EQ(View(1)->turnEndTime - Now(), 349u);  // 20 degrees at 1 rad/s
    Step(175);
    float c, s;
    AgGetDirection(1, &c, &s);
    EXPECT_NEAR(std::fabs(std::atan2(s, c)), 3.14159f, 0.01f);  // through 180, not back through 0
    Step(173);
    EXPECT_TRUE(Received().empty());
    Step(1);
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyTurnDone}));
    EXPECT_EQ(Received()[0].value, 8u);
    AgGetDirection(1, &c, &s);
    EXPECT_FLOAT_EQ(std::atan2(s, c), -170 * kDeg);
}

TEST_F(AgMotion, ATurnToInfinityHasNoEnd) {
    Add(Walker(1, 0, 0));
    AgRotateTo(1, INFINITY, 1.0f, 0);
    EXPECT_EQ(View(1)->turnEndTime - Now(), 0x1FFFFFFFu);
    Step(1000);
    float c, s;
    AgGetDirection(1, &c, &s);
    EXPECT_NEAR(std::atan2(s, c), 1.0f, 1e-4f);  // toward increasing angles
    AgRotateTo(1, -INFINITY, 1.0f, 0);
    Step(500);
    AgGetDirection(1, &c, &s);
    EXPECT_NEAR(std::atan2(s, c), 0.5f, 1e-4f);
    AgStopRotate(1, 6);
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyTurnStopped}));
    EXPECT_EQ(Received()[0].value, 6u);
}

TEST_F(AgMotion, TurnSpeedsAreClampedAndAMoveEndsATurnSilently) {
    Add(Walker(1, 0, 0));
    AgRotateTo(1, 3.0f, 1000.0f, 0);
    EXPECT_FLOAT_EQ(View(1)->turnSpeed, 62.831856f);
    AgMoveTo(1, {300, 0, 0, 0}, 1.0f, 0, 0);  // without the turn-while-moving flag
    EXPECT_FALSE(View(1)->Turning());
    AgRotateTo(1, 1.0f, 1.0f, 0);  // refused while moving
    EXPECT_FALSE(View(1)->Turning());
    Step(2000);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
}

struct FacingCase {
    uint32_t style;
    float x, y;
};

TEST_F(AgMotion, FacingStylesFollowTheTable) {
    const float r5 = 1.0f / std::sqrt(5.0f), r2 = 1.0f / std::sqrt(2.0f);
    const FacingCase cases[] = {
        {1, 1, 0},   {2, 2 * r5, -r5}, {3, 2 * r5, r5}, {4, -1, 0},      {5, -r2, -r2},
        {6, -r2, r2}, {7, 0, -1},      {8, 0, 1},       {0, 0.6f, 0.8f}, {9, 0.6f, 0.8f},
        {12, 0.6f, 0.8f}, {15, 0.6f, 0.8f},
    };
    AgCreateData d = Walker(1, 0, 0);
    for (const FacingCase& c : cases) {
        SCOPED_TRACE(c.style);
        d.facingX = 0.6f;
        d.facingY = 0.8f;
        AgRemoveAll(true);
        Add(d);
        AgAgentAngleAt(View(1), Now());  // derived from the vector
        AgFace(1, 1.0f, 0.0f, c.style);
        float fx, fy;
        AgGetDirection(1, &fx, &fy);
        EXPECT_NEAR(fx, c.x, 1e-6f);
        EXPECT_NEAR(fy, c.y, 1e-6f);
        EXPECT_EQ(std::isinf(View(1)->facingAngle), c.style >= 1 && c.style <= 8);
    }
}

TEST_F(AgMotion, MovesFaceAlongTheWayByTheCopysStyle) {
    Add(Walker(1, 0, 0));
    AgMoveTo(1, {0, -50, 0, 0}, 1.0f, 4, 0);  // style 4 faces backwards
    float c, s;
    AgGetDirection(1, &c, &s);
    EXPECT_FLOAT_EQ(c, 0.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST_F(AgMotion, CopiesDueAtOneMillisecondFireByAgentId) {
    Add(Walker(9, -1000, 0));
    Add(Walker(4, 1000, 0));
    AgMoveTo(9, {-1000, 200, 0, 0}, 1.0f, 0, 0);  // queued first, same arrival
    AgMoveTo(4, {1000, 200, 0, 0}, 1.0f, 0, 0);
    Step(1000);
    ASSERT_EQ(Received().size(), 2u);
    EXPECT_EQ(Received()[0].agentId, 4u);
    EXPECT_EQ(Received()[1].agentId, 9u);
}

TEST_F(AgMotion, TheServerTrackMovesOnTheServerClockWithoutViewNotifications) {
    Add(Walker(2, 0, 0));
    AgAgentMoveTo(Server(2), {100, 0, 0, 0}, 0, nullptr);
    AgTimerAdvance(&Context()->sets[AgSetServer].timer, 500);
    EXPECT_FLOAT_EQ(AgAgentPositionAt(Server(2), AgGetServerTime()).x, 100.0f);
    EXPECT_EQ(AgGetPosition(2).x, 0.0f);
    AgFlushNotifications();
    EXPECT_TRUE(Received().empty());  // move notifications come from the view only
}

TEST_F(AgMotion, CreationTakesAMoveInProgressIntoTheViewClock) {
    Step(300);  // the view runs 300 ms ahead of the server clock
    AgCreateData d = Walker(3, 0, 0);
    d.arrivalTime = 1000;
    d.positionTime = 0;
    d.vx = 100.0f;
    d.destination = d.moveTarget = {100, 0, 0, 0};
    Add(d);
    EXPECT_EQ(Server(3)->arrivalTime, 1000u);
    EXPECT_EQ(View(3)->arrivalTime, 1300u);
    Step(1000);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(AgGetPosition(3).x, 100.0f);
}

TEST_F(AgMotion, LocalCommandsOutsideTheirRangesAreProgrammingErrors) {
    Add(Walker(1, 0, 0));
    EXPECT_FATAL(AgMoveTo(1, {9000, 0, 0, 0}, 1.0f, 0, 0), "Move to a point outside the map");
    EXPECT_FATAL(AgMoveTo(1, {10, 0, 0, 0}, 0.0f, 0, 0), "");
    EXPECT_FATAL(AgRotateTo(1, 4.0f, 1.0f, 0), "");
    EXPECT_FATAL(AgRotateTo(1, 1.0f, 0.0f, 0), "");
    EXPECT_FATAL(AgFace(1, 1, 0, 16), "");
    EXPECT_FATAL(AgMoveTo(2, {10, 0, 0, 0}, 1.0f, 0, 0),
                 "Agent query for an id the client view does not hold");
}

// Changing a turn while turning: the angle reached so far is taken at the old
// speed and target, not recomputed from the start of the old turn with the new ones.
TEST_F(AgMotion, ATurnChangedMidwayKeepsTheAngleReached) {
    Add(Walker(1, 0, 0));
    AgRotateTo(1, 2.0f, 1.0f, 0);
    Step(500);
    AgRotateTo(1, -2.0f, 4.0f, 0);
    float c, s;
    AgGetDirection(1, &c, &s);
    EXPECT_NEAR(std::atan2(s, c), 0.5f, 1e-4f);
    Step(100);
    AgGetDirection(1, &c, &s);
    EXPECT_NEAR(std::atan2(s, c), 0.1f, 1e-4f);
}

// A detour of at most one unit takes the point as its move target, so that the
// copy stands there on arrival instead of jumping to the previous target.
TEST_F(AgMotion, AShortDetourDoesNotJumpToThePreviousTarget) {
    Add(Walker(1, 0, 0));
    AgMoveTo(1, {1000, 0, 0, 0}, 1.0f, 0, 0);
    AgAgentStartMove(View(1), {0.5f, 0.5f, 0, 0}, true, false);
    AgAgentReschedule(View(1), Now());
    Step(1);  // at the detour point, on the way to the destination
    const PathPosition p = AgGetPosition(1);
    EXPECT_LT(Dist(p, {0.5f, 0.5f, 0, 0}), 1.0f);
    EXPECT_EQ(View(1)->destination.x, 1000.0f);
    Step(5000);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyMoveArrived}));
    EXPECT_EQ(AgGetPosition(1).x, 1000.0f);
}

}  // namespace

namespace {

using namespace agtest;

TEST_F(AgentTest, ANewMapsBoundsStopAndClipTheCopiesOutsideThem) {
    struct Case {
        const char* name;
        float x, to;        // start, and where it walks (x == to: standing)
        bool stopped;       // notification 4 for the view copy, velocity zero
        float endLow, endHigh;  // x after the change and 20 s of frames
    } const cases[] = {
        {"standing outside", 3000.0f, 3000.0f, false, 1524.0f, 1524.0f},
        {"walking out", 0.0f, 3000.0f, true, 0.0f, 1524.0f},
        {"walking in from outside", -3000.0f, 0.0f, true, -1524.0f, -1524.0f},
        {"walking inside", 0.0f, 400.0f, false, 400.0f, 400.0f},
        {"standing inside", 200.0f, 200.0f, false, 200.0f, 200.0f},
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        Add(AgentTest::Standing(id, c.x, 0.0f, 1, 0));
        if (c.to != c.x) {
            // The view walks on its own (the local command owns it), the server track too.
            AgAgentMoveTo(Server(id), {c.to, 0.0f, 0, 0}, 0, nullptr);
            AgMoveTo(id, {c.to, 0.0f, 0, 0}, 1.0f, 0, 77);
        }
        Step(500);
        Received().clear();
        LogLines log(2);
        AgSetMapBounds({-500.0f, -500.0f, 500.0f, 500.0f});
        EXPECT_EQ(log.Count("AgSetMapBounds"), c.stopped || c.x != std::clamp(c.x, -1524.0f, 1524.0f) ? 1 : 0);
        AgFlushNotifications();
        EXPECT_EQ(Codes(), c.stopped ? std::vector<uint32_t>{AgNotifyMoveStopped} : std::vector<uint32_t>{});
        if (c.stopped) {
            EXPECT_EQ(Received()[0].value, 77u);
        }
        Step(20000);
        const PathPosition p = AgGetPosition(id);
        EXPECT_GE(p.x, c.endLow);
        EXPECT_LE(p.x, c.endHigh);
        for (AgAgent* a : {Server(id), View(id)}) {
            const PathPosition q = AgAgentPositionAt(a, AgSetTime(a));
            EXPECT_TRUE(q.x >= -1524.0f && q.x <= 1524.0f) << q.x;
        }
        AgRemoveAll(true);
        ++id;
    }
}

TEST_F(AgentTest, PointsAreClippedToTheMap) {
    struct Case {
        PathPosition in, out;
    } const cases[] = {
        {{0.0f, 0.0f, 3, 0}, {0.0f, 0.0f, 3, 0}},
        {{9000.0f, -9000.0f, 1, 0}, {5120.0f, -5120.0f, 1, 0}},
        {{NAN, 100.0f, 0, 0}, {-5120.0f, 100.0f, 0, 0}},
        {{-INFINITY, INFINITY, 0, 0}, {-5120.0f, 5120.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        const PathPosition p = AgClipToMap(c.in);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_EQ(p.plane, c.out.plane);
        EXPECT_TRUE(AgIsPointInMap(p.x, p.y));
    }
    EXPECT_FALSE(PathPositionIsSet(AgClipToMap(PathPositionNone())));
}

}  // namespace
