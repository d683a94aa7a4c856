/*
 * Checks the quads built from a laid-out band set: position on screen, texture coordinates on the
 * page, and index order. FntBandInit and FntBandExtent must run before FntGeoBuild, which takes
 * both results. Each band yields 4 vertices and 6 indices.
 */
#include "image/font/fntgeo.h"

#include <gtest/gtest.h>

namespace {

const FntRectF kNoClip{-1e6f, -1e6f, 1e6f, 1e6f};

TEST(FntGeo, OneQuadPerBandWithPageCoordinates) {
    FntBand band;
    const FntVec3 pos{5, 7, 0.5f};
    FntBandInit(&band, 16, &pos, &kNoClip, 600, 16);
    const ImgSize extent = FntBandExtent(&band);
    TArray<FntVertex> v;
    TArray<uint16_t> idx;
    TArray<uint32_t> starts;
    FntGeoBuild(&pos, &kNoClip, 16, &extent, &band, 3, &v, &idx, &starts);
    ASSERT_EQ(v.Count(), 12u);
    ASSERT_EQ(idx.Count(), 18u);
    ASSERT_EQ(starts.Count(), 2u);
    EXPECT_EQ(starts[0], 0u);
    // The closing entry counts vertices (3 x 4 = 12), not the 18 indices.
    EXPECT_EQ(starts[1], 12u);
    // The 17 rows of the extent, border included, are squeezed into the 16 units of text height.
    const float scale = 16.0f / 17.0f;
    // Band 0: 256 columns, 16 rows, at page (0, 0) of a 256 x 128 page.
    EXPECT_FLOAT_EQ(v[0].x, 5);
    EXPECT_FLOAT_EQ(v[0].y, 7 + scale * 16);
    // The quad spans 255 steps, not 256, because neighbouring bands share a column.
    EXPECT_FLOAT_EQ(v[1].x, 5 + scale * 255);
    EXPECT_FLOAT_EQ(v[3].y, 7);
    EXPECT_FLOAT_EQ(v[3].z, 0.5f);
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 16.0f / 128);
    // Band 2: 92 columns at page row 64, placed after the first two bands.
    EXPECT_FLOAT_EQ(v[8].x, 5 + 2 * scale * 255);
    EXPECT_FLOAT_EQ(v[9].u, 92.0f / 256);
    EXPECT_FLOAT_EQ(v[8].v, 64.0f / 128);
    // Two triangles, 0-1-2 and 2-1-3, offset by the 8 vertices of the first two bands; corner 2 is
    // the lower left.
    const uint16_t want[6] = {8, 9, 10, 10, 9, 11};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(idx[12 + k], want[k]);
}

TEST(FntGeo, ClippedOriginStartsAtTheClip) {
    FntBand band;
    const FntVec3 pos{0, 0, 0};
    const FntRectF clip{10, 4, 100, 100};
    FntBandInit(&band, 8, &pos, &clip, 40, 8);
    const ImgSize extent = FntBandExtent(&band);
    TArray<FntVertex> v;
    TArray<uint16_t> idx;
    TArray<uint32_t> starts;
    FntGeoBuild(&pos, &clip, 8, &extent, &band, 1, &v, &idx, &starts);
    EXPECT_FLOAT_EQ(v[2].x, 10);
    EXPECT_FLOAT_EQ(v[2].y, 4);
}

}  // namespace
