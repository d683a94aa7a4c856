/*
 * Turns the generated font list into rows ready for use, entirely at compile time. The list's
 * order, flags and heights are verified first, then a file name is made for every font and range,
 * and finally each row points at the names its range mask selects. Lookups return pointers into
 * the finished static tables.
 */
#include "text/font/constfont.h"

#include <iterator>

#include "text/const/constfileid.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/font.inc"

// The position of a range is also its mask bit and file slot, so reordering breaks that link. The
// list is not sorted by code point: 44032 comes before 19968.
constexpr FontRange kRanges[ConstFontRanges] = {
    {33, 127},     {161, 255},     {256, 384},     {913, 1120},    {8208, 9835},   {12288, 12320}, {12353, 12544},
    {12549, 12586}, {12593, 12687}, {44032, 55204}, {19968, 40870}, {63744, 64107}, {65281, 65511},
};

constexpr uint32_t kFontGroups[] = {0, 1, 6, 7, 8};
constexpr uint32_t kFirstFontFileId = 915001;

// Rows by group, size class and style; heights grow with style and size class; the
// flag marks style 2 of the Korean group only.
constexpr bool RowsInOrder() {
    for (uint32_t row = 0; row < ConstFontCount; ++row) {
        const FontSourceRow& r = kFontSourceRows[row];
        // A row number is group position * 24 + size class * 8 + style. Row 37 must thus be group
        // 1, size class 1, style 5.
        if (r.group != kFontGroups[row / 24] || r.sizeClass != row / 8 % 3 || r.style != row % 8) return false;
        if (r.flag != (r.group == 1 && r.style == 2 ? 1u : 0u)) return false;
        // The previous row is the next lower style of the same size class; style 0 has none to
        // compare with. Equal heights pass.
        if (r.style > 0 && (r.height1 < kFontSourceRows[row - 1].height1 || r.height2 < kFontSourceRows[row - 1].height2)) {
            return false;
        }
        // Eight rows back is the same style one size class lower.
        if (r.sizeClass > 0 && (r.height1 < kFontSourceRows[row - 8].height1 || r.height2 < kFontSourceRows[row - 8].height2)) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kFontSourceRows) == ConstFontCount && RowsInOrder(), "font.csv: order, flags or heights");

struct FontNames {
    ConstFileName names[ConstFontCount][ConstFontRanges]{};
};

// Every slot has a name; rows point only at the slots their mask names.
constexpr FontNames BuildNames() {
    FontNames f;
    for (uint32_t row = 0; row < ConstFontCount; ++row) {
        for (uint32_t i = 0; i < ConstFontRanges; ++i) {
            // Row 2, range 5 gets 915001 + 2 * 13 + 5 = 915032. Numbering the unused slots too
            // keeps a file's id independent of the masks.
            f.names[row][i] = ConstFileIdName(kFirstFontFileId + row * ConstFontRanges + i);
        }
    }
    return f;
}
constexpr FontNames kNames = BuildNames();

struct Rows {
    FontRow rows[ConstFontCount]{};
};

constexpr Rows BuildRows() {
    Rows out;
    for (uint32_t row = 0; row < ConstFontCount; ++row) {
        const FontSourceRow& s = kFontSourceRows[row];
        FontRow& r = out.rows[row];
        r = {s.group, s.sizeClass, s.style, s.flag, s.height1, s.height2, {}};
        for (uint32_t i = 0; i < ConstFontRanges; ++i) {
            // Bit i of the mask stands for range i: a mask of 5 fills slots 0 and 2 and leaves the
            // others null.
            r.files[i] = (s.ranges >> i) & 1 ? kNames.names[row][i].data() : nullptr;
        }
    }
    return out;
}
constexpr Rows kRows = BuildRows();

}  // namespace

const FontRow* ConstGetFont(uint32_t row) { return &CONST_ROW(kRows.rows, row); }

// The array carries no length, so callers must stop at ConstFontRanges.
const FontRange* ConstGetFontRanges() { return kRanges; }
