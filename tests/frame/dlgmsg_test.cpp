/*
 * Builds message boxes under a recording parent frame and checks their buttons, notifications,
 * size, scrolling and icon. A box is given its text, measured and laid out before a test presses
 * its children or reads rectangles. What the box reports goes up to the parent's procedure, which
 * appends it to g_dmNotes; SetUp empties that list, and a test that checks again empties it first,
 * because the comparisons cover the whole list. The icon list is held outside the boxes, so the
 * icon test releases it before and after use.
 */
#include "frame/dlgmsg/dlgmsg.h"

#include <gtest/gtest.h>

#include <climits>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "support/fatal.h"

namespace {

// One notification the parent heard; arg keeps the raw pointer bits, so a value passed as a
// pointer, such as the check state 1, compares directly.
struct DmNote {
    uint32_t code;
    uintptr_t arg;
    bool operator==(const DmNote&) const = default;
};
std::vector<DmNote> g_dmNotes;

// Codes below 6 are dropped, so creation and destruction notices do not disturb the comparisons;
// every message still goes on to the base handler.
uint32_t DmParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) g_dmNotes.push_back({n->code, reinterpret_cast<uintptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

class DlgMsg : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_dmNotes.clear();
        parent = FrameCreate(0, 0, 0, &DmParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // The text has to be set before measuring, since the size depends on it, and the position
    // queue has to run before rectangles are read. All boxes share child id 7 under the parent.
    FrameId Box(uint32_t style, const char16_t* literal = u"Short.") {
        const FrameId box = FrameCreate(parent, style, 7, &DlgMsgProc, nullptr, nullptr);
        FrameSendMsg(box, DlgMsgMsgSetLiteral, const_cast<char16_t*>(literal), nullptr);
        float size[2];
        FrameMeasure(size, box, 0, 0);
        FrameSetRect(box, 0, 0, size[0], size[1]);
        FrProcessPositionQueue();
        return box;
    }
    // The box's buttons in creation order.
    static std::vector<uint32_t> Buttons(FrameId box) {
        std::vector<uint32_t> ids;
        // The check box is excluded by id, as it may run on the same button procedure.
        for (FrameId c = FrameGetRelative(box, FrRelCreatedFirst, 0); c;
             c = FrameGetRelative(box, FrRelCreatedNext, c))
            if (FrameHasHandler(c, &CtlBtnProc) && FrameGetChildId(c) != DlgMsgCheck) ids.push_back(FrameGetChildId(c));
        return ids;
    }
    FrameId parent = 0;
};

TEST_F(DlgMsg, StylesChooseTheButtons) {
    struct Case {
        uint32_t style;
        std::vector<uint32_t> buttons;
    };
    // Bit 0x4000 needs 0x1000 beside it to give buttons 6 and 4; alone it falls back to the single
    // button 2, as style 0 does.
    const Case cases[] = {
        {0, {2}},
        {0x400, {2}},
        {0x2000, {5}},
        {0x2000 | 0x400, {5, 2}},
        {0x4000 | 0x1000, {6, 4}},
        {0x4000 | 0x1000 | 0x400, {6, 4, 2}},
        {0x4000, {2}},
    };
    for (const Case& c : cases) {
        const FrameId box = Box(c.style);
        EXPECT_EQ(Buttons(box), c.buttons) << std::hex << c.style;
        // The style test returns the masked bits, so comparing with the full mask demands both of
        // them, not just one.
        EXPECT_TRUE(FrameTestStyle(box, 0x30) == 0x30) << "modal and top-level";
        FrContentUpdate(0);
        EXPECT_NE(FrContentBackdrop(box), nullptr) << "the engine gives its class's modal frames a backdrop";
        FrameDestroy(box);
    }
    // One button answers both Enter and Escape.
    const FrameId one = Box(0);
    EXPECT_EQ(FrameTestStyle(FrameGetChild(one, 2), 0x1800), 0x1800u);
}

TEST_F(DlgMsg, ButtonsReportAndClose) {
    const FrameId box = Box(0);
    CtlSendMsg64(FrameGetChild(box, 2));
    EXPECT_EQ(g_dmNotes, (std::vector<DmNote>{{DlgMsgNotifyButton2, 0}}));
    EXPECT_FALSE(FrameIsValid(box));

    struct Case {
        uint32_t style, button, code;
    };
    // The expected code is the button id plus 5: button 5 reports 10, 2 reports 7, 6 reports 11
    // and 4 reports 9.
    const Case cases[] = {{0x2000 | 0x400, 5, 10}, {0x2000 | 0x400, 2, 7}, {0x4000 | 0x1000 | 0x400, 6, 11},
                          {0x4000 | 0x1000 | 0x400, 4, 9}};
    for (const Case& c : cases) {
        g_dmNotes.clear();
        const FrameId b = Box(c.style);
        CtlSendMsg64(FrameGetChild(b, c.button));
        EXPECT_EQ(g_dmNotes, (std::vector<DmNote>{{c.code, 0}})) << c.button;
        EXPECT_FALSE(FrameIsValid(b));
    }

    // With 0x40000 the box stays.
    g_dmNotes.clear();
    const FrameId stays = Box(DlgMsgStyleStay);
    CtlSendMsg64(FrameGetChild(stays, 2));
    EXPECT_EQ(g_dmNotes, (std::vector<DmNote>{{DlgMsgNotifyButton2, 0}}));
    EXPECT_TRUE(FrameIsValid(stays));
    // Escape reaches the one button too.
    g_dmNotes.clear();
    // This relies on the box having survived the press above; the list was emptied, so the one
    // entry must come from the key.
    FrKeyOnDown(FrKeyEscape, 0, 0);
    FrKeyOnUp(FrKeyEscape, 0, 0);
    EXPECT_EQ(g_dmNotes, (std::vector<DmNote>{{DlgMsgNotifyButton2, 0}}));
}

TEST_F(DlgMsg, CheckBoxReportsWithoutClosing) {
    const FrameId box = Box(DlgMsgStyleCheck);
    const FrameId check = FrameGetChild(box, DlgMsgCheck);
    ASSERT_TRUE(check);
    // A mask of all ones returns the whole style, so any extra bit fails here.
    EXPECT_EQ(FrameTestStyle(check, ~0u), 0x2300u);
    // Two presses toggle the box on and off again, hence the arguments 1 and then 0.
    CtlSendMsg64(check);
    CtlSendMsg64(check);
    EXPECT_EQ(g_dmNotes, (std::vector<DmNote>{{DlgMsgNotifyChecked, 1}, {DlgMsgNotifyChecked, 0}}));
    EXPECT_TRUE(FrameIsValid(box));
    // The new state travels as the pointer value itself; the query below writes through its output
    // pointer instead.
    FrameSendMsg(box, DlgMsgMsgSetChecked, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    uint32_t checked = 0;
    FrameSendMsg(box, DlgMsgMsgIsChecked, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_EQ(g_dmNotes.size(), 2u) << "set quietly";
    const FrameId plain = Box(0);
    EXPECT_FATAL(FrameSendMsg(plain, DlgMsgMsgIsChecked, nullptr, &checked), "");
    EXPECT_FATAL(FrameSendMsg(box, DlgMsgMsgIsChecked, nullptr, nullptr), "");
}

TEST_F(DlgMsg, MeasuresAtLeastTheBoxAndTheWideText) {
    float size[2];
    const FrameId small = Box(0);
    FrameMeasure(size, small, 0, 0);
    EXPECT_GE(size[0], 330);
    EXPECT_GE(size[1], 130);

    std::u16string longText;
    for (int i = 0; i < 60; ++i) longText += u"word ";
    FrameMeasure(size, Box(0, longText.c_str()), 0, 0);
    // Saved because the next measurement overwrites size.
    const float narrow = size[0];
    FrameMeasure(size, Box(DlgMsgStyleWide, longText.c_str()), 0, 0);
    EXPECT_LE(narrow, 360 + 1);
    EXPECT_GT(size[0], 400) << "the text is measured against 560";
    EXPECT_LE(size[0], 560 + 1);
}

// A message of 20,000 lines in a box of fixed size: its view scrolls to the last line,
// far past a 16-bit offset, and the text's bottom then sits at the bottom of the view,
// above the buttons.
TEST_F(DlgMsg, AVeryLongMessageScrollsToItsLastLine) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i) text += u"line\n";
    const FrameId box = FrameCreate(parent, 0, 7, &DlgMsgProc, nullptr, nullptr);
    FrameSendMsg(box, DlgMsgMsgSetLiteral, const_cast<char16_t*>(text.c_str()), nullptr);
    // A fixed rectangle replaces the measured one used elsewhere, so the text cannot fit and the
    // view must scroll.
    FrameSetRect(box, 100, 100, 400, 300);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    const FrameId view = FrameGetChild(box, DlgMsgText);
    ASSERT_NE(view, 0u);
    // Asks for far more than the range; the position must be held at max - page + 1, so a max of
    // 280000 with a page of 100 would give 279901.
    CtlViewSetVScrollPos(view, INT32_MAX);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    CtlViewBarState s{};
    CtlViewGetVScroll(view, &s);
    ASSERT_GT(s.max, 20000 * 14);   // every line measured
    EXPECT_EQ(s.pos, s.max - s.page + 1);
    float area[4], content[4], button[4];
    FrameGetOuterRect(area, FrameGetChild(view, CtlViewArea));
    FrameGetOuterRect(content, CtlViewGetContent(view));
    FrameGetOuterRect(button, FrameGetChild(box, DlgMsgButton2));
    // Index 1 is the bottom edge and index 3 the top, with y growing upwards: the content ends
    // just above the view's bottom and reaches over 260000 units past its top.
    EXPECT_FLOAT_EQ(content[1], area[1] + 1);
    EXPECT_GT(content[3], area[3] + 20000 * 13);
    EXPECT_GE(area[1], button[3]);
}

TEST_F(DlgMsg, IconStyleWithoutListMakesAnEmptyImage) {
    // Drops a list an earlier test may have left, so the icon really starts without one.
    DlgMsgReleaseIconList();
    const FrameId box = Box(DlgMsgStyleIcon1);
    const FrameId icon = FrameGetChild(box, DlgMsgIcon);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(FrameHasHandler(icon, &CtlImgProc));
    FrProcessPositionQueue();
    const std::vector<float> r = Outer(icon);
    EXPECT_FLOAT_EQ(r[2] - r[0], 56);
    EXPECT_FLOAT_EQ(r[3] - r[1], 56);
    EXPECT_FATAL(DlgMsgSetIconList(nullptr), "");

    // With a list the icon shows its cell.
    const ImgSize cell{8, 8};
    const HFrameImageList list = FrImageListCreateBlank(ImgFormatArgb8888, 7, 0, &cell, 0);
    for (int i = 0; i < 3; ++i) FrImageListAllocCell(list);
    DlgMsgSetIconList(list);
    // The test gives up its own handle at once; the list must still be there afterwards, so the
    // setter has to keep its own hold on it.
    HandleClose(list);
    EXPECT_TRUE(DlgMsgGetIconList());
    const FrameId withIcon = Box(DlgMsgStyleIcon2);
    EXPECT_TRUE(FrameGetChild(withIcon, DlgMsgIcon));
    DlgMsgReleaseIconList();
}

}  // namespace
