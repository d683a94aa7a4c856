// The tip button passes its button's own codes, enable state and control messages
// through and trims the tooltip's margins; the bullet's two cells; the auto-complete
// edit's popup box, turned when the list opens above the edit.
#include "ui/ctl/uictltipbtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctleditautocomplete/ctleditautocomplete.h"
#include "frame/ctlview/ctlview.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "ui/ctl/uictlautocomplete.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictledit.h"

namespace {

// Holds the codes that reach the parent from its child 2, in order of arrival. It is a global
// because a frame procedure has no access to the fixture, so SetUp has to empty it for each test.
std::vector<uint32_t> g_tipBtnCodes;

// The message is checked before `arg` is read as a notify record, since other messages may carry
// something else there. Only child 2, the id under which the test makes the tip, is recorded.
uint32_t TipBtnParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent && static_cast<const FrameNotifyRecord*>(arg)->childId == 2)
        g_tipBtnCodes.push_back(static_cast<const FrameNotifyRecord*>(arg)->code);
    return 0;
}

class UiCtlTipButtonTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_tipBtnCodes.clear();
    }
    // Returns the four margins as a vector so one comparison covers them all. Entries 0 and 2 add
    // to the width, 1 and 3 to the height.
    static std::vector<float> Margins(FrameId f) {
        float m[4];
        FrameGetMargins(m, f);
        return {m[0], m[1], m[2], m[3]};
    }
};

TEST_F(UiCtlTipButtonTest, ButtonInATipBoxPassesItsOwnCodesAndFollowsTheBox) {
    const FrameId parent = FrameCreate(0, 0, 1, &TipBtnParentProc, nullptr, nullptr);
    const char16_t* text = TextEncodeString(3);
    // The 0x4 is given so that its absence on the button below shows that the tip does not hand
    // its low style bits down.
    const uint32_t style = 0x40000 | 0x4;
    const FrameId tip = FrameCreate(parent, style, 2, &UiCtlTipButtonProc, const_cast<char16_t*>(text), nullptr);
    const FrameId button = FrameGetChild(tip, UiTipButtonChildButton);
    ASSERT_NE(button, 0u);
    g_tipBtnCodes.clear();  // the engine's own codes of the tip's making
    EXPECT_TRUE(FrameHasHandler(button, &UiCtlBtn));
    EXPECT_TRUE(FrameTestStyle(button, 0x40000 | 0x280));
    EXPECT_FALSE(FrameTestStyle(button, 0x4));  // the low bits are replaced

    // The box's margins less 2 on each side.
    const FrameId box = FrameCreate(0, 0, 3, &UiCtlTip, nullptr, nullptr);
    // The expected margins come from a real UiCtlTip box instead of fixed numbers, so the test
    // follows the box if its margins change.
    std::vector<float> expect = Margins(box);
    for (float& m : expect) m -= 2;
    EXPECT_EQ(Margins(tip), expect);

    // A control message reaches the button, whose click comes back out; the button's
    // own codes up to 5 stay inside.
    FrameSendMsg(tip, CtlMsgBtnClick, nullptr, nullptr);
    // Comparing the whole list also proves that the click arrives once and that no other code
    // comes with it.
    EXPECT_EQ(g_tipBtnCodes, (std::vector<uint32_t>{CtlNotifyClick}));
    g_tipBtnCodes.clear();
    // These are sent from the button, so the tip is the one that receives them and must not pass
    // them on. The click recorded above had to be cleared first for the empty list to mean
    // anything.
    for (uint32_t code : {FrameNotifyPosition, FrameNotifyMouseDown})
        FrameNotifyParentInternal(button, code, nullptr, nullptr);
    EXPECT_TRUE(g_tipBtnCodes.empty());

    // Measured as the button.
    float own[2], inner[2];
    FrameMeasure(inner, button, 500, 500);
    FrameMeasure(own, tip, 500, 500);
    const std::vector<float> m = Margins(tip);
    EXPECT_FLOAT_EQ(own[0], inner[0] + m[0] + m[2]);
    EXPECT_FLOAT_EQ(own[1], inner[1] + m[1] + m[3]);

    // Going 0, 1, 0 checks both directions: enabling the tip must bring the mouse kinds to tip and
    // button alike, and disabling it must take them away again.
    struct Case {
        uint32_t enable, kinds;
    } cases[] = {{0, 0}, {1, FrMouseLeft | FrMouseHover}, {0, 0}};
    for (const Case& c : cases) {
        FrameEnable(tip, c.enable);
        EXPECT_EQ(FrameIsEnabled(button), c.enable);
        EXPECT_EQ(FrameSetMouseFlags(tip, 0, 0), c.kinds) << c.enable;
        EXPECT_EQ(FrameSetMouseFlags(button, 0, 0), c.kinds) << c.enable;
    }
}

TEST_F(UiCtlTipButtonTest, BulletShowsCellZeroForAFlagAndMeasuresTen) {
    const FrameId bullet = FrameCreate(0, 0, 1, &UiCtlBulletProc, nullptr, nullptr);
    EXPECT_EQ(UiCtlBulletCell(bullet), 0u);  // as created
    // Any nonzero flag selects cell 0, and 7 is there to show that the flag is not used as a cell
    // number. As the bullet starts at cell 0, the first case already has to change it.
    struct Case {
        uintptr_t flag;
        uint32_t cell;
    } cases[] = {{0, 1}, {1, 0}, {0, 1}, {7, 0}};
    for (const Case& c : cases) {
        // The flag travels as the pointer value itself, so a zero flag arrives as a null argument.
        FrameSendMsg(bullet, UiBulletMsgSet, reinterpret_cast<void*>(c.flag), nullptr);
        EXPECT_EQ(UiCtlBulletCell(bullet), c.cell) << c.flag;
    }
    EXPECT_EQ(Margins(bullet), (std::vector<float>{0, 0, 2, 0}));
    float size[2];
    FrameMeasure(size, bullet, 100, 100);
    EXPECT_FLOAT_EQ(size[0], 12);  // 10 and the right margin
    EXPECT_FLOAT_EQ(size[1], 10);
}

class UiCtlAutoCompleteTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, nullptr, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // Makes an edit at height y and types one letter to open its popup. The first run of the
    // position queue settles the edit's rectangle before the list opens, the second settles the
    // popup before the caller measures it.
    FrameId OpenAt(float y) {
        const FrameId e = FrameCreate(parent, 0, 1, &UiCtlEditAutoCompleteProc, nullptr, nullptr);
        FrameSetRect(e, 100, y, 300, 30);
        FrProcessPositionQueue();
        // The length is spelled out because the names are separated by zeros: two names of four
        // letters and a zero each make 10. Without it the string would end after the first name.
        const std::u16string names(u"Abel\0Adam\0", 10);
        CtlEditAutoCompleteSet(e, names.data(), uint32_t(names.size()));
        FrameSetFocus(e);
        uint32_t words[3] = {u'a', 0, 0};
        FrameHandlerSend(e, FrameMsgChar, words, nullptr);
        FrProcessPositionQueue();
        return e;
    }
    FrameId parent = 0;
};

TEST_F(UiCtlAutoCompleteTest, PopupIsTheGameBoxTurnedWhenItOpensAbove) {
    // At 500 the list has room below the edit; at 10 it has not and opens above. Turning the popup
    // swaps its second and fourth margins, 4 and 2.
    struct Case {
        float editY;
        bool above;
        std::vector<float> margins;
    } cases[] = {{500, false, {4, 4, 4, 2}}, {10, true, {4, 2, 4, 4}}};
    for (const Case& c : cases) {
        const FrameId edit = OpenAt(c.editY);
        EXPECT_TRUE(FrameHasHandler(edit, &UiCtlEditBox));
        const FrameId popup = FrameGetChild(edit, 0);
        ASSERT_NE(popup, 0u) << c.editY;
        EXPECT_TRUE(FrameHasHandler(popup, &UiCtlAutoCompletePopup));
        EXPECT_EQ(UiAutoCompletePopupTurned(popup), c.above) << c.editY;
        float m[4];
        FrameGetMargins(m, popup);
        EXPECT_EQ(std::vector<float>(m, m + 4), c.margins) << c.editY;
        // One unit in from the edit's left edge, one narrower.
        float p[4], e[4];
        FrameGetOuterRect(p, popup);
        FrameGetOuterRect(e, edit);
        EXPECT_FLOAT_EQ(p[0], e[0] + 1);
        // Starting 1 further right and being 2 narrower leaves the popup's right edge 1 unit
        // inside the edit's as well.
        EXPECT_FLOAT_EQ(p[2] - p[0], (e[2] - e[0]) - 2);
        const FrameId list = CtlViewGetContent(popup);
        ASSERT_NE(list, 0u);
        const FrameId item = FrameGetRelative(list, FrRelCreatedFirst, 0);
        ASSERT_NE(item, 0u);
        EXPECT_TRUE(FrameHasHandler(item, &UiCtlTextSel));
        // Focus is released and the edit destroyed in each round, because the next one creates its
        // edit under the same parent with the same id.
        FrameSetFocus(0);
        FrameDestroy(edit);
    }
}

}  // namespace
