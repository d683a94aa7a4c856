// The block layout shared by allocation, level-count changes and validation.
#pragma once
#include <cstdint>

#include "image/format/imgfmt.h"

namespace imgmem {

constexpr uint32_t kSlotBytes = sizeof(void*);

struct Shape {
    uint32_t bitsPerPixel;
    ImgSize block;
    ImgSize size;   // level 0
    uint32_t count;  // levels
};

Shape ShapeOf(ImgFormat format, const ImgSize* size, uint32_t maxLevels);
// The byte offset of each level from the block start (levels smallest first from
// `header`), and the total, every step rounded up to 4.
uint64_t LevelOffset(const Shape& shape, uint64_t header, uint32_t level);
uint64_t Total(const Shape& shape, uint64_t header);
// Writes the level table of a block laid out with `header` bytes before the levels.
void WriteTable(uint8_t* block, const Shape& shape, uint64_t header, uint32_t slots);
// Whether the level pointers of `block` sit where `header` puts them, and the
// entries from count to slots - 1 are null.
bool TableMatches(const uint8_t* block, const Shape& shape, uint64_t header, uint32_t slots);

}  // namespace imgmem
