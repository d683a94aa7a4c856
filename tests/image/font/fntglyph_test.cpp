#include "image/font/fntglyph.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/font/fnthist.h"
#include "image/font/fntpen.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 3 x 4 glyph at top 2 in graded mode, rows: [255 0 0] [0 255 0] [0 0 255] [255 255 255]:
// header 2, 2, 3, mode 1; runs F1 (2 x 255), 01 (2 x 0)... written nibble by nibble.
Bytes Diagonal() {
    const uint8_t nibbles[] = {2, 2, 3, 1,  // top, w-1, h-1, mode
                               15, 0,       // 255 x1
                               0, 2,        // 0 x3
                               15, 0,       // 255
                               0, 2,        // 0 x3
                               15, 3};      // 255 x4
    Bytes out;
    for (size_t i = 0; i < sizeof(nibbles); ++i) {
        if (i % 2 == 0) out.push_back(nibbles[i]);
        else out.back() |= uint8_t(nibbles[i] << 4);
    }
    return out;
}

TEST(FntGlyph, RecordSizeAndBlitWithClipping) {
    const Bytes s = Diagonal();
    FntGlyph g;
    EXPECT_EQ(FntGlyphFromStream(&g, {s.data(), s.size()}, 0, 7), s.size());
    EXPECT_EQ(g.range, 7u);
    uint32_t w = 0, h = 0;
    FntGlyphSize(&g, {s.data(), s.size()}, &w, &h);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 4u);

    // Whole glyph into an 8 x 8 cell buffer; existing coverage is kept by maximum.
    uint8_t cell[8 * 8] = {};
    cell[2 * 8 + 1] = 90;
    const FntClip all{0, 0, 8, 8};
    FntGlyphBlit(&g, {s.data(), s.size()}, cell, 8, &all);
    const uint8_t want[6][3] = {{0, 0, 0}, {0, 0, 0}, {255, 90, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(cell[r * 8 + c], want[r][c]) << r << "," << c;

    // Clipped: columns 1..2, cell rows 3..4 (buffer row 0 is cell row 3).
    uint8_t part[2 * 4] = {};
    const FntClip clip{1, 3, 3, 5};
    FntGlyphBlit(&g, {s.data(), s.size()}, part, 4, &clip);
    const uint8_t wantPart[2][2] = {{255, 0}, {0, 255}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(part[r * 4 + c], wantPart[r][c]);
}

TEST(FntGlyph, LettersGetZoneProfilesOthersPlainOnes) {
    const Bytes s = Diagonal();
    FntGlyph g;
    FntGlyphFromStream(&g, {s.data(), s.size()}, 0, 0);
    // Cell height 8: rows 2..5 fall in zones 1, 1, 2, 2.
    FntGlyphProfile(&g, {s.data(), s.size()}, 8, 8, 128, true);
    EXPECT_EQ(g.profile.hasProfile, 1u);
    const uint32_t left[4] = {UINT32_MAX, 0, 0, UINT32_MAX}, extent[4] = {0, 2, 3, 0};
    for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(g.profile.left[z], left[z]) << z;
        EXPECT_EQ(g.profile.extent[z], extent[z]) << z;
    }
    FntGlyphProfile(&g, {s.data(), s.size()}, 8, 8, 128, false);
    EXPECT_EQ(g.profile.hasProfile, 0u);
    for (int z = 0; z < 4; ++z) EXPECT_EQ(g.profile.extent[z], 3u);
    EXPECT_TRUE(FntIsLetter('A') && FntIsLetter('z') && FntIsLetter(0xC0) && FntIsLetter(383));
    EXPECT_FALSE(FntIsLetter('0') || FntIsLetter('_') || FntIsLetter(0xBF) || FntIsLetter(384));
}

TEST(FntHist, CountsPeaksAndPercentiles) {
    Bytes data = Diagonal();
    const Bytes more = {0x20, 0xF0, 0x02};  // three pixels of 255
    data.insert(data.end(), more.begin(), more.end());
    FntHist h;
    FntHistBuild(&h, data.data(), data.data() + data.size());
    EXPECT_EQ(h.counts[0], 6u);
    EXPECT_EQ(h.counts[255], 9u);
    EXPECT_EQ(FntHistPeak(&h, 0, 255), 255u);
    EXPECT_EQ(FntHistPeak(&h, 0, 254), 0u);
    EXPECT_EQ(FntHistPercentile(&h, 1, 254, 50), 1u) << "an all-zero range gives its start";
    EXPECT_EQ(FntHistPercentile(&h, 9, 3, 50), 9u);
    EXPECT_EQ(FntHistPercentile(&h, 0, 255, 30), 0u);  // target 4 < 6
    EXPECT_EQ(FntHistPercentile(&h, 0, 255, 50), 255u);
    EXPECT_FATAL(FntHistPeak(&h, 5, 4), nullptr);
    EXPECT_FATAL(FntHistBuild(&h, data.data(), data.data() + data.size() - 1), nullptr);
}

FntProfile Plain(uint32_t width) { return {{0, 0, 0, 0}, {width, width, width, width}, 0}; }

TEST(FntPen, SpacesPlainAndProfiledGlyphs) {
    FntPen pen;
    FntPenClear(&pen);
    EXPECT_EQ(FntPenSpace(&pen, 6), 0u);
    EXPECT_EQ(pen.x, 6u);
    const FntProfile plain = Plain(5);
    // After a space (profiled): the zone rule, with the plain glyph's full-width zones.
    EXPECT_EQ(FntPenPlace(&pen, &plain, 1, true), 7u);
    EXPECT_EQ(FntPenAdvance(&pen, &plain, 1), 13u);
    for (uint32_t e : pen.edge) EXPECT_EQ(e, 13u);
    // Plain after plain: x = max(x, edge 0) + spacing.
    EXPECT_EQ(FntPenPlace(&pen, &plain, 1, false), 14u);

    // A profiled glyph whose upper zones are empty tucks under the previous edges.
    FntPenReset(&pen, 0);
    pen.edge[0] = 10, pen.edge[1] = 10, pen.edge[2] = 2, pen.edge[3] = 2;
    const FntProfile low = {{0, 0, 1, 1}, {0, 0, 4, 4}, 1};
    // Zones 2, 3: starts 2 - 1 = 1; b = 5; x = 1 + 0; edges >= 5/3 = 1: x = max(x, 10 - 1) = 9.
    EXPECT_EQ(FntPenPlace(&pen, &low, 0, false), 9u);
    EXPECT_EQ(FntPenAdvance(&pen, &low, 0), 14u);
    EXPECT_EQ(pen.edge[0], 10u);
    EXPECT_EQ(pen.edge[2], 14u);
}

}  // namespace
