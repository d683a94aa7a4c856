/*
 * Collects the encoder's tokens into a block and writes each block with Huffman codes fitted to
 * it. The add calls append to one token array, put distances and offsets into side arrays in the
 * same order, and count symbols as they go. At every full unit of tokens Check either writes the
 * block or moves its checkpoint. Emit builds the codes from the finished counts, then replays the
 * tokens, taking the next distance or offset whenever a token calls for one. The caller must end
 * with Flush, because the destructor only frees the memory.
 */
#include "base/cmpblock.h"

#include <algorithm>
#include <cstring>

#include "base/cmphuff.h"
#include "base/space.h"

namespace {

// A block is written early when its share of copies has risen by this much since
// the last checkpoint (twice the copies, less the copies counted then).
constexpr uint32_t kCopyRise = 5120;

}  // namespace

CmpTokenBlock::CmpTokenBlock(CmpIoWriter& writer, bool referenceMode, uint32_t sourceSize)
    : writer_(writer), reference_(referenceMode), sourceSize_(sourceSize) {
    // Every token covers at least one source byte, so no block holds more than that.
    const uint32_t capacity = std::max<uint32_t>(1, std::min(sourceSize, kCmpMaxBlockTokens));
    // One allocation holds the offsets first, then tokens and distances of 2 bytes each. A
    // capacity of 1000 takes 4000 + 2000 + 2000 bytes in reference mode. In plain mode offsets_
    // has no room of its own and points at the tokens, so AddRefCopy must not be called.
    const uint32_t offsetBytes = referenceMode ? capacity * 4 : 0;
    auto* space = static_cast<uint8_t*>(SpaceAlloc(offsetBytes + capacity * 4, false));
    offsets_ = reinterpret_cast<int32_t*>(space);
    tokens_ = reinterpret_cast<uint16_t*>(space + offsetBytes);
    distances_ = tokens_ + capacity;
    Reset();
}

CmpTokenBlock::~CmpTokenBlock() {
    SpaceFree(reference_ ? static_cast<void*>(offsets_) : static_cast<void*>(tokens_));
}

void CmpTokenBlock::Reset() {
    count_ = distanceCount_ = offsetCount_ = 0;
    copies_ = checkpoint_ = 0;
    memset(literalFreq_, 0, sizeof literalFreq_);
    memset(distanceFreq_, 0, sizeof distanceFreq_);
    memset(offsetFreq_, 0, sizeof offsetFreq_);
}

void CmpTokenBlock::AddMatch(uint32_t length, uint32_t distance) {
    // Lengths 3..258 become 0..255 and distances 1..32768 become 0..32767, so both fit 16 bits.
    // Length 10 at distance 1 is stored as value 7 and distance 0.
    const uint32_t value = length - 3;
    tokens_[count_++] = static_cast<uint16_t>(kCmpMatchSymbol + value);
    distances_[distanceCount_++] = static_cast<uint16_t>(distance - 1);
    ++literalFreq_[kCmpMatchSymbol + kCmpLengthCodeOf[value]];
    ++distanceFreq_[CmpMagnitudeCode(distance - 1)];
    ++copies_;
    if (count_ % kCmpBlockUnit == 0) Check();
}

void CmpTokenBlock::AddRefCopy(uint32_t length, int32_t offset) {
    const uint32_t value = length - 6;
    // Reference copies take tokens from 512 up, clear of literals and matches, so Emit can tell
    // the three kinds apart by range alone.
    tokens_[count_++] = static_cast<uint16_t>(512 + value);
    offsets_[offsetCount_++] = offset;
    ++literalFreq_[kCmpRefSymbol + kCmpLengthCodeOf[value]];
    ++offsetFreq_[CmpOffsetSymbol(offset)];
    ++copies_;
    if (count_ % kCmpBlockUnit == 0) Check();
}

void CmpTokenBlock::Check() {
    // With a checkpoint of 2000, the block is written once it holds 3560 copies, as 7120 - 2000
    // reaches 5120.
    if (count_ == kCmpMaxBlockTokens || 2 * copies_ - checkpoint_ >= kCopyRise) {
        Emit();
        return;
    }
    checkpoint_ = copies_;
}

void CmpTokenBlock::Flush() {
    // An empty block must not reach Emit, where its unit count less one would wrap below zero.
    if (count_) Emit();
}

void CmpTokenBlock::Emit() {
    CmpHuffCode literal[kCmpRefModeSymbols], distance[kCmpDistanceTable], offset[kCmpOffsetSymbols];
    CmpHuffBuild(literal, literalFreq_, reference_ ? kCmpRefModeSymbols : kCmpPlainSymbols, &writer_);
    CmpHuffBuild(distance, distanceFreq_, kCmpDistanceTable, &writer_);
    if (reference_) CmpHuffBuild(offset, offsetFreq_, kCmpOffsetSymbols, &writer_);
    // The length is stored as whole units, rounded up, less one, so the limit of 16 units fits 4
    // bits as 15. Only a block written by Flush can end in a partial unit.
    writer_.Write((count_ + kCmpBlockUnit - 1) / kCmpBlockUnit - 1, 4);

    const uint16_t* distances = distances_;
    const int32_t* offsets = offsets_;
    for (uint32_t i = 0; i < count_; ++i) {
        const uint32_t token = tokens_[i];
        if (token < 256) {
            writer_.Write(literal[token].code, literal[token].length);
            continue;
        }
        const bool match = token < 512;
        const uint32_t value = token - (match ? 256 : 512);
        const uint32_t k = kCmpLengthCodeOf[value];
        const CmpHuffCode& lengthCode = literal[(match ? kCmpMatchSymbol : kCmpRefSymbol) + k];
        writer_.Write(lengthCode.code, lengthCode.length);
        writer_.Write(value - kCmpLengthBase[k], kCmpLengthExtra[k]);
        if (match) {
            const uint32_t d = *distances++;
            const uint32_t t = CmpMagnitudeCode(d);
            writer_.Write(distance[t].code, distance[t].length);
            writer_.Write(d - CmpMagnitudeBase(t), CmpMagnitudeExtra(t));
        } else {
            const int32_t x = *offsets++;
            const uint32_t v = CmpOffsetSymbol(x);
            // Negating in unsigned arithmetic keeps the lowest int32_t value from overflowing.
            const uint32_t magnitude = x > 0 ? static_cast<uint32_t>(x) : 0u - static_cast<uint32_t>(x);
            writer_.Write(offset[v].code, offset[v].length);
            writer_.Write(magnitude - CmpMagnitudeBase(v >> 1), CmpMagnitudeExtra(v >> 1));
        }
    }
    Reset();
    // With a source of 1000 bytes this turns true past 996 written. The sum is 64-bit so that it
    // cannot wrap.
    hopeless_ = uint64_t{writer_.BytesWritten()} + 4 > sourceSize_;
}
