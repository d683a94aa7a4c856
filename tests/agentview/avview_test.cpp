// The base view: smooth turning, the distance fade, the near flag, name plates,
// floating texts, selection rings and the cylinder hit test.
#include <gtest/gtest.h>

#include <cmath>

#include "agentview/avtest.h"
#include "agentview/util/avutil.h"

namespace {

using namespace avtest;

class AvViewTest : public AvTest {
protected:
    // A view of an agent facing +x whose own facing lies `diff` behind.
    TestView* Turned(float diff) {
        TestView* v = AddView(2, AvKindGadget, 0, 0);
        // The agent faces angle 0, so a positive diff has to turn the view in the positive
        // direction. The direction vector must agree with the angle: 90 degrees behind gives -pi/2
        // and (0, -1).
        v->angle = -diff;
        v->dir[0] = std::cos(v->angle);
        v->dir[1] = std::sin(v->angle);
        return v;
    }
};

struct AvTurnCase {
    float degrees, dt, wantRate;  // rad/s; 0 = snaps
};

// The rate grows with the angle left: 90 degrees gives 10 rad/s, so 0.01 s turns 0.1 rad. For 10
// degrees the same formula gives about 1.1 rad/s, which the minimum raises to 5. The sign follows
// the shorter side to turn to.
TEST_F(AvViewTest, TurningSnapsOrTurnsAtTheRateWithoutOvershooting) {
    const AvTurnCase cases[] = {
        {0.5f, 0.01f, 0.0f},   // below one degree: snaps
        {90.0f, 0.01f, 10.0f},  // pi/2 x 20/pi
        {10.0f, 0.01f, 5.0f},  // the minimum rate
        {-90.0f, 0.01f, -10.0f},
    };
    for (const AvTurnCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        TestView* v = Turned(c.degrees * kDeg);
        v->Update(c.dt);
        if (c.wantRate == 0.0f) {
            EXPECT_EQ(v->angle, 0.0f);
            EXPECT_EQ(v->dir[0], 1.0f);
        } else {
            // The view started at minus the case's angle, so the difference is what this one
            // update turned.
            EXPECT_NEAR(v->angle - (-c.degrees * kDeg), c.wantRate * c.dt, 1e-5f);
            EXPECT_TRUE(v->flags & (c.wantRate > 0 ? AvViewTurnPos : AvViewTurnNeg));
        }
        // A long frame lands exactly on the facing.
        v->Update(5.0f);
        EXPECT_NEAR(v->angle, 0.0f, 1e-6f);
        // The turn flags are checked after one more update, made when no angle is left to turn.
        v->Update(0.01f);
        EXPECT_FALSE(v->flags & (AvViewTurnPos | AvViewTurnNeg));
        // The view goes but agent 2 stays, so the next case gets a new view of the same agent.
        AvManagerRemoveView(v);
    }
}

struct AvFadeCase {
    float distance;
    uint8_t limit;
    bool cinematic, hidden;
    uint8_t want;
};

// The expected values fit a straight fall from the limit at 4750 units to 0 at 5000: at 4875 half
// of 255 is 127.5, cut to 127, and at 4999 a limit of 1 leaves 0. The cinematic mode lifts a limit
// of 90 to 255, except for a hidden view.
TEST_F(AvViewTest, DistanceFadeFollowsTheLimitAndTheCinematicMode) {
    HModel model = DefaultModel();
    TestView* v = AddView(2, AvKindGadget, 0, 0, model);
    const AvFadeCase cases[] = {
        {4750, 200, false, false, 200}, {4875, 255, false, false, 127}, {5001, 255, false, false, 0},
        {100, 90, false, false, 90},    {100, 90, true, false, 255},    {100, 90, true, true, 90},
        {4999, 1, false, false, 0},
    };
    for (const AvFadeCase& c : cases) {
        SCOPED_TRACE(c.distance);
        // The camera is moved along y alone, so its distance to the view is exactly the case's
        // number.
        AvSetCamera({v->pos.x, v->pos.y + c.distance, v->pos.z}, {0, 1});
        AvViewSetAlphaLimit(v, c.limit);
        // Set or cleared in every case, so none inherits the mode from the one before. The last
        // case clears it, which also leaves the manager without the flag.
        if (c.cinematic)
            AvSetManagerFlags(AvManagerCinematic);
        else
            AvClearManagerFlags(AvManagerCinematic);
        AvViewSetHidden(v, c.hidden);
        AvViewFade(v);
        EXPECT_EQ(v->opacity, c.want);
        EXPECT_EQ(ModelFromHandle(v->model)->targetOpacity, c.want);
    }
    HandleClose(model);
}

// The focus shares the view's height, so x alone makes the distance. The flag is read after an
// Update each time, as the test moves only the focus.
TEST_F(AvViewTest, NearFlagSwitchesAt1500Units) {
    TestView* v = AddView(2, AvKindGadget, 0, 0);
    AvSetFocusPosition({1499, 0, v->pos.z});
    v->Update(0.01f);
    EXPECT_TRUE(v->flags & AvViewNear);
    AvSetFocusPosition({1501, 0, v->pos.z});
    v->Update(0.01f);
    EXPECT_FALSE(v->flags & AvViewNear);
}

struct AvPlateCase {
    uint32_t flags;
    bool visible;
};

// In these cases a plate needs both 0x1000 and 0x20. Adding 0x800 hides it, unless one of 0x8,
// 0x10, 0x80, 0x100 or 0x400 is set as well.
TEST_F(AvViewTest, NamePlateVisibilityAndItsNotifications) {
    const AvPlateCase cases[] = {
        {0x1000 | 0x20, true},          {0x1000 | 0x20 | 0x800, false},
        {0x1000 | 0x20 | 0x800 | 0x10, true}, {0x1000 | 0x20 | 0x800 | 0x80, true},
        {0x1000 | 0x20 | 0x800 | 0x100, true}, {0x1000 | 0x20 | 0x800 | 0x8, true},
        {0x1000 | 0x20 | 0x800 | 0x400, true}, {0x1000, false},
        {0x20, false},                  {0x10 | 0x200, false},
    };
    for (const AvPlateCase& c : cases) EXPECT_EQ(AvViewPlateVisible(c.flags), c.visible) << std::hex << c.flags;

    TestView* v = AddView(6, AvKindGadget, 0, 0);
    static const char16_t kName[] = u"name";
    // The two colours and 0x55 all differ, so a swapped word shows up in the comparisons: the
    // plain plate must carry 0xBB, the hovered one 0xAA.
    v->plate = {kName, 0, 0xAA, 0xBB, 0x55};
    v->detail = {{1, 2, 3, 4, 5}};
    PostedList().clear();
    AvViewSetFlags(v, 0x1000 | 0x20, true);  // the preference path: colour 2, no emphasis
    ASSERT_EQ(PostedList().size(), 1u);
    EXPECT_EQ(PostedList()[0].code, AvNotifyPlateShow);
    // The layer is negative and is widened as a signed value first, so -6 fills the whole word.
    // The name is compared by address, not by its text.
    const std::vector<uintptr_t> shown{6, 0, 0, reinterpret_cast<uintptr_t>(kName), uintptr_t(intptr_t(-6)),
                                       0xBB, 0x55, 0, 0, 0, 0};
    EXPECT_EQ(PostedList()[0].words, shown);
    AvViewSetHovered(v, true);  // layer -4, colour 1, emphasis, the detail record
    ASSERT_EQ(PostedList().size(), 2u);
    EXPECT_EQ(PostedList()[1].code, AvNotifyPlateChange);
    // The last four words are zero in the plain plate and filled from the detail record once the
    // view is hovered.
    const std::vector<uintptr_t> hovered{6, 1, 1, reinterpret_cast<uintptr_t>(kName), uintptr_t(intptr_t(-4)),
                                         0xAA, 0x55, 256, 1, 3, 5};
    EXPECT_EQ(PostedList()[1].words, hovered);
    // Hovering ends first, so that 0x800 can hide the plate. Only the last post is looked at
    // below, whatever the end of hovering posted before it.
    AvViewSetHovered(v, false);
    AvViewSetFlags(v, 0x800, true);
    ASSERT_EQ(PostedList().back().code, AvNotifyPlateHide);
    EXPECT_EQ(PostedList().back().words, std::vector<uintptr_t>{6});
}

TEST_F(AvViewTest, FloatingTextsCarryTheirWordsUnlessSuppressed) {
    TestView* v = AddView(4, AvKindGadget, 0, 0);
    AvSetCamera({0, 100, 0}, {0, 1});
    static const char16_t kText[] = u"t";
    PostedList().clear();
    AvViewPostText(v, 2, kText, 0xFF, 8, 1);
    // The arguments arrive in another order: 11 in word 9, 22 in word 8 and 33 in word 1.
    AvViewPostNumber(v, 11, 22, 33);
    AvViewPostEffectText(v, 1, 2, 3, 4);
    ASSERT_EQ(PostedList().size(), 3u);
    EXPECT_EQ(PostedList()[0].code, AvNotifyText);
    EXPECT_EQ(PostedList()[0].words, (std::vector<uintptr_t>{4, 2, reinterpret_cast<uintptr_t>(kText), 0xFF, 8, 1}));
    EXPECT_EQ(PostedList()[1].code, AvNotifyNumber);
    const std::vector<uintptr_t>& n = PostedList()[1].words;
    ASSERT_EQ(n.size(), 11u);
    EXPECT_EQ(n[0], 4u);
    EXPECT_EQ(n[1], 33u);
    EXPECT_EQ(n[2], 0u);
    EXPECT_EQ(n[3], 0u);
    EXPECT_EQ(n[6], 0u);
    EXPECT_EQ(n[8], 22u);
    EXPECT_EQ(n[9], 11u);
    EXPECT_EQ(n[10], 0u);
    EXPECT_EQ(PostedList()[2].code, AvNotifyEffectText);
    const std::vector<uintptr_t>& e = PostedList()[2].words;
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0], 4u);
    // This is the last argument, moved to the front; it merely equals the agent id in word 0.
    // Arguments 1, 2 and 3 follow in order.
    EXPECT_EQ(e[1], 4u);
    EXPECT_EQ(e[2], 1u);
    EXPECT_EQ(e[3], 2u);
    EXPECT_EQ(e[4], 3u);

    // Nothing while selection is suspended, beyond 5000 units or with a limit below 2.
    PostedList().clear();
    // Each of the three causes is tried alone: selection resumes before the camera moves away, and
    // the camera is back at 100 units before the limit drops to 1.
    AvSuspendSelection();
    AvViewPostNumber(v, 1, 2, 3);
    AvResumeSelection();
    AvSetCamera({0, 5001, 0}, {0, 1});
    AvViewPostText(v, 2, kText, 0, 8, 0);
    AvSetCamera({0, 100, 0}, {0, 1});
    AvViewSetAlphaLimit(v, 1);
    AvViewPostEffectText(v, 1, 2, 3, 4);
    EXPECT_TRUE(PostedList().empty());
}

TEST_F(AvViewTest, SelectingAHoveredViewSwapsItsRings) {
    TestView* v = AddView(3, AvKindGadget, 0, 0);
    AvViewSetHovered(v, true);
    ASSERT_EQ(RingEvents().size(), 1u);
    EXPECT_EQ(RingEvents()[0].what, 'c');
    EXPECT_EQ(RingEvents()[0].kind, 0u);  // the hover ring
    const uintptr_t hover = RingEvents()[0].ring;
    // The view is still hovered while selected. It has one ring at a time, so each change adds two
    // events, the close of the old ring and then the create of the new: 1, 3, then 5.
    AvViewSetSelected(v, true);
    ASSERT_EQ(RingEvents().size(), 3u);
    EXPECT_EQ(RingEvents()[1].what, 'x');
    EXPECT_EQ(RingEvents()[1].ring, hover);
    EXPECT_EQ(RingEvents()[2].what, 'c');
    EXPECT_EQ(RingEvents()[2].kind, 1u);  // the selected ring
    AvViewSetSelected(v, false);
    ASSERT_EQ(RingEvents().size(), 5u);
    EXPECT_EQ(RingEvents()[3].what, 'x');
    EXPECT_EQ(RingEvents()[4].what, 'c');
    EXPECT_EQ(RingEvents()[4].kind, 0u);
    // The view must hold the newest handle, as the ring it closes on removal is taken from there.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v->ring), RingEvents()[4].ring);
    // Removing the view closes its ring.
    AvManagerRemoveView(v);
    EXPECT_EQ(RingEvents().back().what, 'x');
}

TEST_F(AvViewTest, HitTestUsesTheUprightCylinderUnlessTransparent) {
    HModel model = DefaultModel();  // radius 36, height 72
    TestView* v = AddView(2, AvKindGadget, 0, 0, model);
    float d = 1000;
    // The ray starts 100 units from the axis and meets the radius of 36 after 64. Up is -z, so z -
    // 10 lies 10 units above the base, well within the height of 72.
    EXPECT_TRUE(v->HitTest({-100, 0, v->pos.z - 10}, {1, 0, 0}, &d));
    EXPECT_NEAR(d, 64.0f, 1e-3f);
    // A hit writes its distance here, so the value is set afresh before each call.
    d = 1000;
    // Passing 50 units beside the axis misses a radius of 36.
    EXPECT_FALSE(v->HitTest({-100, 50, v->pos.z - 10}, {1, 0, 0}, &d));
    // The ray below is the one that hit above, so the opacity alone makes it miss.
    v->opacity = 0;
    d = 1000;
    EXPECT_FALSE(v->HitTest({-100, 0, v->pos.z - 10}, {1, 0, 0}, &d));
    HandleClose(model);
}

}  // namespace
