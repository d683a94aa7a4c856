// The tokens of the block being collected by an encoder, its symbol counts, and the
// rule that decides when a block is written. Internal to the compressor; one block
// per encoder call, owning its token arrays.
#pragma once
#include <cstdint>

#include "base/compress/cmpcodes.h"
#include "base/compress/cmpio.h"

constexpr uint32_t kCmpMaxBlockTokens = 16 * kCmpBlockUnit;

struct CmpTokenBlock {
    // sourceSize bounds the tokens a block can hold and tells when output is hopeless.
    CmpTokenBlock(CmpIoWriter& writer, bool referenceMode, uint32_t sourceSize);
    ~CmpTokenBlock();
    CmpTokenBlock(const CmpTokenBlock&) = delete;
    CmpTokenBlock& operator=(const CmpTokenBlock&) = delete;

    CmpIoWriter& writer;
    const bool reference;
    const uint32_t sourceSize;
    bool hopeless = false;      // the stream can no longer save a word
    uint16_t* tokens;           // literal, 256 + length - 3, or 512 + length - 6
    uint16_t* distances;        // distance - 1 of each match
    int32_t* offsets;           // offset of each reference copy
    uint32_t count = 0, distanceCount = 0, offsetCount = 0;
    uint32_t copies = 0;        // M: matches and reference copies in the block
    uint32_t checkpoint = 0;    // Pc: M at the last checkpoint that kept collecting
    uint32_t literalFreq[kCmpRefModeSymbols];
    uint32_t distanceFreq[kCmpDistanceTable];
    uint32_t offsetFreq[kCmpOffsetSymbols];
};

// Applied whenever the token count reaches a multiple of the block unit.
void CmpTokenBlockCheck(CmpTokenBlock& block);
// Writes the tables, the count and the tokens, then resets the block.
void CmpTokenBlockEmit(CmpTokenBlock& block);
void CmpTokenBlockReset(CmpTokenBlock& block);
// Writes the last block if it holds any tokens.
void CmpTokenBlockFlush(CmpTokenBlock& block);

inline void CmpTokenAddLiteral(CmpTokenBlock& block, uint8_t byte) {
    block.tokens[block.count++] = byte;
    ++block.literalFreq[byte];
    if (block.count % kCmpBlockUnit == 0) CmpTokenBlockCheck(block);
}

void CmpTokenAddMatch(CmpTokenBlock& block, uint32_t length, uint32_t distance);  // 3..258, 1..32768
void CmpTokenAddRefCopy(CmpTokenBlock& block, uint32_t length, int32_t offset);   // 6..261
