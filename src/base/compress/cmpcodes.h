// The token alphabets of the compressed stream: length codes (Deflate's, counted
// from the minimum length), distance codes, and the signed reference offset codes
// that continue the distance pattern. Internal to the compressor; constant tables.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

constexpr uint32_t kCmpLiteralSymbols = 256;
constexpr uint32_t kCmpLengthCodes = 29;
constexpr uint32_t kCmpMatchSymbol = 256;    // first length symbol of a match
constexpr uint32_t kCmpRefSymbol = 285;      // first length symbol of a reference copy
constexpr uint32_t kCmpPlainSymbols = 285;   // literal/length alphabet, plain mode
constexpr uint32_t kCmpRefModeSymbols = 314; // literal/length alphabet, reference mode
constexpr uint32_t kCmpDistanceSymbols = 30; // used distance symbols
constexpr uint32_t kCmpDistanceTable = 32;   // distance table size the encoder counts
constexpr uint32_t kCmpOffsetSymbols = 124;
constexpr uint32_t kCmpBlockUnit = 4096;     // tokens per unit of a block's count
constexpr uint32_t kCmpMaxMatch = 258;       // longest match
constexpr uint32_t kCmpMaxRefCopy = 261;     // longest reference copy
constexpr uint32_t kCmpMaxProbes = 255;      // chain nodes an encoder's search may visit

// Once an encoder's search holds a good match found at this probe, it ends with the
// quarter of kCmpMaxProbes that probe lies in: the probe number it stops before.
constexpr uint32_t CmpQuarterEnd(uint32_t probe) { return (probe + 1) | 63; }

constexpr uint8_t kCmpLengthExtra[kCmpLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kCmpLengthBase[kCmpLengthCodes] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};

// Length code of a value 0..255 (length minus the minimum): the largest code whose
// base does not exceed it, so 255 takes the last code.
constexpr std::array<uint8_t, 256> kCmpLengthCodeOf = [] {
    std::array<uint8_t, 256> table{};
    uint32_t k = 0;
    for (uint32_t value = 0; value < 256; ++value) {
        while (k + 1 < kCmpLengthCodes && kCmpLengthBase[k + 1] <= value) ++k;
        table[value] = static_cast<uint8_t>(k);
    }
    return table;
}();

// Magnitude codes shared by distances and reference offsets: codes below 4 stand
// for themselves, then each pair of codes doubles the range.
constexpr uint32_t CmpMagnitudeBase(uint32_t code) {
    return code < 4 ? code : ((code & 1) + 2) << (code / 2 - 1);
}

constexpr uint32_t CmpMagnitudeExtra(uint32_t code) { return code < 4 ? 0 : code / 2 - 1; }

constexpr uint32_t CmpMagnitudeCode(uint32_t value) {
    if (value < 4) return value;
    const uint32_t top = 31 - static_cast<uint32_t>(std::countl_zero(value));
    return 2 * top + ((value >> (top - 1)) & 1);
}

// Offset symbol: bit 0 is the sign (set for zero and below), the rest the magnitude code.
constexpr uint32_t CmpOffsetSymbol(int32_t offset) {
    return offset > 0 ? 2 * CmpMagnitudeCode(static_cast<uint32_t>(offset))
                      : 2 * CmpMagnitudeCode(0u - static_cast<uint32_t>(offset)) + 1;
}

static_assert(CmpMagnitudeBase(29) + (1u << CmpMagnitudeExtra(29)) - 1 == 32767);
static_assert(CmpMagnitudeBase(61) + (1u << CmpMagnitudeExtra(61)) - 1 == 0x7FFFFFFF);
static_assert(CmpMagnitudeCode(32767) == 29 && CmpMagnitudeCode(0x7FFFFFFF) == 61);
static_assert(CmpOffsetSymbol(0) == 1 && CmpOffsetSymbol(-0x7FFFFFFF) == 123);
static_assert(kCmpLengthCodeOf[255] == 28 && kCmpLengthCodeOf[254] == 27);
