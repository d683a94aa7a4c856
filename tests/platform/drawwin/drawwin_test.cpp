// The drawn windows over a recording window system: the table, the pump, the paint,
// and where one line of text is cut and placed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/drawwin/drawwin.h"
#include "support/fatal.h"

namespace {

// A window system that records: each character is 10 pixels wide.
struct FakeSystem {
    // A destroyed window stays in the list with open false, so tests can index windows by creation
    // order and still read their sizes.
    struct Window {
        OsWindow handle;
        int32_t width, height;
        bool open;
    };
    struct Drawn {
        int32_t x, y;
        OsRect clip;
        std::u16string text;
    };
    std::vector<Window> windows;
    std::vector<Drawn> drawn;
    int presents = 0;
    int pendingMessages = 0;  // messages waiting; each dispatch sends one paint
    int dispatches = 0;
    // Handles count up and are not reused within a test; they start above 0 because 0 means no
    // window.
    OsWindow next = 100;
    OsRect screen = {0, 0, 1024, 768};
    std::vector<std::pair<OsWindow, OsRect>> moves;
    int timerSet = 0, timerKilled = 0;
};
// The operations are plain functions without a context argument, so they reach the running test's
// recorder through this pointer, which SetUp sets.
FakeSystem* g_fake;

// Finds open windows only. The result points into the vector, so a later Create can invalidate it.
FakeSystem::Window* FindWindow(OsWindow w) {
    for (auto& win : g_fake->windows)
        if (win.handle == w && win.open) return &win;
    return nullptr;
}

OsWindow Create(const char*, int32_t width, int32_t height, bool) {
    g_fake->windows.push_back({g_fake->next, width, height, true});
    return g_fake->next++;
}
void Destroy(OsWindow w) {
    if (auto* win = FindWindow(w)) win->open = false;
}
bool IsWindow(OsWindow w) { return FindWindow(w) != nullptr; }
bool MessageWaiting() { return g_fake->pendingMessages > 0; }
// Counts the call even when no message waits, because a pump asked to wait dispatches on an empty
// queue too. The paint goes to every open window while the vector is being walked, so an owner's
// paint must not create a window.
void DispatchOne() {
    ++g_fake->dispatches;
    if (g_fake->pendingMessages > 0) --g_fake->pendingMessages;
    for (auto& win : g_fake->windows)
        if (win.open) OsWindowProc(win.handle, OsMsgPaint, 0, 0);
}
void Present(OsWindow, const OsDrawTarget&) { ++g_fake->presents; }
void SetTimer(OsWindow, uint32_t) { ++g_fake->timerSet; }
void KillTimer(OsWindow) { ++g_fake->timerKilled; }
// The window sits at 5, 5 rather than at the origin, so centring comes out right only if the size
// is taken as right minus left and bottom minus top.
bool WindowRect(OsWindow w, OsRect* r) {
    auto* win = FindWindow(w);
    if (!win) return false;
    *r = {5, 5, 5 + win->width, 5 + win->height};
    return true;
}
bool ScreenRect(OsWindow, OsRect* r) {
    *r = g_fake->screen;
    return true;
}
// Only records the target: WindowRect keeps answering with the same place afterwards.
void MoveTo(OsWindow w, int32_t x, int32_t y) { g_fake->moves.push_back({w, {x, y, 0, 0}}); }
bool IsMinimized(OsWindow) { return false; }
void Nothing(OsWindow) {}
// Three different bytes, so the bitmap test notices colour channels in the wrong order.
uint32_t Face() { return 0x102030; }
uintptr_t CreateFont(int32_t height, bool, bool) { return uintptr_t(height < 0 ? -height : height); }
void DestroyFont(uintptr_t) {}
// The returned width covers the whole text whatever maxWidth is; fit receives how many whole
// characters go into maxWidth. Five characters in 30 pixels return 50 with a fit of 3, and 5
// pixels give a fit of 0.
int32_t Measure(uintptr_t, const char16_t*, uint32_t count, int32_t maxWidth, uint32_t* fit) {
    if (fit) *fit = maxWidth <= 0 ? 0 : (uint32_t(maxWidth) / 10 < count ? uint32_t(maxWidth) / 10 : count);
    return int32_t(count) * 10;
}
void DrawText(uintptr_t, const OsDrawTarget&, int32_t x, int32_t y, const OsRect& clip, const char16_t* text,
              uint32_t count, const uint8_t*) {
    g_fake->drawn.push_back({x, y, clip, std::u16string(text, count)});
}

// The entries are matched by position. Several share a signature, such as Destroy and KillTimer,
// so swapping them would still compile.
const OsDrawOps kFakeOps = {&Create,     &Destroy,     &IsWindow, &MessageWaiting, &DispatchOne,
                            &Present,    &SetTimer,    &KillTimer, &WindowRect,    &ScreenRect,
                            &MoveTo,     &IsMinimized, &Nothing,  &Nothing,        &Face,
                            &CreateFont, &DestroyFont, &Measure,  &DrawText};

// An owner that runs a test's drawing inside its paint.
class Owner : public COsWindow {
public:
    void Idle() override { ++idles; }
    void Message(const OsInputRecord& record) override { kinds.push_back(record.kind); }
    // Copies the first pixel before the test's own drawing runs, so firstPixel shows the
    // background the paint started from.
    void Draw(uint8_t* pixels, uint32_t width) override {
        firstPixel = {pixels[0], pixels[1], pixels[2]};
        drawWidth = width;
        if (paint) paint(this);
    }
    int idles = 0;
    std::vector<uint32_t> kinds;
    std::vector<uint8_t> firstPixel;
    uint32_t drawWidth = 0;
    std::function<void(Owner*)> paint;
};

class DrawWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake = &fake_;
        OsDrawSetOps(&kFakeOps);
        // With the pair 1, 1 lines break at blanks, so a test that sets no languages gets that
        // rule.
        OsWindowSetLanguages(1, 1);
    }
    void TearDown() override {
        // The recorder dies with the fixture while g_fake still points at it, so the operations
        // are withdrawn here.
        OsDrawSetOps(nullptr);
        OsWindowSetLanguages(-1, -1);
    }
    // Draws the text wrapped into 50-pixel lines (five characters), each line from
    // where the previous one left off; the lines drawn, and the rests left.
    std::vector<std::u16string> WrapLines(const char* text, std::vector<std::string>* rests) {
        fake_.drawn.clear();
        Owner a;
        OsWindowCreate(&a, "a", 200, 100, false);
        const uint32_t font = OsWindowAddFont(&a, 12, false, false);
        a.paint = [&](Owner* self) {
            const uint8_t colour[3] = {0, 0, 0};
            const char* p = text;
            // The limit of eight lines ends the loop even if a cut makes no progress through the
            // text.
            for (int i = 0; i < 8 && *p; ++i) {
                const char* next = nullptr;
                OsWindowDrawText(self, font, colour, {0, 0, 50, 20}, OsTextWrap, p, &next);
                // The call has to set next, since a string cannot be built from null; after the
                // last line it points at the closing zero and the loop ends.
                rests->push_back(next);
                p = next;
            }
        };
        OsWindowRedraw(&a);
        std::vector<std::u16string> lines;
        for (const auto& d : fake_.drawn) lines.push_back(d.text);
        a.paint = nullptr;
        OsWindowDestroy(&a);
        return lines;
    }
    FakeSystem fake_;
};

// Both sides go up to a multiple of four: 301 becomes 304 and 150 becomes 152, while the 100 used
// in other tests stays as it is.
TEST_F(DrawWinTest, SizeRoundsUpAndTheBitmapIsTheButtonFace) {
    Owner owner;
    ASSERT_EQ(OsWindowCreate(&owner, "Title", 301, 150, true), &owner);
    EXPECT_EQ(fake_.windows[0].width, 304);
    EXPECT_EQ(fake_.windows[0].height, 152);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(OsWindowBitmap(&owner, &w, &h), nullptr);  // made on the first paint
    OsWindowRedraw(&owner);
    const uint8_t* pixels = OsWindowBitmap(&owner, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 304u);
    EXPECT_EQ(h, 152u);
    EXPECT_EQ(owner.drawWidth, 304u);
    EXPECT_EQ(owner.firstPixel, (std::vector<uint8_t>{0x30, 0x20, 0x10}));  // blue, green, red
    // The red byte of the last pixel, (304 * 152 - 1) * 3 + 2 = 138623, is the last byte of the
    // bitmap: rows follow each other without padding, and the fill reaches the end.
    EXPECT_EQ(pixels[(w * h - 1) * 3 + 2], 0x10);
    EXPECT_EQ(fake_.presents, 1);
    OsWindowDestroy(&owner);
}

TEST_F(DrawWinTest, RowsAreReusedAndTheMainWindowFollowsCreation) {
    Owner a, b;
    OsWindowCreate(&a, "a", 40, 40, false);
    EXPECT_EQ(a.row, 0u);
    EXPECT_EQ(OsGetMainWindow(), OsWindowHandle(&a));
    OsWindowCreate(&b, "b", 40, 40, false);
    EXPECT_EQ(b.row, 1u);
    EXPECT_EQ(OsGetMainWindow(), OsWindowHandle(&b));
    OsWindowDestroy(&b);
    EXPECT_EQ(OsGetMainWindow(), 0u);  // forgotten, not handed back
    OsWindowDestroy(&a);
    Owner c;
    OsWindowCreate(&c, "c", 40, 40, false);
    EXPECT_EQ(c.row, 0u);
    OsWindowDestroy(&c);
}

// The new window takes the freed row 0 although row 1 is still in use, so a row number says
// nothing about the order of creation.
TEST_F(DrawWinTest, DestroyedRowIsReusedWhileOthersLive) {
    Owner a, b, c;
    OsWindowCreate(&a, "a", 8, 8, false);
    OsWindowCreate(&b, "b", 8, 8, false);
    OsWindowDestroy(&a);
    OsWindowCreate(&c, "c", 8, 8, false);
    EXPECT_EQ(c.row, 0u);
    OsWindowDestroy(&b);
    OsWindowDestroy(&c);
}

// The pump's result is a flag, not a count: two open windows still give 1. Each call either
// dispatches a waiting message or lets the open windows idle, and after idling it dispatches only
// when asked to wait.
TEST_F(DrawWinTest, PumpIdlesDispatchesAndEndsWhenEveryWindowIsClosed) {
    EXPECT_EQ(OsWindowPump(false), 0u);  // no window at all
    Owner a, b;
    OsWindowCreate(&a, "a", 8, 8, false);
    OsWindowCreate(&b, "b", 8, 8, false);
    EXPECT_EQ(OsWindowPump(false), 1u);
    EXPECT_EQ(a.idles, 1);
    EXPECT_EQ(b.idles, 1);
    EXPECT_EQ(fake_.dispatches, 0);  // nothing waiting and no wait asked
    fake_.pendingMessages = 1;
    EXPECT_EQ(OsWindowPump(false), 1u);
    EXPECT_EQ(a.idles, 1);  // a message was waiting: no idle
    EXPECT_EQ(fake_.dispatches, 1);
    EXPECT_EQ(OsWindowPump(true), 1u);  // idle, then wait for one
    EXPECT_EQ(a.idles, 2);
    EXPECT_EQ(fake_.dispatches, 2);

    // The first close reports 1 and a repeated one 0. Closing ends the system window, but the
    // owner is still passed to OsWindowDestroy at the end of the test.
    EXPECT_EQ(OsWindowClose(&a), 1u);
    EXPECT_EQ(OsWindowClose(&a), 0u);
    EXPECT_EQ(OsWindowPump(false), 1u);
    EXPECT_EQ(a.idles, 2);  // a closed window is not counted
    // The user closes the other: the default procedure ends the system window.
    OsWindowProc(OsWindowHandle(&b), OsMsgClose, 0, 0);
    EXPECT_EQ(OsWindowHandle(&b), 0u);
    // Even when asked to wait, the pump returns at once with no window open, as no message could
    // arrive to end the wait.
    EXPECT_EQ(OsWindowPump(true), 0u);
    OsWindowDestroy(&a);
    OsWindowDestroy(&b);
}

TEST_F(DrawWinTest, MessagesReachTheOwnerTranslated) {
    Owner a;
    OsWindowCreate(&a, "a", 8, 8, false);
    const OsWindow w = OsWindowHandle(&a);
    EXPECT_TRUE(OsWindowProc(w, OsMsgTimer, 1, 0));
    EXPECT_TRUE(OsWindowProc(w, OsMsgSysCommand, OsSysCommandKeyMenu, 0));  // swallowed
    EXPECT_TRUE(OsWindowProc(w, OsMsgChar, 'x', 1));
    // A handle that belongs to no window is reported as not handled, and no owner hears of it.
    EXPECT_FALSE(OsWindowProc(w + 1000, OsMsgTimer, 1, 0));
    EXPECT_EQ(a.kinds, (std::vector<uint32_t>{OsInputTimer, OsInputChar}));
    OsWindowSetTimer(&a, 50);
    OsWindowKillTimer(&a);
    EXPECT_EQ(fake_.timerSet, 1);
    OsWindowDestroy(&a);
}

TEST_F(DrawWinTest, DestroyDuringPaintIsFatal) {
    Owner a;
    OsWindowCreate(&a, "a", 8, 8, false);
    // The refused destroy leaves the window intact, so it can be destroyed normally once the paint
    // has returned.
    a.paint = [](Owner* self) { EXPECT_FATAL(OsWindowDestroy(self), "Window destroyed during its paint"); };
    OsWindowRedraw(&a);
    a.paint = nullptr;
    OsWindowDestroy(&a);
}

TEST_F(DrawWinTest, CenterKeepsTheWindowOnScreen) {
    Owner a;
    OsWindowCreate(&a, "a", 200, 100, false);
    const OsWindow w = OsWindowHandle(&a);
    OsWindowCenter(w);
    // The screen is now smaller than the window: centring would give (150 - 200) / 2 = -25 and (80
    // - 100) / 2 = -10, and both are held at 0 so the top left corner stays visible.
    fake_.screen = {0, 0, 150, 80};
    OsWindowCenter(w);
    ASSERT_EQ(fake_.moves.size(), 2u);
    EXPECT_EQ(fake_.moves[0].second.left, (1024 - 200) / 2);
    EXPECT_EQ(fake_.moves[0].second.top, (768 - 100) / 2);
    EXPECT_EQ(fake_.moves[1].second.left, 0);
    EXPECT_EQ(fake_.moves[1].second.top, 0);
    EXPECT_TRUE(OsWindowMinimize(w));
    EXPECT_FALSE(OsWindowMinimize(w + 1000));
    OsWindowDestroy(&a);
}

// One placement: the flags and rectangle passed in, and the x and y expected at the system's
// DrawText. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct TextCase {
    const char* name;
    uint32_t flags;
    OsRect rect;
    int32_t x, y;
};

class DrawTextFlags : public DrawWinTest, public ::testing::WithParamInterface<TextCase> {};

// "abcd" is 40 pixels wide, the font 12 high; the rectangle is 10..110 by 20..60.
TEST_P(DrawTextFlags, PlacesTheLine) {
    const TextCase& c = GetParam();
    Owner a;
    OsWindowCreate(&a, "a", 200, 100, false);
    const uint32_t font = OsWindowAddFont(&a, -12, false, false);
    // Starts at a value no draw returns, so a paint that never ran cannot pass.
    int32_t width = -1;
    a.paint = [&](Owner* self) {
        const uint8_t colour[3] = {1, 2, 3};
        width = OsWindowDrawText(self, font, colour, c.rect, c.flags, "abcd", nullptr);
    };
    OsWindowRedraw(&a);
    ASSERT_EQ(fake_.drawn.size(), 1u);
    // The result is the width of the text, 4 * 10, and not that of the rectangle, whichever flags
    // are set.
    EXPECT_EQ(width, 40);
    EXPECT_EQ(fake_.drawn[0].x, c.x);
    EXPECT_EQ(fake_.drawn[0].y, c.y);
    a.paint = nullptr;
    OsWindowDestroy(&a);
}

// Center gives 10 + (100 - 40) / 2 = 40 and right gives 110 - 40 = 70. Vertical centring gives 20
// + (40 - 12) / 2 = 34 and bottom gives 60 - 12 = 48. In the rectangle only 8 high, centring would
// start at 18, above the top edge, so the line stays at 20.
INSTANTIATE_TEST_SUITE_P(
    Flags, DrawTextFlags,
    ::testing::Values(TextCase{"left_top", 0, {10, 20, 110, 60}, 10, 20},
                      TextCase{"center", OsTextCenter, {10, 20, 110, 60}, 40, 20},
                      TextCase{"right", OsTextRight, {10, 20, 110, 60}, 70, 20},
                      TextCase{"right_wins_over_center", OsTextRight | OsTextCenter, {10, 20, 110, 60}, 70, 20},
                      TextCase{"vcenter", OsTextVCenter, {10, 20, 110, 60}, 10, 34},
                      TextCase{"vcenter_taller_font_is_top", OsTextVCenter, {10, 20, 110, 28}, 10, 20},
                      TextCase{"bottom", OsTextBottom, {10, 20, 110, 60}, 10, 48},
                      TextCase{"bottom_wins_over_vcenter", OsTextBottom | OsTextVCenter, {10, 20, 110, 60}, 10, 48},
                      TextCase{"wrap_fits_whole", OsTextWrap, {10, 20, 110, 60}, 10, 20}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrapCase {
    int32_t codePage, user;
    bool anywhere;  // East Asian: any two characters
};

class WrapLanguages : public DrawWinTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapLanguages, BreaksAtBlanksExceptInEastAsianSettings) {
    OsWindowSetLanguages(GetParam().codePage, GetParam().user);
    std::vector<std::string> rests;
    const std::vector<std::u16string> lines = WrapLines("ab cdefg  hij\nnext", &rests);
    if (GetParam().anywhere) {
        // Five characters fit in 50 pixels: the cut falls wherever they end.
        EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab cd", u"efg  ", u"hij", u"next"}));
    } else {
        // The first five characters, "ab cd", end inside a word, so the cut goes back to the blank
        // after ab. The word cdefg fills the next line exactly and is kept whole because a blank
        // follows it.
        EXPECT_EQ(lines, (std::vector<std::u16string>{u"ab", u"cdefg", u"hij", u"next"}));
        // Blanks after the cut and one line feed are skipped.
        EXPECT_EQ(rests[0], "cdefg  hij\nnext");
        EXPECT_EQ(rests[1], "hij\nnext");
        EXPECT_EQ(rests[2], "next");
    }
    // Wrapped lines are not clipped to the rectangle.
    EXPECT_EQ(fake_.drawn[0].clip.right, 200);
}

// Both numbers have to match: 5 with 8 cuts anywhere, but 5 with 1 does not, and neither does 8
// with 5, where the order is wrong.
INSTANTIATE_TEST_SUITE_P(Pairs, WrapLanguages,
                         ::testing::Values(WrapCase{5, 8, true}, WrapCase{2, 1, true}, WrapCase{3, 6, true},
                                           WrapCase{4, 7, true}, WrapCase{5, 1, false}, WrapCase{8, 5, false},
                                           WrapCase{1, 1, false}, WrapCase{0, 0, false}));

TEST_F(DrawWinTest, WrapKeepsTheFirstCharacterOfAnOverlongWord) {
    Owner a;
    OsWindowCreate(&a, "a", 200, 100, false);
    const uint32_t font = OsWindowAddFont(&a, 12, false, false);
    const char* next = nullptr;
    a.paint = [&](Owner* self) {
        const uint8_t colour[3] = {0, 0, 0};
        OsWindowDrawText(self, font, colour, {0, 0, 5, 20}, OsTextWrap, "word", &next);
        // Three characters fit in 30 pixels, yet the line is not cut after "wor": without a blank
        // to go back to, the search ends at the first character. The null means the caller does
        // not want the rest.
        OsWindowDrawText(self, font, colour, {0, 0, 30, 20}, OsTextWrap, "wordy", nullptr);
    };
    OsWindowRedraw(&a);
    ASSERT_EQ(fake_.drawn.size(), 2u);
    EXPECT_EQ(fake_.drawn[0].text, u"w");  // nothing fits: one character still goes
    EXPECT_STREQ(next, "ord");
    EXPECT_EQ(fake_.drawn[1].text, u"w");  // no blank: back to the first character
    a.paint = nullptr;
    OsWindowDestroy(&a);
}

// The program's narrow text is UTF-8: each character is drawn whole, wrapping counts
// characters, and the rest after a cut starts on a character; a stray byte stands
// for itself.
TEST_F(DrawWinTest, Utf8TextIsDrawnAndWrappedByCharacters) {
    // Each line holds five characters, not five bytes. The Korean text is cut after its fifth
    // character, the blank included, and the blank before the last word is skipped. In the Polish
    // text "Błąd:" takes seven bytes but still fits as five characters.
    const struct {
        int32_t codePage, user;
        const char* text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {2, 1, "보내지 않음 보내기 취소", {u"보내지 않", u"음 보내기", u"취소"}},  // Korean: anywhere
        {7, 10, "Не надо слать", {u"Не", u"надо", u"слать"}},                // Russian: at blanks
        {6, 9, "Błąd: nie ma", {u"Błąd:", u"nie", u"ma"}},
        {1, 2, "Échec à\xFF", {u"Échec", u"à\u00FF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OsWindowSetLanguages(c.codePage, c.user);
        std::vector<std::string> rests;
        EXPECT_EQ(WrapLines(c.text, &rests), c.lines);
        // In UTF-8 a byte whose top two bits are 10 continues a character, so no rest may begin
        // with one.
        for (const std::string& rest : rests)
            EXPECT_TRUE(rest.empty() || (uint8_t(rest[0]) & 0xC0) != 0x80) << "a rest starts inside a character";
    }
}

// The sign of the height does not matter for the class: 11 is class 1, 12 and 17 are both class 2,
// and 18 is class 3.
TEST_F(DrawWinTest, TextOutsideAPaintAndSizeClasses) {
    Owner a;
    OsWindowCreate(&a, "a", 100, 100, false);
    const uint32_t small = OsWindowAddFont(&a, -11, false, false);
    const uint32_t mid = OsWindowAddFont(&a, 12, true, false);
    const uint32_t mid2 = OsWindowAddFont(&a, -17, false, true);
    const uint32_t large = OsWindowAddFont(&a, 18, false, false);
    EXPECT_EQ(OsWindowFontHeight(&a, small), 11);
    EXPECT_EQ(OsWindowTextSizeClass(&a, small), 1u);
    EXPECT_EQ(OsWindowTextSizeClass(&a, mid), 2u);
    EXPECT_EQ(OsWindowTextSizeClass(&a, mid2), 2u);
    EXPECT_EQ(OsWindowTextSizeClass(&a, large), 3u);
    // The same font was class 3 a moment ago, so the class follows the languages set at the time
    // of the call and is not fixed when the font is added.
    OsWindowSetLanguages(0, 3);
    EXPECT_EQ(OsWindowTextSizeClass(&a, large), 0u);
    OsWindowSetLanguages(4, 0);
    EXPECT_EQ(OsWindowTextSizeClass(&a, large), 0u);

    EXPECT_EQ(OsWindowTextWidth(&a, small, "abc"), 0);  // outside a paint
    const uint8_t colour[3] = {0, 0, 0};
    EXPECT_EQ(OsWindowDrawText(&a, small, colour, {0, 0, 10, 10}, 0, "abc", nullptr), 0);
    EXPECT_TRUE(fake_.drawn.empty());
    int32_t inside = -1, limited = -1;
    a.paint = [&](Owner* self) {
        inside = OsWindowTextWidth(self, small, "abc");
        // Sixteen characters would measure 160 pixels, more than the window has.
        limited = OsWindowTextWidth(self, small, "0123456789abcdef");
    };
    OsWindowRedraw(&a);
    EXPECT_EQ(inside, 30);
    EXPECT_EQ(limited, 100);  // the window's width
    EXPECT_FATAL(OsWindowFontHeight(&a, 9), "No such window font");
    a.paint = nullptr;
    OsWindowDestroy(&a);
}

// Creation returns null instead of failing hard, so a caller has to check the result. The owner is
// never registered, which is why nothing is destroyed here.
TEST_F(DrawWinTest, WithoutAWindowSystemNoWindowIsMade) {
    OsDrawSetOps(nullptr);
    Owner a;
    EXPECT_EQ(OsWindowCreate(&a, "a", 8, 8, false), nullptr);
    EXPECT_EQ(OsWindowPump(true), 0u);
    EXPECT_EQ(OsGetMainWindow(), 0u);
}

}  // namespace
