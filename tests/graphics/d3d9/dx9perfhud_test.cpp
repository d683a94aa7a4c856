// The performance overlay on the recording layer: views made from the engine's graph
// information, the layout at 1024 x 768, samples swept across the strips, graph
// selection with Tab, toggles with Alt + key, text textures and the draw.
#include "graphics/d3d9/dx9perfhud.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/d3d9/dx9testenv.h"

namespace {

// One graph as the callbacks report it. Names and colours run in parallel, one pair for each
// series, and bit n of the bits is the state of toggle n.
struct FakeGraph {
    std::u16string title = u"Frame Time (ms)";
    std::vector<char16_t*> names;
    std::vector<uint32_t> colours;
    float range[2] = {0, 100};
    std::vector<char16_t*> toggles;
    uint32_t bits = 0;
};
// Info looks graphs up with operator[], so an id that was never set up answers as a graph without
// series. Map nodes stay put, so adding graph 3 later leaves the pointers handed out for graph 1
// valid.
std::map<uint32_t, FakeGraph> g_graphs;
std::vector<std::pair<uint32_t, uint32_t>> g_stored;  // graph, bits
char16_t g_a[] = u"frame", g_b[] = u"smoothed", g_t[] = u"toggle";

// Nothing is copied but the numbers: the title and the tables point into the map entry and are
// good until g_graphs is cleared.
void Info(uint32_t id, const char16_t** name, uint32_t* count, char16_t* const** names, const uint32_t** colours,
          float range[2], uint32_t* toggles, char16_t* const** toggleNames, uint32_t* bits) {
    const FakeGraph& g = g_graphs[id];
    *name = g.title.c_str();
    *count = static_cast<uint32_t>(g.names.size());
    *names = g.names.data();
    *colours = g.colours.data();
    range[0] = g.range[0];
    range[1] = g.range[1];
    *toggles = static_cast<uint32_t>(g.toggles.size());
    *toggleNames = g.toggles.data();
    *bits = g.bits;
}
// The fake graph's own bits are not updated, so g_stored is where a test sees what the overlay
// wrote back.
void Store(uint32_t id, uint32_t bits) { g_stored.push_back({id, bits}); }

class Dx9PerfHudTest : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    // The globals outlive a test, so both are emptied here. The calls made by creating the device
    // and showing the overlay are dropped, and a test sees just those of its own steps.
    void SetUp() override {
        Dx9Test::SetUp();
        g_graphs.clear();
        g_stored.clear();
        g_graphs[1] = {u"Frame Time (ms)", {g_a, g_b}, {0xFFFF0000, 0xFF00FF00}, {0, 100}, {g_t, g_t, g_t, g_t}, 0x1};
        g_graphs[2] = {u"Empty", {}, {}, {0, 1}, {}, 0};
        callbacks.DdiGetPerfGraphInfo = &Info;
        callbacks.DdiSetPerfGraphValue = &Store;
        dev = Create();
        Dx9PerfHudShow(dev, true);
        ClearCalls();
    }
    // The command is given no value count, so pass one value for each series of the graph. The
    // vector lives until the call returns, which is as long as the pointer is needed.
    void Sample(uint32_t id, std::vector<float> values) {
        DdiPerfGraphCmd cmd{{sizeof cmd, DdiCmdPerfGraph}, id, {}};
        DdiPtrSet(&cmd.values, values.data());
        EXPECT_EQ(Dx9PerfHudSample(dev, &cmd), DdiOk);
    }
    // Views are indexed by graph id and the table may be shorter than the id, hence the bounds
    // check. The overlay must have been shown first, as perfHud is used unchecked.
    Dx9PerfView* View(uint32_t id) {
        return id < dev->perfHud->views.size() ? dev->perfHud->views[id] : nullptr;
    }
    std::vector<std::string> Matching(const std::string& text) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.find(text) != std::string::npos) out.push_back(c);
        return out;
    }
};

// The heights fit 16 rows a line rounded up to a power of two: 3 lines need 48 and get 64, 10 need
// 160 and get 256.
TEST(Dx9PerfText, HeightsAndLabelFormats) {
    EXPECT_EQ(Dx9PerfTextHeight(3), 64u);
    EXPECT_EQ(Dx9PerfTextHeight(10), 256u);
    EXPECT_EQ(Dx9PerfTextHeight(1), 16u);
    EXPECT_STREQ(Dx9PerfLabelFormat(0, 100), "%0.0f");
    EXPECT_STREQ(Dx9PerfLabelFormat(0, 0.5f), "%0.2f");
    EXPECT_STREQ(Dx9PerfLabelFormat(5, 25), "%0.0f");
}

TEST_F(Dx9PerfHudTest, ViewsComeFromTheFirstSampleOfAGraphWithSeries) {
    Sample(2, {});
    EXPECT_EQ(View(2), nullptr) << "no series: no view";
    Dx9PerfHudKey(dev, '\t', false);
    EXPECT_EQ(dev->perfHud->current, 0u) << "nothing to select";
    Sample(1, {10, 20});
    ASSERT_NE(View(1), nullptr);
    // Names (2 lines), toggles (4), header (3): 32, 64, 64 rows.
    EXPECT_EQ(Matching("CreateTexture(128, "),
              (std::vector<std::string>{"CreateTexture(128, 32, 1, 0x0, 21, 1)", "CreateTexture(128, 64, 1, 0x0, 21, 1)",
                                        "CreateTexture(128, 64, 1, 0x0, 21, 1)"}));
    Dx9PerfHudKey(dev, '\t', false);
    EXPECT_EQ(dev->perfHud->current, 1u);
    Dx9PerfHudKey(dev, '\t', true);
    EXPECT_EQ(dev->perfHud->current, 1u) << "the only view";
    // Releasing the selected graph also resets the selection to 0, which stands for none.
    Dx9PerfHudRelease(dev, 1);
    EXPECT_EQ(View(1), nullptr);
    EXPECT_EQ(dev->perfHud->current, 0u);
}

// Points lie 2 pixels apart: 416 of them from x = 4 put the last at 834, and the plot ends at 4 +
// 2 * 416 = 836.
TEST_F(Dx9PerfHudTest, LayoutAt1024By768) {
    Sample(1, {0, 0});
    Dx9PerfView* v = View(1);
    ASSERT_NE(v, nullptr);
    Dx9PerfHudLayout(dev, v, 1024, 768);
    EXPECT_EQ(v->left, 4);
    EXPECT_EQ(v->right, 836);
    EXPECT_EQ(v->top, 154);
    EXPECT_EQ(v->bottom, 614);
    ASSERT_EQ(v->strips.size(), 2u);
    EXPECT_EQ(v->strips[0].size(), 416u);
    EXPECT_EQ(v->strips[1][415].x, 4 + 2 * 415);
    EXPECT_EQ(v->strips[1][0].colour, 0xFF00FF00u);
    // The legend's names at x0 + 2 = 902; the labels right of the plot, 10 of them.
    EXPECT_EQ(v->names.quads[0].x, 902);
    // Ten labels at six entries each.
    EXPECT_EQ(v->labels.quads.size(), 60u);
    EXPECT_EQ(v->labels.quads[0].x, 837);
    EXPECT_EQ(v->labels.quads[0].y, 154 - 8);
    EXPECT_EQ(Matching("CreateTexture(128, 256,").size(), 1u) << "the axis labels, once";
    Dx9PerfHudLayout(dev, v, 1024, 768);
    EXPECT_EQ(Matching("CreateTexture(128, 256,").size(), 1u);
}

// Strips are indexed by series, then by sample. The samples that made the views leave no point,
// since after the layout the next one lands in slot 0.
TEST_F(Dx9PerfHudTest, SamplesSweepFromBottomToTop) {
    g_graphs[3] = {u"Flat", {g_a}, {0xFFFFFFFF}, {5, 5}, {}, 0};
    Sample(1, {0, 0});
    Sample(3, {0});
    Dx9PerfHudLayout(dev, View(1), 1024, 768);
    Dx9PerfHudLayout(dev, View(3), 1024, 768);
    Sample(1, {100, 25});
    Sample(1, {-5, 250});
    EXPECT_EQ(View(1)->strips[0][0].y, 154);  // max at the top
    // 25 is a quarter of the range 0 to 100, so the point lies 115 above the bottom, at 499.
    EXPECT_EQ(View(1)->strips[1][0].y, 614 - 0.25f * 460);
    EXPECT_EQ(View(1)->strips[0][1].y, 614);  // clamped
    EXPECT_EQ(View(1)->strips[1][1].y, 154);
    EXPECT_EQ(View(1)->cursor, 2u);
    // An empty range: at or above it at the top, below it at the bottom.
    Sample(3, {5});
    Sample(3, {4});
    EXPECT_EQ(View(3)->strips[0][0].y, 154);
    EXPECT_EQ(View(3)->strips[0][1].y, 614);
}

TEST_F(Dx9PerfHudTest, AltKeysFlipToggles) {
    Sample(1, {0, 0});
    Dx9PerfHudKey(dev, '\t', false);
    Dx9PerfView* v = View(1);
    Dx9PerfHudLayout(dev, v, 1024, 768);
    const size_t lines = v->lines.size();
    // Key 3 flips bit 3, so 0x1 becomes 0x9, and a second press takes it back.
    Dx9PerfHudKey(dev, '3', false);
    EXPECT_EQ(v->bits, 0x9u);
    EXPECT_TRUE(v->relayout);
    Dx9PerfHudLayout(dev, v, 1024, 768);
    EXPECT_EQ(v->lines.size(), lines + 4) << "a check mark";
    Dx9PerfHudKey(dev, '3', false);
    Dx9PerfHudLayout(dev, v, 1024, 768);
    EXPECT_EQ(v->bits, 0x1u);
    EXPECT_EQ(v->lines.size(), lines);
    // Letters go on from the digits, a being 10, so w would be toggle 32, one past the last bit of
    // the word.
    for (uint32_t c : {'w', 'z', '!'}) Dx9PerfHudKey(dev, c, false);
    EXPECT_EQ(v->bits, 0x1u) << "no toggle 32 and up, no other keys";
    // Toggle 11 adds 0x800. The graph names just four toggles, and the bit flips all the same.
    Dx9PerfHudKey(dev, 'b', false);
    EXPECT_EQ(v->bits, 0x801u);
    EXPECT_EQ(g_stored, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x9}, {1, 0x1}, {1, 0x801}}));
}

// No layout is asked for and no graph selected: the draw lays the view out itself, from the back
// buffer's size.
TEST_F(Dx9PerfHudTest, DrawsLinesStripsAndTextOverTheFrame) {
    Sample(1, {0, 0});
    ClearCalls();
    Dx9PerfHudDraw(dev);
    // Lines, two strips, then labels, header and names, and the toggle names.
    EXPECT_EQ(Matching("DrawPrimitiveUP(").size(), 7u);
    EXPECT_EQ(View(1)->width, dev->backBufferDesc.width);
    Dx9PerfHudShow(dev, false);
    ClearCalls();
    Dx9PerfHudDraw(dev);
    EXPECT_TRUE(Matching("DrawPrimitiveUP(").empty());
}

}  // namespace
