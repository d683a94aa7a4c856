/*
 * Drives the page control and the text button through frame messages, pointer and key events, and
 * checks layout, selection and the notifications sent up. Both controls sit under one top-level
 * parent whose procedure records notifications in g_pgNotes, which the tests clear before a step
 * and read after it. A metrics handler on the page control gives its tabs known sizes, so expected
 * rectangles can be worked out by hand. Positions are settled by FrProcessPositionQueue, so the
 * tests run it after adding pages or changing a label and before reading a rectangle.
 */
#include "frame/ctlpage/ctlpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/cursor/frcursor.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"

namespace {

// One recorded notification. `page` is filled only for a page control's CtlNotifyPageNotified and
// stays zeroed otherwise; `arg` keeps the raw pointer value, which for some codes is a plain
// number.
struct PgNote {
    FrameId frame;
    uint32_t code;
    uintptr_t arg;
    CtlPageNote page;
};
std::vector<PgNote> g_pgNotes;

uint32_t PgParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        // Lower codes are dropped, so the tests' counts and emptiness checks see only codes from 6
        // up.
        if (n->code >= 6) {
            PgNote note{n->frame, n->code, reinterpret_cast<uintptr_t>(n->arg), {}};
            // The text button reports to this same parent, so the code alone does not prove that
            // the argument is a CtlPageNote; the sender's handler is checked before the cast. The
            // record is copied because the tests read it after the notifying call has returned.
            if (n->code == CtlNotifyPageNotified && FrameHasHandler(n->frame, &CtlPageProc))
                note.page = *static_cast<const CtlPageNote*>(n->arg);
            g_pgNotes.push_back(note);
        }
    }
    return FrameCallBase(msg, arg, out);
}

// Tabs that measure 100 x 20, through the tab skin of the metrics.
uint32_t PgTabSkin(const FrameMsg* msg, void* arg, void* out) {
    // Answered without calling the base, so neither the label nor the font affects the tab's size.
    if (msg->msg == 46) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 100;
        m->desired[1] = 20;
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}
uint32_t PgMetricsProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgPageMetrics) {
        *static_cast<CtlPageMetrics*>(out) = {nullptr, &PgTabSkin, 0, 1, 0, 20, 0};
        return 1;
    }
    return FrameCallBase(msg, arg, out);
}
// Adds nothing to the base behaviour, so the pages are empty and contribute no height when the
// control is measured.
uint32_t PgPageProc(const FrameMsg* msg, void* arg, void* out) { return FrameCallBase(msg, arg, out); }

class CtlPage : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_pgNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &PgParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // The metrics handler goes on before the caller adds a page, so it is in place for the first
    // tab. Nothing is laid out here: the caller adds its pages and then runs the position queue.
    FrameId Control(uint32_t style, float width = 200, float height = 300) {
        const FrameId c = FrameCreate(parent, style, 1, &CtlPageProc, nullptr, nullptr);
        FrameAddHandler(c, &PgMetricsProc, 0);
        FrameSetRect(c, 0, 0, width, height);
        return c;
    }
    static std::vector<float> Size(FrameId f) {
        const std::vector<float> r = Outer(f);
        return {r[2] - r[0], r[3] - r[1]};
    }
    FrameId parent = 0;
};

// Three tabs of 100 want 300 in a control 200 wide, so each is cut to 200 / 3, about 66.67.
TEST_F(CtlPage, TabsShrinkToShareTheRow) {
    const FrameId c = Control(0);
    std::vector<FrameId> pages;
    for (int32_t i = 0; i < 3; ++i) pages.push_back(CtlPageAdd(c, nullptr, 0, i, &PgPageProc, nullptr));
    FrProcessPositionQueue();
    for (int32_t i = 0; i < 3; ++i) {
        // Tabs and pages are children of the same control, kept apart by sign: page i has its tab
        // at -1 - i, so page 0 pairs with -1 and page 2 with -3.
        const FrameId tab = FrameGetChild(c, uint32_t(-1 - i));
        ASSERT_TRUE(tab);
        EXPECT_NEAR(Size(tab)[0], 200.0f / 3, 0.01f) << i;
        EXPECT_EQ(CtlPageGetTabPage(c, -1 - i), i);
        EXPECT_TRUE(FrameTestStyle(tab, CtlPageTabStyle) == CtlPageTabStyle);
    }
    EXPECT_EQ(Size(pages[0]), (std::vector<float>{200, 280})) << "the row takes 20";
    EXPECT_EQ(CtlQueryMsg68(c, 2), pages[2]);
    // Each lookup accepts only its own kind of number: a negative page and a non-negative tab are
    // both fatal.
    EXPECT_FATAL(CtlQueryMsg68(c, -1), "");
    EXPECT_FATAL(CtlPageGetTabPage(c, 0), "");
}

// Tabs that measure their own labels: no tab skin.
uint32_t PgLabelMetricsProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgPageMetrics) {
        *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
        return 1;
    }
    return FrameCallBase(msg, arg, out);
}

// A label given after the row was laid out widens its tab (and moves the next one on):
// the row was measured while the tab had no text, and a tab one font height wide shows
// only the first letters of its label.
TEST_F(CtlPage, TabsWidenWhenTheirLabelsArrive) {
    const FrameId c = FrameCreate(parent, 0, 1, &CtlPageProc, nullptr, nullptr);
    FrameAddHandler(c, &PgLabelMetricsProc, 0);
    // At 900 wide both tabs fit unshrunk, so the first tab's width can be compared with its
    // measured width exactly.
    FrameSetRect(c, 0, 0, 900, 300);
    for (int32_t i = 0; i < 2; ++i) CtlPageAdd(c, nullptr, 0, i, &PgPageProc, nullptr);
    FrProcessPositionQueue();
    const FrameId first = FrameGetChild(c, uint32_t(-1)), second = FrameGetChild(c, uint32_t(-2));
    const float bare = Size(first)[0];
    CtlBtnSetTextLiteral(first, u"General options of the game");
    // The test invalidates nothing itself, so setting the label has to be what queues the new
    // layout.
    FrProcessPositionQueue();
    float want[2];
    FrameMeasure(want, first, 0, 0);
    ASSERT_GT(want[0], bare + 50) << "the label is far wider than the bare tab";
    EXPECT_EQ(Size(first)[0], want[0]);
    EXPECT_EQ(Outer(second)[0], want[0] + 1) << "the gap of 1 after the widened tab";
}

TEST_F(CtlPage, LoneTabHidesTheRowUntilASecondPage) {
    const FrameId c = Control(CtlPageStyleHideLoneTab);
    const FrameId first = CtlPageAdd(c, nullptr, 0, 0, &PgPageProc, nullptr);
    FrProcessPositionQueue();
    // With the row hidden the page gets the full 300; once the second page brings the row back it
    // drops to 300 - 20 = 280.
    EXPECT_EQ(Size(first), (std::vector<float>{200, 300}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(c, uint32_t(-1))));
    CtlPageAdd(c, nullptr, 0, 1, &PgPageProc, nullptr);
    FrameInvalidatePosition(c);
    FrProcessPositionQueue();
    EXPECT_EQ(Size(first), (std::vector<float>{200, 280}));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(c, uint32_t(-1))));
    float size[2];
    FrameMeasure(size, c, 0, 0);
    EXPECT_FLOAT_EQ(size[1], 20) << "empty pages and the row";
}

TEST_F(CtlPage, SelectingAndNotifying) {
    const FrameId c = Control(0);
    const FrameId p0 = CtlPageAdd(c, nullptr, 0, 0, &PgPageProc, nullptr);
    const FrameId p1 = CtlPageAdd(c, nullptr, 0, 1, &PgPageProc, nullptr);
    FrProcessPositionQueue();
    EXPECT_EQ(CtlQueryMsg67(c), 0u) << "the first page is current";
    EXPECT_TRUE(g_pgNotes.empty());
    const FrameId tab0 = FrameGetChild(c, uint32_t(-1)), tab1 = FrameGetChild(c, uint32_t(-2));
    EXPECT_EQ(CtlQueryMsg66(tab0), 1u);

    // Clicking the current page's tab notifies nothing.
    CtlSendMsg64(tab0);
    EXPECT_TRUE(g_pgNotes.empty());
    CtlSendMsg64(tab1);
    ASSERT_EQ(g_pgNotes.size(), 1u);
    EXPECT_EQ(g_pgNotes[0].code, CtlNotifyPageSelected);
    // The argument is the page number itself, not a pointer to it.
    EXPECT_EQ(g_pgNotes[0].arg, 1u);
    EXPECT_FALSE(FrameIsEnabled(p0));
    EXPECT_TRUE(FrameIsEnabled(p1));
    EXPECT_EQ(CtlQueryMsg66(tab0), 0u);
    EXPECT_EQ(CtlQueryMsg66(tab1), 1u);
    EXPECT_EQ(FrameGetRelative(c, FrRelSortedLast, 0), tab1) << "the current tab sorts last (order 1)";

    // A page's notification reaches the parent as 7 {page, code, argument}.
    g_pgNotes.clear();
    FrameNotifyParent(p1, 12, reinterpret_cast<void*>(uintptr_t{34}), nullptr);
    ASSERT_EQ(g_pgNotes.size(), 1u);
    EXPECT_EQ(g_pgNotes[0].code, CtlNotifyPageNotified);
    EXPECT_EQ(g_pgNotes[0].page.page, 1);
    EXPECT_EQ(g_pgNotes[0].page.code, 12u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_pgNotes[0].page.arg), 34u);

    // 71 selects quietly; 65 and 70 hide the tab and tell it.
    g_pgNotes.clear();
    // The page number travels in the pointer argument, so selecting page 0 passes a null pointer,
    // which must still count as a selection.
    FrameSendMsg(c, CtlMsgPageSelect, reinterpret_cast<void*>(intptr_t{0}), nullptr);
    EXPECT_TRUE(g_pgNotes.empty());
    EXPECT_EQ(CtlQueryMsg67(c), 0u);
    EXPECT_EQ(CtlQueryMsg70(c, 1), 1u);
    CtlSendMsg65(c, 1);
    EXPECT_EQ(CtlQueryMsg70(c, 1), 0u);
}

// The text button.
class CtlTextBtn : public CtlPage {
protected:
    // The length of 4 cuts the literal to "Link". The notes are cleared last, so a test starts
    // with none from creation or layout.
    FrameId Button(uint32_t style) {
        const FrameId b = FrameCreate(parent, style, 1, &CtlTextBtnProc, nullptr, nullptr);
        CtlTextBtnSetLiteral(b, u"Link text", 4);
        FrameSetRect(b, 100, 100, 100, 20);
        FrProcessPositionQueue();
        g_pgNotes.clear();
        return b;
    }
    // Empties the record as it reads it, so each call returns only the codes that arrived since
    // the previous one.
    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const PgNote& n : g_pgNotes) codes.push_back(n.code);
        g_pgNotes.clear();
        return codes;
    }
};

TEST_F(CtlTextBtn, MouseClicksOnlyWhenReleasedInside) {
    const FrameId b = Button(0);
    EXPECT_EQ(CtlTextBtnGetLength(b), 4u);
    char16_t text[8];
    CtlTextBtnGetText(b, text, 8);
    EXPECT_EQ(std::u16string(text), u"Link");
    // The button covers x 100 to 200 and y 100 to 120. Starting well outside it gives a cursor to
    // compare with the one shown over the button.
    FrMouseOnMove(Left(600, 600));
    FrCursorFrameUpdate();
    const HGrTexture arrow = FrCursorCurrent().texture;
    FrMouseOnMove(Left(150, 110));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{CtlNotifyTextBtnHover}));
    FrCursorFrameUpdate();
    EXPECT_NE(FrCursorCurrent().texture, arrow) << "the button shows a cursor of its own (the hand)";
    FrMouseOnButtonDown(Left(150, 110));
    // A click message sent while the pointer holds the button must be ignored; the same message at
    // the end of the test, with nothing held, does click.
    CtlSendMsg64(b);   // while the mouse holds it
    EXPECT_TRUE(Codes().empty());
    FrMouseOnMove(Left(500, 500, 1));
    FrMouseOnButtonUp(Left(500, 500));
    std::vector<uint32_t> codes = Codes();
    // Only clicks are counted, since moving out and back in may add other codes.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CtlNotifyTextBtnClick), 0);
    FrMouseOnMove(Left(150, 110));
    FrMouseOnButtonDown(Left(150, 110));
    FrMouseOnButtonUp(Left(150, 110));
    codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CtlNotifyTextBtnClick), 1);
    CtlSendMsg64(b);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{CtlNotifyTextBtnClick}));
}

TEST_F(CtlTextBtn, KeysClickOnReleaseOrOnPress) {
    struct Case {
        uint32_t style, key;
        int onDown, onUp;
    };
    // Keys 20, 21 and 105 click on release and 22 does nothing; the on-press style moves the click
    // of key 20 from release to press.
    const Case cases[] = {{0, 20, 0, 1}, {0, 21, 0, 1}, {0, 105, 0, 1}, {0, 22, 0, 0},
                          {CtlTextBtnStyleOnPress, 20, 1, 0}};
    for (const Case& c : cases) {
        const FrameId b = Button(c.style);
        FrameSetFocus(b);
        // Drops anything that taking the focus reported, so the next count belongs to the key
        // press alone.
        g_pgNotes.clear();
        FrKeyOnDown(c.key, 0, 0);
        EXPECT_EQ(int(Codes().size()), c.onDown) << c.style << " " << c.key;
        FrKeyOnUp(c.key, 0, 0);
        EXPECT_EQ(int(Codes().size()), c.onUp) << c.style << " " << c.key;
        FrameDestroy(b);
    }
}

TEST_F(CtlTextBtn, MeasuresItsShownTextOnly) {
    // A failed decode leaves an empty text: it takes no room, whatever room there is.
    struct Case {
        const char16_t* literal;  // null: no text set at all
        float width, height;
        bool takesRoom;
    };
    // The 300 x 40 rows offer room to show that an empty text does not grow into it, while "Link"
    // has a size even when offered 0 x 0.
    const Case cases[] = {{u"Link", 0, 0, true}, {u"Link", 300, 40, true}, {u"", 0, 0, false},
                          {u"", 300, 40, false}, {nullptr, 0, 0, false}};
    for (const Case& c : cases) {
        const FrameId b = FrameCreate(parent, 0, 1, &CtlTextBtnProc, nullptr, nullptr);
        if (c.literal) CtlTextBtnSetLiteral(b, c.literal, 8);
        // Starting from -1 shows that the measure really wrote the zeros expected for an empty
        // text.
        float size[2] = {-1, -1};
        FrameMeasure(size, b, c.width, c.height);
        if (c.takesRoom) {
            EXPECT_GT(size[0], 0) << c.width;
            EXPECT_GT(size[1], 0) << c.width;
        } else {
            EXPECT_EQ(size[0], 0) << c.width;
            EXPECT_EQ(size[1], 0) << c.width;
        }
        FrameDestroy(b);
    }
}

}  // namespace
