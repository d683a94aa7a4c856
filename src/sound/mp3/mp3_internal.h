// Decoder internals shared by the Layer III sources of this folder only.
#pragma once
#include <cstdint>
#include <cstring>

#include "sound/mp3/mp3.h"
#include "sound/mp3/mp3tables.h"

constexpr uint32_t kMp3SyncWindow = 4096;      // bytes a frame search may read
constexpr uint32_t kMp3FirstSyncWindow = 65536; // ...and the first one, after any ID3v2 tags
constexpr uint32_t kMp3FollowersChecked = 2;    // headers that must agree with a first frame
constexpr uint32_t kMp3FreeFormatMaxBytes = 2881; // 640 kbit/s at 32 kHz, padded
constexpr uint32_t kMp3Id3v1Bytes = 128;        // "TAG" and its fields at the end of the data
constexpr uint32_t kMp3MainDataSize = 8192;    // the bit reservoir
constexpr uint32_t kMp3MainDataLimit = 8188;   // an append may not pass byte 8187...
constexpr uint32_t kMp3MainDataShift = 4096;   // ...so the upper half moves down first
constexpr uint32_t kMp3TrimHeaderBytes = 11;   // "AMP", leading and trailing counts

// ---- shared tables (built once by Mp3Initialize) ----

// A Huffman tree node: children for bit 0 and 1 (inner nodes), or a leaf value.
struct Mp3HuffNode {
    int16_t child[2];
    int8_t x, y;  // -1 in inner nodes
};
// First-level entry keyed by the next 8 bits: a code of at most 8 bits with its
// value, or (length 9) the tree node reached after 8 bits of a longer code.
struct Mp3HuffEntry {
    uint8_t length;
    uint8_t value;
    uint16_t node;
};
struct Mp3HuffTable {
    Mp3HuffEntry index[256];
    Mp3HuffNode* tree;  // null for table 0
    uint8_t linbits;
};

struct Mp3Shared {
    Mp3HuffTable huff[34];
    float* pow43;               // |i|^(4/3), i = 0 .. kMp3PowCount - 1
    float gain[256];            // 2^((global gain - 210) / 4)
    float half[256];            // 2^(-i/2): scalefactor multipliers
    float quarter[256];         // 2^(-2i): sub-block gain multipliers
    float isLeft[7], isRight[7];           // MPEG-1 intensity ratios by position
    float lsfRatio[2][32];                 // MPEG-2 intensity factors by [sfc bit][step]
    float aliasCs[8], aliasCa[8];
    float window[4][36];                   // long IMDCT windows by block type (2 unused)
    float shortWindow[12];
    alignas(16) float imdct36[18][20];     // DCT-IV kernel of the 36-point IMDCT, [input][output]
    float imdct12[12][6];
    // The synthesis matrixing as a 32-point DCT-II, split by the symmetry of its
    // inputs: [input k][output i] for the even outputs 2i and the odd ones 2i + 1.
    alignas(16) float matrixEven[16][16];
    alignas(16) float matrixOdd[16][16];
    alignas(16) float synthWindow[16][32]; // D scaled for 16-bit output, by term
};
constexpr uint32_t kMp3PowCount = 8208;

const Mp3Shared& Mp3Tables();
void Mp3BuildHuffman(Mp3Shared* shared);
void Mp3FreeHuffman(Mp3Shared* shared);

// ---- per-stream state ----

struct Mp3Header {
    uint32_t word;
    bool mpeg1, mpeg25, crc;
    uint32_t bitrateIndex, rateIndex, padding, mode, modeExt;
    uint32_t sampleRate, channels, bandTable;
    uint32_t frameBytes;  // 0 for free format
    uint32_t sideBytes;
};

struct Mp3GranuleInfo {
    uint32_t part23, bigValues, sfCompress, globalGain;
    uint32_t windowSwitch, blockType, mixed;
    uint32_t table[3], subblockGain[3];
    uint32_t region0, region1;
    uint32_t preflag, sfScale, count1Table;
};

struct Mp3SideInfo {
    uint32_t mainDataBegin;
    uint32_t scfsi[2][4];
    Mp3GranuleInfo gr[2][2];
};

struct Mp3State {
    const uint8_t* data;
    uint32_t size, start, pos;
    bool locked;
    uint32_t lockWord;       // the locked header bits
    uint32_t openChannels;   // the channel count Mp3Open reported
    Mp3Header header;
    Mp3SideInfo side;
    // Bit reservoir: bytes before writeOffset, of which the last `held` are valid.
    uint32_t writeOffset, held;
    uint8_t mainData[kMp3MainDataSize];
    // Per channel: scalefactors (long 0..21, short [band][window]), and for the
    // intensity positions of the lower rates whether each holds its maximum.
    uint8_t scfLong[2][22];
    uint8_t scfShort[2][13][3];
    uint8_t isMaxLong[22];
    uint8_t isMaxShort[13][3];
    alignas(16) float xr[2][576];
    uint32_t nonzero[2];     // lines up to the last non-zero one
    alignas(16) float overlap[2][32][18];
    alignas(16) float ring[2][16][64];
    uint32_t ringBlock[2];
    alignas(16) int16_t pcm[1152 * 2];
    uint32_t pcmBytes;
};
static_assert(sizeof(Mp3State) <= sizeof(Mp3Stream), "Mp3Stream storage too small");

inline Mp3State* Mp3StateOf(Mp3Stream* stream) {
    return reinterpret_cast<Mp3State*>(stream->storage);
}

// Finds the next frame from `from`, reads its header and side information and
// leaves pos at its main data. False: no frame within the window, or the data
// ends inside the side information.
bool Mp3FindFrame(Mp3State* s, uint32_t from);
// The stream's first frame from `start`: past ID3v2 tags, at a header whose next
// frames' headers agree with it, past an encoder's summary frame. Locks the stream
// and sets start to the frame; false when none lies within the first-frame window.
bool Mp3FindFirstFrame(Mp3State* s);
// Appends the frame's main data to the reservoir and decodes it into pcm with the
// frame's own channel count. False when the frame gives no output.
bool Mp3DecodeFrame(Mp3State* s);

// Bits of the reservoir, most significant first; bytes at or past `endByte` read
// as zeros whatever the side information claims.
struct Mp3Bits {
    const uint8_t* buf;
    uint32_t pos;      // bit position
    uint32_t endByte;

    uint32_t Peek(uint32_t n) const {  // n <= 24
        uint32_t byte = pos >> 3;
        uint32_t word;
        if (byte + 4 <= endByte) [[likely]] {
            std::memcpy(&word, buf + byte, 4);
            word = __builtin_bswap32(word);
        } else {
            word = 0;
            for (uint32_t i = 0; i < 4; ++i)
                if (byte + i < endByte) word |= uint32_t(buf[byte + i]) << (24 - 8 * i);
        }
        return n ? (word << (pos & 7)) >> (32 - n) : 0;
    }
    uint32_t Get(uint32_t n) {
        uint32_t v = Peek(n);
        pos += n;
        return v;
    }
};

// Scalefactors of one granule and channel (MPEG-1 or lower-rate rules).
void Mp3ReadScalefactors(Mp3State* s, Mp3Bits* bits, uint32_t gr, uint32_t ch);
// Huffman-decodes one granule and channel into xr as signed |v|^(4/3) values and
// sets nonzero[ch]; reads no further than `end` bits for the count-1 part.
void Mp3ReadSpectrum(Mp3State* s, Mp3Bits* bits, uint32_t gr, uint32_t ch, uint32_t end);
void Mp3Requantize(Mp3State* s, uint32_t gr, uint32_t ch);
void Mp3Stereo(Mp3State* s, uint32_t gr);
// Reorder, alias reduction, hybrid filter bank and synthesis of one channel of a
// granule, writing 576 samples at pcm + offset with the given stride.
void Mp3Synthesize(Mp3State* s, uint32_t gr, uint32_t ch, uint32_t activeLimit,
                   int16_t* out, uint32_t stride);
// The band table of the current header.
inline const Mp3BandTable& Mp3Bands(const Mp3State* s) { return kMp3Bands[s->header.bandTable]; }
