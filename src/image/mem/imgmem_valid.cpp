// The validators: whether a block has exactly the layout its format, size and
// level count call for.
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/mem/imgmem.h"
#include "image/mem/imgmem_internal.h"

using namespace imgmem;

namespace {

// Checks one image laid out from `start` inside a block of `heap` bytes starting at
// `blockStart`; `extra` is the palette's bytes. Gives the slot count found, or 0.
uint32_t FindSlots(const uint8_t* start, const uint8_t* blockEnd, const Shape& shape, uint64_t extra) {
    const auto* table = reinterpret_cast<void* const*>(start);
    // Callers have checked that the heap block holds count + 1 entries from `start`, so this read
    // stays inside. The smallest level directly follows the header, which makes its offset the
    // header size.
    const auto* smallest = static_cast<const uint8_t*>(table[shape.count - 1]);
    // A pointer outside the block tells nothing about the table size.
    if (smallest < start || smallest >= blockEnd) return 0;
    const uint64_t offset = static_cast<uint64_t>(smallest - start);
    if (offset < extra) return 0;
    // Offset 1120 with a 1024-byte palette leaves 96, or 12 slots of 8 bytes. A remainder is
    // dropped here, and TableMatches then fails because the rebuilt header no longer meets the
    // pointer.
    const uint64_t slots = (offset - extra) / kSlotBytes;
    ED_ASSERT(slots > shape.count);
    return static_cast<uint32_t>(slots);
}

}  // namespace

bool ImgMemIsValid(const ImgImage* image, ImgFormat format, const ImgSize* size, uint32_t maxLevels,
                   bool withPalette) {
    if (!image) return false;
    const Shape shape = ShapeOf(format, size, maxLevels);
    const auto* block = reinterpret_cast<const uint8_t*>(image);
    const uint64_t heap = MemSize(image);
    // Room for the level pointers and one null must exist before FindSlots reads the table.
    if (heap <= uint64_t{shape.count} * kSlotBytes + kSlotBytes) return false;
    const uint64_t extra = withPalette && (ImgFmtFlags(format) & ImgFormatFlagPalettized)
                               ? ImgMemPaletteBytes : 0;
    const uint32_t slots = FindSlots(block, block + heap, shape, extra);
    if (slots == 0) return false;
    const uint64_t header = uint64_t{slots} * kSlotBytes + extra;
    const uint64_t total = Total(shape, header);
    // The first test also guarantees that all the slots lie inside the heap block before
    // TableMatches reads them; the second rejects a block much larger than its layout.
    if (total > heap || heap > total + ImgMemSlack) return false;
    return TableMatches(block, shape, header, slots);
}

bool ImgMemCubeIsValid(ImgImage* const* cube, ImgFormat format, const ImgSize* size,
                       uint32_t maxLevels) {
    ED_ASSERT(format < ImgFormatCount && !(ImgFmtFlags(format) & ImgFormatFlagPalettized));
    if (!cube) return false;
    const Shape shape = ShapeOf(format, size, maxLevels);
    const auto* block = reinterpret_cast<const uint8_t*>(cube);
    const uint64_t heap = MemSize(cube);
    if (heap <= uint64_t{shape.count} * kSlotBytes + 6 * kSlotBytes + kSlotBytes) return false;
    const auto* face0 = reinterpret_cast<const uint8_t*>(cube[0]);
    // Checked before FindSlots reads through this pointer, so a stray face address is never
    // followed.
    if (face0 != block + 6 * kSlotBytes) return false;
    const uint32_t slots = FindSlots(face0, block + heap, shape, 0);
    if (slots == 0) return false;
    const uint64_t header = uint64_t{slots} * kSlotBytes;
    // The rounding of CubeFaceBytes, but with the slot count found in face 0, since a table may be
    // larger than ImgMemSlotsFor gives.
    const uint64_t face = (Total(shape, header) + kSlotBytes - 1) & ~uint64_t{kSlotBytes - 1};
    const uint64_t total = 6 * face + 6 * kSlotBytes;
    if (total > heap || heap > total + ImgMemSlack) return false;
    for (uint32_t k = 0; k < 6; ++k) {
        // Each start is computed from the block, not taken from the cube table, and all six faces
        // must share face 0's slot count.
        const uint8_t* start = block + 6 * kSlotBytes + k * face;
        if (reinterpret_cast<const uint8_t*>(cube[k]) != start) return false;
        if (!TableMatches(start, shape, header, slots)) return false;
    }
    return true;
}
