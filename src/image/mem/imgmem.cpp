/*
 * Works out how an image's table, palette and levels share one heap block, and allocates, measures
 * and resizes blocks accordingly. A shape is computed first; the size, offset and table routines
 * then walk its levels from the smallest up with identical rounding. They must stay in step, since
 * the pointers written have to land in the space that was measured. Sizes from outside go through
 * the fit tests before allocation, which asserts the limit. A cube repeats the single-image layout
 * six times behind a table of face pointers.
 */
#include "image/mem/imgmem.h"

#include <bit>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/calc/imgcalc.h"
#include "image/mem/imgmem_internal.h"

namespace imgmem {

namespace {
// Adding 3 and clearing the low two bits moves 5 to 8 and leaves 8 alone.
uint64_t Round4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }
}  // namespace

Shape ShapeOf(ImgFormat format, const ImgSize* size, uint32_t maxLevels) {
    ED_ASSERT(format < ImgFormatCount);
    // The count is the one ImgCalcLevelCount yields, so code below must use shape.count rather
    // than the requested maximum.
    Shape shape{ImgFmtBitsPerPixel(format), {}, *size, ImgCalcLevelCount(size, maxLevels)};
    ImgFmtBlockSize(&shape.block, format);
    return shape;
}

uint64_t LevelOffset(const Shape& shape, uint64_t header, uint32_t level) {
    uint64_t offset = header;
    // Visits the levels stored before `level`: with 4 levels and level 1 it adds 3, then 2. The
    // smallest level gets `header` itself.
    for (uint32_t i = shape.count; i-- > level + 1;)
        offset = Round4(offset + ImgCalcLevelBytes(shape.bitsPerPixel, &shape.block, &shape.size, i));
    return offset;
}

// Levels of 4, 16 and 64 bytes behind a 96-byte header end at 100, 116 and 180.
uint64_t Total(const Shape& shape, uint64_t header) {
    uint64_t total = header;
    for (uint32_t i = shape.count; i-- > 0;)
        total = Round4(total + ImgCalcLevelBytes(shape.bitsPerPixel, &shape.block, &shape.size, i));
    return total;
}

// The entries are absolute addresses, so a table is valid only for the block address it was
// written for.
void WriteTable(uint8_t* block, const Shape& shape, uint64_t header, uint32_t slots) {
    void** table = reinterpret_cast<void**>(block);
    uint64_t offset = header;
    for (uint32_t i = shape.count; i-- > 0;) {
        table[i] = block + offset;
        offset = Round4(offset + ImgCalcLevelBytes(shape.bitsPerPixel, &shape.block, &shape.size, i));
    }
    // Nulls terminate the table for ImgMemLevelCount and erase stale pointers after levels were
    // cut.
    for (uint32_t i = shape.count; i < slots; ++i) table[i] = nullptr;
}

// Repeats the walk of WriteTable, comparing instead of storing. The caller must know that `slots`
// entries lie inside the block.
bool TableMatches(const uint8_t* block, const Shape& shape, uint64_t header, uint32_t slots) {
    void* const* table = reinterpret_cast<void* const*>(block);
    uint64_t offset = header;
    for (uint32_t i = shape.count; i-- > 0;) {
        if (table[i] != block + offset) return false;
        offset = Round4(offset + ImgCalcLevelBytes(shape.bitsPerPixel, &shape.block, &shape.size, i));
    }
    for (uint32_t i = shape.count; i < slots; ++i)
        if (table[i] != nullptr) return false;
    return true;
}

}  // namespace imgmem

using namespace imgmem;

namespace {

uint64_t CubeFaceBytes(const Shape& shape) {
    // Faces start 8-aligned so each face's pointer table is aligned.
    const uint64_t total = Total(shape, uint64_t{ImgMemSlotsFor(shape.count)} * kSlotBytes);
    // Level totals are only 4-aligned: 180 becomes 184 with 8-byte pointers.
    return (total + kSlotBytes - 1) & ~uint64_t{kSlotBytes - 1};
}

ImgImage* AllocShape(const Shape& shape, ImgPalette** palette) {
    const uint32_t slots = ImgMemSlotsFor(shape.count);
    // A non-null `palette` is what reserves the space; the palette sits between the table and the
    // smallest level.
    const uint64_t header = uint64_t{slots} * kSlotBytes + (palette ? ImgMemPaletteBytes : 0);
    const uint64_t total = Total(shape, header);
    // Callers check sizes from outside with ImgMemFits first.
    ED_ASSERT(total <= ImgMemMaxBytes);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(total), 0));
    WriteTable(block, shape, header, slots);
    if (palette) *palette = reinterpret_cast<ImgPalette*>(block + uint64_t{slots} * kSlotBytes);
    return reinterpret_cast<ImgImage*>(block);
}

}  // namespace

// Up to 7 levels get 12 slots, 8 levels get 13. Beyond the terminating null, the spare slots let
// levels be added later without moving the block.
uint32_t ImgMemSlotsFor(uint32_t count) { return count + 5 > ImgMemMinSlots ? count + 5 : ImgMemMinSlots; }

uint64_t ImgMemBytes(ImgFormat format, const ImgSize* size, uint32_t maxLevels, bool withPalette) {
    const Shape shape = ShapeOf(format, size, maxLevels);
    const bool palette = withPalette && (ImgFmtFlags(format) & ImgFormatFlagPalettized);
    return Total(shape, uint64_t{ImgMemSlotsFor(shape.count)} * kSlotBytes +
                            (palette ? ImgMemPaletteBytes : 0));
}

bool ImgMemFits(ImgFormat format, const ImgSize* size, uint32_t maxLevels, bool withPalette) {
    // Must precede ImgMemBytes, which asserts the format instead of refusing it.
    if (format >= ImgFormatCount) return false;
    if (size->width == 0 || size->height == 0 || size->width > ImgMaxSide || size->height > ImgMaxSide)
        return false;
    return ImgMemBytes(format, size, maxLevels, withPalette) <= ImgMemMaxBytes;
}

bool ImgMemCubeFits(ImgFormat format, const ImgSize* size, uint32_t maxLevels) {
    if (!ImgMemFits(format, size, maxLevels, false)) return false;
    return 6 * CubeFaceBytes(ShapeOf(format, size, maxLevels)) + 6 * kSlotBytes <= ImgMemMaxBytes;
}

ImgImage* ImgMemAllocLevels(uint32_t bitsPerPixel, const ImgSize* blockSize, const ImgSize* size,
                            uint32_t maxLevels, ImgPalette** palette) {
    ED_ASSERT(std::has_single_bit(blockSize->width) && std::has_single_bit(blockSize->height));
    return AllocShape({bitsPerPixel, *blockSize, *size, ImgCalcLevelCount(size, maxLevels)}, palette);
}

ImgImage* ImgMemAlloc(ImgFormat format, const ImgSize* size, uint32_t maxLevels, ImgPalette** palette) {
    const Shape shape = ShapeOf(format, size, maxLevels);
    if (palette && !(ImgFmtFlags(format) & ImgFormatFlagPalettized)) {
        *palette = nullptr;
        // Clearing the local pointer, after the caller's was nulled, makes AllocShape reserve no
        // palette.
        palette = nullptr;
    }
    return AllocShape(shape, palette);
}

ImgImage** ImgMemAllocCube(ImgFormat format, const ImgSize* size, uint32_t maxLevels) {
    ED_ASSERT(format < ImgFormatCount && !(ImgFmtFlags(format) & ImgFormatFlagPalettized));
    const Shape shape = ShapeOf(format, size, maxLevels);
    const uint32_t slots = ImgMemSlotsFor(shape.count);
    const uint64_t face = CubeFaceBytes(shape);
    const uint64_t total = 6 * face + 6 * kSlotBytes;
    ED_ASSERT(total <= ImgMemMaxBytes);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(total), 0));
    auto** faces = reinterpret_cast<ImgImage**>(block);
    for (uint32_t k = 0; k < 6; ++k) {
        // With 8-byte pointers and faces of 184 bytes, face 0 starts at 48 and face 1 at 232.
        uint8_t* start = block + 6 * kSlotBytes + k * face;
        faces[k] = reinterpret_cast<ImgImage*>(start);
        WriteTable(start, shape, uint64_t{slots} * kSlotBytes, slots);
    }
    return faces;
}

uint32_t ImgMemLevelCount(const ImgImage* image) {
    uint32_t count = 0;
    while (image[count]) ++count;
    return count;
}

ImgImage* ImgMemSetLevelCount(ImgImage* image, ImgFormat format, const ImgSize* size,
                              uint32_t levelCount) {
    ED_ASSERT(format < ImgFormatCount && !(ImgFmtFlags(format) & ImgFormatFlagPalettized));
    const Shape shape = ShapeOf(format, size, levelCount);
    ED_ASSERT(image[0] != nullptr);
    const uint32_t old = ImgMemLevelCount(image);
    // Only the counts are compared; an equal count returns the block untouched whatever `size`
    // says.
    if (shape.count == old) return image;

    auto* block = reinterpret_cast<uint8_t*>(image);
    // The smallest level starts right after the header, so its offset recovers the table size this
    // block was really made with.
    const uint64_t header = static_cast<uint64_t>(static_cast<uint8_t*>(image[old - 1]) - block);
    const uint64_t slots = header / kSlotBytes;
    // One slot beyond the levels is needed for the terminating null.
    if (slots >= shape.count + 1) {
        const uint64_t total = Total(shape, header);
        ED_ASSERT(total <= ImgMemMaxBytes);
        // This heap keeps a block's full size when it shrinks in place; a block left
        // with more spare bytes than a valid image may have moves instead.
        if (MEM_REALLOC(block, static_cast<uint32_t>(total), MemFlagInPlace) &&
            MemSize(block) <= total + ImgMemSlack) {
            // The header is unchanged, so the kept levels already sit at the right offsets and
            // just their indices shift.
            WriteTable(block, shape, header, static_cast<uint32_t>(slots));
            return image;
        }
    }

    // Also reached when the in-place resize worked but left too much slack. The table has not been
    // rewritten then, so the old indices below still hold.
    ImgImage* fresh = AllocShape(shape, nullptr);
    const bool growing = shape.count > old;
    const uint32_t kept = growing ? old : shape.count;
    const uint32_t shift = growing ? shape.count - old : old - shape.count;
    for (uint32_t j = 0; j < kept; ++j) {
        // Levels are matched from the small end: growing from 3 to 5 moves old level 0 to 2,
        // cutting from 5 to 3 moves old level 2 to 0.
        const uint32_t to = growing ? j + shift : j;
        const uint32_t from = growing ? j : j + shift;
        MemMove(fresh[to], image[from],
                ImgCalcLevelBytes(shape.bitsPerPixel, &shape.block, &shape.size, to));
    }
    MemFree(image);
    return fresh;
}
