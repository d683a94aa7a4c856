/*
 * Classifies single UTF-16 code units with constant tables and fixed ranges. A binary search over
 * sorted ranges gives a character's range number, and a byte per ideograph gives its set flags.
 * The letter test and the ASCII case changes use plain range comparisons instead. Compile-time
 * checks guard the order of the ranges and tie the ideograph row to the bounds that index the flag
 * table.
 */
#include "base/charclass/charclass.h"

#include "base/core/edassert.h"

namespace {

// Both ends are inclusive. A row's position is the number CharRangeIndex returns, so inserting or
// moving a row renumbers the others.
constexpr CharRange kRanges[CharRangeCount] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F},
    {0x2010, 0x20B5}, {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5},
    {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64}, {0xFF65, 0xFF9F},
    {0xFFE0, 0xFFE6},
};

// The binary search needs this order. Gaps are allowed, such as 0x7F to 0xA0.
constexpr bool RangesSortedAndDisjoint() {
    for (uint32_t i = 0; i < CharRangeCount; ++i) {
        if (kRanges[i].first > kRanges[i].last) return false;
        if (i > 0 && kRanges[i - 1].last >= kRanges[i].first) return false;
    }
    return true;
}
static_assert(RangesSortedAndDisjoint());
static_assert(kRanges[11].first == CharIdeographFirst && kRanges[11].last == CharIdeographLast);

// Which sets each ideograph belongs to, derived from glibc iconv (tools/ideographgen.py).
constexpr uint8_t kIdeographFlags[CharIdeographCount] = {
#include "base/charclass/ideographflags.inc"
};
// Entry i belongs to character 0x4E00 + i, so 0x56FD is checked at offset 0x8FD.
static_assert(kIdeographFlags[0] == 0x55 && kIdeographFlags[0x56FD - 0x4E00] == 0x44);
static_assert(kIdeographFlags[0x570B - 0x4E00] == 0x99 && kIdeographFlags[2] == 0x80);

constexpr bool InRange(char16_t ch, char16_t first, char16_t last) {
    return ch >= first && ch <= last;
}

}  // namespace

const CharRange& CharRangeGet(uint32_t index) {
    ED_ASSERT(index < CharRangeCount);
    return kRanges[index];
}

// Returns -1 for a character in a gap or past the last row. For 0x80 the search stops at row 2,
// which starts at 0xA1, so the answer is -1; 0x41 gives 1.
int32_t CharRangeIndex(char16_t ch) {
    // First row whose last character is at least ch; it holds ch only if it starts at or before it.
    uint32_t lo = 0, hi = CharRangeCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (kRanges[mid].last < ch) lo = mid + 1;
        else hi = mid;
    }
    if (lo < CharRangeCount && kRanges[lo].first <= ch) return static_cast<int32_t>(lo);
    return -1;
}

uint8_t CharIdeographFlags(char16_t ch) {
    // Keeps the subtraction below inside the table; other characters have no flags.
    if (!InRange(ch, CharIdeographFirst, CharIdeographLast)) return 0;
    return kIdeographFlags[ch - CharIdeographFirst];
}

// Full-width Latin letters count, but half-width 0xFF65 to 0xFF9F do not.
uint32_t StrIsLetter(char16_t ch) {
    return InRange(ch, 'A', 'Z') || InRange(ch, 'a', 'z') || InRange(ch, 192, 383) ||
                   InRange(ch, 913, 1119) || InRange(ch, 0x3131, 0x318E) ||
                   InRange(ch, 0xAC00, 0xD7A3) || InRange(ch, 0x3105, 0x3129) ||
                   InRange(ch, 0x3041, 0x3094) || InRange(ch, 0x30A1, 0x30FE) ||
                   InRange(ch, 0x4E00, 0x9FA5) || InRange(ch, 0xF900, 0xFA6A) ||
                   InRange(ch, 0xFF21, 0xFF3A) || InRange(ch, 0xFF41, 0xFF5A)
               ? 1
               : 0;
}

// Accented letters pass through unchanged.
char16_t CharToUpperAscii(char16_t ch) {
    return InRange(ch, 'a', 'z') ? static_cast<char16_t>(ch - 'a' + 'A') : ch;
}

char16_t CharToLowerAscii(char16_t ch) {
    return InRange(ch, 'A', 'Z') ? static_cast<char16_t>(ch - 'A' + 'a') : ch;
}
