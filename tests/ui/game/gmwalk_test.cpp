// Keyboard walking against doubles of the character client: which direction moves,
// stops and turn rates the walking keys, the double taps, the held mouse button and
// the resend rule produce, with the game camera looking north.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ui/game/gmcam.h"
#include "ui/game/gmwalk.h"

namespace {

struct WalkCall {
    std::string what;  // "move", "predict", "stop", "turn"
    float dx = 0, dy = 0, forward = 0, distance = 0, strafe = 0;
};

struct WalkWorld {
    std::vector<WalkCall> calls;
    PathPosition at{0, 0, 0, 0};
    Vec2 facing{0, 1};
    bool moving = false;
    bool present = true;
    uint32_t now = 1000;
    Vec3 ground{0, 500, 0};
    bool groundHit = true;
};
WalkWorld g_ww;

bool WalkCharacter(uint32_t, PathPosition* at, Vec2* facing, bool* moving) {
    *at = g_ww.at;
    *facing = g_ww.facing;
    *moving = g_ww.moving;
    return g_ww.present;
}
void WalkMove(float dx, float dy, float forward, float distance, float strafe, bool send) {
    g_ww.calls.push_back({send ? "move" : "predict", dx, dy, forward, distance, strafe});
}
void WalkStop() { g_ww.calls.push_back({"stop"}); }
void WalkTurn(float rate) { g_ww.calls.push_back({"turn", rate}); }
void WalkFacing(float x, float y) { g_ww.facing = {x, y}; }
uint32_t WalkNow() { return g_ww.now; }
bool WalkGround(float, float, Vec3* hit) {
    *hit = g_ww.ground;
    return g_ww.groundHit;
}
float WalkFlat(float, float) { return 0.0f; }

constexpr GmWalkOps kWalkOps = {&WalkCharacter, &WalkMove, &WalkStop, &WalkTurn, &WalkFacing, &WalkNow, &WalkGround};

class GmWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ww = WalkWorld{};
        GmWalkSetOps(&kWalkOps);
        GmWalkShutdown();
        GmCamReset();
        GmCamSetGround(&WalkFlat);
        GmCamFollow({0, 0}, {0, 1}, 0);  // the camera looks north
        GmWalkBindPlayer(1);
    }
    void TearDown() override {
        GmWalkShutdown();
        GmWalkSetOps(nullptr);
        GmCamSetGround(nullptr);
        GmCamReset();
    }
    // Lets `ms` pass in steps of 50 ms, walking each step.
    static void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 50) {
            g_ww.now += 50;
            GmWalkUpdate(0.05f);
        }
    }
    static std::vector<WalkCall> Take() { return std::exchange(g_ww.calls, {}); }
    static std::vector<WalkCall> Sent(const std::vector<WalkCall>& calls) {
        std::vector<WalkCall> out;
        for (const WalkCall& c : calls)
            if (c.what == "move" || c.what == "stop") out.push_back(c);
        return out;
    }
};

// Each set of held keys moves the way it names, with its forward and strafe axes;
// opposite keys cancel. North is +y, east +x.
TEST_F(GmWalkTest, HeldKeysMoveTheWayTheyName) {
    struct Case {
        std::vector<uint32_t> keys;
        float dx, dy, forward, strafe;
    } const cases[] = {
        {{GmActionForward}, 0, 1, 1, 0},
        {{GmActionBackward}, 0, -1, -1, 0},
        {{GmActionStrafeRight}, 1, 0, 0, 1},
        {{GmActionStrafeLeft}, -1, 0, 0, -1},
        // Forward diagonals lean toward forward; backward ones are even.
        {{GmActionForward, GmActionStrafeRight}, 0.4472136f, 0.8944272f, 1, 1},
        {{GmActionBackward, GmActionStrafeLeft}, -0.7071068f, -0.7071068f, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys.size() == 1 ? k.keys[0] : k.keys[0] * 1000 + k.keys[1]);
        GmWalkShutdown();
        GmWalkBindPlayer(1);
        g_ww.facing = {0, 1};
        for (uint32_t key : k.keys) EXPECT_TRUE(GmWalkOnKeyDown(key));
        Run(50);
        const std::vector<WalkCall> sent = Sent(Take());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].what, "move");
        EXPECT_NEAR(sent[0].dx, k.dx, 1e-5f);
        EXPECT_NEAR(sent[0].dy, k.dy, 1e-5f);
        EXPECT_EQ(sent[0].forward, k.forward);
        EXPECT_EQ(sent[0].strafe, k.strafe);
        EXPECT_EQ(sent[0].distance, GmWalkAhead);
        for (uint32_t key : k.keys) GmWalkOnKeyUp(key);
    }
    // Forward then backward: the later key wins, forward is released.
    GmWalkShutdown();
    GmWalkBindPlayer(1);
    GmWalkOnKeyDown(GmActionForward);
    GmWalkOnKeyDown(GmActionBackward);
    Run(50);
    const std::vector<WalkCall> sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].forward, -1);
    EXPECT_FALSE(GmWalkOnKeyDown(200));
}

TEST_F(GmWalkTest, ReleasingTheKeysStopsOnceThenStaysQuiet) {
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    EXPECT_TRUE(GmCamHasRequest(3));
    // Walking straight on: the direction does not change, nothing more is sent.
    g_ww.at = {0, 100, 0, 0};
    g_ww.moving = true;
    Run(1000);
    EXPECT_EQ(Sent(Take()).size(), 1u);
    GmWalkOnKeyUp(GmActionForward);
    g_ww.moving = false;
    Run(50);
    const std::vector<WalkCall> stop = Sent(Take());
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].what, "stop");
    EXPECT_FALSE(GmCamHasRequest(3));
    Run(2000);
    EXPECT_TRUE(Take().empty());
}

// Near the aimed point (within 256 units) the direction goes out again every step;
// farther off only a real change of direction does, by the resend rule.
TEST_F(GmWalkTest, TheAimIsRenewedNearItsEnd) {
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    Take();
    g_ww.at = {0, GmWalkAhead - 200, 0, 0};
    Run(50);
    const std::vector<WalkCall> sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, "move");
}

TEST_F(GmWalkTest, TheResendRuleWaitsAndThenNeedsAChange) {
    struct Case {
        uint32_t ms;
        float dx, dy;
        bool resend;
    } const cases[] = {
        {249, 2, 0, false}, {250, 0.52f, 0, true}, {300, 0.51f, 0, false}, {499, 0.6f, 0, true},
        {500, 0.018f, 0, true}, {600, 0.017f, 0, false}, {5000, 0, 0.0174f, true}, {5000, 0, 0, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GmWalkShouldResend(k.ms, {k.dx, k.dy}), k.resend) << k.ms << " " << k.dx << " " << k.dy;
}

// Turning while walking starts at 0.425 of two thirds of pi a second and reaches full
// speed after a second; on the spot it turns at full speed at once.
TEST_F(GmWalkTest, TurningEasesInWhileWalkingButNotOnTheSpot) {
    const auto Angle = [] { return std::atan2(g_ww.facing.y, g_ww.facing.x); };
    const float full = 2.0943952f * 0.05f;
    GmWalkOnKeyDown(GmActionTurnLeft);
    float before = Angle();
    Run(50);
    EXPECT_NEAR(Angle() - before, full, 1e-4f);
    std::vector<WalkCall> calls = Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].what, "turn");
    EXPECT_EQ(calls[0].dx, 1.0f);
    GmWalkOnKeyUp(GmActionTurnLeft);
    Run(50);
    // Walking first, then turning: the turn eases in by stages of its own time.
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    GmWalkOnKeyDown(GmActionTurnLeft);
    std::vector<float> turned;
    for (int i = 0; i < 24; ++i) {
        before = Angle();
        Run(50);
        float d = Angle() - before;
        if (d < -3.14159f) d += 6.2831853f;
        turned.push_back(d);
    }
    // Steps on the stages' edges are left out: the time is summed in floats.
    struct Stage {
        int first, last;
        float scale;
    } const stages[] = {{0, 8, 0.425f}, {11, 13, 0.565f}, {16, 18, 0.752f}, {21, 23, 1.0f}};
    for (const Stage& st : stages)
        for (int i = st.first; i <= st.last; ++i) EXPECT_NEAR(turned[i], full * st.scale, 1e-4f) << "step " << i;
}

TEST_F(GmWalkTest, DoubleTapsStartAutorunAndTurnAround) {
    GmWalkSetDoubleTap(true);
    // Two presses of forward within 0.2 s: autorun walks on with no key held.
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    GmWalkOnKeyUp(GmActionForward);
    g_ww.now += 100;
    GmWalkOnKeyDown(GmActionForward);
    GmWalkOnKeyUp(GmActionForward);
    Take();
    Run(500);
    for (const WalkCall& c : Take()) EXPECT_NE(c.what, "stop");
    // A single press of backward ends autorun; a second one within 0.2 s turns around
    // instead: the character faces away from the camera, 2 units ahead.
    GmWalkOnKeyDown(GmActionBackward);
    GmWalkOnKeyUp(GmActionBackward);
    g_ww.now += 100;
    GmWalkOnKeyDown(GmActionBackward);
    GmWalkOnKeyUp(GmActionBackward);
    Take();
    g_ww.now += 50;
    GmWalkUpdate(0.05f);
    const std::vector<WalkCall> sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].dy, -1.0f, 1e-5f);
    EXPECT_EQ(sent[0].distance, 2.0f);
    EXPECT_NEAR(g_ww.facing.y, -1.0f, 1e-5f);
    EXPECT_TRUE(GmCamHasRequest(3));
    // Presses 0.2 s apart are two single presses.
    GmWalkShutdown();
    GmWalkBindPlayer(1);
    GmWalkSetDoubleTap(true);
    GmWalkOnKeyDown(GmActionForward);
    GmWalkOnKeyUp(GmActionForward);
    g_ww.now += 200;
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    GmWalkOnKeyUp(GmActionForward);
    Run(50);
    const std::vector<WalkCall> calls = Sent(Take());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().what, "stop");
}

TEST_F(GmWalkTest, WhileSuspendedKeysCountButNothingIsSent) {
    GmWalkOnKeyDown(GmActionForward);
    Run(50);
    Take();
    GmWalkSuspend();
    Run(500);
    EXPECT_TRUE(Sent(Take()).empty());
    // The next walking key ends the suspension; forward is still held.
    GmWalkOnKeyDown(GmActionStrafeRight);
    Run(50);
    const std::vector<WalkCall> sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].forward, 1);
    EXPECT_EQ(sent[0].strafe, 1);
}

// Held on the ground, the button steers after 750 ms toward the ground under the
// pointer and aims again every 250 ms; released, the steering ends.
TEST_F(GmWalkTest, AHeldButtonSteersAfterThreeQuartersOfASecond) {
    GmWalkMouseDown(0.1f, -0.2f);
    Run(700);
    EXPECT_TRUE(Sent(Take()).empty());
    EXPECT_FALSE(GmWalkMouseSteering());
    Run(50);
    std::vector<WalkCall> sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].dy, 1.0f, 1e-5f);
    EXPECT_TRUE(GmWalkMouseSteering());
    EXPECT_TRUE(GmCamHasRequest(5));
    g_ww.ground = {500, 0, 0};
    Run(200);
    EXPECT_TRUE(Sent(Take()).empty());
    Run(50);
    sent = Sent(Take());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].dx, 1.0f, 1e-5f);
    GmWalkMouseUp();
    EXPECT_FALSE(GmCamHasRequest(5));
    EXPECT_FALSE(GmWalkMouseSteering());
}

TEST_F(GmWalkTest, NoCharacterNoWalking) {
    g_ww.present = false;
    GmWalkOnKeyDown(GmActionForward);
    Run(200);
    EXPECT_TRUE(Take().empty());
    g_ww.present = true;
    GmWalkBindPlayer(0);
    Run(200);
    EXPECT_TRUE(Take().empty());
}

}  // namespace
