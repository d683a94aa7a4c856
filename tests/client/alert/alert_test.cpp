// The start-up error box and the alert windows on SDL's display-less driver: the pump
// hook plays the user through the dialogs' input handling; the bitmaps are hashed.
#include "client/alert/alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/startup/dndlg.h"
#include "client/startup/dnerrorbox.h"
#include "client/startup/dnplay.h"
#include "oslayer/sdl/sdldraw.h"
#include "platform/input/osinput.h"

namespace {

// Dialogs that would wait for a user are run to their end by Play, which draws the dialog once,
// keeps its bitmap hash and control texts in globals, and feeds it scripted input one record per
// call. The fixture installs Play as the pump hook, along with operations that record what they
// are asked to do, so a test fills g_script, makes a blocking call and then checks the globals.
// The last test does without the hook and reads single pixels of a dialog it draws itself.
constexpr uint32_t kKeyTab = 22;

std::vector<OsInputRecord> g_script;
size_t g_step = 0;
// Zero also means that the current dialog has not been drawn yet, so a test that opens a second
// one sets this and g_step back first.
uint64_t g_hash = 0;
std::vector<std::string> g_texts;
std::vector<uint32_t> g_opened;
std::vector<uintptr_t> g_minimized;

// The first pump draws; each later one hands over the next scripted input.
void Play(DnDlg* d) {
    if (!g_hash) {
        OsWindowRedraw(d);
        g_hash = DnBitmapHash(d);
        g_texts.clear();
        for (const DnControl& c : d->Controls()) g_texts.push_back(c.text);
    }
    // This runs on the drawing call too, so the first record goes in right after the first draw.
    // Once the script is used up the dialog gets nothing more, so a script has to end with input
    // that closes it.
    if (g_step < g_script.size()) d->Message(g_script[g_step++]);
}

constexpr auto Key = DnKey;
constexpr auto Mouse = DnMouse;

// The functions capture nothing and therefore record into globals. 77 is an arbitrary window value
// that the link test expects to find again in g_minimized.
const AlertOps kOps = {
    [] { return uintptr_t(77); },
    [](uintptr_t w) { g_minimized.push_back(w); },
    [](uint32_t entry) {
        g_opened.push_back(entry);
        return true;
    },
};

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SdlDrawStartup("dummy"));
        g_script.clear();
        g_step = 0;
        g_hash = 0;
        g_opened.clear();
        g_minimized.clear();
        DnSetPumpHookForTest(&Play);
        AlertSetOps(&kOps);
    }
    void TearDown() override {
        // The operations and the hook are set outside the fixture object and would outlive it, so
        // both are withdrawn here, before drawing shuts down.
        AlertSetOps(nullptr);
        DnSetPumpHookForTest(nullptr);
        SdlDrawShutdown();
    }
};

TEST_F(AlertTest, EnterAnswersYesAndTabThenSpaceOnNoAnswersNo) {
    g_script = {Key(OsInputKeyDown, OsKeyEnter), Key(OsInputKeyUp, OsKeyEnter)};
    EXPECT_EQ(AlertAsk("Unsupported card.", "Do you want to continue?", 2), 1u);
    g_script = {Key(OsInputKeyDown, kKeyTab), Key(OsInputKeyDown, OsKeySpace), Key(OsInputKeyUp, OsKeySpace)};
    g_step = 0;
    g_hash = 0;
    EXPECT_EQ(AlertAsk("Unsupported card.", "Do you want to continue?", 2), 0u);
    // g_opened is not cleared between the two questions, so this covers both answers.
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(AlertTest, TheLinkMinimisesTheGameWindowOpensItsEntryAndLeavesTheAlertOpen) {
    // Click the link, then OK.
    g_script = {Mouse(OsInputButtonDown, 20, 130), Mouse(OsInputButtonUp, 20, 130),
                Mouse(OsInputButtonDown, 300, 180), Mouse(OsInputButtonUp, 300, 180)};
    AlertShow("Unable to initialize 3D output.", 1);
    EXPECT_EQ(g_opened, (std::vector<uint32_t>{1}));
    EXPECT_EQ(g_minimized, (std::vector<uintptr_t>{77}));
    // Had the link closed the alert, g_step would have stopped at 2 of the 4 records.
    EXPECT_EQ(g_step, g_script.size()) << "the alert stayed open after the link";
    ASSERT_EQ(g_texts.size(), 4u);
    EXPECT_EQ(g_texts[2], "OK");
    EXPECT_EQ(g_texts[3].rfind("http", 0), 0u) << g_texts[3];
}

TEST_F(AlertTest, TheErrorBoxShowsItsPageUntilOk) {
    g_script = {Key(OsInputKeyDown, OsKeySpace), Key(OsInputKeyUp, OsKeySpace)};
    DnErrorBox("Already Running");
    EXPECT_EQ(g_step, g_script.size());
    ASSERT_EQ(g_texts.size(), 6u) << "background, logo, panel, frame, text, OK";
    EXPECT_EQ(g_texts[4], "Already Running");
    EXPECT_EQ(g_texts[5], "OK");
    // Kept aside because g_hash goes back to 0 below, which makes Play draw the second box.
    const uint64_t first = g_hash;
    EXPECT_NE(first, 0u);
    // The same page draws the same pixels.
    g_step = 0;
    g_hash = 0;
    DnErrorBox("Already Running");
    EXPECT_EQ(g_hash, first);
    // Pinned to Debian 12's FreeType and DejaVu fonts.
    EXPECT_EQ(first, 0xe823d2f122845c66ull) << std::hex << first;
}

TEST(DnDlgPixels, BackgroundStripesPanelBlendAndBarFill) {
    ASSERT_TRUE(SdlDrawStartup("dummy"));
    {
        // The inner block destroys the dialog while SDL is still up, ahead of the shutdown below.
        DnDlg d;
        ASSERT_TRUE(d.Create("t", 16, 8, false));
        d.Add(DnBackground({0, 0, 16, 8}));
        d.Add(DnPanel({0, 4, 16, 8}, DnRgb(255, 0, 0, 128)));
        d.Add(DnBar(1, {8, 0, 16, 2}, DnRgb(0, 0, 255)));
        // The bar is 8 columns wide and 2048 is half its range, so 4 columns fill.
        d.SetValue(1, 2048);
        OsWindowRedraw(&d);
        uint32_t w = 0, h = 0;
        const uint8_t* p = OsWindowBitmap(&d, &w, &h);
        ASSERT_NE(p, nullptr);
        // A pixel takes three bytes, blue first and red last, in rows without padding: at width
        // 16, pixel (1, 3) starts at byte (3 * 16 + 1) * 3 = 147.
        auto px = [&](int x, int y) { return p + (size_t(y) * w + size_t(x)) * 3; };
        // Row 3 lies below the bar and above the panel, so only the background shows; its stripes
        // are two columns wide and repeat from column 4.
        EXPECT_EQ(px(0, 3)[0], 115);
        EXPECT_EQ(px(1, 3)[0], 115);
        EXPECT_EQ(px(2, 3)[0], 125);
        EXPECT_EQ(px(3, 3)[0], 125);
        EXPECT_EQ(px(4, 3)[0], 115);
        // 50 % red over grey 115: red (255*128 + 115*127 + 127) / 255, blue 115*127/255.
        EXPECT_EQ(px(0, 5)[2], (255 * 128 + 115 * 127 + 127) / 255);
        // Adding 127 before the division rounds to the nearest value: red comes to 47372 / 255 =
        // 185 and blue to 14732 / 255 = 57.
        EXPECT_EQ(px(0, 5)[0], (115 * 127 + 127) / 255);
        // Bar at half: columns 8..11 filled, 12.. not.
        EXPECT_EQ(px(11, 0)[0], 255);
        EXPECT_NE(px(12, 0)[0], 255);
    }
    SdlDrawShutdown();
}

}  // namespace
