/*
 * Feeds made-up pointer events to the mouse router and checks which frames hear of them and in
 * what order. A test builds frames with Make, passes At positions to the FrMouseOn calls, and
 * ProcM, the procedure behind those frames, appends what it hears to the shared gLog. Take then
 * empties that log, so its calls cut a test into steps. The hit-test cases at the end use
 * procedures of their own, which count the questions they get or destroy their frame while
 * answering one.
 */
#include "frame/mouse/frmouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"

namespace {

// {frame, message, first word, second word}: button and inside for mouse messages, the
// value for 29 and 33, the result for drag messages, {new, old} for notification 59.
using Rec = std::tuple<FrameId, uint32_t, uint32_t, uint32_t>;
// Filled in order of delivery and compared as a whole, so two messages that swap places fail a
// test just as a missing one does.
std::vector<Rec> gLog;
// What ProcM replies when a drag passes over its frame: 0 declines the drop, another value comes
// back to the source as the result of the drag.
uint32_t gDropAnswer = 0;

// Hit tests land in the default branch with their answer untouched, so a frame using this
// procedure is hit by its rectangle.
uint32_t ProcM(const FrameMsg* msg, void* arg, void*) {
    switch (msg->msg) {
    case FrameMsgButtonDown:
    case FrameMsgButtonUp:
    case FrameMsgWheel: {
        auto* m = static_cast<FrMouseMsg*>(arg);
        // The last value depends on the message: a press logs its double-click flag, a release or
        // a wheel turn whether the pointer was inside. For the wheel, the button field carries the
        // amount, such as 120.
        gLog.emplace_back(msg->frame, msg->msg, m->button, msg->msg == FrameMsgButtonDown ? m->doubleClick : m->inside);
        break;
    }
    case FrameMsgHover:
    case FrameMsgDropHover: gLog.emplace_back(msg->frame, msg->msg, *static_cast<uint32_t*>(arg), 0); break;
    case FrameMsgDragEnded: gLog.emplace_back(msg->frame, msg->msg, uint32_t(static_cast<FrDragMsg*>(arg)->result), 0); break;
    // Here result holds the address the reply is written to, while in FrameMsgDragEnded the same
    // field is the final value itself. Nothing is logged, so the expected lists do not depend on
    // how often a drag asks.
    case FrameMsgDraggedOver: {
        auto* d = static_cast<FrDragMsg*>(arg);
        *reinterpret_cast<uint32_t*>(d->result) = gDropAnswer;
        break;
    }
    case FrameMsgDropped: gLog.emplace_back(msg->frame, msg->msg, static_cast<FrDragMsg*>(arg)->value, 0); break;
    case FrNotifyHover: {
        auto* ids = static_cast<FrameId*>(arg);
        gLog.emplace_back(msg->frame, msg->msg, ids[0], ids[1]);
        break;
    }
    case FrameMsgKeyDown: gLog.emplace_back(msg->frame, msg->msg, static_cast<FrKeyMsg*>(arg)->code, 0); break;
    default: break;
    }
    return 0;
}

class FrameMouse : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gLog.clear();
        gDropAnswer = 0;
    }
    // The queue is run at once so that the rectangle is in force before the next pointer event.
    // With a parent, x and y count from the parent's corner: (100, 100) inside a parent at (600,
    // 600) lies at (700, 700).
    static FrameId Make(float x, float y, float w, float h, FrameId parent = 0, uint32_t style = 0) {
        FrameId f = FrameCreate(parent, style, 0, ProcM, nullptr, nullptr);
        FrameSetRect(f, x, y, w, h);
        FrProcessPositionQueue();
        return f;
    }
    // Tests count in a space of 1000 by 1000 and the pointer wants fractions, so x = 250 becomes
    // 0.25. The flags are the last parameter but the second member. The held mask describes the
    // buttons down after the event: the tests use 1 for button 0, 2 for button 2 and 8 for button
    // 3.
    static FrPointer At(float x, float y, uint32_t button = 0, uint32_t held = 0, uint32_t flags = 0) {
        return {button, flags, x / 1000.0f, y / 1000.0f, held, 0};
    }
    // Hover records are left out unless asked for, since moves cause them as a side effect. The
    // log is cleared either way, so records skipped here are gone for the next call.
    static std::vector<Rec> Take(bool keepHover = false) {
        std::vector<Rec> out;
        for (const Rec& r : gLog)
            if (keepHover || (std::get<1>(r) != FrameMsgHover && std::get<1>(r) != FrNotifyHover)) out.push_back(r);
        gLog.clear();
        return out;
    }
};

TEST_F(FrameMouse, PressesGoToTheHoverFrameReleasesToTheirHolders) {
    FrameId a = Make(0, 0, 100, 100), b = Make(200, 0, 100, 100);
    FrameSetMouseFlags(a, FrMouseRight, 0);
    FrameSetMouseFlags(b, FrMouseRight, 0);
    FrMouseOnMove(At(50, 50));
    EXPECT_EQ(FrGetHoverFrame(), a);
    FrMouseOnButtonDown(At(50, 50, 0, 1));
    FrMouseOnMove(At(250, 50, 0, 1));           // held: the hover frame stays
    EXPECT_EQ(FrGetHoverFrame(), a);
    FrMouseOnButtonDown(At(250, 50, 2, 3));     // right press over b still reaches a
    // The inside value is judged at the point of release: x = 250 is outside a, which spans 0 to
    // 100, and gives 0; the release at x = 50 gives 1.
    FrMouseOnButtonUp(At(250, 50, 0, 2));
    FrMouseOnButtonUp(At(50, 50, 2, 0));
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgButtonDown, 0, 0},
                                        {a, FrameMsgButtonDown, 2, 0},
                                        {a, FrameMsgButtonUp, 0, 0},
                                        {a, FrameMsgButtonUp, 2, 1}}));
    // A double click is a press with flag 1.
    FrMouseOnButtonDown(At(50, 50, 0, 1, 1));
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgButtonDown, 0, 1}}));
}

TEST_F(FrameMouse, HoverNeedsKindSixteenAndIsAnnounced) {
    FrameId a = Make(0, 0, 100, 100), c = Make(200, 0, 100, 100);
    FrameSetMouseFlags(c, FrMouseLeft, FrMouseLeft | FrMouseHover);
    FrameRegisterNotify(a, FrNotifyHover);
    FrMouseOnMove(At(50, 50));
    // The pointer leaves a for a frame that cannot hover, so the hover frame becomes 0 and the
    // notification reads {0, a}. On both changes the frame's own message comes before the
    // notification.
    FrMouseOnMove(At(250, 50));
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    FrMouseOnButtonDown(At(250, 50, 0, 1));     // c takes clicks but never hovers: nowhere
    FrMouseOnButtonUp(At(250, 50, 0, 0));
    EXPECT_EQ(Take(true), (std::vector<Rec>{{a, FrameMsgHover, 1, 0},
                                            {a, FrNotifyHover, a, 0},
                                            {a, FrameMsgHover, 0, 0},
                                            {a, FrNotifyHover, 0, a}}));
    EXPECT_EQ(FrameIsMouseOver(a), 0u);
    FrMouseOnMove(At(50, 50));
    FrMouseOnLeave();
    EXPECT_EQ(FrGetHoverFrame(), 0u);
}

TEST_F(FrameMouse, ModalFrameBlocksEverythingDrawnBeforeIt) {
    FrameId sibling = Make(0, 0, 500, 500);
    FrameId parent = Make(600, 600, 300, 300);
    // Covers 600 to 700 on both axes, and the modal frame 700 to 800. The press at 650 would land
    // here if the modal frame did not block it.
    FrameId under = Make(0, 0, 100, 100, parent);
    FrameId modal = Make(100, 100, 100, 100, parent, FrameStyleModal);
    FrMouseOnButtonDown(At(50, 50, 0, 1));       // the parent's sibling
    FrMouseOnButtonUp(At(50, 50, 0, 0));
    FrMouseOnButtonDown(At(650, 650, 0, 1));     // drawn before the modal frame
    FrMouseOnButtonUp(At(650, 650, 0, 0));
    FrMouseOnButtonDown(At(750, 750, 0, 1));
    EXPECT_EQ(Take(), (std::vector<Rec>{{modal, FrameMsgButtonDown, 0, 0}}));
    (void)sibling;
    (void)under;
}

TEST_F(FrameMouse, WheelReachesOnlyKindThirtyTwo) {
    FrameId plain = Make(0, 0, 100, 100), wheel = Make(200, 0, 100, 100);
    FrameSetMouseFlags(wheel, FrMouseWheel, 0);
    // No move comes first: the wheel call finds its frame from the position it is given.
    FrMouseOnWheel(At(50, 50, 120));
    FrMouseOnWheel(At(250, 50, 120));
    EXPECT_EQ(Take(), (std::vector<Rec>{{wheel, FrameMsgWheel, 120, 1}}));
    (void)plain;
}

TEST_F(FrameMouse, DragAndDrop) {
    FrameId source = Make(0, 0, 100, 100), plain = Make(200, 0, 100, 100), target = Make(400, 0, 100, 100);
    FrameSetMouseFlags(target, FrMouseDrop, 0);
    const char payload[] = "item";
    struct Case { float x; uint32_t answer; std::vector<Rec> want; };
    // In the last case x = 450 lies in the target, which spans 400 to 500. It hears hover 1,
    // answers 5, gets the value 42 on release, the source hears result 5, and hover 0 comes last.
    // In the first case the answer 7 is never asked for, so the result is 0.
    const Case cases[] = {
        {250, 7, {{source, FrameMsgDragEnded, 0, 0}}},                        // no kind 8: no target
        {450, 0, {{target, FrameMsgDropHover, 1, 0}, {source, FrameMsgDragEnded, 0, 0},
                  {target, FrameMsgDropHover, 0, 0}}},                        // target declines
        {450, 5, {{target, FrameMsgDropHover, 1, 0}, {target, FrameMsgDropped, 42, 0},
                  {source, FrameMsgDragEnded, 5, 0}, {target, FrameMsgDropHover, 0, 0}}},
    };
    for (const Case& c : cases) {
        gDropAnswer = c.answer;
        // Back onto the source, because the press that follows goes to the hover frame.
        FrMouseOnMove(At(50, 50));
        FrMouseOnButtonDown(At(50, 50, 0, 1));
        FrameBeginDrag(source, 0, 0, 42, payload, sizeof payload);
        FrMouseOnMove(At(c.x, 50, 0, 1));
        FrMouseOnButtonUp(At(c.x, 50, 0, 0));
        std::vector<Rec> got;
        for (const Rec& r : Take())
            if (std::get<1>(r) != FrameMsgButtonDown && std::get<1>(r) != FrameMsgButtonUp) got.push_back(r);
        EXPECT_EQ(got, c.want) << c.x << " " << c.answer;
        EXPECT_EQ(FrIsDragging(), 0u);
    }
    (void)plain;
}

TEST_F(FrameMouse, EscapeFinishesADragElseClosesThePopup) {
    FrameId focus = Make(0, 0, 100, 100);
    FrameSetFocus(focus);
    // Joins the key code to the mouse code: Escape is offered to FrMouseEscape before the focus
    // frame hears of it.
    FrKeyEscapeHook = &FrMouseEscape;
    FrameId popup = Make(300, 300, 100, 100, 0, FrameStylePopup);
    EXPECT_EQ(FrGetPopupFrame(), popup);
    FrameBeginDrag(focus, 0, 1, 0, nullptr, 0);
    Take();
    // The drag goes first and uses up the key: it ends with result 0, the popup stays, and the
    // focus frame gets no key message.
    FrKeyOnDown(FrKeyEscape, 0, 0);
    FrKeyOnUp(FrKeyEscape, 0, 0);
    EXPECT_EQ(Take(), (std::vector<Rec>{{focus, FrameMsgDragEnded, 0, 0}}));
    EXPECT_TRUE(FrameIsValid(popup));
    FrKeyOnDown(FrKeyEscape, 0, 0);
    FrKeyOnUp(FrKeyEscape, 0, 0);
    EXPECT_FALSE(FrameIsValid(popup));
    EXPECT_EQ(FrGetPopupFrame(), 0u);
    FrKeyOnDown(FrKeyEscape, 0, 0);              // nothing to close: the focus frame gets it
    EXPECT_EQ(Take(), (std::vector<Rec>{{focus, FrameMsgKeyDown, FrKeyEscape, 0}}));
    // The hook is global and would stay set for later tests; a hook that returns 0 leaves Escape
    // to the focus frame.
    FrKeyEscapeHook = [] { return 0u; };
}

TEST_F(FrameMouse, OutsideClickClosesThePopupButNotOnItsParent) {
    FrameId owner = Make(0, 0, 200, 200), other = Make(500, 0, 100, 100);
    FrameId popup = Make(10, 10, 50, 50, owner, FrameStylePopup);
    FrameId inner = Make(0, 0, 20, 20, popup, FrameStylePopup);   // a nested popup keeps its outer one
    EXPECT_EQ(FrGetPopupFrame(), inner);
    // Closing the nested popup makes the outer one current again.
    FrameDestroy(inner);
    EXPECT_EQ(FrGetPopupFrame(), popup);
    // The popup covers 10 to 60 on both axes, so (150, 150) is outside it but still on its owner.
    FrMouseOnButtonDown(At(150, 150, 0, 1));     // on the parent
    FrMouseOnButtonUp(At(150, 150, 0, 0));
    FrMouseOnButtonDown(At(20, 20, 0, 1));       // inside
    FrMouseOnButtonUp(At(20, 20, 0, 0));
    EXPECT_TRUE(FrameIsValid(popup));
    FrMouseOnButtonDown(At(550, 50, 0, 1));
    EXPECT_FALSE(FrameIsValid(popup));
    (void)other;
}

TEST_F(FrameMouse, ExtraButtonsAreKeysAndHoldersLoseButtonsWhenDisabled) {
    FrameId a = Make(0, 0, 100, 100);
    FrameRegisterKey(a, 110, 0);
    FrMouseOnMove(At(50, 50));
    // Button 3 arrives as key 110 and leaves no button record. The frame hears it through
    // FrameRegisterKey, without having the focus.
    FrMouseOnButtonDown(At(50, 50, 3, 8));
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgKeyDown, 110, 0}}));
    FrMouseOnButtonDown(At(50, 50, 0, 1));
    // Disabling a frame that holds a button sends the release at once, with inside 0 although the
    // pointer is still over it. The real release further down then has no holder and reaches
    // nobody.
    FrameEnable(a, 0);
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgButtonDown, 0, 0}, {a, FrameMsgButtonUp, 0, 0}}));
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    FrMouseOnButtonUp(At(50, 50, 0, 0));
    FrMouseOnMove(At(50, 50));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(FrGetHoverFrame(), 0u);   // disabled frames never hover
}

}  // namespace

namespace {

// Counts the hit-test messages each procedure receives; the watching one widens its
// frame's hit area 20 units to the right.
uint32_t gQuietHits = 0, gWatchHits = 0;

uint32_t QuietHitProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrameMsgHitOuter || msg->msg == FrameMsgHitClient) ++gQuietHits;
    return 0;
}

uint32_t WatchHitProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgHitOuter) return 0;
    ++gWatchHits;
    auto* h = static_cast<FrameHitMsg*>(arg);
    // Coordinates count from the frame's corner. For the frame at 300 with width 100, the pointer
    // at 410 gives x = 110, which is in the added strip from 100 up to 120. Elsewhere the answer
    // stays as the rectangle test left it.
    if (h->x >= h->width && h->x < h->width + 20 && h->y >= 0 && h->y < h->height) *h->answer = 1;
    return 0;
}

TEST_F(FrameMouse, FramesWhoseHandlersIgnoreHitTestsAreHitByTheirRectanglesAlone) {
    // The promise is made for the procedure, not for a frame, and gQuietHits staying 0 shows that
    // it is kept.
    FrProcIgnoresHitTests(&QuietHitProc);
    gQuietHits = gWatchHits = 0;
    const FrameId quiet = FrameCreate(0, 0, 0, QuietHitProc, nullptr, nullptr);
    FrameSetRect(quiet, 0, 0, 100, 100);
    const FrameId watch = FrameCreate(0, 0, 0, WatchHitProc, nullptr, nullptr);
    FrameSetRect(watch, 300, 0, 100, 100);
    FrProcessPositionQueue();

    FrMouseOnMove(At(50, 50));
    EXPECT_EQ(FrGetHoverFrame(), quiet);
    // The watching frame lies in front: it is still asked, even about a point it misses.
    EXPECT_EQ(gWatchHits, 1u);
    FrMouseOnMove(At(410, 50));
    EXPECT_EQ(FrGetHoverFrame(), watch) << "a handler that widens its hit area is still heard";
    FrMouseOnMove(At(250, 50));
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    EXPECT_EQ(gWatchHits, 3u);
    EXPECT_EQ(gQuietHits, 0u);

    // A moved frame is hit at its new place; a handler added on top is asked again.
    FrameSetRect(quiet, 500, 0, 100, 100);
    FrProcessPositionQueue();
    FrMouseOnMove(At(550, 50));
    EXPECT_EQ(FrGetHoverFrame(), quiet);
    FrMouseOnMove(At(50, 50));
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    // The frame now spans 500 to 600, so 610 hits only through the added handler's strip. The
    // quiet procedure on the same frame is still not asked.
    FrameAddHandler(quiet, WatchHitProc, 0);
    FrMouseOnMove(At(610, 50));
    EXPECT_EQ(FrGetHoverFrame(), quiet);
    EXPECT_EQ(gQuietHits, 0u);
}

// A frame whose hit-test handler destroys it (at the outer or the client test) is no hit:
// a press there activates nothing and reaches no dead frame; the frame beneath, now the
// one under the pointer, may take it.
FrameId gDiesOnHit = 0;
uint32_t gDiesAt = 0;
uint32_t ProcDiesOnHit(const FrameMsg* msg, void* arg, void* out) {
    // The answer claims a hit before the frame is destroyed, so the router gets a yes from a frame
    // that no longer exists and has to check for that after the call.
    if (msg->msg == gDiesAt && msg->frame == gDiesOnHit) {
        *static_cast<FrameHitMsg*>(arg)->answer = 1;
        FrameDestroy(msg->frame);
        return 0;
    }
    return ProcM(msg, arg, out);
}

TEST_F(FrameMouse, APressOnAFrameItsHitTestDestroyedGoesNowhere) {
    const uint32_t stages[] = {FrameMsgHitOuter, FrameMsgHitClient};
    for (uint32_t stage : stages) {
        SCOPED_TRACE(stage);
        const FrameId below = Make(100, 100, 300, 300, 0, FrameStyleTopLevel);
        // Created after the frame below and lying within it, so it is in front at (200, 200) and
        // is asked first.
        const FrameId dying = FrameCreate(0, FrameStyleTopLevel, 0, ProcDiesOnHit, nullptr, nullptr);
        FrameSetRect(dying, 150, 150, 100, 100);
        FrProcessPositionQueue();
        gDiesOnHit = dying;
        gDiesAt = stage;
        Take();
        FrMouseOnButtonDown(At(200, 200, 0, 1));
        FrMouseOnButtonUp(At(200, 200));
        EXPECT_FALSE(FrameIsValid(dying));
        // The first press may or may not reach the frame below; what is ruled out is a record for
        // any other frame.
        for (const Rec& r : Take()) EXPECT_EQ(std::get<0>(r), below);
        gDiesOnHit = 0;
        // The next press finds the frame beneath.
        FrMouseOnMove(At(200, 200));
        FrMouseOnButtonDown(At(200, 200, 0, 1));
        FrMouseOnButtonUp(At(200, 200));
        EXPECT_EQ(Take(), (std::vector<Rec>{{below, FrameMsgButtonDown, 0, 0}, {below, FrameMsgButtonUp, 0, 1}}));
        FrameDestroy(below);
    }
}

}  // namespace
