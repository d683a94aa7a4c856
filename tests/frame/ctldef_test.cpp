#include "frame/ctldef/ctldef.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/paint/frpaint.h"
#include "frame/mouse/frmouse.h"
#include "frame/relation/frrelation.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

class CtlDef : public FrameRootTest {
protected:
    static FrameId Window() {
        const FrameId w = FrameCreate(0, FrameStyleTopLevel, 0, &CtlDefProc, nullptr, nullptr);
        FrameAddHandler(w, &CtlDefGroupProc, 0);
        return w;
    }
    static FrameId Ctl(FrameId parent, uint32_t style = CtlStyleTabStop) {
        return FrameCreate(parent, style, 0, &CtlDefProc, nullptr, nullptr);
    }
    static void Tab(uint32_t mods = 0) {
        FrKeyOnDown(FrKeyTab, 0, mods);
        FrKeyOnUp(FrKeyTab, 0, mods);
    }
};

// Tab and Shift+Tab walk depth first, children before their frame, and wrap inside the
// tab group; frames that are no tab stops, hidden or disabled are passed over.
TEST_F(CtlDef, TabWalksDepthFirstAndWraps) {
    const FrameId w = Window();
    const FrameId a = Ctl(w);
    const FrameId box = Ctl(w);          // a tab stop holding two more
    const FrameId b1 = Ctl(box);
    const FrameId b2 = Ctl(box);
    const FrameId plain = Ctl(w, 0);     // not a tab stop
    const FrameId hidden = Ctl(w);
    const FrameId off = Ctl(w);
    const FrameId c = Ctl(w);
    FrameShow(hidden, 0);
    FrameEnable(off, 0);
    (void)plain;

    ASSERT_EQ(FrameSetFocus(a), 1u);
    std::vector<FrameId> forward;
    for (int i = 0; i < 5; ++i) {
        Tab();
        forward.push_back(FrameGetFocus());
    }
    EXPECT_EQ(forward, (std::vector<FrameId>{b1, b2, box, c, a}));

    std::vector<FrameId> backward;
    for (int i = 0; i < 5; ++i) {
        Tab(FrModShift);
        backward.push_back(FrameGetFocus());
    }
    EXPECT_EQ(backward, (std::vector<FrameId>{c, b2, b1, box, a}));

    // Other modifiers leave the focus where it is.
    Tab(2);
    EXPECT_EQ(FrameGetFocus(), a);
}

TEST_F(CtlDef, TabOutsideAGroupDoesNothing) {
    const FrameId w = FrameCreate(0, FrameStyleTopLevel, 0, &CtlDefProc, nullptr, nullptr);
    const FrameId a = Ctl(w);
    Ctl(w);
    ASSERT_EQ(FrameSetFocus(a), 1u);
    Tab();
    EXPECT_EQ(FrameGetFocus(), a);
    EXPECT_EQ(CtlDefFocusNext(a, false), 0u);
}

TEST_F(CtlDef, LeftPressFocusesTabStopsOnly) {
    const FrameId w = Window();
    const FrameId plain = Ctl(w, 0);
    const FrameId stop = Ctl(w);
    FrameSetRect(plain, 0, 0, 100, 100);
    FrameSetRect(stop, 200, 0, 100, 100);
    FrameSetRect(w, 0, 0, 500, 500);
    FrProcessPositionQueue();
    FrameSetFocus(0);
    // A press on the plain control: the group takes focus inside itself first.
    FrMouseOnMove(Left(50, 50));
    FrMouseOnButtonDown(Left(50, 50));
    FrMouseOnButtonUp(Left(50, 50));
    EXPECT_EQ(FrameGetFocus(), stop);
    FrameSetFocus(0);
    FrMouseOnMove(Left(250, 50));
    FrMouseOnButtonDown(Left(250, 50));
    FrMouseOnButtonUp(Left(250, 50));
    EXPECT_EQ(FrameGetFocus(), stop);
}

TEST_F(CtlDef, GroupFocusAndActivation) {
    const FrameId w = Window();
    const FrameId none = Ctl(w, 0);
    const FrameId first = Ctl(w);
    (void)none;
    // Focus given to the group goes on to its first tab stop.
    ASSERT_EQ(FrameSetFocus(w), 1u);
    EXPECT_EQ(FrameGetFocus(), first);

    // A group without tab stops gives the focus up.
    const FrameId empty = Window();
    Ctl(empty, 0);
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u);

    // Brought to the front while focus is elsewhere: its first tab stop.
    FrameSetFocus(0);
    FrameActivate(w);
    FrameActivate(empty);
    FrameActivate(w);
    EXPECT_EQ(FrameGetFocus(), first);
}

// Show goes down to every descendant but top-level frames and what they hold.
TEST_F(CtlDef, GroupShowsAndHidesDescendants) {
    const FrameId w = Window();
    const FrameId a = Ctl(w);
    const FrameId inner = Ctl(a);
    const FrameId top = FrameCreate(w, FrameStyleTopLevel, 0, &CtlDefProc, nullptr, nullptr);
    const FrameId underTop = Ctl(top);
    FrameShow(w, 0);
    EXPECT_EQ(FrameIsVisible(a), 0u);
    EXPECT_EQ(FrameIsVisible(inner), 0u);
    EXPECT_EQ(FrameIsVisible(top), 1u);
    EXPECT_EQ(FrameIsVisible(underTop), 1u);
    FrameShow(w, 1);
    EXPECT_EQ(FrameIsVisible(a), 1u);
    EXPECT_EQ(FrameIsVisible(inner), 1u);
}

uint32_t Answer(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == 65 && out) *static_cast<uint32_t*>(out) = 0x1234;
    if (msg->msg == 66 && out) *static_cast<uint32_t*>(out) = reinterpret_cast<uintptr_t>(arg) == 0 ? 7u : 9u;
    if (msg->msg == 65 && arg && !out) return 1;
    return FrameCallBase(msg, arg, out);
}

// A query's answer starts at 0, so a control that ignores it yields 0.
TEST_F(CtlDef, QueriesOfSilentFramesYieldZero) {
    const FrameId silent = Ctl(0);
    const FrameId answering = FrameCreate(0, 0, 0, &Answer, nullptr, nullptr);
    EXPECT_EQ(CtlQueryMsg64(silent), 0u);
    EXPECT_EQ(CtlQueryMsg65(silent), 0u);
    EXPECT_EQ(CtlQueryMsg65(answering), 0x1234u);
    EXPECT_EQ(CtlQueryMsg66(answering), 7u);
    uint32_t out = 0;
    CtlSendOutMsg66(answering, &out);
    EXPECT_EQ(out, 7u);
    EXPECT_FATAL(CtlSendOutMsg67(answering, nullptr), "");
    EXPECT_FATAL(FrameSendMsg(answering, 63, nullptr, nullptr), "");
}

TEST_F(CtlDef, CookiesComeFromOneCounter) {
    const uint32_t a = CtlNextCookie(), b = CtlNextCookie();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, a + 1);
}

// The layer-0 background paint is dropped; others reach the solid base.
TEST_F(CtlDef, BackgroundPaintDropped) {
    std::vector<uint32_t> painted;
    static std::vector<uint32_t>* sink;
    sink = &painted;
    static const FrPaintLayerOps ops{[](FrameId, uint32_t layer, const float*, uint32_t, uint32_t) {
        sink->push_back(layer);
    }};
    FrPaintSetLayerOps(&ops);
    const FrameId f = Ctl(0);
    const float rect[4] = {0, 0, 10, 10};
    FrameSendPaint(f, 0, 0, rect, 0, 0);
    FrameSendPaint(f, 1, 0, rect, 3, 0);
    FrPaintSetLayerOps(nullptr);
    EXPECT_EQ(painted, (std::vector<uint32_t>{3}));
}

}  // namespace
