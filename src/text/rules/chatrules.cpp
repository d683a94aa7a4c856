/*
 * Copies a chat line one character at a time, finds the range row of each and asks the class table
 * whether it passes. A refused character becomes '#' and sets a flag, but the scan goes on, so the
 * flags gather the problems of the whole copied text.
 */
#include "text/rules/chatrules.h"

#include <initializer_list>

#include "base/charclass/charclass.h"
#include "base/core/edassert.h"

namespace {

constexpr uint32_t kIdeographRow = 11;

struct ChatClass {
    uint32_t rows;  // bit r: range row r allowed
    // Decides row 11 in place of the rows bit: an ideograph passes when it shares a bit with this
    // mask, so mask 0 refuses them all.
    uint8_t ideographMask;
};

constexpr uint32_t Rows(std::initializer_list<uint32_t> rows) {
    uint32_t bits = 0;
    for (uint32_t r : rows) bits |= 1u << r;
    return bits;
}

constexpr ChatClass kClasses[8] = {
    {Rows({1, 2, 3, 4}), 0},
    {Rows({1, 2, 4, 5, 6, 10, 11, 12, 13, 14, 16}), 0x03},
    {Rows({1, 2, 3, 4}), 0},
    {Rows({1, 2, 4, 5, 6, 9, 11, 13, 14, 16}), 0x10},
    {Rows({1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 14, 15, 16}), 0x0C},
    {Rows({1, 2, 4, 6, 11, 13, 14, 16}), 0xC0},
    {Rows({1, 2, 4, 6, 11, 13, 14, 16}), 0xC0},
    {(1u << CharRangeCount) - 1, 0xFF},
};

}  // namespace

uint32_t GmChatTextFilter(char16_t* output, const char16_t* text, uint32_t n, int32_t charClass,
                          bool allowAll, uint32_t* flags) {
    ED_ASSERT(output && text && n && flags);
    const ChatClass& cls = kClasses[charClass >= 0 && charClass < 8 ? charClass : 0];
    *flags = 0;
    char16_t lastChar = 0;
    int32_t lastRow = -1;
    uint32_t i = 0;
    for (; i < n; ++i) {
        const char16_t ch = text[i];
        output[i] = ch;
        if (ch == 0) break;
        // A repeated character reuses the row already found.
        if (i == 0 || ch != lastChar) {
            lastChar = ch;
            lastRow = CharRangeIndex(ch);
        }
        uint32_t refused = 0;
        if (lastRow <= 0) refused = GmChatNoRange;
        else if (allowAll) refused = 0;
        else if (static_cast<uint32_t>(lastRow) == kIdeographRow)
            refused = (CharIdeographFlags(ch) & cls.ideographMask) ? 0 : GmChatOutsideClass;
        else
            refused = (cls.rows >> lastRow) & 1 ? 0 : GmChatOutsideClass;
        if (refused) {
            *flags |= refused;
            output[i] = u'#';
        }
    }
    // No terminator came within n characters, so the last one copied gives way to it: n = 4 turns
    // "abcd" into "abc".
    if (i == n) {
        output[n - 1] = 0;
        *flags |= GmChatCut;
    }
    return *flags ? GmChatRefused : 0;
}
