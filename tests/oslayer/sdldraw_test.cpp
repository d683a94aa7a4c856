// The drawn windows over SDL's display-less driver and FreeType: the surface the
// window shows, text pixels, the timer and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "oslayer/sdl/sdldraw.h"
#include "platform/drawwin/drawwin.h"
#include "platform/input/osinput_test_util.h"

namespace {

// 64-bit FNV-1a. Passing an earlier result as h continues that hash, so a run of small pieces
// hashes like one long buffer.
uint64_t Fnv1a(const uint8_t* data, size_t n, uint64_t h = 1469598103934665603ull) {
    // The product wraps modulo 2^64, as unsigned arithmetic does, and the hash relies on it.
    for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Hashes the window surface row by row as red, green, blue.
uint64_t SurfaceHash(SDL_Surface* s) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint32 pixel;
            // Rows are found by pitch, which may be larger than width times pixel size. Four bytes
            // are copied per pixel, so the surface needs a 32-bit format.
            memcpy(&pixel, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                   sizeof pixel);
            uint8_t rgb[3];
            // Going through the surface's format keeps the hash the same whichever way the
            // channels are laid out in memory.
            SDL_GetRGB(pixel, s->format, &rgb[0], &rgb[1], &rgb[2]);
            h = Fnv1a(rgb, 3, h);
        }
    }
    return h;
}

// A window owner that records what reaches it: message kinds, the number of paints and, when text
// is on, its measured and drawn widths.
class Panel : public COsWindow {
public:
    void Message(const OsInputRecord& record) override { kinds.push_back(record.kind); }
    void Draw(uint8_t* pixels, uint32_t width) override {
        ++paints;
        // A dark red block at 10..29 x 20..29.
        for (uint32_t y = 20; y < 30; ++y)
            for (uint32_t x = 10; x < 30; ++x) {
                // Three bytes per pixel, blue first, so 0x80 in p[2] is the red 0x800000 read back
                // from the surface. With a width of 304, pixel (10, 20) starts at (20 * 304 + 10)
                // * 3 = 18270. The width passed in has to be used, as it can be larger than the
                // one asked for.
                uint8_t* p = pixels + (y * width + x) * 3;
                p[0] = 0;
                p[1] = 0;
                p[2] = 0x80;
            }
        if (withText) {
            const uint8_t black[3] = {0, 0, 0};
            textWidth = OsWindowTextWidth(this, font, "Velmora");
            drawnWidth = OsWindowDrawText(this, font, black, {50, 40, 250, 70}, OsTextVCenter, "Velmora", nullptr);
        }
    }
    std::vector<uint32_t> kinds;
    int paints = 0;
    bool withText = false;
    uint32_t font = 0;
    // Starts at -1 so that a paint that never happened cannot pass for a width.
    int32_t textWidth = -1, drawnWidth = -1;
};

class SdlDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputResetForTest();
        ASSERT_TRUE(SdlDrawStartup("dummy"));
    }
    void TearDown() override {
        SdlDrawShutdown();
        OsInputResetForTest();
    }
    // Runs the pump until nothing is waiting.
    void Drain() {
        // The bound keeps a window that goes on queuing events from hanging the test.
        for (int i = 0; i < 100; ++i) {
            // Gathers pending events first, since SDL_HasEvents looks only at what is already in
            // the queue.
            SDL_PumpEvents();
            if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
            OsWindowPump(false);
        }
    }
};

TEST_F(SdlDrawTest, TheWindowShowsTheBitmap) {
    Panel panel;
    ASSERT_NE(OsWindowCreate(&panel, "Velmora \xE9", 301, 150, true), nullptr);
    const OsWindow window = OsWindowHandle(&panel);
    SDL_Window* sdl = SDL_GetWindowFromID(uint32_t(window));
    ASSERT_NE(sdl, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Velmora \xC3\xA9");  // the ANSI title as UTF-8
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    // The window was asked for at 301 x 150 and comes out rounded up to 304 x 152; the surface
    // below must have the same size.
    EXPECT_EQ(w, 304);
    EXPECT_EQ(h, 152);
    Drain();  // the first paint arrives as a message
    EXPECT_EQ(panel.paints, 1);
    EXPECT_EQ(OsGetMainWindow(), window);

    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 304);
    EXPECT_EQ(surface->h, 152);
    // Packs a pixel as 0xRRGGBB, whatever the surface's own channel order.
    auto at = [&](int x, int y) {
        Uint32 pixel;
        memcpy(&pixel, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
               sizeof pixel);
        uint8_t r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    };
    EXPECT_EQ(at(0, 0), 0xF0F0F0u);     // the button face
    EXPECT_EQ(at(10, 20), 0x800000u);   // the owner's block
    // The block's last pixel; its neighbour at x = 30 must already be background, which catches an
    // edge that is off by one.
    EXPECT_EQ(at(29, 29), 0x800000u);
    EXPECT_EQ(at(30, 29), 0xF0F0F0u);
    EXPECT_EQ(at(303, 151), 0xF0F0F0u);
    // Covers the pixels not sampled above. A change to the size, the background or the block
    // changes this value, and the message prints the new one in hex.
    EXPECT_EQ(SurfaceHash(surface), 0xc862d7e79e643c03ull) << std::hex << SurfaceHash(surface);
    OsWindowDestroy(&panel);
}

TEST_F(SdlDrawTest, TextIsDrawnInsideItsRectangle) {
    Panel panel;
    panel.withText = true;
    ASSERT_NE(OsWindowCreate(&panel, "Velmora", 300, 100, false), nullptr);
    panel.font = OsWindowAddFont(&panel, -13, false, false);
    // The font exists only after the window does, so the panel is painted again with it. The
    // widths are read right after this call, so Draw must have run by then.
    OsWindowRedraw(&panel);
    EXPECT_GT(panel.textWidth, 30);
    EXPECT_EQ(panel.drawnWidth, panel.textWidth);
    uint32_t w = 0, h = 0;
    const uint8_t* pixels = OsWindowBitmap(&panel, &w, &h);
    ASSERT_NE(pixels, nullptr);
    int inside = 0, outside = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = pixels + (y * w + x) * 3;
            // Needs all three channels below 0x80. The red block has exactly 0x80 in one of them,
            // so it is not counted as text outside the rectangle.
            const bool dark = p[0] < 0x80 && p[1] < 0x80 && p[2] < 0x80;
            if (!dark) continue;
            // The same rectangle that Draw passes, with right and bottom exclusive: x from 50 to
            // 249, y from 40 to 69.
            const bool inRect = x >= 50 && x < 250 && y >= 40 && y < 70;
            (inRect ? inside : outside)++;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    OsWindowDestroy(&panel);
}

TEST_F(SdlDrawTest, TimerTicksReachTheOwnerAndClosingEndsThePump) {
    Panel panel;
    ASSERT_NE(OsWindowCreate(&panel, "Velmora", 64, 64, false), nullptr);
    Drain();
    OsWindowSetTimer(&panel, 1);
    // Stops at the first message, and gives up after 1000 pumps if the timer never fires.
    for (int i = 0; i < 1000 && panel.kinds.empty(); ++i) OsWindowPump(true);
    ASSERT_FALSE(panel.kinds.empty());
    // The timer must be the first thing recorded, so creating and painting the window may not send
    // anything to Message.
    EXPECT_EQ(panel.kinds[0], uint32_t(OsInputTimer));
    OsWindowKillTimer(&panel);

    // Stands in for the user closing the window; the window ID routes it to the panel.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = uint32_t(OsWindowHandle(&panel));
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    uint32_t result = 1;
    // Zero from the pump means the window has closed, so result starts at 1 to enter the loop.
    for (int i = 0; i < 100 && result; ++i) result = OsWindowPump(true);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(OsWindowHandle(&panel), 0u);
    EXPECT_EQ(OsGetMainWindow(), 0u);
    // The window is already gone here, so this also exercises destroying an owner whose handle is
    // 0.
    OsWindowDestroy(&panel);
}

TEST_F(SdlDrawTest, CenterMinimizeRestore) {
    Panel panel;
    ASSERT_NE(OsWindowCreate(&panel, "Velmora", 64, 64, false), nullptr);
    const OsWindow window = OsWindowHandle(&panel);
    OsWindowCenter(window);
    EXPECT_TRUE(OsWindowMinimize(window));
    OsWindowRestore(window);
    // A handle that belongs to no window must be reported as a failure.
    EXPECT_FALSE(OsWindowMinimize(window + 1000));
    OsWindowDestroy(&panel);
}

}  // namespace

namespace {

// Lines of text as coverage for textures: each line inside its own band of rows, and
// nothing at all without the window system's fonts.
TEST_F(SdlDrawTest, TextCoverageFillsEachLinesBand) {
    const char16_t* lines[] = {u"Legend", u"", u"Toggles"};
    // Filled with 0xAA, which is above the 0x80 threshold below, so pixels the call left untouched
    // would count as ink in the empty bands.
    std::vector<uint8_t> coverage(128 * 64, 0xAA);
    ASSERT_TRUE(OsDrawTextCoverage(lines, 3, 16, coverage.data(), 128, 64));
    uint32_t band[4] = {};
    // Rows of 16 make four bands in 64 rows: one for each of the three lines and one left over.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x) band[y / 16] += coverage[y * 128 + x] > 0x80;
    EXPECT_GT(band[0], 20u);
    EXPECT_EQ(band[1], 0u) << "an empty line";
    EXPECT_GT(band[2], 20u);
    EXPECT_EQ(band[3], 0u) << "cleared below the lines";
    SdlDrawShutdown();
    EXPECT_FALSE(OsDrawTextCoverage(lines, 3, 16, coverage.data(), 128, 64));
    // Even when it fails, the call must clear the whole buffer, all 8192 bytes.
    EXPECT_EQ(std::count(coverage.begin(), coverage.end(), 0), 128 * 64);
    // Started again so that the fixture's TearDown has something to shut down.
    ASSERT_TRUE(SdlDrawStartup("dummy"));
}

// Without a display SDL draws off screen on its own: windows there are seen by no one,
// unless the program or the user named that driver.
[[noreturn]] void SdlDrawUnseenChild(const char* named, const char* userDriver) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (userDriver)
        setenv("SDL_VIDEODRIVER", userDriver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    // Exit code 2 keeps a failed start-up apart from the two answers, 1 for unseen and 0 for seen.
    if (!SdlDrawStartup(named)) _exit(2);
    _exit(SdlDrawUnseen() ? 1 : 0);
}

TEST(SdlDrawUnseenTest, OnlyADriverSdlFellBackToOnItsOwnIsUnseen) {
    EXPECT_FALSE(SdlDrawUnseen());  // before start-up
    // The threadsafe style runs the test binary afresh for each child, so SDL state does not carry
    // over, and the child's environment changes stay out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* named;
        const char* userDriver;
        // The exit code expected from the child.
        int unseen;
    };
    // No driver named at all, one named by the program, and one named by the user's environment.
    // Only the first counts as unseen.
    const Case cases[] = {{nullptr, nullptr, 1}, {"offscreen", nullptr, 0}, {nullptr, "dummy", 0}};
    for (const Case& c : cases)
        EXPECT_EXIT(SdlDrawUnseenChild(c.named, c.userDriver), ::testing::ExitedWithCode(c.unseen), "")
            << (c.named ? c.named : "-") << " " << (c.userDriver ? c.userDriver : "-");
}

}  // namespace
