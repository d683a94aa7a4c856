/*
 * Feeds made-up SDL mouse and keyboard events to a running interface and draws the result. The
 * FrPush functions only queue events; the fixture's mouse and typing methods also poll, so that
 * the event loop takes them in. SetUp opens a device, starts an event context that initializes the
 * frames on it, and takes that window's id as the target of the events. Calls into the frames from
 * a test go through In, which lends them the context's thread properties.
 */
#include "injected.h"

#include <cmath>

#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "graphics/state/grdevstate.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/osinput_internal.h"

void FrPushMotion(uint32_t window, int32_t x, int32_t y, bool held) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    SDL_PushEvent(&e);
}

void FrPushButton(uint32_t window, bool down, int32_t x, int32_t y) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void FrPushKey(uint32_t window, SDL_Scancode scancode, bool down, uint16_t mod) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void FrPushTypedChar(uint32_t window, char c) {
    const bool upper = c >= 'A' && c <= 'Z';
    // Works for a space and the letters a to z in either case, whose scancodes are consecutive:
    // 'c' and 'C' both give SDL_SCANCODE_A + 2. Other characters have no valid mapping here.
    const SDL_Scancode scan =
        c == ' ' ? SDL_SCANCODE_SPACE : SDL_Scancode(SDL_SCANCODE_A + ((upper ? c - 'A' : c - 'a')));
    // Shift goes down before the letter and comes up after it, with the text event between the
    // letter's press and release.
    if (upper) FrPushKey(window, SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    FrPushKey(window, scan, true, upper ? KMOD_LSHIFT : KMOD_NONE);
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // The event was zeroed, so the byte after c already ends the text.
    e.text.text[0] = c;
    SDL_PushEvent(&e);
    FrPushKey(window, scan, false, upper ? KMOD_LSHIFT : KMOD_NONE);
    if (upper) FrPushKey(window, SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
}

namespace {
// The start callback captures nothing, so it reaches the device through this global.
HGrDevice g_injectedDevice = nullptr;

// SDL's pixel of a frame point: frame space grows upward from the bottom row.
int32_t InjectedPixelX(float x) { return int32_t(std::lround(x)); }
// A point 10 above the bottom edge becomes row kHeight - 10.
int32_t InjectedPixelY(float y) { return int32_t(std::lround(float(FrCanvas::kHeight) - y)); }
}  // namespace

void FrameInjectedDrawnTest::SetUp() {
    EvtTest::SetUp();
    OsInputResetForTest();
    EvtInputResetForTest();
    FrLoopReset();
    device = FrDrawnDeviceOpen();
    ASSERT_NE(device, nullptr);
    // The device's window is the game window; its handle is the SDL layer's window id.
    const auto os = static_cast<OsWindow>(reinterpret_cast<uintptr_t>(GrDevGetWindow(device)));
    SDL_Window* sdl = SdlWindowGet(os);
    ASSERT_NE(sdl, nullptr);
    window = SDL_GetWindowID(sdl);
    ASSERT_NE(window, 0u);
    g_injectedDevice = device;
    CallLog::onStart = [] { FrInitialize(g_injectedDevice); };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    // The context starts while events are polled; only then can the frames be initialized.
    Frames(3);
    ASSERT_TRUE(FrIsInitialized());
    In([] {
        FrSetScreenSize(FrCanvas::kWidth, FrCanvas::kHeight);
        FrProcessPositionQueue();
    });
}

void FrameInjectedDrawnTest::TearDown() {
    for (const std::string& line : failures.Take()) ADD_FAILURE() << line;
    // The frames go before the device, the device before SDL.
    if (FrIsInitialized()) In([] { FrShutdown(); });
    // The frames polled after quitting let the event loop finish before its state is reset.
    EvtQuit();
    Frames(2);
    FrRecycleIds();
    FrLoopReset();
    EvtTest::TearDown();
    FrDrawnDeviceClose(device);
    device = g_injectedDevice = nullptr;
    SdlInputShutdown();
    OsInputResetForTest();
    EvtInputResetForTest();
}

// Needs the context made in SetUp. Calls don't nest: an inner one clears the properties on return,
// leaving the rest of the outer call without them.
void FrameInjectedDrawnTest::In(const std::function<void()>& f) {
    ExeSetThreadProps(CallLog::context->props);
    f();
    ExeSetThreadProps(nullptr);
}

void FrameInjectedDrawnTest::Frames(int n) {
    for (int i = 0; i < n; ++i) Poll(100);
}

void FrameInjectedDrawnTest::MoveTo(float x, float y) {
    FrPushMotion(window, InjectedPixelX(x), InjectedPixelY(y), held_);
    Frames(1);
}

void FrameInjectedDrawnTest::Press(float x, float y) {
    // Remembered so that a MoveTo before the Release reports the left button as held, making it a
    // drag.
    held_ = true;
    FrPushButton(window, true, InjectedPixelX(x), InjectedPixelY(y));
    Frames(1);
}

void FrameInjectedDrawnTest::Release(float x, float y) {
    held_ = false;
    FrPushButton(window, false, InjectedPixelX(x), InjectedPixelY(y));
    Frames(1);
}

void FrameInjectedDrawnTest::Key(SDL_Scancode scancode, bool down, uint16_t mod) {
    // Only queued, unlike the mouse calls; it takes effect at the next Frames.
    FrPushKey(window, scancode, down, mod);
}

void FrameInjectedDrawnTest::TypeChar(char c) {
    FrPushTypedChar(window, c);
    Frames(1);
}

std::vector<uint32_t> FrameInjectedDrawnTest::Draw(uint32_t clear) {
    std::vector<uint32_t> frame;
    In([&] { frame = FrDrawnCapture(device, clear, false); });
    return frame;
}
