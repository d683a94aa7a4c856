// Injected input: SDL events pushed into SDL's queue under its display-less driver travel
// the whole way (SDL window layer, input queue, event context, frame engine) and move the
// pointer over a frame, and drag a window by its title bar by exactly the pointer's way.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/osinput_internal.h"

namespace {

std::vector<std::pair<FrameId, FrameId>> gHoverNotes;

// A window with a title bar 20 high along its top; everything else is client area.
uint32_t WindowProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgHitOuter) {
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
        ASSERT_TRUE(SdlInputStartup("dummy"));
        window_ = SdlWindowCreate("Velmora", 800, 600, 0);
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
    void Motion(int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = static_cast<Uint32>(window_);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = held_ ? SDL_BUTTON_LMASK : 0;
        SDL_PushEvent(&e);
    }
    void Button(bool down, int32_t x, int32_t y) {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = static_cast<Uint32>(window_);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        held_ = down;
        SDL_PushEvent(&e);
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

}  // namespace
