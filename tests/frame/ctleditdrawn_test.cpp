// Two edit boxes on the headless GL device with SDL key and text-input events pushed into
// SDL's queue: they travel the SDL window layer, the input queue, the event context and
// the frame engine; the first box's read-back shows its focused background and its caret
// at the end of the text, and Tab moves the focus on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/cursor/frcursor.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/osinput_internal.h"
#include "drawn/drawn.h"

namespace {

// One size serves the device mode, the frame engine's screen and the read-back, so a frame
// coordinate is also a pixel index.
constexpr uint32_t kDrawnW = 1024, kDrawnH = 768;
std::vector<std::pair<FrameId, uint32_t>> gDrawnNotes;

// Logs notifications with codes from 6 up, in order of arrival, and passes every message on to the
// base, so that logging changes nothing in how the window behaves.
uint32_t DrawnWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gDrawnNotes.emplace_back(n->frame, n->code);
    }
    return FrameCallBase(msg, arg, out);
}

// Builds the Direct3D 9 interface over GL with SDL's offscreen video driver, so the test needs no
// display.
CD3d9* DrawnOffscreenGl(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}

// Kept at file scope because the functions run through In are plain pointers and cannot capture a
// fixture member.
HGrDevice g_drawnDevice = nullptr;

class CtlEditDrawn : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        OsInputResetForTest();
        EvtInputResetForTest();
        FrLoopReset();
        gDrawnNotes.clear();
        FrKeepGlDriversLoaded();
        // Static, so the table outlives this call; TearDown sets the layer back to null.
        static const Dx9LayerOps gl = {&DrawnOffscreenGl, nullptr, "offscreen"};
        Dx9SetLayer(&gl);
        Dx9Install();
        GrDevForgetApi();
        g_drawnDevice = GrDeviceCreate(3, 0, nullptr);
        ASSERT_NE(g_drawnDevice, nullptr);
        GrDevSetMode(g_drawnDevice, 2);
        GrDevSetModeValue(g_drawnDevice, 2, GrDevValueWidth, kDrawnW);
        GrDevSetModeValue(g_drawnDevice, 2, GrDevValueHeight, kDrawnH);
        ASSERT_NE(GrDevValidate(g_drawnDevice), 0u);
        // The device's window is the game window; its handle is the SDL layer's window id.
        const auto os = static_cast<OsWindow>(reinterpret_cast<uintptr_t>(GrDevGetWindow(g_drawnDevice)));
        SDL_Window* sdl = SdlWindowGet(os);
        ASSERT_NE(sdl, nullptr);
        // Every pushed event carries this id, which ties it to the device's window.
        window_ = SDL_GetWindowID(sdl);
        ASSERT_NE(window_, 0u);
        // Must be set before the context is created: the frame engine is initialised from the
        // context's start, and that runs during the polls that follow.
        CallLog::onStart = [] { FrInitialize(g_drawnDevice); };
        EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
        Frames(3);
        ASSERT_TRUE(FrIsInitialized());
        // The screen size is set inside the context, as are all later calls that change frames.
        In([] {
            FrSetScreenSize(kDrawnW, kDrawnH);
            FrProcessPositionQueue();
        });
    }
    // Undoes SetUp from the inside out. The frame engine shuts down in its own context while the
    // device still exists, the two polls let the quit take effect, and only then are the device
    // closed and the Direct3D layer removed.
    void TearDown() override {
        if (FrIsInitialized()) In([] { FrShutdown(); });
        EvtQuit();
        Frames(2);
        FrRecycleIds();
        FrLoopReset();
        EvtTest::TearDown();
        // SetUp can stop at a failed assertion before there is a device, and TearDown still runs
        // then.
        if (g_drawnDevice) HandleClose(g_drawnDevice);
        g_drawnDevice = nullptr;
        // The transform stacks are global, so they are reset lest the next test inherit this one's
        // matrices.
        for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
        Dx9Uninstall();
        GrDevForgetApi();
        Dx9SetLayer(nullptr);
        SdlInputShutdown();
        OsInputResetForTest();
        EvtInputResetForTest();
    }
    // Frame calls need the event context's thread properties. They are bound to this thread for
    // the one call and cleared after it, so f must do all its frame work before it returns.
    static void In(void (*f)()) {
        ExeSetThreadProps(CallLog::context->props);
        f();
        ExeSetThreadProps(nullptr);
    }
    // Pushed SDL events have no effect until a poll takes them through the queue, so tests poll
    // before they check results.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Poll(100);
    }
    // Gives the event both the scancode and the key symbol that SDL maps it to. SDL copies the
    // event into its queue, so a local one is enough.
    void Key(SDL_Scancode scancode, bool down, uint16_t mod) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // A key press with the text it types, as SDL reports a typed character.
    void TypeChar(char c) {
        const bool upper = c >= 'A' && c <= 'Z';
        // SDL numbers its letter scancodes in alphabetical order, so 'H' is SDL_SCANCODE_A + 7.
        // The sum holds for letters only, which is why the space has its own case; other
        // characters must not be passed.
        const SDL_Scancode scan = c == ' ' ? SDL_SCANCODE_SPACE
                                           : SDL_Scancode(SDL_SCANCODE_A + ((upper ? c - 'A' : c - 'a')));
        // Shift goes down before the letter and comes up after it, as on a real keyboard, so no
        // modifier stays held for the next character.
        if (upper) Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
        Key(scan, true, upper ? KMOD_LSHIFT : KMOD_NONE);
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_;
        // The event was zeroed, so this single ASCII byte is already a terminated string.
        e.text.text[0] = c;
        SDL_PushEvent(&e);
        Key(scan, false, upper ? KMOD_LSHIFT : KMOD_NONE);
        if (upper) Key(SDL_SCANCODE_LSHIFT, false, KMOD_NONE);
        Frames(1);
    }
    // Two frames drawn on the device, the second read back: 0x00RRGGBB, bottom row first.
    static std::vector<uint32_t> Draw() {
        // Static so that the function passed to In can reach it without a capture; it is refilled
        // with zeros on each call.
        static std::vector<uint32_t> shot;
        shot.assign(size_t{kDrawnW} * kDrawnH, 0);
        In([] {
            const ImgSize size{kDrawnW, kDrawnH};
            const uint32_t clear = 0xFF204080;
            for (int i = 0; i < 2; ++i) {
                FrProcessPositionQueue();
                GrDevValidate(g_drawnDevice);
                FrContentUpdate(0.016f);
                GrDevClear(g_drawnDevice, 3, &clear);
                FrCacheDraw(0.016f);
                // Captured before presenting, so that what is read is the frame just drawn.
                if (i == 1) GrDevCaptureScreen(g_drawnDevice, ImgFormatXrgb8888, &size, shot.data());
                GrDevPresent(g_drawnDevice);
            }
        });
        std::vector<uint32_t> frame(shot.size());
        // The capture has its top row first while frame coordinates grow upwards, so the rows are
        // swapped: row 0 here is captured row 767. The mask drops the unused top byte.
        for (uint32_t y = 0; y < kDrawnH; ++y)
            for (uint32_t x = 0; x < kDrawnW; ++x)
                frame[size_t{y} * kDrawnW + x] = shot[size_t{kDrawnH - 1 - y} * kDrawnW + x] & 0xFFFFFF;
        return frame;
    }
    // Whether the pixel is the colour, each channel within 3.
    static bool Near(const std::vector<uint32_t>& frame, float x, float y, uint32_t argb) {
        // Coordinates are cut down to whole pixels and are not checked, so callers must stay
        // within 1024 by 768.
        const uint32_t got = frame[size_t(y) * kDrawnW + size_t(x)];
        // The shifts are 0, 8 and 16, so blue, green and red are compared and the colour's alpha
        // is ignored.
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int a = int(got >> shift & 0xFF), b = int(argb >> shift & 0xFF);
            if (a - b > 3 || b - a > 3) return false;
        }
        return true;
    }
    uint32_t window_ = 0;
};

FrameId g_drawnA = 0, g_drawnB = 0;

TEST_F(CtlEditDrawn, TypedTextFocusedBackgroundCaretAndTab) {
    In([] {
        const FrameId window = FrameCreate(0, 0, 0, &DrawnWindowProc, nullptr, nullptr);
        FrameAddHandler(window, &CtlDefGroupProc, 0);
        FrameSetRect(window, 100, 100, 600, 300);
        // Keeping the selection on focus leaves the caret where typing put it.
        g_drawnA = FrameCreate(window, CtlEditStyleKeepSelection, 1, &CtlEditProc, nullptr, nullptr);
        g_drawnB = FrameCreate(window, CtlEditStyleKeepSelection, 2, &CtlEditProc, nullptr, nullptr);
        FrameSetRect(g_drawnA, 20, 200, 400, 40);
        FrameSetRect(g_drawnB, 20, 100, 400, 40);
        FrProcessPositionQueue();
        FrameSetFocus(g_drawnA);
    });
    // Each character is polled through before the next is pushed, so the edit takes them one at a
    // time.
    for (char c : std::string("Hello World")) TypeChar(c);
    char16_t text[64];
    CtlEditGetText(g_drawnA, 64, text);
    EXPECT_EQ(std::u16string(text), u"Hello World");

    // The caret blinks: a fresh focus shows it for half a second.
    In([] {
        FrameSetFocus(0);
        FrContentUpdate(0.016f);
        FrameSetFocus(g_drawnA);
    });
    float client[4] = {}, width[2] = {};
    static float* s_client = client;
    static float* s_width = width;
    In([] {
        FrameGetClientRect(s_client, g_drawnA);
        // An area this large keeps the measured width from being limited by the box.
        const float area[4] = {0, 0, 1e6f, 1e6f};
        FrameMeasureText(s_width, g_drawnA, u"Hello World", -1, area, FrTextSingleLine, -1, 0, nullptr);
    });
    const std::vector<uint32_t> frame = Draw();
    const uint32_t back = CtlEditFocusedBack, caret = CtlEditCaretColour;
    // A spot near the client's lower right corner, away from the short text and its caret, where
    // only the background should show.
    EXPECT_TRUE(Near(frame, client[2] - 4, client[1] + 3, back));
    // Two pixels wide around the end of the text, over the client's full height.
    const float caretX = client[0] + width[0];
    // Sampled near the bottom, in the middle and near the top, to show that the caret spans the
    // whole height.
    for (float row : {client[1] + 2, (client[1] + client[3]) / 2, client[3] - 2}) {
        std::vector<int> columns;
        // Nine columns around the measured end of the text are searched, so a caret of the wrong
        // width is noticed and not just one in the wrong place.
        for (int x = int(caretX) - 4; x <= int(caretX) + 4; ++x)
            if (Near(frame, float(x), row, caret)) columns.push_back(x);
        ASSERT_EQ(columns.size(), 2u) << row;
        EXPECT_EQ(columns[1], columns[0] + 1);
        // The left column plus one is the line between the two columns, that is the caret's
        // middle; it may be at most one pixel from the measured end of the text.
        EXPECT_LE(std::abs(float(columns[0]) + 1 - caretX), 1.0f);
        // The second half makes this count only for the lowest row. Higher up, a letter's pixels
        // may touch the caret, so the neighbouring colour proves nothing there.
        EXPECT_TRUE(Near(frame, float(columns[0] - 1), row, back) || row != client[1] + 2);
        EXPECT_TRUE(Near(frame, float(columns[1] + 1), row, back) || row != client[1] + 2);
    }

    // Drops what focusing and typing reported, so the log holds only what Tab causes.
    gDrawnNotes.clear();
    Key(SDL_SCANCODE_TAB, true, KMOD_NONE);
    Key(SDL_SCANCODE_TAB, false, KMOD_NONE);
    Frames(2);
    EXPECT_EQ(FrameGetFocus(), g_drawnB);
    // The order is part of the check: the first box reports the Tab, then loses the focus, and
    // only then does the second box gain it.
    const std::vector<std::pair<FrameId, uint32_t>> want = {
        {g_drawnA, CtlNotifyEditTab}, {g_drawnA, CtlNotifyEditBlur}, {g_drawnB, CtlNotifyEditFocus}};
    EXPECT_EQ(gDrawnNotes, want);
}

}  // namespace
