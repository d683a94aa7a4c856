// Writes a terrain's layers as the Stripped terrain chunk (the map tools' form, which
// the bloat reads): the header from the texturing state, the heights through the
// height codec's transform (rounded to whole units; each chunk with one fixed 10-bit
// code table), the texture indices and tables, the cell bits and the shadow store.
// For tools and the local server's generated map. Pure over the terrain; any thread
// that owns it.
#pragma once
#include <cstdint>
#include <vector>

struct Terrain;

// The 16 coefficients of one 4 x 4 block (samples row-major) whose inverse transform
// gives the samples rounded to whole units, within a few units.
void TrnHeightForwardBlock(const float samples[16], int32_t coef[16]);
// The samples of one block from its coefficients (the decoder's inverse transform).
void TrnHeightInverseBlock(const int32_t coef[16], int32_t samples[16]);

// The Stripped chunk; empty when a height lies outside what the codec holds (16-bit
// values and differences) or the terrain is larger than the header can say.
std::vector<uint8_t> TrnWriteStripped(const Terrain* t, uint32_t rangeChunks);
