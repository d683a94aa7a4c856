// The composite layout: slot parts, kind sizes and the given rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.h"
#include "text/composite/constcomposite.h"

namespace {

using Rects = std::vector<std::vector<uint32_t>>;

// Copies the returned rectangles into vectors so that whole lists can be compared with ==, each as
// left, top, right, bottom. A combination without rectangles must give count 0 together with a
// null pointer.
Rects RectsOf(uint32_t profession, uint32_t sex, uint32_t kind, uint32_t part) {
    uint32_t count = 99;
    const CompositeRect* r = ConstCompositeRects(profession, sex, kind, part, &count);
    Rects out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
    if (count == 0) {
        EXPECT_EQ(r, nullptr);
    }
    return out;
}

TEST(ConstComposite, SlotsAndKinds) {
    // The value 8 for slots 0 to 2 is not a usable part: ConstCompositeRects takes parts 0 to 7
    // and is fatal on 8, so a caller has to test for it first.
    const uint32_t parts[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t s = 0; s < 20; ++s) EXPECT_EQ(ConstCompositePartOfSlot(s), parts[s]);
    // Kinds 3 to 5 are valid indexes with an empty texture. They still have a value, 23, and only
    // kind 6 is out of range.
    const uint32_t sizes[][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    const uint32_t values[] = {15, 19, 19, 23, 23, 23};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(ConstCompositeTextureSize(k).width, sizes[k][0]);
        EXPECT_EQ(ConstCompositeTextureSize(k).height, sizes[k][1]);
        EXPECT_EQ(ConstCompositeTextureValue(k), values[k]);
    }
    EXPECT_FATAL(ConstCompositePartOfSlot(20), "");
    EXPECT_FATAL(ConstCompositeTextureSize(6), "");
    EXPECT_FATAL(ConstCompositeTextureValue(6), "");
}

TEST(ConstComposite, GivenRectangles) {
    EXPECT_EQ(RectsOf(0, 0, 0, 0), (Rects{{0, 0, 256, 128}}));
    EXPECT_EQ(RectsOf(0, 0, 0, 2), (Rects{{0, 0, 256, 128}}));
    EXPECT_EQ(RectsOf(0, 0, 0, 3), (Rects{{256, 128, 512, 256}, {384, 0, 512, 128}}));
    EXPECT_EQ(RectsOf(0, 0, 0, 4), (Rects{{256, 0, 384, 128}}));
    EXPECT_EQ(RectsOf(0, 0, 0, 5), (Rects{{128, 128, 256, 256}}));
    EXPECT_EQ(RectsOf(0, 0, 0, 6), (Rects{{0, 128, 128, 256}}));
    // A valid part may have no rectangle at all, which is an empty list and not an error.
    EXPECT_EQ(RectsOf(0, 0, 0, 7), Rects{});
    EXPECT_EQ(RectsOf(0, 0, 1, 0), (Rects{{384, 448, 512, 512}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 1), (Rects{{256, 448, 384, 512}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 2), (Rects{{256, 256, 512, 384}, {256, 384, 512, 448}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 3), (Rects{{0, 0, 256, 256}, {256, 0, 512, 128}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 4), (Rects{{256, 128, 512, 256}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 5), (Rects{{0, 256, 256, 384}}));
    EXPECT_EQ(RectsOf(0, 0, 1, 6), (Rects{{0, 384, 256, 512}}));
    EXPECT_EQ(RectsOf(0, 1, 1, 0), Rects{});
    // With sex 1 the area {384, 448, 512, 512} belongs to part 2 instead of part 0, which is why
    // part 0 is empty in the check above.
    EXPECT_EQ(RectsOf(0, 1, 1, 2), (Rects{{256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512}}));
    EXPECT_EQ(RectsOf(0, 1, 1, 3), RectsOf(0, 0, 1, 3));
    for (uint32_t kind = 3; kind < 6; ++kind) {
        for (uint32_t part = 0; part < 8; ++part) EXPECT_EQ(RectsOf(10, 1, kind, part), Rects{});
    }
}

// Right and bottom are exclusive, so they may equal the texture size, while left < right and top <
// bottom rule out empty rectangles. For the kinds of size 0 by 0 no rectangle can meet both
// conditions, so those kinds must have none.
TEST(ConstComposite, EveryRectangleFitsItsTexture) {
    for (uint32_t prof = 0; prof < 11; ++prof) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t kind = 0; kind < 6; ++kind) {
                const CompositeSize size = ConstCompositeTextureSize(kind);
                for (uint32_t part = 0; part < 8; ++part) {
                    for (const auto& r : RectsOf(prof, sex, kind, part)) {
                        EXPECT_LT(r[0], r[2]);
                        EXPECT_LT(r[1], r[3]);
                        EXPECT_LE(r[2], size.width);
                        EXPECT_LE(r[3], size.height);
                    }
                }
            }
        }
    }
    uint32_t count = 0;
    // Each call puts a single argument one past its range, so each of the four bounds is tested by
    // itself.
    EXPECT_FATAL(ConstCompositeRects(11, 0, 0, 0, &count), "");
    EXPECT_FATAL(ConstCompositeRects(0, 2, 0, 0, &count), "");
    EXPECT_FATAL(ConstCompositeRects(0, 0, 6, 0, &count), "");
    EXPECT_FATAL(ConstCompositeRects(0, 0, 0, 8, &count), "");
}

}  // namespace
