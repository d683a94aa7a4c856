// The status panel as the local run shows it, drawn by the frame engine on the headless
// GL device over the game view's colour: its outline, title strip and title, its dark
// client area with the pregame step in the interface's body font at the top and the
// Leave button at the bottom right, and nothing else.
#include <gtest/gtest.h>

#include <vector>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctledit/ctledit.h"
#include "frame/font/frfont.h"
#include "frame/relation/frrelation.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "drawn/drawn.h"
#include "ui/pregame/uifonts.h"
#include "ui/pregame/uistatus.h"

namespace {

constexpr uint32_t kGameView = 0xFF204080;

class UiStatusDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        UiFontsDefine();
        FrameDrawnTest::SetUp();
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        FrFontReset();
    }
    static uint32_t At(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) {
        return frame[size_t{y} * FrCanvas::kWidth + x];
    }
    // Light pixels (text over the dark or grey ground) inside {x0, y0, x1, y1}.
    static uint32_t Lit(const std::vector<uint32_t>& frame, const uint32_t r[4]) {
        uint32_t n = 0;
        for (uint32_t y = r[1]; y < r[3]; ++y)
            for (uint32_t x = r[0]; x < r[2]; ++x) n += (At(frame, x, y) & 0xFF) >= 0xA0;
        return n;
    }
};

TEST_F(UiStatusDrawn, PanelShowsItsTitleAndStepOverTheGameView) {
    const FrameId panel = UiStatusPanelCreate();
    ASSERT_NE(panel, 0u);
    FrProcessPositionQueue();
    float outer[4], client[4];
    FrameGetOuterRect(outer, panel);
    FrameGetClientRect(client, panel);
    // 16 pixels from the top-left corner, 240 x 96, borders of 4 and a title of 18.
    EXPECT_EQ(std::vector<float>(outer, outer + 4), (std::vector<float>{16, 656, 256, 752}));
    EXPECT_EQ(std::vector<float>(client, client + 4), (std::vector<float>{20, 660, 252, 730}));
    EXPECT_EQ(std::u16string(UiStatusPanelText()), u"Starting");

    const std::vector<uint32_t> frame = Draw(kGameView);
    const uint32_t view = kGameView & 0xFFFFFF, grey = FrSolidPaintColor(2) & 0xFFFFFF;
    // Around the panel the game view; its outline and title strip grey, the rest dark.
    for (uint32_t p : {At(frame, 10, 700), At(frame, 300, 700), At(frame, 100, 640), At(frame, 100, 760)})
        EXPECT_EQ(p, view);
    EXPECT_EQ(At(frame, 16, 700), grey);
    EXPECT_EQ(At(frame, 255, 700), grey);
    EXPECT_EQ(At(frame, 245, 739), grey);
    EXPECT_EQ(At(frame, 18, 700), 0u);
    // The input line at the client's bottom left: the edit's ground inside its margins of 4
    // (and one more unit), the panel's dark ground in them.
    float input[4];
    FrameGetOuterRect(input, FrameGetChild(panel, UiStatusInputId));
    EXPECT_EQ(input[0], 20);
    EXPECT_EQ(input[1], 660);
    const uint32_t ground = At(frame, 30, 666);
    for (uint32_t shift : {0u, 8u, 16u})
        EXPECT_NEAR(int(ground >> shift & 0xFF), int(CtlEditBack >> shift & 0xFF), 2) << std::hex << ground;
    EXPECT_EQ(At(frame, 21, 661), 0u);
    // The button at the client's bottom right: its face, and its text inside it.
    float button[4];
    FrameGetOuterRect(button, FrameGetChild(panel, UiStatusLeaveId));
    EXPECT_EQ(button[2], 252);
    EXPECT_EQ(button[1], 660);
    const auto bx0 = uint32_t(button[0]), bx1 = uint32_t(button[2]), by1 = uint32_t(button[3]);
    const uint32_t face = At(frame, bx0 + 6, 662 + 4);
    for (uint32_t shift : {0u, 8u, 16u})
        EXPECT_NEAR(int(face >> shift & 0xFF), int(CtlBtnFaceColour >> shift & 0xFF), 2) << std::hex << face;
    const uint32_t leave[4] = {bx0, 660, bx1, by1};
    EXPECT_GT(Lit(frame, leave), 10u);
    // The title in the strip, the step in the client's first line; no other text lower down.
    const uint32_t title[4] = {20, 730, 100, 748}, step[4] = {24, 700, 140, 728}, below[4] = {20, 660, bx0, 695};
    EXPECT_GT(Lit(frame, title), 20u);
    EXPECT_GT(Lit(frame, step), 30u);
    EXPECT_EQ(Lit(frame, below), 0u);
    if (HasFailure()) FrCanvas(kGameView).WriteBoth("status_panel", frame);
}

}  // namespace
