// The tokens of the block being collected by an encoder, its symbol counts, and the
// rule that decides when a block is written. Internal to the compressor; one block
// per encoder call.
#pragma once
#include <cstdint>

#include "base/cmpcodes.h"
#include "base/cmpio.h"

constexpr uint32_t kCmpMaxBlockTokens = 16 * kCmpBlockUnit;

class CmpTokenBlock {
public:
    // sourceSize bounds the tokens a block can hold and tells when output is hopeless.
    CmpTokenBlock(CmpIoWriter& writer, bool referenceMode, uint32_t sourceSize);
    ~CmpTokenBlock();
    CmpTokenBlock(const CmpTokenBlock&) = delete;
    CmpTokenBlock& operator=(const CmpTokenBlock&) = delete;

    void AddLiteral(uint8_t byte) {
        tokens_[count_++] = byte;
        ++literalFreq_[byte];
        if (count_ % kCmpBlockUnit == 0) Check();
    }
    void AddMatch(uint32_t length, uint32_t distance);   // length 3..258, distance 1..32768
    void AddRefCopy(uint32_t length, int32_t offset);    // length 6..261

    // Writes the block if it holds any tokens.
    void Flush();

    // True once the stream has grown so far that it can no longer save a word.
    bool Hopeless() const { return hopeless_; }

private:
    void Check();
    void Emit();
    void Reset();

    CmpIoWriter& writer_;
    const bool reference_;
    const uint32_t sourceSize_;
    bool hopeless_ = false;
    uint16_t* tokens_;      // literal, 256 + length - 3, or 512 + length - 6
    uint16_t* distances_;   // distance - 1 of each match
    int32_t* offsets_;      // offset of each reference copy
    uint32_t count_ = 0, distanceCount_ = 0, offsetCount_ = 0;
    uint32_t copies_ = 0;       // M: matches and reference copies in the block
    uint32_t checkpoint_ = 0;   // Pc: M at the last checkpoint that kept collecting
    uint32_t literalFreq_[kCmpRefModeSymbols];
    uint32_t distanceFreq_[kCmpDistanceTable];
    uint32_t offsetFreq_[kCmpOffsetSymbols];
};
