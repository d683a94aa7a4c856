// ImgBltRect: converts a rectangle of one mip-mapped image into a rectangle of
// another (any two formats, through the blitters) and keeps the target's smaller
// levels consistent: each level takes the matching source rectangle where the
// geometry lines up, and is rebuilt from the target level above with the mip
// builders where it does not. Re-entrant; callers serialise the images.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// Right and bottom are exclusive.
struct ImgRect {
    uint32_t left, top, right, bottom;
    bool operator==(const ImgRect&) const = default;
};

struct ImgPoint {
    uint32_t x, y;
};

struct ImgBltRectArgs {
    void* const* dstLevels;
    const ImgPalette* dstPalette;  // read only for a palettised target
    ImgFormat dstFormat;
    ImgPoint dstPoint;
    ImgSize dstSize;               // level 0
    const uint32_t* dstPitches;    // null: packed
    const void* const* srcLevels;
    const ImgPalette* srcPalette;  // read only for a palettised source
    ImgFormat srcFormat;
    ImgRect srcRect;               // level-0 pixels
    ImgSize srcSize;               // level 0
    const uint32_t* srcPitches;    // null: packed
    uint32_t levelCount;           // both images hold at least this many levels
    uint32_t flags;                // ImgBltFlags
};

// Null when the arguments meet every rule of ImgBltRect, otherwise what is wrong.
// Callers with rectangles or sizes from outside data check here first and refuse
// the request: ImgBltRect treats a broken rule as a programming error (fatal).
const char* ImgBltRectProblem(const ImgBltRectArgs& args);

// Runs the conversion; *passes (when given) receives 1 or 2.
void ImgBltRect(const ImgBltRectArgs& args, uint32_t* passes);

// Rebuilds rectangle `rect` (in blocks of level `level` >= 1) of a target from its
// level above with the format's mip builder.
void ImgBltRebuildRect(void* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                       const ImgSize* blockSize, uint32_t bytesPerBlock, const ImgRect* rect, uint32_t level);
