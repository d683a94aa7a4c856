// The ground-cover atlas packing: class sizes, the atlas class, leaf order by class and
// index, the second child's side by class parity, size validation and the budget.
#include "map/zones/znatlas.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/loglines.h"

namespace {

struct ZatResult {
    ZnAtlasPoint size;
    std::vector<ZnAtlasPoint> places;
};

// Places start at (99, 99), which no expected layout contains, so an entry that ZnPackAtlas leaves
// unwritten shows up.
ZatResult ZatPack(const std::vector<ZnAtlasPoint>& sizes) {
    ZatResult r;
    r.places.assign(sizes.size(), ZnAtlasPoint{99, 99});
    r.size = ZnPackAtlas(uint32_t(sizes.size()), sizes.data(), r.places.data());
    return r;
}

// Each class doubles the area of the one before, from 8 x 8 up to 2048 x 2048. Even classes are
// square and odd ones twice as wide as high: class 1 is 16 x 8, class 2 is 16 x 16.
TEST(ZnAtlas, ClassSizes) {
    const uint32_t w[ZnAtlasClasses] = {8, 16, 16, 32, 32, 64, 64, 128, 128, 256, 256, 512, 512, 1024, 1024, 2048, 2048};
    for (uint32_t k = 0; k < ZnAtlasClasses; ++k) {
        EXPECT_EQ(ZnAtlasClassWidth(k), w[k]);
        EXPECT_EQ(ZnAtlasClassWidth(k) * ZnAtlasClassHeight(k), 64u << k);
    }
}

// In the last case the 32 x 16 atlas splits into two squares. The 16 x 16 texture takes the right
// one; the left is split again into two 16 x 8 strips, one for the 8 x 8 texture and one for the
// 16 x 8 texture.
TEST(ZnAtlas, GivenLayouts) {
    struct Case {
        const char* what;
        std::vector<ZnAtlasPoint> sizes, places;
        ZnAtlasPoint atlas;
    } cases[] = {
        {"one 8 x 8", {{8, 8}}, {{0, 0}}, {16, 8}},
        {"two 512 x 512: the higher index first", {{512, 512}, {512, 512}}, {{512, 0}, {0, 0}}, {1024, 512}},
        {"three 512 x 512", {{512, 512}, {512, 512}, {512, 512}}, {{0, 512}, {512, 0}, {0, 0}}, {1024, 1024}},
        {"one 512 x 512 fills its own class", {{512, 512}}, {{0, 0}}, {512, 512}},
        {"a large one first, small ones in its sibling",
         {{8, 8}, {16, 16}, {16, 8}},
         {{0, 0}, {16, 0}, {0, 8}},
         {32, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZatResult r = ZatPack(c.sizes);
        EXPECT_EQ(r.size, c.atlas);
        for (size_t i = 0; i < c.places.size(); ++i)
            EXPECT_TRUE(r.places[i] == c.places[i]) << i << ": " << r.places[i].x << ", " << r.places[i].y;
    }
}

TEST(ZnAtlas, SizesOutsideTheRulesCountAsEightByEight) {
    // A valid size has power-of-two sides from 8 to 512 and is square or twice as wide as high. So
    // 8 x 16 fails for being upright, 64 x 16 for its ratio and 24 x 16 for its width. A rejected
    // size loses both sides, not only the wrong one.
    struct Case {
        uint32_t w, h, ww, wh;
    } cases[] = {{8, 16, 8, 8},   {1024, 512, 8, 8}, {64, 16, 8, 8},  {4, 4, 8, 8},
                 {24, 16, 8, 8},  {512, 256, 512, 256}, {16, 8, 16, 8}, {32, 32, 32, 32}};
    for (const Case& c : cases) {
        uint32_t w = c.w, h = c.h;
        ZnAtlasValidSize(&w, &h);
        EXPECT_EQ(w, c.ww) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.wh) << c.w << " x " << c.h;
    }
    EXPECT_EQ(ZatPack({{8, 16}}).size, (ZnAtlasPoint{16, 8}));
}

TEST(ZnAtlas, PlacesNeverOverlapAndStayInside) {
    std::vector<ZnAtlasPoint> sizes;
    for (uint32_t i = 0; i < 40; ++i) {
        // Mixes squares and double-wide sizes with heights from 8 to 128, each of them valid, so
        // the requested size is also the packed size.
        const uint32_t h = 8u << (i % 5), w = (i % 3 == 0 && h < 512) ? 2 * h : h;
        sizes.push_back({w, h});
    }
    const ZatResult r = ZatPack(sizes);
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_LE(r.places[i].x + sizes[i].x, r.size.x);
        EXPECT_LE(r.places[i].y + sizes[i].y, r.size.y);
        for (size_t j = 0; j < i; ++j) {
            // Two rectangles are apart if one ends before the other begins on either axis;
            // touching edges are allowed.
            const bool apart = r.places[i].x + sizes[i].x <= r.places[j].x ||
                               r.places[j].x + sizes[j].x <= r.places[i].x ||
                               r.places[i].y + sizes[i].y <= r.places[j].y || r.places[j].y + sizes[j].y <= r.places[i].y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST(ZnAtlas, SeventeenLargeTexturesExceedTheBudget) {
    // Sixteen squares of 512 fill 2048 x 2048 exactly, so one more cannot fit.
    const std::vector<ZnAtlasPoint> sixteen(16, ZnAtlasPoint{512, 512});
    EXPECT_EQ(ZatPack(sixteen).size, (ZnAtlasPoint{2048, 2048}));
    std::vector<ZnAtlasPoint> seventeen(17, ZnAtlasPoint{512, 512});
    // Must exist before the packing runs, or the message would not be counted.
    LogLines log(2);
    const ZatResult r = ZatPack(seventeen);
    EXPECT_EQ(r.size, (ZnAtlasPoint{2048, 2048}));
    // On failure the places are still written, as zeros and not the initial 99, and the largest
    // atlas size is returned.
    for (const ZnAtlasPoint& p : r.places) EXPECT_TRUE(p == (ZnAtlasPoint{0, 0}));
    EXPECT_EQ(log.Count("Maximum groundcover texture budget exceeded"), 1);
}

}  // namespace
