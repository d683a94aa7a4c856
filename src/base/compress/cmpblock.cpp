#include "base/compress/cmpblock.h"

#include <algorithm>
#include <cstring>

#include "base/compress/cmphash.h"
#include "base/compress/cmphuff.h"

namespace {

// A block is written early when its copies have risen by this much since the last
// checkpoint (twice the copies, less the copies counted then).
constexpr uint32_t kCopyRise = 5120;

// Every length value (0..255) and distance (0..32767, less one) leaves extra bits
// below the width its code gives them.
constexpr bool ExtraBitsFit() {
    for (uint32_t value = 0; value < 256; ++value) {
        const uint32_t k = kCmpLengthCodeOf[value];
        if (value < kCmpLengthBase[k] || (value - kCmpLengthBase[k]) >> kCmpLengthExtra[k]) return false;
    }
    for (uint32_t d = 0; d < 32768; ++d) {
        const uint32_t t = CmpMagnitudeCode(d);
        if (d < CmpMagnitudeBase(t) || (d - CmpMagnitudeBase(t)) >> CmpMagnitudeExtra(t)) return false;
    }
    return true;
}
static_assert(ExtraBitsFit());

}  // namespace

CmpTokenBlock::CmpTokenBlock(CmpIoWriter& writer, bool referenceMode, uint32_t sourceSize)
    : writer(writer), reference(referenceMode), sourceSize(sourceSize) {
    // Every token covers at least one source byte, so no block holds more than that.
    const uint32_t capacity = std::max<uint32_t>(1, std::min(sourceSize, kCmpMaxBlockTokens));
    const uint32_t offsetBytes = referenceMode ? capacity * 4 : 0;
    auto* space = static_cast<uint8_t*>(CmpScratchTake(CmpScratch::kTokens, offsetBytes + capacity * 4));
    offsets = reinterpret_cast<int32_t*>(space);
    tokens = reinterpret_cast<uint16_t*>(space + offsetBytes);
    distances = tokens + capacity;
    CmpTokenBlockReset(*this);
}

CmpTokenBlock::~CmpTokenBlock() { CmpScratchGive(CmpScratch::kTokens, offsets); }

void CmpTokenBlockReset(CmpTokenBlock& block) {
    block.count = block.distanceCount = block.offsetCount = 0;
    block.copies = block.checkpoint = 0;
    memset(block.literalFreq, 0, sizeof block.literalFreq);
    memset(block.distanceFreq, 0, sizeof block.distanceFreq);
    memset(block.offsetFreq, 0, sizeof block.offsetFreq);
}

void CmpTokenAddMatch(CmpTokenBlock& block, uint32_t length, uint32_t distance) {
    const uint32_t value = length - 3;
    block.tokens[block.count++] = static_cast<uint16_t>(kCmpMatchSymbol + value);
    block.distances[block.distanceCount++] = static_cast<uint16_t>(distance - 1);
    ++block.literalFreq[kCmpMatchSymbol + kCmpLengthCodeOf[value]];
    ++block.distanceFreq[CmpMagnitudeCode(distance - 1)];
    ++block.copies;
    if (block.count % kCmpBlockUnit == 0) CmpTokenBlockCheck(block);
}

void CmpTokenAddRefCopy(CmpTokenBlock& block, uint32_t length, int32_t offset) {
    const uint32_t value = length - 6;
    block.tokens[block.count++] = static_cast<uint16_t>(512 + value);
    block.offsets[block.offsetCount++] = offset;
    ++block.literalFreq[kCmpRefSymbol + kCmpLengthCodeOf[value]];
    ++block.offsetFreq[CmpOffsetSymbol(offset)];
    ++block.copies;
    if (block.count % kCmpBlockUnit == 0) CmpTokenBlockCheck(block);
}

void CmpTokenBlockCheck(CmpTokenBlock& block) {
    if (block.count == kCmpMaxBlockTokens || 2 * block.copies - block.checkpoint >= kCopyRise) {
        CmpTokenBlockEmit(block);
        return;
    }
    block.checkpoint = block.copies;
}

void CmpTokenBlockFlush(CmpTokenBlock& block) {
    if (block.count) CmpTokenBlockEmit(block);
}

void CmpTokenBlockEmit(CmpTokenBlock& block) {
    CmpHuffCode literal[kCmpRefModeSymbols], distance[kCmpDistanceTable], offset[kCmpOffsetSymbols];
    {
        CmpIoWriter& tables = block.writer;
        CmpHuffBuild(literal, block.literalFreq, block.reference ? kCmpRefModeSymbols : kCmpPlainSymbols, &tables);
        CmpHuffBuild(distance, block.distanceFreq, kCmpDistanceTable, &tables);
        if (block.reference) CmpHuffBuild(offset, block.offsetFreq, kCmpOffsetSymbols, &tables);
        tables.Write((block.count + kCmpBlockUnit - 1) / kCmpBlockUnit - 1, 4);
    }
    // The tokens go through a copy of the writer that lives in registers: the
    // words it stores could otherwise be any of its own fields.
    CmpIoWriter w = block.writer;

    // The block's fields as locals too: the writer's stores could be any of them.
    const uint16_t* const tokens = block.tokens;
    const uint32_t count = block.count;
    const uint16_t* distances = block.distances;
    const int32_t* offsets = block.offsets;
    // Codes are canonical, so below 2^length, and lengths are at most 31; the extra
    // bits of lengths and distances fit their widths for every value (checked below at
    // compile time). Only reference offsets, wider, keep the checked write.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t token = tokens[i];
        if (token < 256) {
            w.WriteFitting(literal[token].code, literal[token].length);
            continue;
        }
        const bool match = token < 512;
        const uint32_t value = token - (match ? 256 : 512);
        const uint32_t k = kCmpLengthCodeOf[value];
        const CmpHuffCode& lengthCode = literal[(match ? kCmpMatchSymbol : kCmpRefSymbol) + k];
        w.WriteFitting(lengthCode.code, lengthCode.length);
        w.WriteFitting(value - kCmpLengthBase[k], kCmpLengthExtra[k]);
        if (match) {
            const uint32_t d = *distances++;
            const uint32_t t = CmpMagnitudeCode(d);
            w.WriteFitting(distance[t].code, distance[t].length);
            w.WriteFitting(d - CmpMagnitudeBase(t), CmpMagnitudeExtra(t));
        } else {
            const int32_t x = *offsets++;
            const uint32_t v = CmpOffsetSymbol(x);
            const uint32_t magnitude = x > 0 ? static_cast<uint32_t>(x) : 0u - static_cast<uint32_t>(x);
            w.Write(offset[v].code, offset[v].length);
            w.Write(magnitude - CmpMagnitudeBase(v >> 1), CmpMagnitudeExtra(v >> 1));
        }
    }
    block.writer = w;
    CmpTokenBlockReset(block);
    block.hopeless = uint64_t{w.BytesWritten()} + 4 > block.sourceSize;
}
