// The font catalogue: 120 fonts (5 script groups x 3 size classes x 8 styles) with
// their heights and, per character range, the archive file holding the glyphs; and
// the 13 character ranges. Immutable data; any thread. A bad index is fatal.
#pragma once
#include <cstdint>

constexpr uint32_t ConstFontCount = 120;
constexpr uint32_t ConstFontRanges = 13;

// The source list's row (28 bytes): u32 group, size class, style, flag, first height,
// second height, the mask of ranges the font has files for.
struct FontSourceRow {
    uint32_t group;
    uint32_t sizeClass;
    uint32_t style;
    uint32_t flag;
    uint32_t height1;
    uint32_t height2;
    uint32_t ranges;
};
static_assert(sizeof(FontSourceRow) == 28);

// A font: group (a TextLanguage: 0 Western, 1, 6, 7, 8), size class 0..2, style 0..7,
// flag 0 or 1, two heights in pixels, and per range the FileIdName of its file (null
// where the font lacks that range).
struct FontRow {
    uint32_t group;
    uint32_t sizeClass;
    uint32_t style;
    uint32_t flag;
    uint32_t height1;
    uint32_t height2;
    const char16_t* files[ConstFontRanges];
};

// A character range: code points first up to (not including) end.
struct FontRange {
    uint32_t first;
    uint32_t end;
};

const FontRow* ConstGetFont(uint32_t row);  // 0..119
const FontRange* ConstGetFontRanges();      // 13 ranges; range i is file slot i
