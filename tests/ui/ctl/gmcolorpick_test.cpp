// The colour pick grid's layout and the swatch's spring toward its target scale.
#include "ui/ctl/gmcolorpick.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace {

TEST(GmColorPickRules, RowsFillInIndexOrderFromTheTop) {
    // 5 swatches in 2 rows: 3 then 2; cells of min(width / 3, height).
    const auto r = GmColorPickLayout(5, 2, 300, 200);
    ASSERT_EQ(r.size(), 5u);
    const float want[5][2] = {{0, 100}, {100, 100}, {200, 100}, {0, 0}, {100, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(r[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(r[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(r[i].size, 100) << i;
    }
    // The height limits the cell; empty sizes lay out nothing.
    EXPECT_FLOAT_EQ(GmColorPickLayout(4, 1, 400, 50)[0].size, 50);
    EXPECT_TRUE(GmColorPickLayout(4, 1, 0, 50).empty());
    EXPECT_FATAL(GmColorPickCheckIndex(5, 5), nullptr);
    GmColorPickCheckIndex(4, 5);
}

TEST(GmColorPickRules, HoveredSwatchGrowsSmoothlyAndShrinksBack) {
    GmSwatchSpring s;
    s.target = GmSwatchActiveScale;
    float last = s.scale;
    float at300ms = 0;
    for (int step = 1; step <= 30; ++step) {  // 0.6 s at 50 frames a second
        GmSwatchSpringStep(s, 0.02f);
        EXPECT_GE(s.scale, last - 1e-6f) << step;  // no overshoot back and forth
        EXPECT_LE(s.scale, 1.0f + 1e-4f) << step;
        last = s.scale;
        if (step == 15) at300ms = s.scale;
    }
    EXPECT_GT(at300ms, 0.99f);
    EXPECT_NEAR(s.scale, 1.0f, 1e-3);
    s.target = GmSwatchIdleScale;
    for (int step = 0; step < 30; ++step) GmSwatchSpringStep(s, 0.02f);
    EXPECT_NEAR(s.scale, 0.85f, 1e-3);
    // The first frame moves only part of the way.
    GmSwatchSpring fresh;
    fresh.target = 1.0f;
    GmSwatchSpringStep(fresh, 0.016f);
    EXPECT_GT(fresh.scale, 0.85f);
    EXPECT_LT(fresh.scale, 0.95f);
}

}  // namespace

namespace {

TEST(GmColorPickRules, SwatchLookFollowsItsState) {
    struct Case {
        bool checked, hovered, hide;
        uint32_t cell;
        bool selection;
        float scale;
        bool colour;
    };
    const Case cases[] = {
        {false, false, false, 0, false, 0.85f, true}, {true, false, false, 2, true, 1.0f, true},
        {false, true, false, 2, false, 1.0f, true},   {true, true, false, 2, true, 1.0f, true},
        {false, false, true, 0, false, 0.85f, false},  // swatch 0 with the hide flag: its frame only
        {true, false, true, 2, true, 1.0f, false},
    };
    for (const Case& c : cases) {
        const GmSwatchLook look = GmSwatchLookFor(c.checked, c.hovered, c.hide);
        EXPECT_EQ(look.frameCell, c.cell);
        EXPECT_EQ(look.selection, c.selection);
        EXPECT_FLOAT_EQ(look.targetScale, c.scale);
        EXPECT_EQ(look.sortKey, c.cell ? 1 : 0);
        EXPECT_EQ(look.colour, c.colour);
    }
}

}  // namespace
