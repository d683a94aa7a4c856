// The height codec of the terrain's source data: canonical Huffman code tables
// sent per chunk and the decoder of a chunk's 64 blocks of 4 x 4 samples (a DC
// value and 15 detail coefficients of a two-level integer Haar transform).
// Every read is bounded by the stream's end; a table that over-subscribes its
// code space, names too many symbols or cannot be read, and a code that matches
// no length, fail the chunk. Plain functions; the tables live for one chunk.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/terrain/trnbitstore.h"

constexpr uint32_t TrnHeightSymbols = 1024;
constexpr uint32_t TrnHeightMaxCode = 18;
constexpr uint32_t TrnHeightEscape = 1023;

struct TrnHuffman {
    uint32_t symbolCount = 0;
    uint32_t total = 0;
    uint32_t maxLength = 0;
    uint32_t counts[TrnHeightMaxCode + 1] = {};
    uint32_t symbols[TrnHeightSymbols] = {};
    // Decoder: the next 8 bits -> symbol and length (0: longer code); per length
    // the first symbol index, first code and last code (-1 when none).
    uint16_t lookupSymbol[256] = {};
    uint8_t lookupLength[256] = {};
    uint32_t firstIndex[TrnHeightMaxCode + 1] = {};
    int32_t firstCode[TrnHeightMaxCode + 1] = {};
    int32_t lastCode[TrnHeightMaxCode + 1] = {};
};

void TrnHuffmanInit(TrnHuffman* h, uint32_t symbolCount, uint32_t maxLength);
// Reads the counts and symbols; false when the table is refused or cut short.
bool TrnHuffmanRead(TrnHuffman* h, TrnBitReader* r);
void TrnHuffmanBuild(TrnHuffman* h);
// The next symbol, or false when no code length matches.
bool TrnHuffmanDecode(const TrnHuffman* h, TrnBitReader* r, uint32_t* symbol);

// The inverse transform of one block: coef[4r + k] -> samples[4m + n].
void TrnHeightInverse(const int32_t coef[16], int32_t samples[16]);
// Decodes one chunk into 32 x 32 f32 (row-major).
bool TrnHeightDecodeChunk(TrnBitReader* r, float* page);
// Decodes width x height samples (multiples of 32) from data[*offset, size) into
// out in chunk order; *offset moves past the last byte the stream touched.
bool TrnHeightDecodeAll(uint32_t width, uint32_t height, const uint8_t* data, uint64_t size, uint64_t* offset,
                        float* out);
