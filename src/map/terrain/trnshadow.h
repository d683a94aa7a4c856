// The shadow codec: a chunk's 272 x 272-bit shadow mask run-length coded row by
// row (bytes of 1..254 bits that end a run, 255 for 254 bits that go on), the
// texture task's stage that decodes a chunk's mask, and the 4 x 4 block encoder
// of the light texture's alpha. Game thread only.
#pragma once
#include <cstdint>

#include "map/terrain/trnlayers.h"

constexpr uint32_t TrnShadowRowBits = 272;
constexpr uint32_t TrnShadowRowBytes = 34;
constexpr uint32_t TrnShadowRows = 272;

// Writes the code of a mask; bytes that would pass the limit are dropped and the
// length counts the bytes written.
bool TrnShadowEncode(const uint8_t* mask, uint32_t bitsPerRow, uint32_t stride, uint32_t rows, uint8_t* out,
                     uint8_t* limit, uint32_t* length);
// False when a row's runs overshoot it or the code ends before the mask is full.
bool TrnShadowDecode(const uint8_t* code, uint32_t length, uint8_t* mask, uint32_t bitsPerRow, uint32_t stride,
                     uint32_t rows);

struct Terrain;
// Stage 1 of the current texture task: 300 budget units; false when they are not there.
bool TrnShadowStage(Terrain* t, uint32_t* budget);

// One DXT5 block of 255 - v from a 4 x 4 block of bytes; the 2 x 2 averages of its
// quarters go to the half-size destination (same stride).
void TrnLightBlockEncode(const uint8_t* src, uint32_t stride, uint32_t color, uint8_t out[16], uint8_t* half);
