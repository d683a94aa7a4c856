// ImgMem: how a mip-mapped image lives in memory. An ImgImage is one heap block:
// a null-terminated table of level pointers (level 0, the full size, first), for a
// "P 8" image asked with a palette its 256-entry ImgPalette, then the levels stored
// smallest first at 4-aligned offsets, so levels can be added or cut at the large
// end without moving the rest. Format, size and palette pointer travel beside the
// block in the caller's records; images are freed with MemFree. No shared state:
// calls on different images may run on any threads.
//
// Sizes read from files must pass ImgMemFits before they reach an allocation here:
// the allocation routines treat an oversized request as a programmer error.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

// The block starts with its level table: an ImgImage* is the address of entry 0
// (image[i] is level i). Entries are native pointers: 8 bytes here, where the
// original 32-bit layout had 4; every offset below follows from that width.
using ImgImage = void*;

constexpr uint32_t ImgMemMinSlots = 12;  // the smallest level table
constexpr uint32_t ImgMemPaletteBytes = sizeof(ImgPalette);
constexpr uint32_t ImgMemSlack = 4096;            // heap bytes a valid block may have spare
constexpr uint32_t ImgMaxSide = 32768;            // the largest width or height accepted
constexpr uint64_t ImgMemMaxBytes = 0x40000000;   // the largest block one image may take

// Level table slots of a block made for `count` levels: max(count + 5, 12).
uint32_t ImgMemSlotsFor(uint32_t count);

// The bytes of a whole image block (table, palette when asked for a palettized
// format, levels), in 64 bits so hostile sizes cannot wrap.
uint64_t ImgMemBytes(ImgFormat format, const ImgSize* size, uint32_t maxLevels, bool withPalette);

// Whether an image of this size may be allocated: sides 1..ImgMaxSide and a block
// (or the six faces of a cube) of at most ImgMemMaxBytes. Loaders refuse what fails.
bool ImgMemFits(ImgFormat format, const ImgSize* size, uint32_t maxLevels, bool withPalette);
bool ImgMemCubeFits(ImgFormat format, const ImgSize* size, uint32_t maxLevels);

// An image of the level count of `size` (limited by a non-zero `maxLevels`), levels
// not cleared. `palette`, when not null, receives the palette's address inside the
// block for a palettized format, or null (and no space) for any other.
ImgImage* ImgMemAlloc(ImgFormat format, const ImgSize* size, uint32_t maxLevels,
                      ImgPalette** palette);
// The same without the format; a palette is reserved exactly when `palette` is given.
ImgImage* ImgMemAllocLevels(uint32_t bitsPerPixel, const ImgSize* blockSize, const ImgSize* size,
                            uint32_t maxLevels, ImgPalette** palette);

// A cube block: six face pointers, then six images of the layout above (no palette),
// each starting 8-aligned. Returns the face table (face k is cube[k]).
ImgImage** ImgMemAllocCube(ImgFormat format, const ImgSize* size, uint32_t maxLevels);

// Adds or cuts levels at the large end; `size` is the new level-0 size. The levels
// kept keep their pixels; new large levels are undefined. Stays in the block when
// the table has room and the heap resizes in place, else moves (the old block is
// freed). Not for palettized formats.
ImgImage* ImgMemSetLevelCount(ImgImage* image, ImgFormat format, const ImgSize* size,
                              uint32_t levelCount);

// The number of table entries before the first null.
uint32_t ImgMemLevelCount(const ImgImage* image);

// Whether the block has exactly the layout the format, size and level count call
// for (up to ImgMemSlack spare heap bytes). Null gives false.
bool ImgMemIsValid(const ImgImage* image, ImgFormat format, const ImgSize* size, uint32_t maxLevels,
                   bool withPalette);
bool ImgMemCubeIsValid(ImgImage* const* cube, ImgFormat format, const ImgSize* size,
                       uint32_t maxLevels);
