// The published tables of MPEG audio Layer III that the decoder reads (sources in
// mp3tables.cpp). Constant data, shared by every stream.
#pragma once
#include <cstdint>

// One Huffman code: its length in bits, the code read most significant bit first,
// and its value pair (x in the low four bits, y in the high four). Count-1 codes
// carry the quadruple v w x y in bits 3..0.
struct Mp3HuffCode {
    uint8_t length;
    uint32_t code;
    uint8_t value;
};

struct Mp3HuffList {
    const Mp3HuffCode* codes;  // null: the table has no codes
    uint16_t count;
    uint8_t linbits;
};

// Big-value tables 0..31 and the count-1 tables A and B (32 and 33).
extern const Mp3HuffList kMp3HuffLists[34];

// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][index]; index 0 is free format.
extern const uint16_t kMp3Bitrates[2][15];
// Sampling frequencies in Hz by [0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5][index].
extern const uint32_t kMp3SampleRates[3][3];

// Scalefactor band boundaries (in lines, long: 23, short: 14) by rate: 0..2 the
// MPEG-1 rates 44.1, 48, 32 kHz; 3..5 the MPEG-2 rates 22.05, 24, 16 kHz; 6..8 the
// MPEG 2.5 rates 11.025, 12, 8 kHz.
struct Mp3BandTable {
    uint16_t longBounds[23];
    uint16_t shortBounds[14];
};
extern const Mp3BandTable kMp3Bands[9];

extern const uint8_t kMp3Pretab[22];
// Scalefactor partitions of the lower sampling frequencies: [case][block kind][group],
// block kind 0 long, 1 short, 2 mixed.
extern const uint8_t kMp3LsfPartitions[6][3][4];
// The alias-reduction coefficients c(i).
extern const float kMp3AliasC[8];
// The synthesis window D[i] x 65536 for i = 0..256; the rest follows by symmetry.
extern const int32_t kMp3SynthWindowHalf[257];
