/*
 * Checks character classification in two ways: hand-picked code points on both sides of each
 * boundary, and sweeps over whole ranges that test rules no short list could prove. The row test
 * walks the range table itself and expects the lookup to lead back to the same row. The ideograph
 * test tallies the flag byte of each character in its block, so a single changed table entry can
 * shift an exact count.
 */
#include "base/charclass/charclass.h"

#include <gtest/gtest.h>

#include <map>

#include "support/fatal.h"

namespace {

TEST(CharClass, RangeIndex) {
    // Row -1 means that the character lies in a gap between ranges, as 0x007F does.
    const struct { char16_t ch; int32_t row; } cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x0080, -1},
        {0x00A0, -1}, {0x00A1, 2},  {0x017F, 2},  {0x0390, -1}, {0x0391, 3},  {0x3094, 7},
        {0x3095, -1}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12}, {0xFF64, 14},
        {0xFF65, 15}, {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(CharRangeIndex(c.ch), c.row) << std::hex << int(c.ch);
    // Every character of every row finds its own row.
    for (uint32_t row = 0; row < CharRangeCount; ++row) {
        // last is inclusive. The 32-bit counter cannot wrap as a char16_t would if a row ended at
        // 0xFFFF.
        const CharRange& r = CharRangeGet(row);
        for (uint32_t ch = r.first; ch <= r.last; ++ch)
            ASSERT_EQ(CharRangeIndex(char16_t(ch)), int32_t(row));
    }
    EXPECT_FATAL(CharRangeGet(CharRangeCount), nullptr);
}

TEST(CharClass, IdeographFlagsGivenRowsAndCounts) {
    EXPECT_EQ(CharIdeographFlags(0x4E00), 0x55);
    EXPECT_EQ(CharIdeographFlags(0x56FD), 0x44);
    EXPECT_EQ(CharIdeographFlags(0x570B), 0x99);
    EXPECT_EQ(CharIdeographFlags(0x4E02), 0x80);
    EXPECT_EQ(CharIdeographFlags(0x4DFF), 0);
    EXPECT_EQ(CharIdeographFlags(0x9FA6), 0);
    EXPECT_EQ(CharIdeographFlags(u'A'), 0);

    std::map<uint8_t, uint32_t> counts;
    uint8_t used = 0;
    for (uint32_t ch = CharIdeographFirst; ch <= CharIdeographLast; ++ch) {
        const uint8_t f = CharIdeographFlags(char16_t(ch));
        ++counts[f];
        used |= f;
        // Every ideograph is in GBK: exactly one of the two GB bits.
        ASSERT_EQ(((f & CharSetGb2312) != 0) + ((f & CharSetGbkExt) != 0), 1) << std::hex << ch;
        // The two Korean sets and the two JIS levels never overlap.
        ASSERT_NE(f & (CharSetKsc | CharSetKscExt), CharSetKsc | CharSetKscExt);
        // The comparison fails only when both bits are set; one bit or neither passes.
        ASSERT_NE(f & (CharSetJisLevel1 | CharSetJisLevel2), CharSetJisLevel1 | CharSetJisLevel2);
    }
    // The key is the whole flag byte, so this counts characters with 0x80 and no other bit.
    EXPECT_EQ(counts[0x80], 9999u);
    EXPECT_EQ(counts[0x40], 2551u);
    EXPECT_EQ(counts[0x55], 1673u);
    EXPECT_EQ(used & 0x20, 0);  // bit 5 is never set
    EXPECT_EQ(used, 0xDF);  // bits 0 to 4, 6 and 7
    EXPECT_EQ(CharIdeographFlags(0x5070), CharSetKscExt | CharSetGbkExt);
}

// Whole blocks count as letters, so the signs 0x00D7 and 0x00F7 do too, while fullwidth digits
// such as 0xFF10 do not.
TEST(CharClass, Letters) {
    const struct { char16_t ch; uint32_t letter; } cases[] = {
        {u'A', 1},   {u'Z', 1},   {u'a', 1},   {u'z', 1},   {u'0', 0},   {u'@', 0},
        {u'[', 0},   {0x00BF, 0}, {0x00C0, 1}, {0x00D7, 1}, {0x00F7, 1}, {0x017F, 1},
        {0x0180, 0}, {0x0390, 0}, {0x0391, 1}, {0x045F, 1}, {0x0460, 0}, {0x3131, 1},
        {0x318E, 1}, {0xAC00, 1}, {0xD7A3, 1}, {0x3105, 1}, {0x3129, 1}, {0x3041, 1},
        {0x3094, 1}, {0x30A1, 1}, {0x30FE, 1}, {0x30FF, 0}, {0x4E00, 1}, {0x9FA5, 1},
        {0xF900, 1}, {0xFA6A, 1}, {0xFF21, 1}, {0xFF3A, 1}, {0xFF3B, 0}, {0xFF41, 1},
        {0xFF5A, 1}, {0xFF10, 0}, {0x3000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StrIsLetter(c.ch), c.letter) << std::hex << int(c.ch);
}

TEST(CharClass, AsciiCase) {
    EXPECT_EQ(CharToUpperAscii(u'a'), u'A');
    EXPECT_EQ(CharToUpperAscii(u'z'), u'Z');
    EXPECT_EQ(CharToUpperAscii(u'A'), u'A');
    // Only ASCII letters change case; é keeps its code.
    EXPECT_EQ(CharToUpperAscii(0x00E9), 0x00E9);
    EXPECT_EQ(CharToUpperAscii(u'{'), u'{');
    EXPECT_EQ(CharToLowerAscii(u'A'), u'a');
    EXPECT_EQ(CharToLowerAscii(u'Z'), u'z');
    EXPECT_EQ(CharToLowerAscii(u'@'), u'@');
    EXPECT_EQ(CharToLowerAscii(0x00C9), 0x00C9);
}

}  // namespace
