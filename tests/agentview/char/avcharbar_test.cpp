// The allegiance colour of character views and the overhead health bar: its texture
// mapping and quads, when the strip is rebuilt, and when and where it is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "agentview/char/avcharbar.h"
#include "text/color/constcolor.h"

namespace {

struct CharColourCase {
    const char* what;
    CharColourInput in;
    uint32_t want;
};

// Team fields and the text flag stay at their defaults, so callers set them only where team rules
// matter. An instance type of 0 is an outpost; the player count matters only for other players
// there.
CharColourInput CharColourOf(bool dead, uint8_t allegiance, bool player, bool local, uint32_t instance,
                             uint32_t count = 2) {
    CharColourInput in;
    in.dead = dead;
    in.allegiance = allegiance;
    in.player = player;
    in.localPlayer = local;
    in.instanceType = instance;
    in.playerCount = count;
    return in;
}

// The rows fix the order of the rules: a dead local player in an outpost keeps the local colour,
// while elsewhere death hides the allegiance. Counts of 0 and 1 both give the lone player's
// colour.
TEST(CharColourTest, BaseAndOutpostColours) {
    const CharColourCase cases[] = {
        {"dead", CharColourOf(true, 3, false, false, 1), 0xFFA0A0A0},
        {"enemy", CharColourOf(false, 3, false, false, 1), 0xFFFF0000},
        {"allegiance 6", CharColourOf(false, 6, false, false, 1), 0xFFA0FF00},
        {"ally", CharColourOf(false, 1, false, false, 1), 0xFF00FF00},
        {"none", CharColourOf(false, 7, false, false, 1), 0xFF00FF00},
        {"player outside outposts", CharColourOf(false, 1, true, false, 1), 0xFF00FF00},
        {"local player in an outpost", CharColourOf(false, 1, true, true, 0), 0xFF40FF40},
        {"dead local player in an outpost", CharColourOf(true, 1, true, true, 0), 0xFF40FF40},
        {"other player in an outpost", CharColourOf(false, 1, true, false, 0, 2), 0xFF6060FF},
        {"lone other player in an outpost", CharColourOf(false, 1, true, false, 0, 1), 0xFF9BBEFF},
        {"other player, count 0", CharColourOf(false, 1, true, false, 0, 0), 0xFF9BBEFF},
        {"character in an outpost", CharColourOf(false, 3, false, false, 0), 0xFFFF0000},
    };
    for (const CharColourCase& c : cases) EXPECT_EQ(CharColour(c.in), c.want) << c.what;
}

TEST(CharColourTest, TeamColoursOnTeamMaps) {
    for (uint8_t team = 1; team <= 7; ++team) {
        SCOPED_TRACE(team);
        ArgbColor full = 0, text = 0;
        // The wanted colours are read from the colour table itself, so a change to the palette
        // does not break this test.
        ConstColorGetRgba(team, &full);
        ConstColorGetRgba2(team, &text);
        CharColourInput in = CharColourOf(false, 3, false, false, 1);
        in.teamMap = true;
        in.teamColour = team;
        EXPECT_EQ(CharColour(in), full);
        in.textColour = true;
        EXPECT_EQ(CharColour(in), text);
        in.textColour = false;
        // Death darkens a team colour instead of replacing it with grey: each colour byte becomes
        // three quarters of itself, rounded down (255 gives 191), and the alpha byte is kept.
        in.dead = true;
        const uint32_t dead = CharColour(in);
        EXPECT_EQ(dead >> 24, full >> 24);
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_EQ((dead >> shift) & 0xFF, ((full >> shift) & 0xFF) * 3 / 4);
        // Off team maps, or in outposts, the team colour does not apply.
        in.dead = false;
        in.teamMap = false;
        EXPECT_EQ(CharColour(in), 0xFFFF0000u);
        // The team map flag goes back on first, so the outpost is the only reason left for the
        // team colour to be ignored.
        in.teamMap = true;
        in.instanceType = 0;
        EXPECT_EQ(CharColour(in), 0xFFFF0000u);
    }
    // No team colour is set here. More than one team then turns an enemy grey, a single team
    // leaves it red, and an ally stays green either way.
    CharColourInput enemy = CharColourOf(false, 3, false, false, 1);
    enemy.teamMap = true;
    enemy.teamCount = 2;
    EXPECT_EQ(CharColour(enemy), 0xFFA0A0A0u);
    enemy.teamCount = 1;
    EXPECT_EQ(CharColour(enemy), 0xFFFF0000u);
    CharColourInput ally = CharColourOf(false, 1, false, false, 1);
    ally.teamMap = true;
    ally.teamCount = 2;
    EXPECT_EQ(CharColour(ally), 0xFF00FF00u);
}

TEST(CharHealthBarTest, TextureMappingAndSplit) {
    // The mapping stays two texels inside a 256-wide texture: u = (2 + 252 f) / 256, so the middle
    // lands on 128.
    EXPECT_FLOAT_EQ(CharBarTexU(0.0f), 2.0f / 256);
    EXPECT_FLOAT_EQ(CharBarTexU(1.0f), 254.0f / 256);
    EXPECT_FLOAT_EQ(CharBarTexU(0.5f), 128.0f / 256);
    for (uint32_t row = 0; row < 4; ++row) EXPECT_FLOAT_EQ(CharBarTexV(row), (row * 32.0f + 2) / 128);
    // The end piece is 1/63 of the bar, but never more than half the filled part. Below a fraction
    // of 2/63 the two ends meet in the middle.
    EXPECT_FLOAT_EQ(CharBarEdge(0.01f), 0.005f);
    EXPECT_FLOAT_EQ(CharBarEdge(0.5f), 1.0f / 63);
    EXPECT_FLOAT_EQ(CharBarEdge(0.0f), 0.0f);
}

TEST(CharHealthBarTest, QuadsSpanTheBarWithFillAndFrame) {
    // The last two values lie outside 0 to 1 and must build the same bar as the clamped fraction.
    const float fractions[] = {0.0f, 0.02f, 0.5f, 1.0f, 1.7f, -0.3f};
    for (float raw : fractions) {
        for (uint32_t style = 0; style < 2; ++style) {
            SCOPED_TRACE(testing::Message() << raw << " style " << style);
            const float f = std::fmin(std::fmax(raw, 0.0f), 1.0f);
            const float e = CharBarEdge(f);
            CharBarVertex v[CharBarVertexCount];
            CharBarBuild(raw, style, v);
            // Left end, middle, right end and the unfilled rest. At 0.5 the borders are 0, 0.0159,
            // 0.4841, 0.5 and 1; at 0 the first three quads have no width but are still written.
            const float spans[4][2] = {{0, e}, {e, f - e}, {f - e, f}, {f, 1}};
            // The third quad differs from its span: it samples the right end of the texture, so
            // the fill's end piece sits at the current value at any fraction.
            const float fills[4][2] = {{0, e}, {e, f - e}, {1 - e, 1}, {f, 1}};
            for (uint32_t q = 0; q < 4; ++q) {
                const CharBarVertex* c = v + q * 4;
                // The bar is 27 wide and centred on 0, so a fraction of 0.5 falls on x = 0.
                EXPECT_FLOAT_EQ(c[0].x, -13.5f + 27 * spans[q][0]);
                EXPECT_FLOAT_EQ(c[1].x, -13.5f + 27 * spans[q][1]);
                EXPECT_FLOAT_EQ(c[2].x, c[1].x);
                EXPECT_FLOAT_EQ(c[3].x, c[0].x);
                EXPECT_FLOAT_EQ(c[0].z, 1.5f);
                EXPECT_FLOAT_EQ(c[2].z, -1.5f);
                EXPECT_FLOAT_EQ(c[0].y, 0.0f);
                // Fill: rows 2 (up to f) and 3 (the rest).
                EXPECT_FLOAT_EQ(c[0].u0, CharBarTexU(fills[q][0]));
                EXPECT_FLOAT_EQ(c[1].u0, CharBarTexU(fills[q][1]));
                const uint32_t row = q < 3 ? 2 : 3;
                EXPECT_FLOAT_EQ(c[3].v0, CharBarTexV(row));
                // A row is 32 texels high with 2 left free at each border, which leaves 28. The
                // vertices at z 1.5 carry the larger v.
                EXPECT_FLOAT_EQ(c[0].v0, CharBarTexV(row) + 28.0f / 128);
                // Frame: along the bar, in the style's row.
                EXPECT_FLOAT_EQ(c[0].u1, CharBarTexU(spans[q][0]));
                EXPECT_FLOAT_EQ(c[1].u1, CharBarTexU(spans[q][1]));
                EXPECT_FLOAT_EQ(c[3].v1, CharBarTexV(style));
                EXPECT_FLOAT_EQ(c[0].v1, CharBarTexV(style) + 28.0f / 128);
            }
        }
    }
    const uint16_t* idx = CharBarIndices();
    // Six indices make one quad and may refer only to its own four vertices: indices 6 to 11 stay
    // within vertices 4 to 7.
    for (uint32_t i = 0; i < CharBarIndexCount; ++i) EXPECT_EQ(idx[i] / 4, i / 6);
}

struct CharRebuildCase {
    float from;
    uint32_t fromStyle;
    float to;
    uint32_t style;
    bool want;
};

// Fractions are clamped before they are compared. The cases put the threshold between 0.004 and
// 0.0051, and reaching exactly 0 counts however small the step, so an emptied bar does not keep a
// sliver of fill.
TEST(CharHealthBarTest, RebuildOnlyForVisibleChanges) {
    const CharRebuildCase cases[] = {
        {0.5f, 0, 0.504f, 0, false}, {0.5f, 0, 0.5051f, 0, true}, {0.5f, 0, 0.4949f, 0, true},
        {0.003f, 0, 0.0f, 0, true},  // exactly 0
        {0.0f, 0, 0.0f, 0, false},   {0.0f, 0, -0.2f, 0, false},  // clamped to 0, already 0
        {0.5f, 0, 0.5f, 1, true},    // the style changed
        {1.0f, 1, 1.3f, 1, false},   // clamped to 1
        {0.996f, 0, 1.0f, 0, false},
    };
    for (const CharRebuildCase& c : cases)
        EXPECT_EQ(CharBarNeedsRebuild(c.from, c.fromStyle, c.to, c.style), c.want)
            << c.from << " -> " << c.to << " style " << c.fromStyle << " -> " << c.style;
}

struct CharShowCase {
    const char* what;
    CharBarDrawInput in;
    bool want;
};

TEST(CharHealthBarTest, DrawnOnlyWhereAndWhenItHelps) {
    // This input passes all the rules, and nearly every case below changes a single field of it,
    // so a failing row points to one rule.
    const CharBarDrawInput hurt{0, 1, 500.0f, false, 0.5f, true};
    // Works on a copy, which keeps `hurt` unchanged for the following cases.
    auto with = [&](auto change) {
        CharBarDrawInput in = hurt;
        change(in);
        return in;
    };
    const CharShowCase cases[] = {
        {"hurt", hurt, true},
        {"full", with([](auto& i) { i.fraction = 1.0f; }), false},
        {"full, highlighted", with([](auto& i) { i.fraction = 1.0f, i.highlighted = true; }), true},
        {"dead", with([](auto& i) { i.viewState = 0x8; }), false},
        {"local player", with([](auto& i) { i.viewState = 0x4; }), false},
        {"outpost", with([](auto& i) { i.instanceType = 0; }), false},
        {"at 100", with([](auto& i) { i.distance = 100.0f; }), true},
        {"nearer than 100", with([](auto& i) { i.distance = 99.9f; }), false},
        {"at 3000", with([](auto& i) { i.distance = 3000.0f; }), true},
        {"beyond 3000", with([](auto& i) { i.distance = 3000.1f; }), false},
        {"selection suspended", with([](auto& i) { i.selectionEnabled = false; }), false},
    };
    // Both distance limits are inclusive, and highlighting overrides only the rule that hides a
    // full bar.
    for (const CharShowCase& c : cases) EXPECT_EQ(CharBarShows(c.in), c.want) << c.what;
}

TEST(CharHealthBarTest, PlacementAndMarker) {
    EXPECT_FLOAT_EQ(CharBarLiftAbove(80.0f), 96.0f);
    EXPECT_FLOAT_EQ(CharBarScale(true), 2.25f);
    EXPECT_FLOAT_EQ(CharBarScale(false), 1.0f);
    EXPECT_FLOAT_EQ(CharBarMarkerLiftAbove(80.0f, 0.0f), 109.0f);
    // The marker bobs with the sine of its phase: 29 above the given height at phase 0, and 2.5
    // more at a quarter turn.
    EXPECT_FLOAT_EQ(CharBarMarkerLiftAbove(80.0f, 3.14159265f / 2), 111.5f);
    // The phase advances by 8 radians per second and wraps at a full turn, so 6.0 becomes 6.8 and
    // then about 0.517.
    EXPECT_NEAR(CharBarAdvanceMarker(6.0f, 0.1f), 6.8f - 6.2831853f, 1e-5f);
    EXPECT_FLOAT_EQ(CharBarAdvanceMarker(0.0f, 0.1f), 0.8f);
}

}  // namespace
