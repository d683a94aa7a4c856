// The glyph range files of the interface's faces: which codes each holds, the archive
// file it is served as, and the outline font it is rendered from (tools/fontgen writes
// them; the interface's fonts name them after the built-in face). Header-only.
#pragma once
#include <cstdint>

enum UiFontFace : uint32_t {
    UiFontFaceLatin,  // DejaVu Sans, the built-in face's outlines
    UiFontFaceCjk,    // WenQuanYi Micro Hei: kana, hangul and ideographs
};

struct UiFontRangeFile {
    uint32_t fileId;
    uint32_t first, last;  // inclusive
    UiFontFace face;
};

// Every range shares the built-in face's 18 x 21 cell, so one font mixes them.
constexpr uint32_t UiFontRangeCellWidth = 18, UiFontRangeCellHeight = 21, UiFontRangePixels = 16;

inline constexpr UiFontRangeFile UiFontRangeFiles[] = {
    {390101, 0x00A0, 0x024F, UiFontFaceLatin},  // Latin-1 and Latin Extended-A/B
    {390102, 0x0370, 0x03FF, UiFontFaceLatin},  // Greek
    {390103, 0x0400, 0x052F, UiFontFaceLatin},  // Cyrillic
    {390104, 0x2000, 0x206F, UiFontFaceLatin},  // general punctuation
    {390105, 0x3000, 0x30FF, UiFontFaceCjk},    // CJK punctuation, hiragana, katakana
    {390106, 0x3130, 0x318F, UiFontFaceCjk},    // hangul compatibility jamo
    {390107, 0x4E00, 0x9FA5, UiFontFaceCjk},    // CJK unified ideographs
    {390108, 0xAC00, 0xD7A3, UiFontFaceCjk},    // hangul syllables
    {390109, 0xFF00, 0xFFEF, UiFontFaceCjk},    // full- and half-width forms
};
constexpr uint32_t UiFontRangeFileCount = sizeof UiFontRangeFiles / sizeof UiFontRangeFiles[0];
