/*
 * Drives the input method's reading and candidate windows with update records, then checks their
 * measured size, page label, selected row and scroll range. What the candidate window sends back
 * lands in a recorder table, which the fixture installs before each test and removes after it. The
 * scroll bar and row-choice tests run the position queue after an update, before they look
 * further.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlime/ctlime.h"
#include "frame/ctlimecand/ctlimecand.h"
#include "frame/ctlimereading/ctlimereading.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

// One entry per recorded call, in call order: three numbers for an operation, or a single 100 or
// 101 for the call that carries a bool.
std::vector<std::vector<uint32_t>> gImeOps;

const CtlImeOps kImeWinRecorder = {
    [](uint32_t op, uint32_t a, uint32_t b) { gImeOps.push_back({op, a, b}); },
    [](bool down) { gImeOps.push_back({down ? 100u : 101u}); },
    [](uint32_t, uint32_t) {},
    [](const char16_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {},
};

class CtlImeWindows : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gImeOps.clear();
        CtlImeSetOps(&kImeWinRecorder);
    }
    void TearDown() override {
        CtlImeSetOps(nullptr);
        FrameRootTest::TearDown();
    }
    // An empty text returns early as an empty string, because the other branch reads Data() up to
    // a terminator.
    static std::u16string Label(FrameId cand) {
        TArray<char16_t> text;
        CtlTextGetText(FrameGetChild(cand, CtlImeCandLabel), &text);
        return text.Count() ? std::u16string(text.Data()) : u"";
    }
    static void Update(FrameId cand, uint32_t vertical, uint32_t total, uint32_t selected, uint32_t start,
                       uint32_t page, uint32_t count) {
        std::u16string strings;
        // Packs the strings end to end, each with its own terminator: a count of 2 gives c0, null,
        // c1, null. Each string gets one digit, so a count above 10 would run past the character
        // 9.
        for (uint32_t i = 0; i < count; ++i) strings += std::u16string(u"c") + char16_t(u'0' + i) + u'\0';
        CtlImeCandUpdate u{vertical, total, 1, selected, start, page, count, 0, strings.c_str()};
        FrameSendMsg(cand, CtlMsgImeCandUpdate, &u, nullptr);
    }
};

TEST_F(CtlImeWindows, VerticalReadingOfOneStringIsFourRowsTall) {
    const FrameId r = FrameCreate(0, 0, 2, &CtlImeReadingProc, nullptr, nullptr);
    const float fh = FrameGetFontHeight(r);
    // With 0 in the first field the reading stands vertically, and even a single string takes four
    // rows. The later record has 1 there and fits two strings into one row.
    CtlImeReadingUpdate u{0, 1, 0, 0, u"k\0"};
    FrameSendMsg(r, CtlMsgImeReadingUpdate, &u, nullptr);
    float size[2];
    FrameMeasure(size, r, 0, 0);
    EXPECT_NEAR(size[1], 4 * fh + 6 + 4, 0.01f);   // margins 2 and 2
    CtlImeReadingUpdate flat{1, 2, 0, 0, u"a\0b\0"};
    FrameSendMsg(r, CtlMsgImeReadingUpdate, &flat, nullptr);
    FrameMeasure(size, r, 0, 0);
    EXPECT_NEAR(size[1], fh + 4, 0.01f);
}

TEST_F(CtlImeWindows, PageLabelShowsPageOrSelection) {
    const FrameId c = FrameCreate(0, 0, 1, &CtlImeCandProc, nullptr, nullptr);
    // With no selection (0xFFFFFFFF) the label counts pages: start 9 at 9 to a page is page 2, and
    // 25 candidates need 3. With a selection it counts candidates from one, so index 6 reads 7/25.
    Update(c, 0, 25, 0xFFFFFFFF, 9, 9, 9);
    EXPECT_EQ(Label(c), u"2/3");
    Update(c, 0, 25, 6, 0, 9, 9);
    EXPECT_EQ(Label(c), u"7/25");
    EXPECT_TRUE(CtlTextSelectableIsSelected(FrameGetChild(c, CtlImeCandFirstRow + 6)));
    // Rows are relative to the page start: candidate 10 on a page starting at 9 is row 1, and row
    // 6 from the previous update has to lose its mark.
    Update(c, 0, 25, 10, 9, 9, 9);
    EXPECT_FALSE(CtlTextSelectableIsSelected(FrameGetChild(c, CtlImeCandFirstRow + 6)));
    EXPECT_TRUE(CtlTextSelectableIsSelected(FrameGetChild(c, CtlImeCandFirstRow + 1)));
    EXPECT_FATAL(Update(c, 0, 25, 0, 0, 11, 9), "");
}

// Counts and positions of a candidate record are any 32-bit values the input method sends:
// the vertical list's bar spans them as far as its range reaches, without overflow.
TEST_F(CtlImeWindows, HugeCandidateCountsAndPagesAreBoundedForTheBar) {
    struct Case { uint32_t total, selected, start; int32_t last; };
    // The last position is total - 1, held to the int32 maximum: 0x80000001 gives 0x80000000,
    // which is cut to 0x7FFFFFFF. A total of 0 gives 0 and not a wrapped -1. In the third case
    // start plus page, 0xFFFFFFF7 + 9, is exactly 2^32 and would wrap to 0 in 32 bits.
    const Case cases[] = {
        {0x80000000u, 0x7FFFFFFFu, 0x7FFFFFF8u, 0x7FFFFFFF},
        {0x80000001u, 0xFFFFFFFFu, 0xFFFFFFF8u, 0x7FFFFFFF},
        {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFF7u, 0x7FFFFFFF},
        {0u, 0u, 0u, 0},
        {1u, 0u, 0u, 0},
    };
    const FrameId c = FrameCreate(0, 0, 1, &CtlImeCandProc, nullptr, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.total);
        Update(c, 1, k.total, k.selected, k.start, 9, 9);
        FrProcessPositionQueue();
        const FrameId bar = FrameGetChild(c, CtlImeCandScroll);
        ASSERT_NE(bar, 0u);
        // Starts from values that no case expects, so a range left unwritten fails the checks.
        int32_t range[2] = {-1, -1};
        FrameSendMsg(bar, CtlMsgScrollGetRange, nullptr, range);
        EXPECT_EQ(range[0], 0);
        EXPECT_EQ(range[1], k.last);
        // The same numbers also go through the horizontal layout, so the next case has to switch
        // back to the vertical one.
        Update(c, 0, k.total, k.selected, k.start, 9, 9);
        FrProcessPositionQueue();
    }
}

TEST_F(CtlImeWindows, ChoosingARowSendsItsCandidateThenCloses) {
    const FrameId c = FrameCreate(0, 0, 1, &CtlImeCandProc, nullptr, nullptr);
    FrameSetRect(c, 0, 0, 400, 40);
    Update(c, 0, 25, 12, 10, 9, 9);
    FrProcessPositionQueue();
    const FrameId third = FrameGetChild(c, CtlImeCandFirstRow + 2);
    FrMouseMsg press{0, 0, 1, 1, 1, 0, 0};
    // Row 2 of a page starting at 10 is candidate 12. The choice must be recorded before the
    // close.
    FrameNotifyParent(third, CtlNotifySelActivate, &press, nullptr);
    EXPECT_EQ(gImeOps, (std::vector<std::vector<uint32_t>>{{3, 0, 12}, {2, 0, 0}}));
    gImeOps.clear();
    FrameNotifyParent(FrameGetChild(c, CtlImeCandNext), CtlNotifyClick, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(c, CtlImeCandPrev), CtlNotifyClick, nullptr, nullptr);
    EXPECT_EQ(gImeOps, (std::vector<std::vector<uint32_t>>{{100}, {101}}));
}

}  // namespace
