// Helpers for the compressor's tests: a bit string written independently of the
// stream writer, stored tables written from the descriptor code's published
// lengths, a token trace of a stream, and test data.
#pragma once
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/compress/cmpcodes.h"
#include "base/compress/cmphuff.h"
#include "base/compress/cmpio.h"

namespace cmptest {

// Bits most significant first, packed into little-endian 32-bit words.
class Bits {
public:
    Bits& Put(uint32_t value, uint32_t count) {
        for (uint32_t i = count; i-- > 0;) bits_.push_back((value >> i) & 1);
        return *this;
    }
    // A bit pattern written as text, e.g. "1001".
    Bits& Put(const char* pattern) {
        for (const char* p = pattern; *p; ++p)
            if (*p == '0' || *p == '1') bits_.push_back(*p == '1');
        return *this;
    }
    size_t Size() const { return bits_.size(); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out((bits_.size() + 31) / 32 * 4, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 32 * 4 + (3 - (i % 32) / 8)] |= uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> bits_;
};

// Canonical codes from lengths, as the format defines them: within each length
// from the shortest, increasing symbols take decreasing values.
inline std::vector<std::string> CanonicalCodes(const std::vector<uint32_t>& lengths) {
    std::vector<std::string> codes(lengths.size());
    int64_t v = 0;
    for (uint32_t L = 0; L <= 31; ++L) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != L || L == 0) continue;
            std::string code;
            for (uint32_t i = L; i-- > 0;) code += ((v >> i) & 1) ? '1' : '0';
            codes[s] = code;
            --v;
        }
        v = 2 * v + 1;
    }
    return codes;
}

// The descriptor code, from the published length table.
inline const std::vector<std::string>& DescriptorCodes() {
    static const std::vector<std::string> codes = [] {
        std::vector<uint32_t> lengths(256, 16);
        const std::map<uint32_t, std::vector<uint32_t>> groups = {
            {3, {8, 9, 10}},
            {4, {0, 7, 11, 12}},
            {5, {6, 41, 42, 224}},
            {6, {4, 5, 32, 40, 43, 44, 64, 74}},
            {7, {3, 13, 37, 38, 39, 72, 73}},
            {8, {36, 71, 75, 76, 105, 106}},
            {9, {35, 70, 96, 99, 103, 104, 136, 137, 160, 232}},
            {10, {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233}},
            {11, {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229}},
            {12, {131, 134, 166, 167, 199, 202, 231}},
            {13, {34, 46, 140, 196, 228, 230}},
            {14, {78, 109, 198, 236}},
            {15, {15, 16, 17, 141, 171, 172, 204, 234}},
        };
        for (const auto& [length, values] : groups)
            for (uint32_t d : values) lengths[d] = length;
        return CanonicalCodes(lengths);
    }();
    return codes;
}

// Writes a stored table of `count` symbols: descriptors from the highest symbol down,
// runs of up to 8 equal lengths. Symbols not in the map have length 0.
inline void PutTable(Bits& bits, uint32_t count, const std::map<uint32_t, uint32_t>& lengths) {
    bits.Put(count, 16);
    auto lengthOf = [&](int32_t s) {
        auto it = lengths.find(uint32_t(s));
        return it == lengths.end() ? 0u : it->second;
    };
    for (int32_t s = int32_t(count) - 1; s >= 0;) {
        const uint32_t L = lengthOf(s);
        int32_t run = 1;
        while (run < 8 && s - run >= 0 && lengthOf(s - run) == L) ++run;
        bits.Put(DescriptorCodes()[L | uint32_t(run - 1) << 5].c_str());
        s -= run;
    }
}

// A table whose only symbol is `symbol`, decoded from zero bits.
inline void PutSingle(Bits& bits, uint32_t symbol) { PutTable(bits, symbol + 1, {}); }

struct Token {
    enum Kind { Literal, Match, Copy } kind;
    uint32_t value;   // byte, or length
    int64_t where;    // distance of a match, offset of a copy
    bool operator==(const Token&) const = default;
};

struct Trace {
    uint32_t matchBias = 0, refBias = 0;
    std::vector<std::vector<Token>> blocks;
    std::vector<uint32_t> blockCounts;  // the stored 4-bit count of each block
};

// Reads a stream's tokens without producing output; sizes are the caller's.
inline Trace TraceStream(const std::vector<uint8_t>& stream, uint32_t outSize) {
    Trace trace;
    CmpIoReader reader(stream.data(), uint32_t(stream.size()));
    const bool ref = reader.Read(4) == 1;
    trace.matchBias = reader.Read(4);
    if (ref) trace.refBias = reader.Read(4);
    uint64_t produced = 0;
    CmpHuffTable lit, dist, off;
    while (produced < outSize) {
        CmpHuffReadTable(lit, reader);
        CmpHuffReadTable(dist, reader);
        if (ref) CmpHuffReadTable(off, reader);
        const uint32_t n = reader.Read(4);
        trace.blockCounts.push_back(n);
        trace.blocks.emplace_back();
        for (uint32_t t = 0; t < (n + 1) * kCmpBlockUnit && produced < outSize; ++t) {
            const int32_t sym = lit.Decode(reader);
            if (sym < 256) {
                trace.blocks.back().push_back({Token::Literal, uint32_t(sym), 0});
                ++produced;
                continue;
            }
            const bool match = uint32_t(sym) < kCmpRefSymbol;
            const uint32_t k = uint32_t(sym) - (match ? kCmpMatchSymbol : kCmpRefSymbol);
            const uint32_t length = kCmpLengthBase[k] + reader.Read(kCmpLengthExtra[k]) +
                                    (match ? trace.matchBias : trace.refBias) + 1;
            const int32_t v = (match ? dist : off).Decode(reader);
            const uint32_t m = match ? uint32_t(v) : uint32_t(v) >> 1;
            const int64_t magnitude = CmpMagnitudeBase(m) + reader.Read(CmpMagnitudeExtra(m));
            const int64_t where = match ? magnitude + 1 : ((v & 1) ? -magnitude : magnitude);
            trace.blocks.back().push_back({match ? Token::Match : Token::Copy, length, where});
            produced += length;
        }
    }
    return trace;
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// 16-byte records: a counter, two small coordinates and a flag word, mostly zero.
inline std::vector<uint8_t> RecordBytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> out;
    for (uint32_t id = 0; out.size() < n; ++id) {
        const uint32_t f[4] = {id, uint32_t(1000 + rng() % 64), uint32_t(2000 + rng() % 64),
                               uint32_t(rng() % 4 ? 0 : rng() % 8)};
        for (uint32_t v : f)
            for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
    }
    out.resize(n);
    return out;
}

// Text-like data with repeats at all distances and a skewed byte distribution.
inline std::vector<uint8_t> StructuredBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"the ",   "archive ", "stores ",  "map ",  "0x1F3A, ",
                                  "model ", "texture ", "\n\t",     "{id: ", "}, ",
                                  "sound ", "player ",  "district "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(n);
    while (out.size() < n) {
        const uint32_t pick = rng() % 16;
        if (pick < 13) {
            for (const char* w = words[pick]; *w && out.size() < n; ++w) out.push_back(uint8_t(*w));
        } else if (pick == 13 && out.size() > 300) {
            const size_t from = out.size() - 1 - rng() % 300, len = 3 + rng() % 40;
            for (size_t i = 0; i < len && out.size() < n; ++i) out.push_back(out[from + i]);
        } else {
            out.push_back(uint8_t(rng()));
        }
    }
    return out;
}

}  // namespace cmptest
