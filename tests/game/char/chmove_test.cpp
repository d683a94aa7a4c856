// Local movement of the controlled character against a path-map double: facing
// styles and fractions, routes, arrivals, the facing timer and the reports to the
// server, read back as the bytes the client sent.
#include "chtest.h"

#include <cmath>
#include <memory>

#include "game/agent/agent_internal.h"
#include "game/char/chidentity.h"
#include "game/char/chmove.h"

namespace {

using namespace chtest;

// Drives one controlled character, standing at (100, 200), through the local movement calls and
// checks what they leave behind. A request asks the path doubles for positions; the first becomes
// the agent's current move, the others wait in the route until arrivals bring them up. State is
// read in two places, the character object and the agent layer, and outgoing reports as raw bytes.
// Timers and moves advance only when a test steps the time.
constexpr AgentId kAgent = 10;
constexpr float kDeg = 3.14159265358979f / 180.0f;

// The path double: positions every 100 units along the direction, `g_points` of them.
uint32_t g_points = 3;
// Counts path queries, which shows whether a request was dropped before it got as far as the map.
uint32_t g_directionCalls = 0;
uint32_t Direction(const PathPosition& from, float dx, float dy, float, uint32_t maxPoints, PathPosition* out) {
    ++g_directionCalls;
    // Respects the caller's room. From x = 100 along the x axis, three points give 200, 300 and
    // 400; with g_points at 0 the query fails.
    const uint32_t n = std::min(g_points, maxPoints);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = {from.x + dx * 100.0f * (i + 1), from.y + dy * 100.0f * (i + 1), from.plane, 0};
    return n;
}
// Returns the midpoint and then the target, so a move to a point has two legs; without room for
// both it reports no path.
uint32_t Find(const PathPosition& a, const PathPosition& b, float, uint32_t maxPoints, PathPosition* out) {
    if (maxPoints < 2) return 0;
    out[0] = {(a.x + b.x) / 2, (a.y + b.y) / 2, a.plane, 0};
    out[1] = b;
    return 2;
}

// Builds the expected message: a two-byte id, then four bytes for each word, low byte first. Three
// words make 14 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, uint32_t id) {
    std::vector<uint8_t> out{uint8_t(id), uint8_t(id >> 8)};
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
    return out;
}

class CharMove : public CharWire {
protected:
    // The local player is named before its agent appears, so that the new object is taken as the
    // controlled one; the tests rely on that. The log is cleared last to drop the calls of
    // creation.
    void SetUp() override {
        CharWire::SetUp();
        map_ = GameMapOps{};
        map_.pathDirection = &Direction;
        map_.pathFind = &Find;
        map_.bounds = [] { return MapRect{-4096.0f, -4096.0f, 4096.0f, 4096.0f}; };
        GameSetMapOps(&map_);
        g_points = 3;
        g_directionCalls = 0;
        Local(1, kAgent);
        AddAgent(kAgent, ChCliPlayerKeyBase + 1, 0, 100.0f, 200.0f);
        ASSERT_EQ(C()->controlled, ChCliFindObject(kAgent));
        Calls().clear();
    }
    static ChCliBase* Object() { return ChCliFindObject(kAgent); }
    static AgAgent* View() { return AgFind(AgGetContext(), AgSetView, kAgent); }
    // Runs the time in slices of 10, rounded up: 300 makes 30 calls and 25 would make three.
    // sinceTick is zeroed before each slice.
    static void Step(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 10) {
            AgGetContext()->sinceTick = 0;
            AgStep(10);
        }
    }

    GameMapOps map_{};
};

TEST_F(CharMove, KeyDirectionsChooseTheFacingStyleAndSpeedFraction) {
    // Any backward part gives 0.66, pure sideways 0.75 and any forward part the full 1.0; the
    // style tells all eight directions apart.
    struct Case {
        float forward, strafe;
        uint32_t style;
        float fraction;
    } const cases[] = {
        {1, -1, 2, 1.0f}, {1, 0, 1, 1.0f}, {1, 1, 3, 1.0f},  {0, -1, 7, 0.75f}, {0, 1, 8, 0.75f},
        {-1, 0, 4, 0.66f}, {-1, -1, 5, 0.66f}, {-1, 1, 6, 0.66f},
    };
    for (const Case& k : cases) {
        ChCliMoveDirection(1.0f, 0.0f, k.forward, 1.0f, k.strafe, false);
        EXPECT_EQ(Object()->facingStyle, k.style) << k.forward << " " << k.strafe;
        EXPECT_FLOAT_EQ(Object()->speedFraction, k.fraction);
        EXPECT_EQ(Object()->pointMove, 0u);
        // Straight ahead the turn factor is clamped to 1 after its 0.01.
        EXPECT_FLOAT_EQ(View()->speedFraction, k.fraction);
    }
    // The last argument of the calls was false, which moves the character without a report to the
    // server.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharMove, AStartSlightlyOffTheWayAddsAHundredthToTheTurnFactor) {
    // The first position lies 60 degrees off the keyed direction.
    map_.pathDirection = [](const PathPosition& from, float, float, float, uint32_t, PathPosition* out) -> uint32_t {
        // The offset (50, 86.6) is 100 long and its cosine to the x axis is 0.5, so the factor
        // becomes 0.5 + 0.01 = 0.51.
        out[0] = {from.x + 50.0f, from.y + 86.6025f, from.plane, 0};
        return 1;
    };
    GameSetMapOps(&map_);
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    EXPECT_NEAR(View()->speedFraction, 0.51f, 1e-4f);
}

TEST_F(CharMove, TheRouteHoldsThePositionsAfterTheFirstAndIsCutAtNine) {
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(Object()->moveSequence, 1u);
    // Of the positions 200, 300 and 400 the first is already being walked to, so the route starts
    // at 300 and its third entry is unset.
    EXPECT_FLOAT_EQ(Object()->route[0].x, 300.0f);
    EXPECT_FLOAT_EQ(Object()->route[1].x, 400.0f);
    EXPECT_FALSE(PathPositionIsSet(Object()->route[2]));
    // Twenty positions are more than the route can hold; those that fit must still be the earliest
    // ones, in order.
    g_points = 20;
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    for (uint32_t i = 0; i < ChCliRoutePoints; ++i) EXPECT_FLOAT_EQ(Object()->route[i].x, 300.0f + 100.0f * i) << i;
}

TEST_F(CharMove, ArrivalsWalkTheRouteAndAStaleOneClearsIt) {
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    // The last field is the sequence number of the move that ended; 1 matches the current one.
    AgentNotification n{AgNotifyMoveArrived, kAgent, 1, Object(), 0, 0, nullptr, 1};
    ChCliBaseNotify(n);
    // The arrival sets off towards 300 under the new number 2, which leaves 400 at the front of
    // the route.
    EXPECT_EQ(Object()->moveSequence, 2u);
    EXPECT_FLOAT_EQ(Object()->route[0].x, 400.0f);
    EXPECT_FALSE(PathPositionIsSet(Object()->route[1]));
    n.value = 1;  // stale: the current sequence is 2
    ChCliBaseNotify(n);
    // An outdated number is not merely ignored: it ends the whole movement, with the sequence back
    // at 0.
    EXPECT_EQ(Object()->moveSequence, 0u);
    for (const PathPosition& p : Object()->route) EXPECT_FALSE(PathPositionIsSet(p));
    EXPECT_TRUE(Object()->timerFlags & 1);  // the facing timer
}

TEST_F(CharMove, TheFacingTimerTurnsForTenDegreesButNotForFive) {
    // Five degrees come first: they send nothing, so the bytes read in the second pass belong to
    // the ten degrees alone.
    for (float degrees : {5.0f, 10.0f}) {
        ChCliSetAutoFace(true);
        ChCliSetPlayerFacing(std::cos(degrees * kDeg), std::sin(degrees * kDeg));
        Step(300);
        const std::vector<uint8_t> sent = Sent();
        if (degrees == 5.0f) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 10u);
        EXPECT_EQ(sent[0] | sent[1] << 8, 68);
        float angle, fraction;
        // The floats lie at offsets 2 and 6, which are not aligned for a float, hence the copies.
        std::memcpy(&angle, &sent[2], 4);
        std::memcpy(&fraction, &sent[6], 4);
        EXPECT_NEAR(angle, 10.0f * kDeg, 1e-5f);
        EXPECT_NEAR(fraction, 1.0f / 6.0f, 1e-4f);
    }
}

TEST_F(CharMove, PositionSyncGoesOutFirstThenOnlyAfterAUnitOfMovement) {
    ChCliSyncPosition();
    EXPECT_EQ(Sent(), Bytes({Bits(100.0f), Bits(200.0f), 0}, 75));
    ChCliSyncPosition();
    EXPECT_TRUE(Sent().empty());
    // Half a unit from the last reported position is too little for a new report.
    AgMoveTo(kAgent, {100.5f, 200.0f, 0, 0}, 1.0f, 1, 0);
    Step(50);
    ChCliSyncPosition();
    EXPECT_TRUE(Sent().empty());
    // The distance counts from the last position sent, 100, and not from 100.5 where the previous
    // check stood. It is exactly one unit, which is enough.
    AgMoveTo(kAgent, {101.0f, 200.0f, 0, 0}, 1.0f, 1, 0);
    Step(50);
    ChCliSyncPosition();
    EXPECT_EQ(Sent(), Bytes({Bits(101.0f), Bits(200.0f), 0}, 75));
}

TEST_F(CharMove, MoveMessagesMatchTheirBytes) {
    ChCliMoveDirection(0.0f, 1.0f, 1.0f, 2.0f, -1.0f, true);
    // Own position and plane, then the direction (0, 1) scaled by 2, then facing style 2 for
    // forward with strafe -1.
    EXPECT_EQ(Sent(), Bytes({Bits(100.0f), Bits(200.0f), 0, Bits(0.0f), Bits(2.0f), 2}, 65));
    ChCliMoveToPoint({300.0f, -50.0f, 0, 0});
    EXPECT_EQ(Sent(), Bytes({Bits(300.0f), Bits(-50.0f), 0}, 66));
    EXPECT_EQ(Object()->pointMove, 1u);
    // The midpoint (200, 75) is walked to first, so the route holds the target itself.
    EXPECT_FLOAT_EQ(Object()->route[0].x, 300.0f);
    // Outside the map bounds nothing is sent.
    ChCliMoveToPoint({5000.0f, 0.0f, 0, 0});
    EXPECT_EQ(Sent(), std::vector<uint8_t>{});
}

TEST_F(CharMove, AFailedRouteStopsTheCharacter) {
    // With no positions from the double the request has no way to go, which must stop the
    // character and not leave it on its old move.
    g_points = 0;
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    EXPECT_EQ(CallsNamed("notify"), (std::vector<Call>{{"notify", {0x1000004F, 0}}}));
    EXPECT_TRUE(Object()->timerFlags & 2);  // the movement timer
}

TEST_F(CharMove, HeadingTurnsButReportsOnlyWhileStanding) {
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false);
    Step(20);
    ChCliSetHeading(0.5f);
    // While the character walks, the new turn rate is stored but not reported.
    EXPECT_TRUE(Sent().empty());
    EXPECT_FLOAT_EQ(Object()->turnRate, 0.5f);
    // Stopping and letting time pass makes the agent stand, after which the same call does send
    // its 10 bytes.
    AgStopMove(kAgent, 0);
    Step(20);
    ChCliSetHeading(0.25f);
    const std::vector<uint8_t> sent = Sent();
    ASSERT_EQ(sent.size(), 10u);
    float fraction;
    std::memcpy(&fraction, &sent[6], 4);
    EXPECT_FLOAT_EQ(fraction, 0.25f);
}

TEST_F(CharMove, DeathStopsAndIgnoresRequests) {
    // The flag is set before any request. The move below asks for a report, yet neither a message
    // nor a path query may follow.
    ChCliOnVitalsFlags(kAgent, ChCliFlagDead);
    ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, true);
    ChCliSyncPosition();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(g_directionCalls, 0u);
}

}  // namespace
