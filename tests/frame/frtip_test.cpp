// Tooltips: the tip of the frame under the pointer appears beside it by the anchors, stays
// while the pointer moves onto it, closes when ownership moves on (also to a frame whose
// description has no tip procedure), is replaced at once when its owner's description
// changes, takes no mouse itself, and closes with its owner.
#include "frame/tip/frtip.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/api/frame_internal.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"

namespace {

// The tip measures 80 x 30 and fills itself with a child that takes the mouse as usual.
uint32_t ContentProc(const FrameMsg*, void*, void*) { return 0; }

std::vector<std::u16string> gShown;

uint32_t TipProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgAttach) gShown.emplace_back(*static_cast<const char16_t**>(arg));
    if (msg->msg == FrameMsgCreated) FrameCreate(msg->frame, FrameStyleFillParent, 0, ContentProc, nullptr, nullptr);
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 80;
        m->desired[1] = 30;
    }
    return 0;
}

// A tip that destroys the frame named here as it closes (what a handler may do).
FrameId gDestroyOnClose = 0;
uint32_t DestroyingTipProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgDetach && gDestroyOnClose) FrameDestroy(std::exchange(gDestroyOnClose, 0));
    return TipProc(msg, arg, out);
}

class FrameTip : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gShown.clear();
        owner_ = Make(100, 100, 100, 50);   // (100, 100)-(200, 150)
    }
    static FrPointer At(float x, float y) { return Left(x, y); }
    static FrameId Make(float x, float y, float w, float h) {
        FrameId f = FrameCreate(0, 0, 0, ContentProc, nullptr, nullptr);
        FrameSetRect(f, x, y, w, h);
        FrProcessPositionQueue();
        return f;
    }
    static std::vector<float> TipRect() { return Outer(FrTipGetFrame()); }
    FrameId owner_ = 0;
};

TEST_F(FrameTip, AnchorsPlaceTheTipBesideItsOwner) {
    struct Case {
        uint32_t frameAnchor, tipAnchor;
        float offset[2];
        std::vector<float> rect;
    };
    const Case cases[] = {
        {12, 3, {0, 0}, {200, 150, 280, 180}},   // the defaults: left, y0 corner on the right, y1 corner
        {2 | 1, 4 | 8, {0, 0}, {20, 70, 100, 100}},
        {0, 0, {0, 0}, {110, 110, 190, 140}},    // centre on centre
        {8, 1, {5, -3}, {115, 147, 195, 177}},   // above, centred, moved
        {6, 2 | 8, {0, 0}, {100, 95, 180, 125}}, // 0x2 before 0x4: the left edge's middle
    };
    static const char16_t kText[] = u"owner's tip";
    FrameSetTip(owner_, 0, TipProc, kText, sizeof kText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameAnchor * 100 + c.tipAnchor);
        FrameSetTipPlacement(owner_, c.frameAnchor, c.tipAnchor, c.offset);
        FrMouseOnMove(At(150, 125));
        ASSERT_NE(FrTipGetFrame(), 0u);
        EXPECT_EQ(TipRect(), c.rect);
        FrMouseOnMove(At(700, 700));
        EXPECT_EQ(FrTipGetFrame(), 0u);
    }
    EXPECT_EQ(gShown, std::vector<std::u16string>(std::size(cases), kText));
}

TEST_F(FrameTip, TipStaysWhileThePointerIsOnItAndTakesNoMouse) {
    FrameSetTip(owner_, 0, TipProc, u"tip", 8);
    FrMouseOnMove(At(150, 125));
    FrameId tip = FrTipGetFrame();
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(FrameSetMouseFlags(tip, 0, 0), 0u);
    Frame* t = FrameFromId(tip);
    EXPECT_EQ(t->childId, FrTipChildId);
    EXPECT_EQ(t->parent->id, FrRootId());
    FrProcessPositionQueue();
    FrMouseOnMove(At(240, 165));   // over the tip's content
    EXPECT_EQ(FrTipGetFrame(), tip);
    EXPECT_EQ(FrTipGetOwner(), owner_);
    // Destroying the owner takes its tip along.
    FrameDestroy(owner_);
    EXPECT_FALSE(FrameIsValid(tip));
    EXPECT_EQ(FrTipGetOwner(), 0u);
}

TEST_F(FrameTip, OwnershipMovesToFramesWithoutATipProcedure) {
    FrameId plain = Make(400, 100, 100, 50), bare = Make(600, 100, 100, 50);
    const float none[2] = {0, 0};
    FrameSetTipPlacement(plain, 12, 3, none);   // a description without a procedure
    EXPECT_EQ(FrameHasTip(plain), 0u);
    FrameSetTip(owner_, 0, TipProc, u"tip", 8);
    FrMouseOnMove(At(150, 125));
    FrameId tip = FrTipGetFrame();
    FrMouseOnMove(At(450, 125));
    EXPECT_FALSE(FrameIsValid(tip));
    EXPECT_EQ(FrTipGetFrame(), 0u);
    EXPECT_EQ(FrTipGetOwner(), plain);
    // A frame with no description at all owns nothing.
    FrMouseOnMove(At(650, 125));
    EXPECT_EQ(FrTipGetOwner(), 0u);
    (void)bare;
}

TEST_F(FrameTip, ANewDescriptionOnTheOwnerReplacesTheTipAtOnce) {
    FrameSetTip(owner_, 0, TipProc, u"first", 12);
    FrMouseOnMove(At(150, 125));
    FrameId first = FrTipGetFrame();
    FrameSetTip(owner_, 0, TipProc, u"second", 14);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_NE(FrTipGetFrame(), 0u);
    EXPECT_EQ(gShown, (std::vector<std::u16string>{u"first", u"second"}));
    FrameClearTip(owner_);
    EXPECT_EQ(FrTipGetFrame(), 0u);
    EXPECT_EQ(FrTipGetOwner(), owner_);
}

TEST_F(FrameTip, DropTargetsShowTheirTipsDuringADrag) {
    FrameId target = Make(400, 100, 100, 50);
    FrameSetMouseFlags(target, FrMouseDrop, 0);
    FrameSetTip(target, 0, TipProc, u"drop here", 20);
    FrMouseOnMove(At(150, 125));
    FrameBeginDrag(owner_, 0, 0, 7, nullptr, 0);
    FrMouseOnMove({0, 0, 0.45f, 0.125f, 1, 0});
    EXPECT_EQ(FrTipGetOwner(), target);
    EXPECT_NE(FrTipGetFrame(), 0u);
    FrCancelDrag();
}

}  // namespace

TEST_F(FrameTip, ATipThatDestroysTheNextOwnerAsItClosesLeavesNoOwner) {
    static const char16_t kText[] = u"tip";
    FrameSetTip(owner_, 0, DestroyingTipProc, kText, sizeof kText);
    const FrameId next = Make(300, 100, 100, 50);
    FrameSetTip(next, 0, TipProc, kText, sizeof kText);
    FrTipSetOwner(owner_);
    ASSERT_NE(FrTipGetFrame(), 0u);
    gDestroyOnClose = next;
    FrTipSetOwner(next);
    EXPECT_FALSE(FrameIsValid(next));
    EXPECT_EQ(FrTipGetOwner(), 0u);
    EXPECT_EQ(FrTipGetFrame(), 0u);
}
