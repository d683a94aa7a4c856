/*
 * Keeps the style table, indexed by style id, and packs a row's three colour values into one
 * opaque number.
 */
#include "text/txtstyle/consttxtstyle.h"

#include "text/const/consttable.h"

namespace {

constexpr TextStyleRow kStyles[ConstTextStyleCount] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, 66, 255, 234, 184, u""},
    {4, 0, 66, 160, 160, 160, u""},
    {5, 0, 66, 255, 245, 223, u""},
    {6, 2, 64, 255, 241, 215, u""},
    {7, 3, 64, 255, 245, 223, u"Header1"},
    {8, 4, 64, 255, 234, 184, u"Header2"},
    {9, 6, 16, 235, 215, 160, u"BannerSub"},
    {10, 7, 16, 255, 235, 180, u""},
    {11, 5, 64, 240, 240, 240, u""},
    {12, 0, 0, 15, 15, 15, u""},
    {13, 3, 0, 0, 10, 32, u""},
    {14, 4, 0, 0, 21, 71, u""},
};

}  // namespace

const TextStyleRow* ConstGetTextStyle(uint32_t row) { return &CONST_ROW(kStyles, row); }

// Each channel must stay within 0..255, or its high bits would run into the next channel. Row 3
// holds 255, 234, 184 (FF, EA, B8 in hex), which gives 0xFFFFEAB8.
uint32_t ConstTextStyleArgb(uint32_t row) {
    const TextStyleRow& s = CONST_ROW(kStyles, row);
    return 0xFF000000u | s.red << 16 | s.green << 8 | s.blue;
}
