// Edit boxes on the headless GL device with SDL key and text-input events pushed into
// SDL's queue: they travel the SDL window layer, the input queue, the event context and
// the frame engine. The first box's read-back shows its focused background and its caret
// at the end of the text, and Tab moves the focus on; a multi-line box shows its style
// runs and composition clauses on every line they cover.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Above a multi-line box: the rectangles of the paint kinds it asks for, then drawn as usual.
struct DrawnMlPaint {
    uint32_t kind;
    float rect[4];
};
std::vector<DrawnMlPaint> gDrawnMlPaints;
uint32_t DrawnMlSkin(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditProc;
        return 0;
    }
    if (msg->msg == FrameMsgPaint) {
        const auto* p = static_cast<const FramePaintMsg*>(arg);
        gDrawnMlPaints.push_back({p->value0, {p->rect[0], p->rect[1], p->rect[2], p->rect[3]}});
    }
    return FrameCallBase(msg, arg, out);
}

// An input-method event payload: the head's words, then the text, then its clauses.
std::vector<uint8_t> DrawnMlEvent(std::initializer_list<uint32_t> head, const std::u16string& text,
                                  const std::vector<FrImeClause>& clauses) {
    std::vector<uint8_t> bytes(head.size() * 4 + text.size() * 2 + clauses.size() * sizeof(FrImeClause));
    uint8_t* at = bytes.data();
    for (uint32_t w : head) {
        std::memcpy(at, &w, 4);
        at += 4;
    }
    std::memcpy(at, text.data(), text.size() * 2);
    if (!clauses.empty()) std::memcpy(at + text.size() * 2, clauses.data(), clauses.size() * sizeof(FrImeClause));
    return bytes;
}

// One channel of the colour over the background, as the blend gives it.
uint32_t DrawnMlOver(uint32_t argb, uint32_t back) {
    const float a = float(argb >> 24) / 255;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float c = float(argb >> shift & 0xFF) * a + float(back >> shift & 0xFF) * (1 - a);
        out |= uint32_t(std::lround(c)) << shift;
    }
    return out;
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

FrameId g_drawnMl = 0;

// Letters without ascenders or descenders: the top rows of each line hold no ink.
TEST_F(CtlEditDrawn, MultiLineRunsAndClausesOnEveryLineTheyCover) {
    In([] {
        const FrameId window = FrameCreate(0, 0, 0, &DrawnWindowProc, nullptr, nullptr);
        FrameSetRect(window, 100, 100, 600, 300);
        g_drawnMl = FrameCreate(window, CtlEditStyleMultiLine | CtlEditStyleKeepSelection, 1, &DrawnMlSkin, nullptr,
                                nullptr);
        FrameSetRect(g_drawnMl, 20, 100, 200, 150);
        FrProcessPositionQueue();
        FrameSetFocus(g_drawnMl);
    });
    const std::string typed = "one ocean wave runs over a narrow cove as we move across a manor";
    for (char c : typed) TypeChar(c);
    char16_t text[128];
    CtlEditGetText(g_drawnMl, 128, text);
    ASSERT_EQ(std::u16string(text), std::u16string(typed.begin(), typed.end()));

    // Reads the frame back and checks every painted rectangle of the kind: inside, near
    // its top and away from the caret, the colour over the background; just left of a
    // rectangle that starts after the text's left end, the background. Returns the lines.
    const auto check = [this](uint32_t kind, uint32_t argb) {
        gDrawnMlPaints.clear();
        const std::vector<uint32_t> frame = Draw();
        // Paint rectangles are the box's own: from its lower-left corner.
        static float s_outer[4];
        In([] { FrameGetOuterRect(s_outer, g_drawnMl); });
        for (DrawnMlPaint& p : gDrawnMlPaints) {
            for (int i = 0; i < 4; ++i) p.rect[i] += s_outer[i % 2];
        }
        float caretX = -100, left = 1e9f;
        std::vector<DrawnMlPaint> spans;
        for (const DrawnMlPaint& p : gDrawnMlPaints) {
            if (p.kind == CtlEditPaintCaret) caretX = p.rect[0];
            if (p.kind == kind) spans.push_back(p);
            if (p.kind == kind) left = std::min(left, p.rect[0]);
        }
        const uint32_t want = DrawnMlOver(argb, CtlEditFocusedBack);
        std::vector<float> tops;
        for (const DrawnMlPaint& p : spans) {
            const float y = p.rect[3] - 2;
            int inside = 0;
            for (float x = p.rect[0] + 2; x < p.rect[2] - 2; x += 3) {
                if (std::fabs(x - caretX) < 4) continue;
                EXPECT_TRUE(Near(frame, x, y, want)) << kind << " at " << x << "," << y;
                ++inside;
            }
            EXPECT_GT(inside, 0);
            if (p.rect[0] > left + 4) {
                EXPECT_TRUE(Near(frame, p.rect[0] - 2, y, CtlEditFocusedBack));
            }
            if (tops.empty() || tops.back() != p.rect[3]) tops.push_back(p.rect[3]);
        }
        return tops;
    };

    // Style value 1 (kind 3) over characters 10 to 50: two lines at least.
    static std::vector<uint32_t> s_values;
    s_values.assign(50, 0);
    for (size_t i = 10; i < 50; ++i) s_values[i] = 1;
    In([] { CtlEditSetCharStyles(g_drawnMl, uint32_t(s_values.size()), s_values.data()); });
    const std::vector<float> runLines = check(CtlEditPaintStyleBase + 1, 0x80FA3232);
    ASSERT_GE(runLines.size(), 2u);

    // The input method's composition: the indicator on, then the text with one clause of
    // attribute 0 (kind 5) from character 15 to 55; the runs taken away first.
    In([] {
        CtlEditSetCharStyles(g_drawnMl, 0, nullptr);
        const std::vector<uint8_t> language = DrawnMlEvent({0, 4, 1}, u"", {});
        FrKeyOnIme(14, language.data(), uint32_t(language.size()));
        const std::u16string shown = u"one ocean wave runs over a narrow cove as we move across a manor";
        const std::u16string withEnd = shown + u'\0';
        const auto n = uint32_t(shown.size());
        const std::vector<uint8_t> composition =
            DrawnMlEvent({0, n, n, 1, 0, 1, uint32_t(withEnd.size() * 2), 12, 0}, withEnd, {{15, 55, 0}});
        FrKeyOnIme(18, composition.data(), uint32_t(composition.size()));
    });
    CtlEditGetText(g_drawnMl, 128, text);
    EXPECT_EQ(std::u16string(text), u"one ocean wave runs over a narrow cove as we move across a manor");
    const std::vector<float> clauseLines = check(CtlEditPaintClauseBase, 0x80C8C832);
    ASSERT_GE(clauseLines.size(), 2u);
}

}  // namespace
