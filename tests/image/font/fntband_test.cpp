/*
 * Checks how a text of w x h pixels is clipped, cut into bands and stacked on pages. FntBandInit
 * runs first and fills the FntBand that the other calls read. FntBandRect then walks the bands by
 * index until it returns false, and the page calls place those bands. The expected numbers are
 * worked out by hand, so a change to the border, overlap or rounding shows up here.
 */
#include "image/font/fntband.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const FntRectF kNoClip{-1e6f, -1e6f, 1e6f, 1e6f};

struct LayoutCase {
    uint32_t w, h;
    uint32_t bandW, bandH, bands, pages;
    ImgSize last;
    std::vector<uint32_t> sizes;  // band size widths
};

// For 600 pixels the border makes 602 columns. Bands are 256 wide but step by 255, so the third
// holds 602 - 510 = 92 columns, rounded up to 128. Three bands of 32 rows need 96, which rounds up
// to a page height of 128. For 3000 pixels, 8 of the 12 bands fill one page and 4 are left for the
// second: 4 x 32 = 128.
const LayoutCase kLayouts[] = {
    {600, 16, 256, 32, 3, 1, {256, 128}, {256, 256, 128}},
    {40, 8, 64, 16, 1, 1, {64, 16}, {64}},
    {254, 3, 256, 4, 1, 1, {256, 32}, {256}},
    {3000, 20, 256, 32, 12, 2, {256, 128}, {}},
};

TEST(FntBand, LayoutOfUnclippedTexts) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.w);
        FntBand band;
        const FntVec3 pos{0, 0, 0};
        FntBandInit(&band, 16, &pos, &kNoClip, c.w, c.h);
        const ImgSize extent = FntBandExtent(&band);
        EXPECT_EQ(extent.width, c.w + 2);
        EXPECT_EQ(extent.height, c.h + 1);
        EXPECT_EQ(band.width, c.bandW);
        EXPECT_EQ(band.height, c.bandH);
        uint32_t n = 0;
        ImgSize size;
        while (FntBandRect(&band, n, &size, nullptr, nullptr)) {
            // An empty sizes list, as in the 3000 pixel case, leaves only the number of bands
            // checked.
            if (n < c.sizes.size()) {
                EXPECT_EQ(size.width, c.sizes[n]) << n;
            }
            ++n;
        }
        EXPECT_EQ(n, c.bands);
        uint32_t pages = 0;
        ImgSize pageSize, last;
        FntBandLayout(&band, &pages, &pageSize, &last);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(last.width, c.last.width);
        EXPECT_EQ(last.height, c.last.height);
        EXPECT_EQ(pageSize.width, c.pages > 1 ? 256u : c.last.width);
    }
}

TEST(FntBand, RectanglesOverlapByOneColumnAndPagesStack) {
    FntBand band;
    const FntVec3 pos{0, 0, 0};
    FntBandInit(&band, 16, &pos, &kNoClip, 600, 16);
    // Rectangles are in text pixels, so the border column comes out as -1. Each next band starts
    // one column before the previous right edge: 254 after 255, 509 after 510.
    const FntRect want[3] = {{-1, 0, 255, 16}, {254, 0, 510, 16}, {509, 0, 601, 16}};
    for (uint32_t i = 0; i < 3; ++i) {
        FntRect r;
        int32_t lastColumn = 0;
        ASSERT_TRUE(FntBandRect(&band, i, nullptr, &r, &lastColumn));
        EXPECT_EQ(r.left, want[i].left);
        EXPECT_EQ(r.right, want[i].right);
        EXPECT_EQ(r.bottom, 16);
        EXPECT_EQ(lastColumn, want[i].right - 1);
        uint32_t page;
        ImgSize at;
        FntBandPagePosition(&band, i, &page, &at);
        EXPECT_EQ(page, 0u);
        EXPECT_EQ(at.height, 32 * i);
    }
    EXPECT_EQ(FntBandRect(&band, 3, nullptr, nullptr, nullptr), false);
    const ImgSize size{128, 32};
    const uint8_t* buffer = FntBandClear(&band, &size);
    for (uint32_t k = 0; k < 256 * 32; ++k) ASSERT_EQ(buffer[k], 0);
}

TEST(FntBand, ClippingCutsTheVisiblePart) {
    // 100 x 20 pixels drawn 20 units high at (10, 10): 5 units per 5 pixels... e = 100.
    FntBand band;
    const FntVec3 pos{10, 10, 0};
    const FntRectF clip{30, 15, 60, 25};
    FntBandInit(&band, 20, &pos, &clip, 100, 20);
    EXPECT_EQ(band.x0, 20u);  // (30 - 10) x 100 / 100
    EXPECT_EQ(band.x1, 50u);  // ceil((60 - 10) x 100 / 100)
    // Units grow upwards while rows count down from the top: the clip's low edge, 5 units above
    // the text's base, cuts the last 5 rows, and its high edge cuts the first 5.
    EXPECT_EQ(band.y1, 15u);  // 20 - floor(5 x 20 / 20)
    EXPECT_EQ(band.y0, 5u);   // floor((10 + 20 - 25) x 20 / 20)
    const FntRectF outside{500, 500, 600, 600};
    FntBandInit(&band, 20, &pos, &outside, 100, 20);
    EXPECT_EQ(band.x0 + band.x1 + band.y0 + band.y1, 0u);
}

}  // namespace
