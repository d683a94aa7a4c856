// Writers of terrain data for the tests, made apart from the client's readers: a
// most-significant-bit-first bit writer of their own, a height encoder over chosen
// coefficients and code tables, and writers of the Stripped and Bloated chunks.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace trntest {

// Builds the byte streams of both terrain chunk forms in memory from plain specs, and works out
// the height samples that a Stripped stream's coefficients stand for. Stripped takes its heights
// through EncodeChunk, which writes prefix codes into one shared Bits, while Bloated stores
// heights as raw floats. Both start with the same two words and then append tagged parts to a byte
// vector, multi-byte integers lowest byte first. A Code needs its counts and symbols set and
// Assign run before EncodeChunk can use it. ChunkSamples computes from the same ChunkSpec what the
// encoded chunk should decode to.
class Bits {
public:
    // Writes the low n bits of v, highest first. Widths above 32 pad with leading zeros, since
    // shifting a 32-bit value by 32 or more is undefined.
    void Put(uint32_t n, uint32_t v) {
        for (uint32_t i = n; i-- > 0;) PutBit(i < 32 ? (v >> i) & 1 : 0);
    }
    void PutBit(uint32_t b) {
        if (used_ % 8 == 0) bytes.push_back(0);
        if (b) bytes.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
        ++used_;
    }
    // Only the bit count moves: the last byte's unused bits are already zero, and PutBit appends
    // the next byte when it is needed. An aligned stream stays as it is.
    void Align() { used_ = (used_ + 7) / 8 * 8; }
    std::vector<uint8_t> bytes;

private:
    uint64_t used_ = 0;
};

// A canonical code: counts per length 1..18 and the symbols in code order.
struct Code {
    uint32_t counts[19] = {};
    std::vector<uint32_t> symbols;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> codeOf;  // symbol -> (code, length)

    // Codes of one length are consecutive, and the shift carries the next free code to the
    // following length. The symbols must number at least the sum of the counts, as i runs over
    // them unchecked.
    void Assign() {
        uint32_t code = 0, i = 0;
        for (uint32_t n = 1; n <= 18; ++n) {
            for (uint32_t k = 0; k < counts[n]; ++k) codeOf[symbols[i++]] = {code++, n};
            code <<= 1;
        }
    }
};

// Every symbol 0..1023 in 10 bits.
inline Code TenBitCode() {
    Code c;
    // With no shorter codes the count starts at 0 at length 10, so each symbol's code is the
    // symbol itself.
    c.counts[10] = 1024;
    for (uint32_t s = 0; s < 1024; ++s) c.symbols.push_back(s);
    c.Assign();
    return c;
}

// Short codes for coefficients 0, 1, -1, 2 and the escape.
inline Code ShortCode() {
    Code c;
    c.counts[1] = 1;
    c.counts[2] = 1;
    c.counts[3] = 1;
    c.counts[4] = 2;
    // Symbols are the coefficient plus 512, and 1023 is the escape. Assign gives 512 the code 0,
    // 513 the code 10, 511 the code 110, 1023 the code 1110 and 514 the code 1111.
    c.symbols = {512, 513, 511, 1023, 514};
    c.Assign();
    return c;
}

struct ChunkSpec {
    int32_t dcBase = 0;
    uint32_t dcWidth = 8;
    int32_t escBase = -4000;
    uint32_t escWidth = 13;
    // Eleven bits, because TenBitCode has a count of 1024, which ten bits cannot hold.
    uint32_t countWidth = 11;
    // Borrowed, not owned: it must be set and outlive the encoding.
    const Code* code = nullptr;
    int32_t coef[64][16] = {};  // blocks row by row, coefficients coef[4r + k]
};

// Throws std::out_of_range when the code lacks the symbol, so a code without 1023 works only for
// coefficients it covers directly.
inline void PutCode(Bits& b, const Code& code, uint32_t symbol) {
    const auto& [bits, length] = code.codeOf.at(symbol);
    b.Put(length, bits);
}

inline void EncodeChunk(Bits& b, const ChunkSpec& s) {
    b.Put(16, static_cast<uint16_t>(s.dcBase));
    // Widths are stored less one, so four bits cover 1 to 16.
    b.Put(4, s.dcWidth - 1);
    b.Put(16, static_cast<uint16_t>(s.escBase));
    b.Put(4, s.escWidth - 1);
    b.Align();
    b.Put(8, s.countWidth - 1);
    for (uint32_t n = 1; n <= 18; ++n) b.Put(s.countWidth, s.code->counts[n]);
    for (uint32_t sym : s.code->symbols) b.Put(10, sym);
    for (const auto& block : s.coef) {
        // The first coefficient skips the code table and is stored as an offset from dcBase. The
        // offset must fit dcWidth, 0 to 255 by default, as Put drops higher bits.
        b.Put(s.dcWidth, static_cast<uint32_t>(block[0] - s.dcBase));
        for (int i = 1; i < 16; ++i) {
            const int32_t v = block[i];
            // The direct range ends at 510 because 511 would map to 1023, the escape. A value in
            // range still escapes when the table has no code for it.
            const bool direct = v >= -512 && v <= 510 && s.code->codeOf.count(static_cast<uint32_t>(v + 512));
            if (direct) {
                PutCode(b, *s.code, static_cast<uint32_t>(v + 512));
            } else {
                PutCode(b, *s.code, 1023);
                // With the defaults 600 becomes the escape code followed by 4600 in 13 bits;
                // values from -4000 to 4191 fit.
                b.Put(s.escWidth, static_cast<uint32_t>(v - s.escBase));
            }
        }
    }
    // Each chunk ends on a byte boundary, so chunks written one after another into the same Bits
    // all start on one.
    b.Align();
}

// The samples of one block from its coefficients, by the inverse transform.
inline void InverseBlock(const int32_t c[16], int32_t out[16]) {
    // One pass turns a sum and three differences into four values: 100, 10, 3, 5 gives 87, 93,
    // 105, 115.
    auto inv = [](int32_t s, int32_t d1, int32_t d2, int32_t d3, int32_t* o) {
        o[0] = s - d1 - d2;
        o[1] = s - d1 + d2;
        o[2] = s + d1 - d3;
        o[3] = s + d1 + d3;
    };
    int32_t cols[4][4];
    // The first pass runs down each coefficient column, the second across the four results for
    // each row, so out is row-major.
    for (int k = 0; k < 4; ++k) inv(c[k], c[4 + k], c[8 + k], c[12 + k], cols[k]);
    for (int m = 0; m < 4; ++m) inv(cols[0][m], cols[1][m], cols[2][m], cols[3][m], out + 4 * m);
}

// A chunk's 32 x 32 samples (row-major) from its spec.
inline std::vector<float> ChunkSamples(const ChunkSpec& s) {
    std::vector<float> page(1024);
    for (int b = 0; b < 64; ++b) {
        int32_t out[16];
        InverseBlock(s.coef[b], out);
        // Blocks lie eight to a row: block 10 starts at row 4, column 8, which is page index 136.
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n) page[(4 * (b / 8) + m) * 32 + 4 * (b % 8) + n] = static_cast<float>(out[4 * m + n]);
    }
    return page;
}

inline void U8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
inline void U16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
inline void U32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void F32(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(o, v);
}
inline void Bytes(std::vector<uint8_t>& o, const std::vector<uint8_t>& b) { o.insert(o.end(), b.begin(), b.end()); }
inline void Tagged(std::vector<uint8_t>& o, uint8_t tag, const std::vector<uint8_t>& payload) {
    o.push_back(tag);
    U32(o, static_cast<uint32_t>(payload.size()));
    Bytes(o, payload);
}

// The code of an all-zero shadow mask: 255, 18 for each of 272 rows.
inline std::vector<uint8_t> EmptyMaskCode() {
    std::vector<uint8_t> c;
    for (int r = 0; r < 272; ++r) {
        c.push_back(255);
        c.push_back(18);
    }
    return c;
}

// The parts both forms share.
struct TerrainSpec {
    uint32_t width = 64, height = 64;
    uint8_t rangeChunks = 10;
    uint8_t sunByte = 127;
    uint16_t shadowColor = 0x1234;
    uint8_t ambientByte = 70, sunTermByte = 89;
    std::vector<ChunkSpec> chunks;            // chunk order
    std::vector<uint8_t> indices;             // chunk order
    std::vector<uint8_t> order, flags;        // texture tables
    uint32_t orderWidth = 3, flagsWidth = 7;  // bit-packed widths
    std::vector<uint8_t> cellBits;            // chunk order
    std::vector<std::vector<uint8_t>> masks;  // run-length code per chunk
    std::vector<std::vector<uint8_t>> blocks; // 128 bytes per chunk
    bool shiny = false;
    uint8_t shinyBytes[17] = {7, 0, 0, 0x80, 0x3F, 0, 0, 0x20, 0x41, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x3E};
};

// The count takes eight bits and the width three, so at most 255 values of at most 7 bits fit. An
// empty table is just the tag and a zero count, with no width.
inline void PackedTable(std::vector<uint8_t>& o, uint8_t tag, const std::vector<uint8_t>& values, uint32_t width) {
    o.push_back(tag);
    Bits b;
    b.Put(8, static_cast<uint32_t>(values.size()));
    if (!values.empty()) {
        b.Put(3, width);
        for (uint8_t v : values) b.Put(width, v);
    }
    b.Align();
    Bytes(o, b.bytes);
}

inline void ShadowStore(std::vector<uint8_t>& o, const TerrainSpec& t) {
    // Masks and blocks are parallel: blocks needs an entry for every mask.
    for (size_t i = 0; i < t.masks.size(); ++i) {
        U32(o, static_cast<uint32_t>(t.masks[i].size()));
        Bytes(o, t.masks[i]);
        Bytes(o, t.blocks[i]);
    }
}

inline std::vector<uint8_t> Stripped(const TerrainSpec& t) {
    std::vector<uint8_t> o;
    U32(o, 0x87821134);
    U32(o, 17);
    o.push_back(0);
    // Width and height are stored as chunk counts less one, so they should be multiples of 32 from
    // 32 to 8192. The default spec gives 0x0101608A.
    U32(o, (t.rangeChunks & 0x3Fu) | 2u << 6 | 96u << 8 | (t.height / 32 - 1) << 16 | (t.width / 32 - 1) << 24);
    U8(o, t.sunByte);
    U16(o, t.shadowColor);
    U8(o, t.ambientByte);
    U8(o, t.sunTermByte);
    o.push_back(1);
    Bits heights;
    for (const ChunkSpec& c : t.chunks) EncodeChunk(heights, c);
    Bytes(o, heights.bytes);
    // Tags here carry no length, unlike those written by Tagged.
    o.push_back(2);
    Bytes(o, t.indices);
    PackedTable(o, 4, t.order, t.orderWidth);
    PackedTable(o, 5, t.flags, t.flagsWidth);
    o.push_back(3);
    Bytes(o, t.cellBits);
    o.push_back(7);
    ShadowStore(o, t);
    if (t.shiny) {
        // Tag 3 comes a second time, now after the shadow store, so position tells it from the
        // cell bits.
        o.push_back(3);
        o.insert(o.end(), t.shinyBytes, t.shinyBytes + 17);
    }
    o.push_back(255);
    return o;
}

// A Bloated chunk with the given header values and layers (chunk order).
struct BloatedSpec {
    uint32_t width = 32, height = 32;
    float range = 30720, sun = 0.5f;
    uint16_t shadow = 0x0841;
    float ambient = 0.5f, sunTerm = 0.6f;
    std::vector<float> heights;
    std::vector<uint8_t> indices, order{0}, flags{0}, cellBits, intensity;
    std::vector<std::vector<uint8_t>> masks, blocks;
    bool shiny = false;
    bool withOrder = true;
};

inline std::vector<uint8_t> BloatedHeader(const BloatedSpec& b) {
    std::vector<uint8_t> h;
    U32(h, b.width);
    U32(h, b.height);
    F32(h, b.range);
    F32(h, b.sun);
    U16(h, b.shadow);
    F32(h, b.ambient);
    F32(h, b.sunTerm);
    return h;
}

// Taken by value because empty fields are filled in on this copy. Only wholly empty fields are
// filled: heights given by the caller must hold all cells, and masks and blocks an entry per
// chunk.
inline std::vector<uint8_t> Bloated(BloatedSpec b) {
    const size_t cells = size_t{b.width} * b.height, chunks = cells / 1024;
    if (b.heights.empty()) b.heights.assign(cells, 0.0f);
    if (b.indices.empty()) b.indices.assign(cells, 0);
    if (b.cellBits.empty()) b.cellBits.assign(cells / 4, 0);
    if (b.intensity.empty()) b.intensity.assign(cells, 200);
    if (b.masks.empty()) b.masks.assign(chunks, EmptyMaskCode());
    if (b.blocks.empty()) b.blocks.assign(chunks, std::vector<uint8_t>(128, 0));
    std::vector<uint8_t> o;
    U32(o, 0x87821134);
    U32(o, 17);
    Tagged(o, 0, BloatedHeader(b));
    std::vector<uint8_t> hb(cells * 4);
    memcpy(hb.data(), b.heights.data(), hb.size());
    Tagged(o, 1, hb);
    Tagged(o, 2, b.indices);
    // Here the tables are a count byte followed by one byte per value, not bit-packed.
    std::vector<uint8_t> order{static_cast<uint8_t>(b.order.size())}, flags{static_cast<uint8_t>(b.flags.size())};
    Bytes(order, b.order);
    Bytes(flags, b.flags);
    if (b.withOrder) Tagged(o, 4, order);
    Tagged(o, 5, flags);
    Tagged(o, 3, b.cellBits);
    Tagged(o, 9, b.intensity);
    std::vector<uint8_t> store;
    for (size_t i = 0; i < chunks; ++i) {
        U32(store, static_cast<uint32_t>(b.masks[i].size()));
        Bytes(store, b.masks[i]);
        Bytes(store, b.blocks[i]);
    }
    Tagged(o, 7, store);
    if (b.shiny) Tagged(o, 3, std::vector<uint8_t>(17, 0));
    // The end mark also carries a length, zero, so it takes five bytes against one in Stripped.
    Tagged(o, 255, {});
    return o;
}

}  // namespace trntest
