// The credits category frame: the roll rises 16 units a second and is destroyed after
// its height plus the window's; the browsable window follows its campaign list; a
// category without rows is empty; a line shows its row's non-empty columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltext/ctltext.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/catalog/constregion.h"
#include "text/text/text.h"
#include "ui/ctl/uicredits.h"
#include "ui/pregame/servedstrings.h"
#include "ui/pregame/uicreditsline.h"
#include "text/strings/textdecode.h"

namespace {

uint32_t g_creditsNowMs = 0;
uint32_t CreditsTestClock() { return g_creditsNowMs; }

class CreditsCategoryTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_creditsNowMs = 70000;
        UiCreditsSetClock(&CreditsTestClock);
    }
    void TearDown() override {
        UiTestLetGoOfServedStrings();
        UiCreditsSetClock(nullptr);
        FrameRootTest::TearDown();
    }
    static uint32_t Lines(FrameId list) {
        uint32_t n = 0, id = 0;
        FrameId item = 0;
        CtlFrameListFindItem(list, CtlListFirst, 0, &item, &id);
        while (item) {
            ++n;
            CtlFrameListFindItem(list, CtlListAfter, id, &item, &id);
        }
        return n;
    }
    static void Step(uint32_t ms) {
        g_creditsNowMs += ms;
        FrTimeStepMsg step{ms / 1000.0f, ms / 1000.0f};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
    }
};

TEST_F(CreditsCategoryTest, CategoriesFillTheListInTableOrder) {
    const FrameId roll = FrameCreate(0, FrameStyleFillParent, 1, &CreditsCategoryProc, nullptr, nullptr);
    const FrameId list = CreditsCategoryList(roll);
    ASSERT_NE(list, 0u);
    struct Case {
        uint32_t category, lines;
    } cases[] = {{2, 41}, {1, 0}, {4, 83}, {3, 85}, {9, 0}};
    for (const Case& c : cases) {
        FrameSendMsg(roll, CreditsMsgShow, reinterpret_cast<void*>(uintptr_t(c.category)), nullptr);
        EXPECT_EQ(Lines(list), c.lines) << c.category;
    }
}

TEST_F(CreditsCategoryTest, RollRisesSixteenUnitsASecondAndEndsAfterBothHeights) {
    const FrameId roll = FrameCreate(0, FrameStyleFillParent, 1, &CreditsCategoryProc, nullptr, nullptr);
    FrameSendMsg(roll, CreditsMsgShow, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    const FrameId list = CreditsCategoryList(roll);
    FrameInvalidatePosition(roll);
    const std::vector<float> start = Outer(list);
    const float height = start[3] - start[1];
    EXPECT_FLOAT_EQ(start[3], 0);  // just below the window
    Step(1000);
    EXPECT_FLOAT_EQ(Outer(list)[1], start[1] + 16);
    // 1000 + height units take (1000 + height) / 16 seconds; whole seconds from here.
    const float total = 1000 + height;
    uint32_t seconds = 1;
    while (CreditsCategoryList(roll)) {
        ASSERT_LT(seconds, 200u);
        Step(1000);
        ++seconds;
    }
    EXPECT_GT(16.0f * float(seconds), total);
    EXPECT_LE(16.0f * float(seconds - 1), total);
    Step(1000);  // a step after the end finds nothing to move
    EXPECT_EQ(CreditsCategoryList(roll), 0u);
}

TEST_F(CreditsCategoryTest, BrowsableWindowFollowsItsCampaignList) {
    const FrameId window = FrameCreate(0, 0x420, 1, &CreditsCategoryProc, nullptr, nullptr);
    FrameSetRect(window, 100, 100, 400, 500);
    const FrameId drop = FrameGetChild(window, CreditsChildCampaigns);
    ASSERT_NE(drop, 0u);
    ASSERT_EQ(CtlQueryArgMsg68(drop), CreditsCampaignCount);
    for (int32_t i = 0; i < int32_t(CreditsCampaignCount); ++i) EXPECT_EQ(CtlQueryPairMsg72(drop, i), uint32_t(i + 1));
    const FrameId list = CreditsCategoryList(window);
    ASSERT_NE(list, 0u);

    FrameSendMsg(window, CreditsMsgShow, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_EQ(CtlQueryArgMsg70(drop), 2);
    EXPECT_EQ(Lines(list), 85u);
    // The player picks the fourth campaign.
    FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{3}), nullptr);
    FrameNotifyParent(drop, CtlNotifyDropSelection, nullptr, nullptr);
    EXPECT_EQ(Lines(list), 83u);
    // The drop list sits on top of the scroll view, both the window's width.
    const std::vector<float> d = Outer(drop), v = Outer(FrameGetChild(window, CreditsChildList));
    EXPECT_FLOAT_EQ(d[0], v[0]);
    EXPECT_FLOAT_EQ(d[2], v[2]);
    EXPECT_LE(v[3], d[1] + 0.01f);
}

TEST_F(CreditsCategoryTest, LineShowsTheRowsNonEmptyColumns) {
    struct Case {
        CreditRow row;
        std::u16string expect;
    } cases[] = {
        {{2, 3, 100270, 4, 100270}, TextAppendString(TextEncodeString(3), 4)},
        {{2, 100270, 100270, 100270, 5}, TextEncodeString(5)},
        {{2, 100270, 100270, 100270, 100270}, u""},
    };
    uint32_t id = 1;
    for (Case& c : cases) {
        const FrameId line = FrameCreate(0, 0, id++, &CreditsLineProc, &c.row, nullptr);
        TArray<char16_t> source;
        CtlTextGetSource(line, &source);
        EXPECT_EQ(std::u16string(source.Count() ? source.Data() : u""), c.expect) << c.row.text1;
    }
}

// Once the string files are read every row of a category shows a text, each one line
// high: a spacer row (a single space) keeps a line's height rather than collapsing.
TEST_F(CreditsCategoryTest, EveryRowShowsATextOneLineHigh) {
    UiTestServeStrings();
    std::vector<FrameId> lines;
    uint32_t position = 0, id = 1;
    while (const CreditRow* row = ConstNextCredit(2, &position))
        lines.push_back(FrameCreate(0, 0, id++, &CreditsLineProc, const_cast<CreditRow*>(row), nullptr));
    ASSERT_EQ(lines.size(), 41u);
    std::vector<float> heights;
    for (int i = 0; i < 400; ++i) {
        TextUpdate(32);
        heights.clear();
        for (FrameId line : lines) {
            float size[2] = {};
            FrameMeasure(size, line, 2000, 1000);
            heights.push_back(size[1]);
        }
        if (*std::min_element(heights.begin(), heights.end()) > 0) break;
    }
    const float first = heights[0];
    EXPECT_GT(first, 0.0f);
    for (size_t i = 0; i < heights.size(); ++i) EXPECT_FLOAT_EQ(heights[i], first) << "row " << i;
}

}  // namespace
