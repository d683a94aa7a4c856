// The font catalogue and its character ranges.
#include <gtest/gtest.h>

#include "base/file/fileid.h"
#include "support/fatal.h"
#include "text/font/constfont.h"

namespace {

// Pins down the layout of the font catalogue, where the row number alone fixes group, size class
// and style, and the character ranges that index each font's file list. Row 34, for example, is
// group entry 34 / 24 = 1, size class 34 / 8 % 3 = 1 and style 34 % 8 = 2.
TEST(ConstFont, RowsAndHeights) {
    const uint32_t groups[] = {0, 1, 6, 7, 8};
    for (uint32_t row = 0; row < ConstFontCount; ++row) {
        const FontRow* f = ConstGetFont(row);
        EXPECT_EQ(f->group, groups[row / 24]) << row;
        EXPECT_EQ(f->sizeClass, row / 8 % 3) << row;
        EXPECT_EQ(f->style, row % 8) << row;
        // The flagged rows are style 2 in each of the three size classes of the second group
        // block, which starts at row 24.
        EXPECT_EQ(f->flag, row == 26 || row == 34 || row == 42 ? 1u : 0u) << row;
        EXPECT_GE(f->height1, 12u);
        EXPECT_LE(f->height1, 70u);
        EXPECT_GE(f->height2, 12u);
        EXPECT_LE(f->height2, 70u);
        EXPECT_NE(f->files[0], nullptr) << row;  // every font covers ASCII
        for (const char16_t* file : f->files) {
            if (file) {
                EXPECT_NE(FileNameToId(file), 0u);
            }
        }
    }
    EXPECT_EQ(ConstGetFont(7)->height1, 53u);
    EXPECT_EQ(ConstGetFont(7)->height2, 52u);
    EXPECT_EQ(ConstGetFont(15)->height1, 60u);
    EXPECT_EQ(ConstGetFont(15)->height2, 60u);
    EXPECT_EQ(ConstGetFont(23)->height1, 64u);
    EXPECT_EQ(ConstGetFont(23)->height2, 70u);
    EXPECT_EQ(ConstGetFont(0)->height1, 12u);
    EXPECT_NE(ConstGetFont(24)->files[9], nullptr);  // Korean fonts have Hangul
    EXPECT_EQ(ConstGetFont(0)->files[9], nullptr);   // Western fonts do not
    EXPECT_FATAL(ConstGetFont(120), "");
}

TEST(ConstFont, Ranges) {
    const uint32_t want[13][2] = {{33, 127},     {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},
                                  {12288, 12320}, {12353, 12544}, {12549, 12586}, {12593, 12687}, {44032, 55204},
                                  {19968, 40870}, {63744, 64107}, {65281, 65511}};
    const FontRange* ranges = ConstGetFontRanges();
    // A range's end is one past its last character: Hangul syllables stop at 55203 and the row
    // says 55204. That row has index 9, matching files[9] above.
    for (uint32_t i = 0; i < ConstFontRanges; ++i) {
        EXPECT_EQ(ranges[i].first, want[i][0]);
        EXPECT_EQ(ranges[i].end, want[i][1]);
    }
}

}  // namespace
