// The skinned engine controls: what the button skin answers with and without its face
// style, its minimum widths, its check cells, the link button's table, and the
// appearance answers of the drop list, list, scroll bar, scroll view and pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctllist/ctllist.h"
#include "frame/ctlpage/ctlpage.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/ctlview/ctlview.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/support/rootfixture.h"
#include "platform/os/osurl.h"
#include "platform/os/osurl_internal.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictllist.h"

namespace {

// Addresses passed to SkinLauncher, in call order, copied into strings so that the caller's buffer
// may go away afterwards. SetUp empties it, so a test sees its own launches only.
std::vector<std::string> g_skinOpened;

// Takes the system launcher's place: it records the address and reports success, so a simulated
// link click opens nothing outside the test.
bool SkinLauncher(const char* address) {
    g_skinOpened.emplace_back(address);
    return true;
}

class UiCtlSkin : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_skinOpened.clear();
        OsUrlSetLauncherForTest(&SkinLauncher);
    }
    void TearDown() override {
        OsUrlSetLauncherForTest(nullptr);
        FrameRootTest::TearDown();
        FrFlushTextureCache();  // the art the skins opened
    }
    // Makes a frame under the root, 60 wide and 24 high at (10, 10), and runs the position queue
    // so the rectangle is applied before the caller measures or sends anything. Repeated calls
    // reuse child id 1, so tests must keep the returned FrameId rather than look the frame up.
    static FrameId Make(FrameProc proc, uint32_t style, void* param = nullptr) {
        const FrameId f = FrameCreate(0, style, 1, proc, param, nullptr);
        FrameSetRect(f, 10, 10, 60, 24);
        FrProcessPositionQueue();
        return f;
    }
    static std::vector<float> Margins(FrameId f) {
        // The -1 prefill tells an unanswered message from a real answer of zero margins, which the
        // pages test below expects.
        float m[4] = {-1, -1, -1, -1};
        FrameHandlerSend(f, FrameMsgMargins, nullptr, m);
        return {m[0], m[1], m[2], m[3]};
    }
};

// Checking a button moves its content without changing the room around it. The face margins go
// from {10, 11, 10, 9} to {11, 10, 9, 10}, and both add up to 20 across and 20 down; the small
// ones keep 14 and 11.
TEST_F(UiCtlSkin, ButtonMarginsOnlyWithTheFaceStyle) {
    const FrameId plain = Make(&UiCtlBtn, 0);
    EXPECT_EQ(Margins(plain), (std::vector<float>{4, 4, 4, 4}));  // the engine's own
    const FrameId face = Make(&UiCtlBtn, UiCtlBtnStyleFace);
    EXPECT_EQ(Margins(face), (std::vector<float>{10, 11, 10, 9}));
    CtlSendMsg65(face, 1);  // checked
    EXPECT_EQ(Margins(face), (std::vector<float>{11, 10, 9, 10}));
    const FrameId small = FrameCreate(0, UiCtlBtnStyleFace, 2, &CtlBtnProc, nullptr, nullptr);
    // The small size is an argument of the pushed handler, not a frame style, so the frame starts
    // on the engine's procedure and gets the skin pushed over it with the flag.
    FrameAddHandler(small, &UiCtlBtn, UiCtlBtnSmall);
    EXPECT_EQ(Margins(small), (std::vector<float>{6, 5, 8, 6}));
    CtlSendMsg65(small, 1);
    EXPECT_EQ(Margins(small), (std::vector<float>{6, 4, 8, 7}));
}

TEST_F(UiCtlSkin, ButtonPushedTwiceWithFlag2MeasuresAtLeast100) {
    const FrameId f = Make(&UiCtlBtn, UiCtlBtnStyleFace);
    float size[2];
    FrameMeasure(size, f, 1000, 1000);
    // Shows that the face button is narrower than 100 by itself, so the later result can only come
    // from the second push.
    EXPECT_LT(size[0], 100);
    FrameAddHandler(f, &UiCtlBtn, UiCtlBtnMin100);
    FrameMeasure(size, f, 1000, 1000);
    EXPECT_GE(size[0], 100);
    // Style 0 here: the minimum width holds without the face style too.
    const FrameId wide = Make(&UiCtlBtn, 0);
    FrameAddHandler(wide, &UiCtlBtn, UiCtlBtnMin120);
    FrameMeasure(size, wide, 1000, 1000);
    EXPECT_GE(size[0], 120);
}

TEST_F(UiCtlSkin, CheckCellsAndFaceFiles) {
    struct Case {
        bool disabled, pressed, checked;
        uint32_t cell;
    };
    // While enabled, the cell is 1 for pressed plus 2 for checked, so pressed and checked gives 3.
    // The disabled rows run the other way round: 4 is checked and 5 unchecked.
    const Case cells[] = {
        {false, false, false, 0}, {false, true, false, 1}, {false, false, true, 2},
        {false, true, true, 3},   {true, false, true, 4},  {true, true, false, 5},
    };
    for (const Case& c : cells) EXPECT_EQ(UiCtlBtnCheckCell(c.disabled, c.pressed, c.checked), c.cell) << c.cell;
    // The small flag selects a different file for the same remaining arguments: 195338 becomes
    // 134708, and 134705 becomes 134709.
    EXPECT_EQ(UiCtlBtnFaceFile(0x101000, 0, false, true), 195338u);
    EXPECT_EQ(UiCtlBtnFaceFile(0x101000, 0, false, false), 134702u);
    EXPECT_EQ(UiCtlBtnFaceFile(0x1000, 0, false, true), 134704u);
    EXPECT_EQ(UiCtlBtnFaceFile(0, 0, false, false), 134705u);
    EXPECT_EQ(UiCtlBtnFaceFile(0, 0, true, true), 134703u);
    EXPECT_EQ(UiCtlBtnFaceFile(0x101000, UiCtlBtnSmall, false, true), 134708u);
    EXPECT_EQ(UiCtlBtnFaceFile(0, UiCtlBtnSmall, true, false), 134707u);
    EXPECT_EQ(UiCtlBtnFaceFile(0, UiCtlBtnSmall, false, false), 134709u);
}

TEST_F(UiCtlSkin, ButtonAnswersItsCheckBoxMetrics) {
    // Only the engine's check style is set, so the box metrics must not depend on the face style.
    const FrameId f = Make(&UiCtlBtn, CtlBtnStyleCheck);
    float box[3] = {0, 0, 0};
    FrameSendMsg(f, CtlMsgBtnBoxMetrics, nullptr, box);
    EXPECT_EQ(std::vector<float>(box, box + 3), (std::vector<float>{18, 18, 4}));
}

TEST_F(UiCtlSkin, LinkButtonShowsItsTextAndOpensItsEntry) {
    // The create parameter is the link index itself cast to a pointer, not an address to read
    // from.
    const FrameId link = Make(&UiCtlUrl, 0, reinterpret_cast<void*>(uintptr_t{25}));
    // Sends the click notice as the inner text button would, without any mouse input. Index 25
    // must lead to address entry 51, and the expected text is fetched from the same table the
    // control uses.
    FrameNotifyParent(link, CtlNotifyTextBtnClick, nullptr, nullptr);
    char want[256];
    OsUrlGet(51, sizeof want, want);
    EXPECT_EQ(g_skinOpened, std::vector<std::string>{want});
    EXPECT_EQ(UiCtlUrlGetLink(25).textId, 87523u);
    // Retargets the live control: index 11 leads to entry 4. Two launches are recorded by then, so
    // only the last is compared.
    FrameSendMsg(link, UiCtlMsgUrlSetLink, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    FrameNotifyParent(link, CtlNotifyTextBtnClick, nullptr, nullptr);
    OsUrlGet(4, sizeof want, want);
    EXPECT_EQ(g_skinOpened.back(), want);
    // The table's spot checks: 14..23 run in step.
    EXPECT_EQ(UiCtlUrlGetLink(14).entry, 40u);
    EXPECT_EQ(UiCtlUrlGetLink(23).textId, 87524u);
    EXPECT_EQ(UiCtlUrlGetLink(0).textId, 40153u);
}

// Creates the root itself, because the death test below runs without the fixture.
void SkinMakeLink26() {
    FrRootCreate();
    FrameCreate(0, 0, 1, &UiCtlUrl, reinterpret_cast<void*>(uintptr_t{26}), nullptr);
}

TEST(UiCtlSkinDeath, LinkIndex26IsFatal) {
    // The threadsafe style runs the statement in a freshly started process, so the root made there
    // does not meet frames or state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SkinMakeLink26(), ::testing::ExitedWithCode(1), "");
}

TEST_F(UiCtlSkin, DropListRedrawsOnEnableAndHover) {
    const FrameId f = Make(&UiCtlDropList, 0);
    FrContentUpdate(0);
    ASSERT_EQ(FrContentInvalidMask(f), 0u);
    FrameEnable(f, 0);
    EXPECT_NE(FrContentInvalidMask(f), 0u);
    // Clears the redraw request left by disabling; otherwise the hover check would pass even if
    // hovering did nothing. The frame stays disabled from here on, so the hover redraw, margins
    // and popup answers must all work in that state.
    FrContentUpdate(0);
    uint32_t entered = 1;
    FrameHandlerSend(f, FrameMsgHover, &entered, nullptr);
    EXPECT_NE(FrContentInvalidMask(f), 0u);
    EXPECT_EQ(Margins(f), (std::vector<float>{14, 9, 36, 11}));
    CtlDropPopup popup{};
    FrameSendMsg(f, CtlMsgDropPopup, nullptr, &popup);
    EXPECT_EQ(popup.proc, &UiCtlDropListPopup);
    EXPECT_EQ(std::vector<float>({popup.xOffset, popup.widthAdd, popup.yBelow, popup.yAbove}),
              (std::vector<float>{4, -4, 5, -5}));
}

TEST_F(UiCtlSkin, ScrollBarListViewAndPagesAnswerTheGameParts) {
    const FrameId bar = Make(&UiCtlScroll, 0);
    float metrics[2] = {0, 0};
    FrameSendMsg(bar, CtlMsgScrollMetrics, nullptr, metrics);
    EXPECT_EQ(std::vector<float>(metrics, metrics + 2), (std::vector<float>{16, 16}));
    // The first argument picks the base cell, 1 for 1 and 0 for 2, and a true second argument adds
    // 2.
    EXPECT_EQ(UiCtlScrollArrowCell(1, false), 1u);
    EXPECT_EQ(UiCtlScrollArrowCell(1, true), 3u);
    EXPECT_EQ(UiCtlScrollArrowCell(2, false), 0u);
    EXPECT_EQ(UiCtlScrollArrowCell(2, true), 2u);

    CtlListCreate create{1, nullptr, nullptr};
    const FrameId list = Make(&UiCtlList, 0, &create);
    CtlListMetrics lm{};
    FrameSendMsg(list, CtlListMsgMetrics, nullptr, &lm);
    // The list and the scroll view below both hand back UiCtlScroll, the procedure measured above,
    // so the bars they ask for get the same skin.
    EXPECT_EQ(lm.scrollSkin, &UiCtlScroll);
    EXPECT_EQ(std::vector<float>({lm.left, lm.bottom, lm.right, lm.top, lm.rowGap, lm.columnGap}),
              (std::vector<float>{4, 2, 4, 2, 2, 2}));

    const FrameId view = Make(&UiCtlScrollView, 0);
    FrameProc skin = nullptr;
    FrameSendMsg(view, CtlMsgViewSkin, nullptr, &skin);
    EXPECT_EQ(skin, &UiCtlScroll);

    // The engine asks with 0 while its tab row is shown, with 1 while it is hidden.
    const FrameId pages = Make(&UiCtlPage, 0);
    CtlPageMetrics pm{};
    FrameSendMsg(pages, CtlMsgPageMetrics, nullptr, &pm);
    EXPECT_EQ(pm.pageSkin, &UiCtlPageBack);
    EXPECT_EQ(pm.tabSkin, &UiCtlTabBtn);
    EXPECT_EQ(std::vector<float>({pm.leftInset, pm.tabGap, pm.pageGap, pm.rowHeight, pm.minTabWidth}),
              (std::vector<float>{8, 0, -2, 26, 0}));
    // The struct is reused on purpose: it still holds the first answer, so the null skin and zero
    // height must have been written by this second one.
    FrameSendMsg(pages, CtlMsgPageMetrics, reinterpret_cast<void*>(uintptr_t{1}), &pm);
    EXPECT_EQ(pm.pageSkin, nullptr);
    EXPECT_EQ(pm.rowHeight, 0);
    EXPECT_EQ(Margins(pages), (std::vector<float>{0, 0, 0, 0}));
}

// Skinned pages with two tabs: a row 26 high inside the control's top edge, starting 8
// in, the tabs in the game's tab art, and the pages beneath it overlapping it by 2. A
// lone tab hidden by its style leaves the whole control to its page, without art.
TEST_F(UiCtlSkin, SkinnedPagesKeepTheirTabRowInside) {
    struct Case {
        uint32_t style;
        int32_t pages;
        float tab[4];    // the first tab's outer rectangle, {0, 0, 0, 0}: none shown
        float page[4];   // page 0's outer rectangle
        bool art;        // the tab art pushed on the tabs
    };
    // The control spans 10 to 310 across and 10 to 270 up, y growing upwards. The row's bottom is
    // 270 - 26 = 244, the first tab starts at 10 + 8 = 18, and the page's top is 244 + 2 = 246.
    // The -1 is a filler: the tab's right edge is only checked to lie beyond its left.
    const Case cases[] = {
        {0, 2, {18, 244, -1, 270}, {10, 10, 310, 246}, true},
        {CtlPageStyleHideLoneTab, 1, {0, 0, 0, 0}, {10, 10, 310, 270}, false},
    };
    for (const Case& c : cases) {
        const FrameId pages = FrameCreate(0, c.style, 1, &UiCtlPage, nullptr, nullptr);
        FrameSetRect(pages, 10, 10, 300, 260);
        for (int32_t i = 0; i < c.pages; ++i)
            CtlPageAdd(pages, nullptr, 0, i, nullptr, nullptr);
        FrProcessPositionQueue();
        // The first tab is the child with id uint32_t(-1), while page 0 has id 0.
        const FrameId tab = FrameGetChild(pages, uint32_t(-1));
        float t[4], p[4];
        FrameGetOuterRect(t, tab);
        FrameGetOuterRect(p, FrameGetChild(pages, 0));
        EXPECT_EQ(std::vector<float>(p, p + 4), std::vector<float>(c.page, c.page + 4)) << c.style;
        if (c.art) {
            EXPECT_EQ(t[0], c.tab[0]);
            EXPECT_EQ(t[1], c.tab[1]);
            EXPECT_EQ(t[3], c.tab[3]) << "the row's top is the control's";
            EXPECT_GT(t[2], t[0]);
        } else {
            EXPECT_FALSE(FrameIsEnabled(tab)) << "no row";
        }
        // Comparing the match with the flag tests both ways: margins must equal the art's when it
        // is expected and differ when it is not.
        EXPECT_EQ(Margins(tab) == (std::vector<float>{16, 4, 16, 12}), c.art) << "the selected tab's art margins";
        FrameDestroy(pages);
    }
}

}  // namespace
