/*
 * Turns a terrain's layers into one byte vector: fixed header fields, then tagged sections in the
 * order 1, 2, 4, 5, 3, 7 and a closing 255. Per-chunk data runs west-to-east index first, then by
 * row of chunks. Heights go through a two-pass 4 x 4 transform and a bit writer that appends to
 * the same vector as the plain bytes, so each chunk's bits must end aligned. A height failure
 * drops the whole vector, including sections already written.
 */
#include "map/terrain/trnwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trntex.h"

namespace {

constexpr uint32_t kMagic = 0x87821134, kVersion = 17;
constexpr uint32_t kChunkSizeCode = 2, kCellSize = 96;
constexpr uint32_t kSymbolBits = 10, kEscape = 1023, kCountBits = 11;
// Differences from -512 to 510 map to symbols 0 to 1022 by subtracting kDirectLow, which leaves
// 1023 free as the escape.
constexpr int32_t kDirectLow = -512, kDirectHigh = 510;
// The sun angle byte's two factors, as the bloat multiplies them.
constexpr float kSunByteA = 282.74335f, kSunByteB = 0.000021872265f;

// Most significant bit first, as the codec's bit store reads.
class WriteBits {
public:
    // Bit positions count from this writer's own start, so it may begin on a vector that already
    // holds bytes. Nothing else may append while a byte is partly filled, since Put writes into
    // back().
    explicit WriteBits(std::vector<uint8_t>* out) : out_(out) {}
    void Put(uint32_t n, uint32_t v) {
        for (uint32_t i = n; i-- > 0;) {
            if (used_ % 8 == 0) out_->push_back(0);
            if ((v >> i) & 1) out_->back() = static_cast<uint8_t>(out_->back() | (0x80 >> (used_ % 8)));
            ++used_;
        }
    }
    // Only the counter moves: the skipped bits are already zero because Put appends zeroed bytes.
    void Align() { used_ = (used_ + 7) / 8 * 8; }

private:
    std::vector<uint8_t>* out_;
    uint64_t used_ = 0;
};

// Mean, half the gap between the two pair means, then half the gap inside each pair. For 1, 3, 5,
// 7 this gives 4, 2, 1, 1, and Inverse returns 4-2-1 = 1, 4-2+1 = 3, 4+2-1 = 5 and 4+2+1 = 7.
void Forward(const float in[4], float out[4]) {
    out[0] = (in[0] + in[1] + in[2] + in[3]) / 4;
    out[1] = ((in[2] + in[3]) - (in[0] + in[1])) / 4;
    out[2] = (in[1] - in[0]) / 2;
    out[3] = (in[3] - in[2]) / 2;
}

void Inverse(int32_t s, int32_t d1, int32_t d2, int32_t d3, int32_t out[4]) {
    out[0] = s - d1 - d2;
    out[1] = s - d1 + d2;
    out[2] = s + d1 - d3;
    out[3] = s + d1 + d3;
}

// Smallest width that holds range, at least 1: 0 gives 1, 255 gives 8 and 256 gives 9.
uint32_t BitsFor(uint32_t range) {
    uint32_t n = 1;
    while (n < 32 && (range >> n) != 0) ++n;
    return n;
}

// Least significant byte first on any host, unlike the bit writer's order.
void U32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A whole chunk is held because its value ranges are written ahead of the coefficients and are
// known only after all 64 blocks are transformed.
struct ChunkCoefs {
    int32_t coef[64][16];
};

bool EncodeHeights(const Terrain* t, uint32_t kx, uint32_t ky, WriteBits* bits) {
    ChunkCoefs c;
    int32_t dcLow = INT32_MAX, dcHigh = INT32_MIN, escLow = INT32_MAX, escHigh = INT32_MIN;
    for (uint32_t b = 0; b < 64; ++b) {
        float samples[16];
        for (uint32_t m = 0; m < 4; ++m)
            for (uint32_t n = 0; n < 4; ++n) {
                const float h = *TrnPagedAt(&t->layers.heights, 32 * kx + 4 * (b % 8) + n, 32 * ky + 4 * (b / 8) + m);
                // Written as a negated comparison so that NaN is refused too.
                if (!(std::fabs(h) <= 32000.0f)) return false;
                samples[4 * m + n] = h;
            }
        TrnHeightForwardBlock(samples, c.coef[b]);
        dcLow = std::min(dcLow, c.coef[b][0]);
        dcHigh = std::max(dcHigh, c.coef[b][0]);
        for (int i = 1; i < 16; ++i) {
            const int32_t v = c.coef[b][i];
            if (v >= kDirectLow && v <= kDirectHigh) continue;
            escLow = std::min(escLow, v);
            escHigh = std::max(escHigh, v);
        }
    }
    // With no escapes the limits are still crossed; zeroing them gives a base of 0 and a width of
    // 1.
    if (escLow > escHigh) escLow = escHigh = 0;
    const uint32_t dcWidth = BitsFor(uint32_t(dcHigh - dcLow)), escWidth = BitsFor(uint32_t(escHigh - escLow));
    if (dcWidth > 16 || escWidth > 16 || escLow < INT16_MIN || escLow > INT16_MAX) return false;
    bits->Put(16, static_cast<uint16_t>(dcLow));
    bits->Put(4, dcWidth - 1);
    bits->Put(16, static_cast<uint16_t>(escLow));
    bits->Put(4, escWidth - 1);
    bits->Align();
    // One table: every symbol at 10 bits, so a symbol's code is the symbol itself.
    bits->Put(8, kCountBits - 1);
    // Counts of codes per length from 1 to 18. The count 1024 is why kCountBits is 11: ten bits
    // stop at 1023.
    for (uint32_t n = 1; n <= 18; ++n) bits->Put(kCountBits, n == kSymbolBits ? 1024 : 0);
    for (uint32_t s = 0; s < 1024; ++s) bits->Put(kSymbolBits, s);
    for (const auto& block : c.coef) {
        bits->Put(dcWidth, uint32_t(block[0] - dcLow));
        for (int i = 1; i < 16; ++i) {
            const int32_t v = block[i];
            if (v >= kDirectLow && v <= kDirectHigh) {
                bits->Put(kSymbolBits, uint32_t(v - kDirectLow));
            } else {
                // An escaped value follows its symbol as an offset from escLow. With escapes 600
                // and -700, escLow is -700, the width is 11 and 600 is stored as 1300.
                bits->Put(kSymbolBits, kEscape);
                bits->Put(escWidth, uint32_t(v - escLow));
            }
        }
    }
    bits->Align();
    return true;
}

// Writes the tag, an 8-bit count, a 3-bit width and the values at that width. Values 1 and 5 need
// width 3, so 8 + 3 + 6 = 17 bits fill three bytes; an empty table is the tag and a zero count.
void PackedTable(std::vector<uint8_t>& o, uint8_t tag, const std::vector<uint8_t>& values) {
    o.push_back(tag);
    std::vector<uint8_t> packed;
    WriteBits b(&packed);
    b.Put(8, static_cast<uint32_t>(values.size()));
    if (!values.empty()) {
        uint8_t top = 1;
        for (uint8_t v : values) top = std::max(top, v);
        const uint32_t width = BitsFor(top);
        b.Put(3, width);
        for (uint8_t v : values) b.Put(width, v);
    }
    o.insert(o.end(), packed.begin(), packed.end());
}

}  // namespace

// Rows first, then columns, staying in float so that rounding happens once. coef[0] is the block's
// mean; a flat block of 100 gives 100 and fifteen zeros.
void TrnHeightForwardBlock(const float samples[16], int32_t coef[16]) {
    float rows[4][4], col[4], out[4];
    for (int m = 0; m < 4; ++m) Forward(samples + 4 * m, rows[m]);
    for (int k = 0; k < 4; ++k) {
        for (int m = 0; m < 4; ++m) col[m] = rows[m][k];
        Forward(col, out);
        for (int r = 0; r < 4; ++r) coef[4 * r + k] = static_cast<int32_t>(std::lround(out[r]));
    }
}

void TrnHeightInverseBlock(const int32_t c[16], int32_t samples[16]) {
    int32_t cols[4][4];
    // cols[k][m] is row m's coefficient k, which the second pass turns back into that row's
    // samples.
    for (int k = 0; k < 4; ++k) Inverse(c[k], c[4 + k], c[8 + k], c[12 + k], cols[k]);
    for (int m = 0; m < 4; ++m) Inverse(cols[0][m], cols[1][m], cols[2][m], cols[3][m], samples + 4 * m);
}

std::vector<uint8_t> TrnWriteStripped(const Terrain* t, uint32_t rangeChunks) {
    const uint32_t cx = t->chunksX, cy = t->chunksY;
    if (cx == 0 || cy == 0 || cx > 256 || cy > 256) return {};
    std::vector<uint8_t> o;
    U32(o, kMagic);
    U32(o, kVersion);
    o.push_back(0);
    // Chunk counts are stored less one so that 256 fits in eight bits; the zero check above keeps
    // the subtraction from wrapping.
    U32(o, (rangeChunks & 0x3Fu) | kChunkSizeCode << 6 | kCellSize << 8 | (cy - 1) << 16 | (cx - 1) << 24);
    // One step is about 0.006184, so an angle of 0.7854 is stored as 127, and about 1.5708 or more
    // as 254.
    o.push_back(static_cast<uint8_t>(std::min(254L, std::lround(t->tex.sunAngle / (kSunByteA * kSunByteB)))));
    const uint16_t shadow = static_cast<uint16_t>(t->tex.shadowColor & 0xFFFF);
    o.push_back(static_cast<uint8_t>(shadow));
    o.push_back(static_cast<uint8_t>(shadow >> 8));
    o.push_back(Byte(t->tex.ambient * 127.5f));
    o.push_back(Byte(t->tex.sunTerm * 127.5f));

    o.push_back(1);
    {
        // One writer serves every chunk; EncodeHeights aligns it at the end, so each chunk starts
        // on a whole byte.
        WriteBits bits(&o);
        for (uint32_t ky = 0; ky < cy; ++ky)
            for (uint32_t kx = 0; kx < cx; ++kx)
                if (!EncodeHeights(t, kx, ky, &bits)) return {};
    }
    o.push_back(2);
    for (uint32_t ky = 0; ky < cy; ++ky)
        for (uint32_t kx = 0; kx < cx; ++kx)
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c) o.push_back(*TrnPagedAt(&t->layers.texIndices, 32 * kx + c, 32 * ky + r));
    const TrnTextureTable& table = t->layers.textures;
    PackedTable(o, 4, std::vector<uint8_t>(table.order.begin(), table.order.end()));
    std::vector<uint8_t> flags;
    // The mask keeps values below 128, so their width is at most 7 and fits PackedTable's 3-bit
    // field.
    for (uint32_t f : table.flags) flags.push_back(static_cast<uint8_t>(f & 0x7F));
    PackedTable(o, 5, flags);
    o.push_back(3);
    const TrnCellBits& cells = t->layers.cellBits;
    for (uint32_t ky = 0; ky < cy; ++ky)
        for (uint32_t kx = 0; kx < cx; ++kx)
            for (uint32_t r = 0; r < 32; ++r) {
                // Cells take two bits each, so a grid row is width / 4 bytes and a chunk's 32
                // cells are 8 of them.
                const uint8_t* row = cells.data + size_t{32 * ky + r} * (cells.width / 4) + 8 * kx;
                o.insert(o.end(), row, row + 8);
            }
    o.push_back(7);
    const TrnShadowStore& store = t->layers.shadows;
    for (uint32_t k = 0; k < cx * cy; ++k) {
        const TrnShadowEntry& e = store.entries[k];
        // The length covers only the variable data; the fixed-size block follows even when it is
        // 0.
        U32(o, e.length);
        if (e.length) o.insert(o.end(), e.data, e.data + e.length);
        const uint8_t* block = store.blocks + size_t{k} * TrnShadowBlockBytes;
        o.insert(o.end(), block, block + TrnShadowBlockBytes);
    }
    o.push_back(255);
    return o;
}
