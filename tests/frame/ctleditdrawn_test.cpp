// Two edit boxes on the headless GL device with SDL key and text-input events pushed into
// SDL's queue: they travel the SDL window layer, the input queue, the event context and
// the frame engine; the first box's read-back shows its focused background and its caret
// at the end of the text, and Tab moves the focus on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "support/injected.h"

namespace {

constexpr uint32_t kDrawnW = FrCanvas::kWidth;
std::vector<std::pair<FrameId, uint32_t>> gDrawnNotes;

uint32_t DrawnWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gDrawnNotes.emplace_back(n->frame, n->code);
    }
    return FrameCallBase(msg, arg, out);
}

class CtlEditDrawn : public FrameInjectedDrawnTest {
protected:
    void SetUp() override {
        FrameInjectedDrawnTest::SetUp();
        gDrawnNotes.clear();
    }
    std::vector<uint32_t> Draw() { return FrameInjectedDrawnTest::Draw(0xFF204080); }
    // Whether the pixel is the colour, each channel within 3.
    static bool Near(const std::vector<uint32_t>& frame, float x, float y, uint32_t argb) {
        const uint32_t got = frame[size_t(y) * kDrawnW + size_t(x)];
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int a = int(got >> shift & 0xFF), b = int(argb >> shift & 0xFF);
            if (a - b > 3 || b - a > 3) return false;
        }
        return true;
    }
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
        const float area[4] = {0, 0, 1e6f, 1e6f};
        FrameMeasureText(s_width, g_drawnA, u"Hello World", -1, area, FrTextSingleLine, -1, 0, nullptr);
    });
    const std::vector<uint32_t> frame = Draw();
    const uint32_t back = CtlEditFocusedBack, caret = CtlEditCaretColour;
    EXPECT_TRUE(Near(frame, client[2] - 4, client[1] + 3, back));
    // Two pixels wide around the end of the text, over the client's full height.
    const float caretX = client[0] + width[0];
    for (float row : {client[1] + 2, (client[1] + client[3]) / 2, client[3] - 2}) {
        std::vector<int> columns;
        for (int x = int(caretX) - 4; x <= int(caretX) + 4; ++x)
            if (Near(frame, float(x), row, caret)) columns.push_back(x);
        ASSERT_EQ(columns.size(), 2u) << row;
        EXPECT_EQ(columns[1], columns[0] + 1);
        EXPECT_LE(std::abs(float(columns[0]) + 1 - caretX), 1.0f);
        EXPECT_TRUE(Near(frame, float(columns[0] - 1), row, back) || row != client[1] + 2);
        EXPECT_TRUE(Near(frame, float(columns[1] + 1), row, back) || row != client[1] + 2);
    }

    gDrawnNotes.clear();
    Key(SDL_SCANCODE_TAB, true, KMOD_NONE);
    Key(SDL_SCANCODE_TAB, false, KMOD_NONE);
    Frames(2);
    EXPECT_EQ(FrameGetFocus(), g_drawnB);
    const std::vector<std::pair<FrameId, uint32_t>> want = {
        {g_drawnA, CtlNotifyEditTab}, {g_drawnA, CtlNotifyEditBlur}, {g_drawnB, CtlNotifyEditFocus}};
    EXPECT_EQ(gDrawnNotes, want);
}

}  // namespace
