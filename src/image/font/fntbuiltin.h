// The program's own font: the glyph streams of codes 33..126 in an 18 x 21 cell,
// written by tools/fontgen from DejaVu Sans. Constant data, any thread.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kFntBuiltinFirst = 33;
constexpr uint32_t kFntBuiltinCellWidth = 18;
constexpr uint32_t kFntBuiltinCellHeight = 21;

const uint8_t* FntBuiltinData(size_t* size);
