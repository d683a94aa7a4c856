// The numbers of the progress bar looks: strip edges and cuts, the rate-arrow runs,
// the ease curve, the meter's spring, colour glides and the stat bar's cells.
#include "ui/ctl/uiprogressgeom.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.h"

namespace {

std::vector<float> PgArrows(float x0, float x1, int32_t count, float w, float gap) {
    float out[16];
    const uint32_t n = UiRateArrowLefts(x0, x1, count, w, gap, out, 16);
    return std::vector<float>(out, out + n);
}

}  // namespace

TEST(UiProgressGeomTest, StripEdgeRunsFromTheStartToSixBeforeTheEnd) {
    struct Case {
        float f, x0, x1, edge;
    };
    for (const Case& c : {Case{0, 0, 200, 0}, Case{1, 0, 200, 194}, Case{0.5f, 0, 200, 97}, Case{0, 40, 90, 40},
                          Case{1, 40, 90, 84}, Case{0.6f, 10, 110, 66}}) {
        EXPECT_EQ(UiStripEdge(UiStripKind, c.f, c.x0, c.x1), c.edge) << c.f << " " << c.x0 << ".." << c.x1;
    }
}

TEST(UiProgressGeomTest, StripFillCutsAndStretchesTheStripToTheBar) {
    UiStripQuad q[3];
    // Empty bar 0..200: the strip starts at -180 and runs to 76; its last column
    // is stretched from 76 to 200.
    ASSERT_EQ(UiStripFill(UiStripKind, 0, 0, 200, q), 2u);
    EXPECT_FLOAT_EQ(q[0].x0, 0);
    EXPECT_FLOAT_EQ(q[0].x1, 76);
    EXPECT_FLOAT_EQ(q[0].u0, 180.0f / 256);
    EXPECT_FLOAT_EQ(q[0].u1, 1);
    EXPECT_FLOAT_EQ(q[1].x0, 76);
    EXPECT_FLOAT_EQ(q[1].x1, 200);
    EXPECT_FLOAT_EQ(q[1].u0, 1);
    EXPECT_FLOAT_EQ(q[1].u1, 1);
    // Full bar: the first column is stretched from 0 up to where the strip begins.
    ASSERT_EQ(UiStripFill(UiStripKind, 1, 0, 200, q), 2u);
    EXPECT_FLOAT_EQ(q[0].x0, 0);
    EXPECT_FLOAT_EQ(q[0].x1, 14);
    EXPECT_FLOAT_EQ(q[0].u0, 0);
    EXPECT_FLOAT_EQ(q[0].u1, 0);
    EXPECT_FLOAT_EQ(q[1].x0, 14);
    EXPECT_FLOAT_EQ(q[1].x1, 200);
    EXPECT_FLOAT_EQ(q[1].u1, 186.0f / 256);
    // A bar wider than the strip in the middle: three pieces.
    ASSERT_EQ(UiStripFill(UiStripKind, 0.5f, 0, 600, q), 3u);
    EXPECT_FLOAT_EQ(q[1].x0, 297 - 180);
    EXPECT_FLOAT_EQ(q[1].x1, 297 + 76);
    EXPECT_FLOAT_EQ(q[1].u0, 0);
    EXPECT_FLOAT_EQ(q[1].u1, 1);
    // The colour strips run their edge backwards (6..5) and still fill the bar.
    const uint32_t n = UiStripFill(UiStripColour, 0.25f, 0, 100, q);
    ASSERT_GE(n, 1u);
    EXPECT_FLOAT_EQ(q[0].x0, 0);
    EXPECT_FLOAT_EQ(q[n - 1].x1, 100);
}

TEST(UiProgressGeomTest, RateArrowsRunOutwardFromTheCentreWithinTheBar) {
    EXPECT_EQ(PgArrows(0, 200, -3, 10, 0), (std::vector<float>{75, 65, 55}));
    // Pushed right so that all fit beside the start: 60 + 10 x 4 = 100.
    EXPECT_EQ(PgArrows(60, 140, -3, 10, 0), (std::vector<float>{90, 80, 70}));
    EXPECT_EQ(PgArrows(0, 200, 3, 10, 0), (std::vector<float>{115, 125, 135}));
    EXPECT_EQ(PgArrows(60, 140, 3, 10, 0), (std::vector<float>{100, 110, 120}));
    // A gap keeps the text free: d = gap + 2w.
    EXPECT_EQ(PgArrows(0, 200, 2, 10, 40), (std::vector<float>{130, 140}));
    EXPECT_EQ(PgArrows(0, 200, -1, 10, 40), (std::vector<float>{60}));
    // A run that would leave the bar stops.
    EXPECT_EQ(PgArrows(0, 30, 5, 10, 0).size(), 0u);
    EXPECT_FATAL(PgArrows(0, 200, 0, 10, 0), nullptr);
    EXPECT_FATAL(PgArrows(0, 200, 1, 0, 0), nullptr);
    EXPECT_FATAL(PgArrows(0, 200, 1, 10, -1), nullptr);
}

TEST(UiProgressGeomTest, EaseGlideAndSpring) {
    EXPECT_FLOAT_EQ(UiEase(0.3f, 0.3f), 0);
    EXPECT_FLOAT_EQ(UiEase(0, 0.3f), 1);
    EXPECT_FLOAT_EQ(UiEase(0.15f, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ(UiEase(0.1f, 0.4f), 0.84375f);   // b = 0.75
    EXPECT_FLOAT_EQ(UiEase(5, 0), 1);

    // Colour glide: 0.5 s, halfway at 0.25 s, channel by channel.
    EXPECT_EQ(UiGlideColour(0xFF000000, 0xFFFF8040, 0.5f, 0.5f), 0xFF000000u);
    EXPECT_EQ(UiGlideColour(0xFF000000, 0xFFFF8040, 0.25f, 0.5f), 0xFF804020u);
    EXPECT_EQ(UiGlideColour(0xFF000000, 0xFFFF8040, 0, 0.5f), 0xFFFF8040u);

    // The meter's flash: a critically damped return from 1 to 0 that never overshoots.
    UiSpring s{1, 0, 0};
    float previous = 1;
    for (int i = 0; i < 120; ++i) {
        UiSpringStep(&s, 1.0f / 60);
        EXPECT_LE(s.value, previous + 1e-6f);
        EXPECT_GE(s.value, 0);
        previous = s.value;
    }
    EXPECT_LT(s.value, 0.1f);
    // One step of 0.1 s by the formula: w = 4, x = 0.4.
    UiSpring one{1, 0, 0};
    UiSpringStep(&one, 0.1f);
    const float k = 1 / (1 + 0.4f + 0.08f + 0.064f / 6);
    EXPECT_NEAR(one.value, (1 + 0.4f) * k, 1e-6f);
    EXPECT_NEAR(one.speed, -4 * 0.4f * k, 1e-6f);

    // Glow: rises over 0.2 s, falls over one second, ends at 1.2 s.
    float level = 0;
    EXPECT_TRUE(UiGlowLevel(0, &level));
    EXPECT_FLOAT_EQ(level, 0);
    EXPECT_TRUE(UiGlowLevel(0.2f, &level));
    EXPECT_FLOAT_EQ(level, 1);
    EXPECT_TRUE(UiGlowLevel(0.7f, &level));
    EXPECT_NEAR(level, 0.5f, 1e-5f);
    EXPECT_FALSE(UiGlowLevel(1.2f, &level));
}

TEST(UiProgressGeomTest, StatCellsByKindAndTeamColour) {
    const uint32_t none = UiStatCellNone;
    // Rows: kind; columns: no team colour, team colours 0, 3, 7.
    const uint32_t want[10][4] = {{0, none, none, none}, {1, none, none, none}, {2, none, none, none},
                                  {3, none, none, none}, {4, none, none, none}, {5, 10, 13, 17},
                                  {6, none, none, none}, {8, none, none, none}, {9, none, none, none},
                                  {none, none, none, none}};
    const uint32_t teams[4] = {8, 0, 3, 7};
    for (uint32_t kind = 0; kind < 10; ++kind)
        for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(UiStatCell(kind, teams[t]), want[kind][t]) << kind << " " << t;
    EXPECT_FATAL(UiStatCell(10, 8), nullptr);
    EXPECT_FATAL(UiStatCell(0, 9), nullptr);
}
