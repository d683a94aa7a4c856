// The drop menu's open and close by clicks (a click just after the list lost the mouse
// does not reopen it), the group header's fixed style and the shy text's fades.
#include "ui/ctl/uictldropmenu.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "ui/ctl/uictlgroup.h"
#include "ui/ctl/uictlseparator.h"

namespace {

// Codes the menu sent to its parent, in order. Tests clear it midway when they care only about
// what follows.
std::vector<uint32_t> g_menuCodes;

// Serves as the menu's parent and also as a do-nothing procedure for plain frames, since it
// answers 0 to everything.
uint32_t MenuParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent) {
        const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
        // Codes up to FrameNotifyMouseDown are dropped, so the presses themselves do not mix with
        // the menu's own codes.
        if (code > FrameNotifyMouseDown) g_menuCodes.push_back(code);
    }
    return 0;
}

class UiCtlDropMenuTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        g_menuCodes.clear();
    }
    // Sends the press straight to the button's handlers, without hover or capture. No release is
    // needed, because the button acts on the press.
    static void Click(FrameId button) {
        FrMouseMsg m{0, 0, 1, 1, 1, 1, 0};
        FrameHandlerSend(button, FrameMsgButtonDown, &m, nullptr);
    }
};

TEST_F(UiCtlDropMenuTest, ClickingTogglesTheListAndALateClickOnlyCloses) {
    const FrameId parent = FrameCreate(0, 0, 1, &MenuParentProc, nullptr, nullptr);
    UiDropMenuInit init{&UiCtlDropMenuButtonProc, nullptr};
    const FrameId menu = FrameCreate(parent, 0, 2, &UiCtlDropMenuProc, &init, nullptr);
    const FrameId button = FrameGetChild(menu, UiDropMenuChildButton);
    ASSERT_NE(button, 0u);
    Click(button);
    EXPECT_NE(FrameGetChild(menu, UiDropMenuChildList), 0u);
    EXPECT_EQ(g_menuCodes, (std::vector<uint32_t>{6}));  // asked to fill it
    EXPECT_TRUE(UiCtlDropMenuButtonState(button) & UiDropButtonOpen);
    // Closing through the button leaves no mark: the next click opens the list again although no
    // new frame has begun in between.
    Click(button);  // the open button closes it
    EXPECT_EQ(FrameGetChild(menu, UiDropMenuChildList), 0u);
    EXPECT_FALSE(UiCtlDropMenuButtonState(button) & UiDropButtonOpen);

    Click(button);
    const FrameId list = FrameGetChild(menu, UiDropMenuChildList);
    ASSERT_NE(list, 0u);
    // The open bit has to go as soon as the list does, whoever destroyed it, or the button would
    // stay drawn as open.
    FrameDestroy(list);  // it lost the mouse: the press on the button comes next
    EXPECT_FALSE(UiCtlDropMenuButtonState(button) & UiDropButtonOpen);
    // There is no list now, but it vanished within this same frame, so the press counts as the one
    // that closed it and opens nothing.
    Click(button);
    EXPECT_EQ(FrameGetChild(menu, UiDropMenuChildList), 0u);
    EXPECT_FALSE(UiCtlDropMenuButtonState(button) & UiDropButtonOpen);
    // The next frame clears the mark: a click opens it again.
    FrNotifyDispatch(FrNotifyFrameBegin, nullptr, nullptr);  // as the frame loop sends it
    Click(button);
    EXPECT_NE(FrameGetChild(menu, UiDropMenuChildList), 0u);
    // Disabling the menu closes the list.
    FrameEnable(menu, 0);
    EXPECT_EQ(FrameGetChild(menu, UiDropMenuChildList), 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
}

TEST_F(UiCtlDropMenuTest, AChosenEntryClosesTheListAndTheButton) {
    const FrameId parent = FrameCreate(0, 0, 1, &MenuParentProc, nullptr, nullptr);
    UiDropMenuInit init{&UiCtlDropMenuButtonProc, nullptr};
    const FrameId menu = FrameCreate(parent, 0, 2, &UiCtlDropMenuProc, &init, nullptr);
    const FrameId button = FrameGetChild(menu, UiDropMenuChildButton);
    Click(button);
    UiDropMenuEntry entry{42, nullptr, nullptr};
    FrameSendMsg(menu, UiDropMenuMsgAdd, &entry, nullptr);
    const FrameId list = FrameGetChild(menu, UiDropMenuChildList);
    ASSERT_NE(list, 0u);
    // The list holds a single entry, so its first created child is the one just added.
    const FrameId item = FrameGetRelative(list, FrRelCreatedFirst, 0);
    ASSERT_NE(item, 0u);
    // Drops the code 6 sent on opening, so that the comparison below sees only what the choice
    // itself sends.
    g_menuCodes.clear();
    FrMouseMsg up{0, 0, 1, 1, 1, 0, 0};
    // An entry is chosen on the release, unlike the button, which reacts to the press.
    FrameHandlerSend(item, FrameMsgButtonUp, &up, nullptr);
    EXPECT_EQ(FrameGetChild(menu, UiDropMenuChildList), 0u);
    EXPECT_EQ(g_menuCodes, std::vector<uint32_t>{7});
    EXPECT_FALSE(UiCtlDropMenuButtonState(button) & UiDropButtonOpen);
    // One click opens it again.
    Click(button);
    // No frame has begun since the list closed, so closing by a choice must not set the mark that
    // swallows a click.
    EXPECT_NE(FrameGetChild(menu, UiDropMenuChildList), 0u);
}

TEST_F(UiCtlDropMenuTest, GroupHeaderWithStyle1024HasNoExpandButton) {
    // The creation argument is an untyped, non-const pointer, which is why the encoded name has
    // its const cast away below.
    const char16_t* name = TextEncodeString(3);
    const FrameId plain = FrameCreate(0, 0, 1, &UiCtlGroupHeaderProc, const_cast<char16_t*>(name), nullptr);
    const FrameId fixed = FrameCreate(0, UiGroupStyleFixed, 2, &UiCtlGroupHeaderProc, const_cast<char16_t*>(name),
                                      nullptr);
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(plain, UiGroupChildExpand)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, UiGroupChildName)));
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(fixed, UiGroupChildExpand)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, UiGroupChildName)));
    // Neither 0 nor 1, so the answer can only be 1 if the header wrote it.
    uint32_t open = 9;
    // The new state is the pointer value itself, not the address of a variable.
    FrameSendMsg(plain, UiGroupMsgSetOpen, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameSendMsg(plain, UiGroupMsgIsOpen, nullptr, &open);
    EXPECT_EQ(open, 1u);
}

TEST_F(UiCtlDropMenuTest, ShyTextFadesWhileItsSiblingIsHovered) {
    const FrameId parent = FrameCreate(0, 0, 1, &MenuParentProc, nullptr, nullptr);
    const FrameId sibling = FrameCreate(parent, 0, 5, &MenuParentProc, nullptr, nullptr);
    const FrameId inner = FrameCreate(sibling, 0, 1, &MenuParentProc, nullptr, nullptr);
    const FrameId shy = FrameCreate(parent, 0, 6, &UiCtlTextShyProc, nullptr, nullptr);
    // The watched frame is named by its child id under the common parent, here the sibling's 5,
    // and not by its FrameId.
    FrameSendMsg(shy, UiShyMsgWatch, reinterpret_cast<void*>(uintptr_t{5}), nullptr);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
    // The pair holds the frame now hovered and then the one hovered before; the second notice
    // below passes the old frame in the second place.
    FrameId hover[2] = {inner, 0};  // a frame under the sibling counts
    FrNotifyDispatch(FrNotifyHover, hover, nullptr);  // as mouse routing sends it
    // The values fit a linear fade of 0.8 in 0.2 seconds: 0.1 seconds takes 1.0 to 0.6. The next
    // 0.15 would overshoot, so it stops at the floor of 0.2.
    FrContentUpdate(0.1f);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.6f, 0.02f);
    FrContentUpdate(0.15f);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 0.01f);
    FrameId away[2] = {parent, inner};
    FrNotifyDispatch(FrNotifyHover, away, nullptr);
    // Coming back is slower, 0.8 in 0.6 seconds: 0.3 seconds takes 0.2 to 0.6, and the following
    // 0.4 is more than enough to reach 1.0, where it stops.
    FrContentUpdate(0.3f);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.6f, 0.02f);
    FrContentUpdate(0.4f);
    EXPECT_NEAR(FrameGetOpacity(shy), 1.0f, 0.01f);
}

// These are plain functions of style and scale, so no frame root is needed.
TEST(UiSeparatorRules, MarginsAndThicknessByStyle) {
    struct Case {
        uint32_t style;
        float margins[4];
        float thickness;
    };
    // The table is in pixels. A vertical line moves its margins to the other axis as 3 and 3, not
    // 3 and 4. The bar style wins over the vertical one: no margins and a thickness of 12.
    const Case cases[] = {
        {0, {0, 3, 0, 4}, 1},
        {UiSeparatorStyleAlt, {0, 3, 0, 4}, 1},
        {UiSeparatorStyleVertical, {3, 0, 3, 0}, 1},
        {UiSeparatorStyleBar, {0, 0, 0, 0}, 12},
        {UiSeparatorStyleBar | UiSeparatorStyleVertical, {0, 0, 0, 0}, 12},
    };
    for (const Case& c : cases) {
        float m[4];
        // At this scale a margin of 4 pixels must come out as 8 and the bar's 12 as 24.
        UiSeparatorMargins(c.style, 2.0f, m);  // two frame units a pixel
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m[i], 2.0f * c.margins[i]) << c.style << " #" << i;
        EXPECT_FLOAT_EQ(UiSeparatorThickness(c.style, 2.0f), 2.0f * c.thickness) << c.style;
    }
}

TEST_F(UiCtlDropMenuTest, SeparatorMeasuresItsLineAndMargins) {
    const FrameId line = FrameCreate(0, 0, 1, &UiCtlSeparatorProc, nullptr, nullptr);
    float size[2];
    FrameMeasure(size, line, 200, 100);
    // The 8 pixels are 3 and 4 of margin plus the line of 1. They are scaled by the pixel size, so
    // the check holds at any interface scale.
    EXPECT_FLOAT_EQ(size[1], 8 * FrGetPixelSize());  // the line and its margins
    const FrameId bar = FrameCreate(0, UiSeparatorStyleBar, 2, &UiCtlSeparatorProc, nullptr, nullptr);
    FrameMeasure(size, bar, 200, 100);
    EXPECT_FLOAT_EQ(size[1], 12 * FrGetPixelSize());
}

}  // namespace
