// Injected input: SDL events pushed into SDL's queue under its display-less driver travel
// the whole way (SDL window layer, input queue, event context, frame engine) and move the
// pointer over a frame, and drag a window by its title bar by exactly the pointer's way:
// in frame units, and in the pixels the headless GL device draws.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/osinput_internal.h"
#include "drawn/drawn.h"
#include "support/injected.h"

namespace {

std::vector<std::pair<FrameId, FrameId>> gHoverNotes;

// A window with a title bar 20 high along its top; everything else is client area,
// painted black by the solid paint procedure.
uint32_t WindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
    } else if (msg->msg == FrameMsgPaint) {
        return FrameCallBase(msg, arg, out);
    } else if (msg->msg == FrameMsgHitOuter) {
        auto* h = static_cast<FrameHitMsg*>(arg);
        if (*h->answer == 1 && h->y >= h->height - 20) *h->answer = FrPartTitle;
    } else if (msg->msg == FrNotifyHover) {
        auto* ids = static_cast<FrameId*>(arg);
        gHoverNotes.emplace_back(ids[0], ids[1]);
    }
    return 0;
}

class FrameInjected : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        OsInputResetForTest();
        EvtInputResetForTest();
        FrLoopReset();
        gHoverNotes.clear();
        ASSERT_TRUE(SdlInputStartup(driver_));
        window_ = SdlWindowCreate("Velmora", width_, height_, 0);
        ASSERT_NE(window_, 0u);
        CallLog::onStart = [] { FrInitialize(nullptr); };
        EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
        Frames(3);
        ASSERT_TRUE(FrIsInitialized());
    }
    void TearDown() override {
        if (FrIsInitialized()) In([] { FrShutdown(); });
        EvtQuit();
        Frames(2);
        FrRecycleIds();
        FrLoopReset();
        EvtTest::TearDown();
        SdlInputShutdown();
        OsInputResetForTest();
        EvtInputResetForTest();
    }
    static void In(void (*f)()) {
        ExeSetThreadProps(CallLog::context->props);
        f();
        ExeSetThreadProps(nullptr);
    }
    static void Frames(int n) {
        // Each poll lets a whole frame period pass, so the context runs every time.
        for (int i = 0; i < n; ++i) Poll(100);
    }
    void Motion(int32_t x, int32_t y) { FrPushMotion(static_cast<uint32_t>(window_), x, y, held_); }
    void Button(bool down, int32_t x, int32_t y) {
        held_ = down;
        FrPushButton(static_cast<uint32_t>(window_), down, x, y);
    }
    static FrameId MakeWindow() {
        static FrameId made;
        In([] {
            made = FrameCreate(0, 0, 0, WindowProc, nullptr, nullptr);
            FrameSetRect(made, 100, 300, 200, 150);
            FrameRegisterNotify(made, FrNotifyHover);
        });
        Frames(2);
        return made;
    }
    static std::vector<float> Outer(FrameId f) {
        float r[4];
        FrameGetOuterRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
    OsWindow window_ = 0;
    bool held_ = false;
    const char* driver_ = "dummy";
    int32_t width_ = 800, height_ = 600;
};

TEST_F(FrameInjected, PointerOverAFrameMakesItHover) {
    float w, h;
    FrGetScreenSize(&w, &h);
    ASSERT_FLOAT_EQ(w, 800 * FrGetPixelSize());
    ASSERT_FLOAT_EQ(h, 600 * FrGetPixelSize());
    FrameId f = MakeWindow();
    Motion(200, 300);
    Frames(2);
    EXPECT_EQ(FrGetHoverFrame(), f);
    ASSERT_FALSE(gHoverNotes.empty());
    EXPECT_EQ(gHoverNotes.front(), std::make_pair(f, FrameId(0)));
    Motion(700, 50);
    Frames(2);
    EXPECT_EQ(FrGetHoverFrame(), 0u);
    EXPECT_EQ(gHoverNotes.back(), std::make_pair(FrameId(0), f));
}

TEST_F(FrameInjected, DraggingTheTitleMovesTheWindowByThePointersWay) {
    FrameId f = MakeWindow();
    const std::vector<float> before = Outer(f);
    // The title bar is the top 20 units: 200 pixels from the window's top lies in it.
    Motion(150, 200);
    Button(true, 150, 200);
    Motion(170, 215);
    Motion(190, 230);
    Button(false, 190, 230);
    Frames(3);
    const std::vector<float> after = Outer(f);
    const float dx = 40 * FrGetPixelSize(), dy = 30 * FrGetPixelSize();
    ASSERT_EQ(after.size(), 4u);
    const float expected[4] = {before[0] + dx, before[1] - dy, before[2] + dx, before[3] - dy};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], expected[i], 1e-3f) << i;
    EXPECT_EQ(FrameGetState(f) & FrameStateMoving, 0u);
}

// The same run on SDL's offscreen driver with a window of the GL device's size (one
// frame unit a pixel), the frames drawn and read back before and after the drag.
class FrameInjectedDrawn : public FrameInjected {
protected:
    FrameInjectedDrawn() {
        driver_ = "offscreen";
        width_ = int32_t(FrCanvas::kWidth);
        height_ = int32_t(FrCanvas::kHeight);
    }
    void TearDown() override {
        // The frames go before the device, the device before SDL.
        if (FrIsInitialized()) In([] { FrShutdown(); });
        FrDrawnDeviceClose(device_);
        FrameInjected::TearDown();
    }
    std::vector<uint32_t> Shot() {
        static HGrDevice device;
        static std::vector<uint32_t> shot;
        device = device_;
        In([] {
            FrLoopSetDevice(device);
            shot = FrDrawnCapture(device, 0xFF204080, false);
            FrLoopSetDevice(nullptr);
        });
        return shot;
    }
    HGrDevice device_ = nullptr;
};

// The black pixels' bounding box {x0, y0, x1, y1} (exclusive ends) and their number.
std::vector<uint32_t> BlackBox(const std::vector<uint32_t>& shot, uint32_t* count) {
    std::vector<uint32_t> box{FrCanvas::kWidth, FrCanvas::kHeight, 0, 0};
    *count = 0;
    for (uint32_t y = 0; y < FrCanvas::kHeight; ++y)
        for (uint32_t x = 0; x < FrCanvas::kWidth; ++x) {
            if (shot[size_t{y} * FrCanvas::kWidth + x] != 0) continue;
            ++*count;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
        }
    return box;
}

TEST_F(FrameInjectedDrawn, DraggingTheTitleMovesTheDrawnWindowByThePointersWay) {
    ASSERT_FLOAT_EQ(FrGetPixelSize(), 1.0f);
    device_ = FrDrawnDeviceOpen();
    ASSERT_NE(device_, nullptr);
    FrameId f = MakeWindow();
    uint32_t before = 0, after = 0;
    const std::vector<uint32_t> box = BlackBox(Shot(), &before);
    // The window's rectangle: 100 to 300 across, 300 to 450 up.
    EXPECT_EQ(box, (std::vector<uint32_t>{100, 300, 300, 450}));
    EXPECT_EQ(before, 200u * 150u);
    // The title bar is the top 20 pixels: 440 up is 327 down from the top row.
    Motion(150, 327);
    Button(true, 150, 327);
    Motion(170, 342);
    Motion(190, 357);
    Button(false, 190, 357);
    Frames(3);
    EXPECT_EQ(FrameGetState(f) & FrameStateMoving, 0u);
    const std::vector<uint32_t> moved = BlackBox(Shot(), &after);
    // 40 pixels right and 30 down (frame space grows upward).
    EXPECT_EQ(moved, (std::vector<uint32_t>{140, 270, 340, 420}));
    EXPECT_EQ(after, before);
}

}  // namespace
