/*
 * Checks the size arithmetic of mip chains: the number of levels a size gives, the cut by a
 * maximum, and the bytes of a level or a row, where block formats count whole blocks. Sizes
 * without a meaning must end in a fatal check.
 */
#include "image/calc/imgcalc.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace {

TEST(ImgCalc, MipCountRoundsToTheNearestPowerOfTwo) {
    // The longer side is rounded first, ties going up: 383 becomes 256 and gives 9 levels, 384
    // becomes 512 and gives 10. 0xFFFFFFFF rounds to 2^32, so 33 levels need more than 32-bit
    // rounding.
    const uint32_t sides[] = {1, 2, 3, 5, 6, 256, 384, 383, 65535, 0xFFFFFFFF};
    const uint32_t counts[] = {1, 2, 3, 3, 4, 9, 10, 9, 17, 33};
    for (size_t i = 0; i < std::size(sides); ++i) {
        const ImgSize wide{sides[i], 1}, tall{1, sides[i]};
        EXPECT_EQ(ImgCalcMipCount(&wide), counts[i]) << sides[i];
        EXPECT_EQ(ImgCalcMipCount(&tall), counts[i]) << sides[i];
    }
    const ImgSize empty{0, 4};
    EXPECT_FATAL(ImgCalcMipCount(&empty), "");
}

TEST(ImgCalc, LevelCountIsLimitedByANonZeroMaximum) {
    const ImgSize size{256, 64};
    EXPECT_EQ(ImgCalcLevelCount(&size, 0), 9u);
    EXPECT_EQ(ImgCalcLevelCount(&size, 4), 4u);
    EXPECT_EQ(ImgCalcLevelCount(&size, 20), 9u);
}

TEST(ImgCalc, LevelBytesRoundToWholeBlocks) {
    const ImgSize dxt{64, 64};
    EXPECT_EQ(ImgCalcLevelBytes(ImgFormatDxt1, &dxt, 0), 64u * 64 / 2);
    // The sides here are 4, 2 and 1, and each still costs one whole 8-byte block.
    for (uint32_t level : {4u, 5u, 6u}) EXPECT_EQ(ImgCalcLevelBytes(ImgFormatDxt1, &dxt, level), 8u) << level;
    EXPECT_EQ(ImgCalcLevelBytes(ImgFormatDxt5, &dxt, 6), 16u);
    const ImgSize odd{5, 3};
    EXPECT_EQ(ImgCalcLevelBytes(ImgFormatRgb888, &odd, 0), 45u);
    EXPECT_EQ(ImgCalcLevelBytes(ImgFormatDxt3, &odd, 0), 32u);  // two blocks
    EXPECT_EQ(ImgCalcRowPitch(ImgFormatDxt1, &odd, 0), 16u);     // one row of two blocks
    // Level 1 is 5 / 2 = 2 pixels wide, at two bytes each.
    EXPECT_EQ(ImgCalcRowPitch(ImgFormatRgb565, &odd, 1), 4u);
    // Large sides stay exact in 64 bits.
    const ImgSize huge{65536, 65536};
    EXPECT_EQ(ImgCalcLevelBytes(ImgFormatArgb8888, &huge, 0), uint64_t{1} << 34);
    const ImgSize block{3, 4};
    EXPECT_FATAL(ImgCalcLevelBytes(32, &block, &huge, 0), "");
}

}  // namespace
