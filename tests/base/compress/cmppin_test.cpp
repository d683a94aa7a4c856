// Pins the encoder's exact output: a fixed corpus compressed plainly and against an
// earlier version, each stream's CRC-32 compared with the value the encoder has always
// given. A speed change that alters a single output byte fails here.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/compress/cmp.h"
#include "base/geom/crc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only the engine's raw outputs are used: they are fixed by the standard.
Bytes Corpus(size_t size) {
    static const char* words[] = {"the ",   "archive ", "stores ",   "map ",   "model ", "texture ",
                                  "sound ", "player ",  "district ", "guild ", "quest ", "item ",
                                  "\n",     "skill ",   "= ",        "0x3F, ", "{ ",     "} "};
    std::mt19937 rng(56);
    Bytes out;
    while (out.size() < size) {
        const uint32_t kind = rng() % 5;
        const size_t run = 1024 + rng() % (48 << 10);
        const size_t end = out.size() + run;
        switch (kind) {
            case 0:  // text
                while (out.size() < end)
                    for (const char* w = words[rng() % 18]; *w; ++w) out.push_back(uint8_t(*w));
                break;
            case 1:  // 16-byte records
                for (uint32_t id = 0; out.size() < end; ++id) {
                    const uint32_t f[4] = {id, uint32_t(1000 + rng() % 64), uint32_t(2000 + rng() % 64),
                                           uint32_t(rng() % 4 ? 0 : rng() % 8)};
                    for (uint32_t v : f)
                        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
                }
                break;
            case 2:  // a run of one byte
                out.insert(out.end(), run, uint8_t(rng()));
                break;
            case 3:  // a copy from up to 40000 bytes back, lightly edited
                if (out.size() > 40000) {
                    const size_t from = out.size() - 1 - rng() % 40000;
                    for (size_t i = 0; out.size() < end; ++i) {
                        const uint8_t b = out[from + i];
                        out.push_back(rng() % 97 ? b : uint8_t(rng()));
                    }
                    break;
                }
                [[fallthrough]];
            default:  // noise
                while (out.size() < end) out.push_back(uint8_t(rng()));
        }
    }
    out.resize(size);
    return out;
}

// The corpus with scattered edits, a cut and an insertion.
Bytes Earlier(const Bytes& now) {
    std::mt19937 rng(65);
    Bytes out = now;
    for (int i = 0; i < 500; ++i) out[rng() % out.size()] = uint8_t(rng());
    out.erase(out.begin() + 100000, out.begin() + 112000);
    out.insert(out.begin() + 300000, 9000, 'x');
    return out;
}

struct Pinned {
    uint32_t size, crc;
};

Pinned CompressAndSum(const Bytes& src, const Bytes* ref) {
    Bytes out(src.size());
    uint32_t size = 0;
    CmpCompress(out.data(), &size, src.data(), uint32_t(src.size()), ref ? ref->data() : nullptr,
                ref ? uint32_t(ref->size()) : 0, 0);
    return {size, CrcCalc(0, out.data(), size)};
}

// Short pieces, as the archive stores most entries, alone and against the same
// piece of the earlier version: every output chained into one sum.
Pinned CompressPieces(const Bytes& now, const Bytes& earlier) {
    Pinned all{0, 0};
    for (size_t k = 0; k < 24; ++k) {
        const size_t at = 123 + k * 40000, size = 600 + k * 150;
        const Bytes piece(now.begin() + at, now.begin() + at + size);
        const Bytes old(earlier.begin() + at, earlier.begin() + at + size);
        for (const Bytes* ref : {static_cast<const Bytes*>(nullptr), &old}) {
            Bytes out(size);
            uint32_t outSize = 0;
            CmpCompress(out.data(), &outSize, piece.data(), uint32_t(size), ref ? ref->data() : nullptr,
                        ref ? uint32_t(ref->size()) : 0, 0);
            all.size += outSize;
            all.crc = CrcCalc(all.crc, out.data(), outSize);
        }
    }
    return all;
}

}  // namespace

TEST(CmpPinned, FixedCorpusCompressesToTheSameBytes) {
    const Bytes corpus = Corpus(1 << 20);
    const Bytes earlier = Earlier(corpus);
    const Bytes small(corpus.begin() + 200000, corpus.begin() + 206000);

    const Pinned plain = CompressAndSum(corpus, nullptr);
    EXPECT_EQ(plain.size, 220908u);
    EXPECT_EQ(plain.crc, 0x41261F88u);
    const Pinned against = CompressAndSum(corpus, &earlier);
    EXPECT_EQ(against.size, 13368u);
    EXPECT_EQ(against.crc, 0x5FA6829Fu);
    const Pinned few = CompressAndSum(small, nullptr);
    EXPECT_EQ(few.size, 1316u);
    EXPECT_EQ(few.crc, 0x95E18078u);
    const Pinned pieces = CompressPieces(corpus, earlier);
    EXPECT_EQ(pieces.size, 27536u);
    EXPECT_EQ(pieces.crc, 0x12A39554u);
}
