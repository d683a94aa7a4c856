// Table-driven tests on single UTF-16 characters: the 17-row range table the name and
// chat rules sort characters into, the ideograph flag byte (which character sets an
// ideograph belongs to), the letter test and the ASCII case mappings. Constant data
// and pure functions: any thread, no state.
#pragma once
#include <cstdint>

constexpr uint32_t CharRangeCount = 17;
constexpr char16_t CharIdeographFirst = 0x4E00;
constexpr char16_t CharIdeographLast = 0x9FA5;
constexpr uint32_t CharIdeographCount = CharIdeographLast - CharIdeographFirst + 1;

// Ideograph flag bits, by the character set each marks membership of.
constexpr uint8_t CharSetKsc = 0x01;       // KS X 1001 hanja
constexpr uint8_t CharSetKscExt = 0x02;    // Korean hanja beyond KS X 1001 (never with 0x01)
constexpr uint8_t CharSetJisLevel1 = 0x04; // JIS X 0208 level 1
constexpr uint8_t CharSetJisLevel2 = 0x08; // JIS X 0208 level 2
constexpr uint8_t CharSetBig5 = 0x10;      // Big5 level 1 (and a fitted part of level 2)
constexpr uint8_t CharSetGb2312 = 0x40;    // GB 2312
constexpr uint8_t CharSetGbkExt = 0x80;    // GBK beyond GB 2312

struct CharRange {
    char16_t first;
    char16_t last;
};

// Row {first, last} 0..16.
const CharRange& CharRangeGet(uint32_t index);
// The row of the range table holding the character, or -1.
int32_t CharRangeIndex(char16_t ch);
// The flag byte of U+4E00..U+9FA5; 0 for every other character.
uint8_t CharIdeographFlags(char16_t ch);
// 1 for Latin, Greek, Cyrillic, kana, Bopomofo, Hangul, ideograph and full-width Latin letters.
uint32_t StrIsLetter(char16_t ch);
char16_t CharToUpperAscii(char16_t ch);
char16_t CharToLowerAscii(char16_t ch);
