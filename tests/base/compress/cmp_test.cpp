// The entry points: container rules, round trips in both modes, preconditions, and
// a seeded fuzz loop over mutated and truncated streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/compress/cmp.h"
#include "base/compress/cmpdict.h"
#include "base/compress/cmp_testutil.h"
#include "support/fatal.h"

using cmptest::RandomBytes;
using cmptest::StructuredBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// The output buffer is no larger than the source, because the result may not grow: data that does
// not shrink comes back as a plain copy of the same length.
Bytes Compress(const Bytes& src, const Bytes* ref = nullptr) {
    Bytes out(src.size());
    // Starts at a value that fails the check below if the compressor does not write the size.
    uint32_t size = 0xFFFFFFFF;
    CmpCompress(out.data(), &size, src.data(), uint32_t(src.size()), ref ? ref->data() : nullptr,
                ref ? uint32_t(ref->size()) : 0, 0);
    EXPECT_LE(size, src.size());
    out.resize(size);
    return out;
}

// Decompresses into a heap block of exactly the output size.
bool Decompress(const Bytes& stream, size_t outSize, Bytes* out, const Bytes* ref = nullptr) {
    // An output size of 0 still allocates one byte, so the decoder gets a pointer to a real block.
    std::unique_ptr<uint8_t[]> dst(new uint8_t[outSize ? outSize : 1]);
    const bool ok = CmpDecompress(dst.get(), uint32_t(outSize), stream.data(), uint32_t(stream.size()),
                                  ref ? ref->data() : nullptr, ref ? uint32_t(ref->size()) : 0);
    // The bytes are handed over even when decoding failed, so callers must look at the result
    // before using them.
    out->assign(dst.get(), dst.get() + outSize);
    return ok;
}

// The mode is the high half of the fourth byte: 0 for plain, 1 for reference. It means something
// only for a compressed stream, since a raw copy has source data there. 99 matches neither mode.
uint32_t ModeOf(const Bytes& stream) { return stream.size() >= 4 ? stream[3] >> 4 : 99; }

// A later version of the data: edits, insertions and deletions, resized to `size`.
Bytes Revise(const Bytes& base, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    size_t at = 0;
    while (out.size() < size) {
        // Seven picks in ten copy a run from the base, two insert up to 63 random bytes, and one
        // skips ahead. With an empty base the copy picks fall through to the insert branch, so the
        // loop still reaches its size.
        const uint32_t pick = rng() % 10;
        const size_t run = 1 + rng() % 3000;
        if (pick < 7 && !base.empty()) {
            for (size_t i = 0; i < run && out.size() < size; ++i) out.push_back(base[(at + i) % base.size()]);
            at += run;
        } else if (pick < 9) {
            for (size_t i = 0; i < run % 64 && out.size() < size; ++i) out.push_back(uint8_t(rng()));
        } else {
            at += run;  // skip part of the base
        }
    }
    return out;
}

struct RoundTripCase {
    const char* kind;
    uint32_t size;
};

// The size doubles as the seed, so a case gives the same bytes each time. A kind that matches none
// of the names yields structured data.
Bytes Make(const RoundTripCase& c) {
    const std::string kind = c.kind;
    if (kind == "Random") return RandomBytes(c.size, c.size);
    if (kind == "Zeros") return Bytes(c.size, 0);
    if (kind == "Runs") {
        Bytes b(c.size);
        // Bytes 0 to 299 are 0, the next 300 are 7, then 14, wrapping at 256.
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i / 300) * 7);
        return b;
    }
    return StructuredBytes(c.size, c.size);
}

class CmpRoundTrip : public testing::TestWithParam<RoundTripCase> {};

}  // namespace

TEST_P(CmpRoundTrip, PlainMode) {
    const Bytes src = Make(GetParam());
    const Bytes stream = Compress(src);
    // Equal length is the only mark of a raw copy. A compressed stream must be at least 4 bytes
    // shorter and a whole number of 4-byte words.
    if (stream.size() == src.size()) {
        EXPECT_EQ(stream, src);  // stored raw
    } else {
        EXPECT_LE(stream.size() + 4, src.size());
        EXPECT_EQ(stream.size() % 4, 0u);
        EXPECT_EQ(ModeOf(stream), 0u);
    }
    Bytes back;
    ASSERT_TRUE(Decompress(stream, src.size(), &back));
    EXPECT_EQ(back, src);
}

TEST_P(CmpRoundTrip, ReferenceModeFromHalfToTwiceTheSize) {
    const Bytes src = Make(GetParam());
    for (const double ratio : {0.5, 0.8, 1.0, 1.7, 2.0}) {
        // Rounding up keeps the 0.5 case from falling below half of an odd size: 7 bytes get a
        // reference of 4, not 3.
        const size_t refSize = size_t(std::ceil(double(src.size()) * ratio));
        const Bytes ref = Revise(src, refSize, uint32_t(src.size()));
        const Bytes stream = Compress(src, &ref);
        // A stream as long as the source is a raw copy and carries no mode to check.
        if (stream.size() < src.size()) {
            EXPECT_EQ(ModeOf(stream), 1u) << ratio;
        }
        Bytes back;
        ASSERT_TRUE(Decompress(stream, src.size(), &back, &ref)) << ratio;
        ASSERT_EQ(back, src) << ratio;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CmpRoundTrip,
    testing::Values(RoundTripCase{"Random", 0}, RoundTripCase{"Structured", 1}, RoundTripCase{"Zeros", 7},
                    RoundTripCase{"Zeros", 8}, RoundTripCase{"Structured", 12}, RoundTripCase{"Zeros", 40},
                    RoundTripCase{"Structured", 100}, RoundTripCase{"Runs", 4095}, RoundTripCase{"Structured", 4096},
                    RoundTripCase{"Random", 4097}, RoundTripCase{"Zeros", 65536}, RoundTripCase{"Structured", 65537},
                    RoundTripCase{"Runs", 200000}, RoundTripCase{"Structured", 262144},
                    RoundTripCase{"Random", 300000}, RoundTripCase{"Structured", 1 << 20},
                    RoundTripCase{"Zeros", 1 << 20}),
    [](const testing::TestParamInfo<RoundTripCase>& info) {
        // googletest needs unique alphanumeric names, so each pair of kind and size may appear
        // only once in the list above.
        return std::string(info.param.kind) + std::to_string(info.param.size);
    });

TEST(Cmp, RepeatsOfEveryShortPeriodRunToTheLastByte) {
    // Matches of each distance up to past the copy widths, ending at or just short of
    // the output's end, decoded into a block of exactly that size.
    std::mt19937 rng(56);
    for (uint32_t period = 1; period <= 40; ++period) {
        for (const uint32_t size : {period + 3, period + 17, 100u, 301u, 1000u + period}) {
            Bytes src(size);
            // The first period bytes are random and the rest repeat them at that distance. For
            // period 3 the shortest source has 6 bytes, so a single 3-byte repeat ends exactly at
            // the last byte.
            for (uint32_t i = 0; i < size; ++i) src[i] = i < period ? uint8_t(rng()) : src[i - period];
            const Bytes stream = Compress(src);
            Bytes back;
            ASSERT_TRUE(Decompress(stream, src.size(), &back)) << period << " " << size;
            ASSERT_EQ(back, src) << period << " " << size;
        }
    }
}

TEST(Cmp, EmptyInputCompressesToNothing) {
    uint32_t size = 77;
    CmpCompress(nullptr, &size, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(CmpDecompress(nullptr, 0, nullptr, 0, nullptr, 0));
}

TEST(Cmp, IncompressibleDataIsStoredRawAndCopiedBack) {
    const Bytes src = RandomBytes(100000, 9);
    const Bytes stream = Compress(src);
    EXPECT_EQ(stream, src);
    Bytes back;
    ASSERT_TRUE(Decompress(stream, src.size(), &back));
    EXPECT_EQ(back, src);
}

TEST(Cmp, KeepsTheCompressedFormOnlyWhenItSavesAWord) {
    // Compare the entry point with the encoder given unlimited room, over sizes that
    // cross the threshold.
    int kept = 0, raw = 0;
    for (uint32_t n = 8; n < 200; ++n) {
        Bytes src(n);
        // A five-letter pattern with one byte raised by 1 at every 23rd position, so that it
        // compresses, but only partly.
        for (uint32_t i = 0; i < n; ++i) src[i] = uint8_t("abcab"[i % 5] + (i % 23 == 0));
        Bytes room(n * 2 + 64);
        CmpIoWriter writer(room.data(), uint32_t(room.size()));
        // The encoder is called directly here, so the plain mode has to be written in front of its
        // output by hand for the sizes to match.
        writer.Write(0, 4);
        CmpDictEncode(writer, src.data(), n);
        writer.Finish();
        const uint32_t full = writer.BytesWritten();
        const Bytes stream = Compress(src);
        // At least one 4-byte word must be saved: with n = 100 a stream of 96 bytes is kept, while
        // one of 100 gives way to the raw copy.
        if (full + 4 <= n) {
            EXPECT_EQ(stream.size(), full) << n;
            ++kept;
        } else {
            EXPECT_EQ(stream, src) << n;
            ++raw;
        }
    }
    // Both outcomes must have occurred, or the sizes did not cross the threshold and the loop
    // proved only one side.
    EXPECT_GT(kept, 0);
    EXPECT_GT(raw, 0);
}

TEST(Cmp, ReferenceIsUsedOnlyWithinHalfAndTwiceTheSize) {
    const Bytes src = StructuredBytes(20000, 3);
    // For 20000 bytes the limits 10000 and 40000 are still accepted. One byte beyond either, the
    // reference is ignored and the stream uses plain mode, which must decode even though the
    // reference is passed again.
    const struct {
        size_t refSize;
        uint32_t mode;
    } cases[] = {{10000, 1}, {9999, 0}, {40000, 1}, {40001, 0}, {50000, 0}};
    for (const auto& c : cases) {
        const Bytes ref = Revise(src, c.refSize, 5);
        const Bytes stream = Compress(src, &ref);
        ASSERT_LT(stream.size(), src.size());
        EXPECT_EQ(ModeOf(stream), c.mode) << c.refSize;
        Bytes back;
        ASSERT_TRUE(Decompress(stream, src.size(), &back, &ref));
        EXPECT_EQ(back, src);
    }
    // A similar reference makes a much smaller stream.
    const Bytes ref = Revise(src, src.size(), 6);
    EXPECT_LT(Compress(src, &ref).size() * 3, Compress(src).size());
}

TEST(Cmp, PreconditionsAreFatal) {
    Bytes a(64, 1), b(64, 2);
    uint32_t size = 0;
    EXPECT_FATAL(CmpCompress(b.data(), &size, a.data(), 64, nullptr, 0, 1), nullptr);
    // Output may not overlap the source: it would cover bytes 8 to 39 of a buffer whose bytes 0 to
    // 31 are being read. The next call does the same with the reference.
    EXPECT_FATAL(CmpCompress(a.data() + 8, &size, a.data(), 32, nullptr, 0, 0), nullptr);
    EXPECT_FATAL(CmpCompress(b.data(), &size, a.data(), 32, b.data() + 16, 32, 0), nullptr);
    // A stream longer than the output is a caller error and fatal, not a false return. FuzzOnce
    // has to respect this.
    EXPECT_FATAL(CmpDecompress(b.data(), 16, a.data(), 32, nullptr, 0), nullptr);
    // A null reference must come with size 0.
    EXPECT_FATAL(CmpDecompress(b.data(), 64, a.data(), 32, nullptr, 8), nullptr);
    EXPECT_FATAL(CmpDecompress(a.data() + 8, 32, a.data(), 16, nullptr, 0), nullptr);
    EXPECT_FATAL(CmpDecompress(b.data(), 32, a.data(), 16, b.data() + 8, 8), nullptr);
}

namespace {

// One mutation of a valid stream: bit flips, byte overwrites, a cut, a splice, or a
// scatter of random bytes; half the time the mode is forced back to a valid one so
// that most cases reach the decoders.
Bytes Mutate(const Bytes& stream, std::mt19937& rng) {
    Bytes s = stream;
    const uint32_t kind = rng() % 5;
    // This must come before the branches, which all take a remainder by the stream's size.
    if (s.empty()) return s;
    if (kind == 0) {
        for (uint32_t i = 0, n = 1 + rng() % 8; i < n; ++i) s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
    } else if (kind == 1) {
        for (uint32_t i = 0, n = 1 + rng() % 4; i < n; ++i) s[rng() % s.size()] = uint8_t(rng());
    } else if (kind == 2) {
        s.resize(rng() % s.size());
    } else if (kind == 3) {
        const size_t from = rng() % s.size(), to = rng() % s.size(), n = 1 + rng() % 64;
        for (size_t i = 0; i < n && from + i < s.size() && to + i < s.size(); ++i) s[to + i] = s[from + i];
    } else {
        for (size_t i = rng() % s.size(); i < s.size(); i += 1 + rng() % 97) s[i] = uint8_t(rng());
    }
    // Only the high half changes: 0x95 becomes 0x05 or 0x15. The length is tested again because a
    // cut may have left fewer than four bytes.
    if (s.size() >= 4 && rng() % 2) s[3] = uint8_t((s[3] & 0x0F) | ((rng() % 2) << 4));
    return s;
}

struct Corpus {
    Bytes src, ref, stream;
};

std::vector<Corpus> FuzzCorpus() {
    std::vector<Corpus> corpus;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        // Seeds 2 and 5 give constant bytes and the others structured data. Odd seeds also get a
        // reference, so both modes are in the corpus; an empty ref marks plain mode.
        const Bytes src = seed % 3 == 2 ? Bytes(3000 + seed * 1000, uint8_t(seed))
                                        : StructuredBytes(2000 + seed * 3000, seed);
        const Bytes ref = seed % 2 ? Revise(src, src.size(), seed) : Bytes();
        corpus.push_back({src, ref, Compress(src, seed % 2 ? &ref : nullptr)});
    }
    return corpus;
}

// Every decode lands in a heap block of exactly the output size, so a stray write or
// read shows under the sanitizers; the result must be a clean success or failure.
void FuzzOnce(const Corpus& c, std::mt19937& rng) {
    Bytes stream = Mutate(c.stream, rng);
    size_t outSize = c.src.size();
    // One case in eight decodes to a size the stream was not made for.
    if (rng() % 8 == 0) outSize = stream.size() + rng() % (2 * c.src.size());
    // Asking for less than the stream's length would stop the test with a fatal error instead of
    // exercising the decoder.
    if (outSize < stream.size()) outSize = stream.size();
    Bytes ref;
    // Cuts 0 to 63 bytes off the end, so matches may point past the reference that is really
    // there.
    if (!c.ref.empty()) ref.assign(c.ref.begin(), c.ref.begin() + (c.ref.size() - rng() % 64));
    Bytes out;
    const bool ok = Decompress(stream, outSize, &out, ref.empty() ? nullptr : &ref);
    // The content is known only when nothing changed, which can happen, for example when two bit
    // flips cancel out. A damaged stream may decode to other bytes without failing.
    if (ok && stream == c.stream && outSize == c.src.size() && ref == c.ref) {
        EXPECT_EQ(out, c.src);
    }
}

uint32_t FuzzIterations(uint32_t fallback) {
    const char* env = getenv("CMP_FUZZ_ITERATIONS");
    return env ? uint32_t(strtoul(env, nullptr, 10)) : fallback;
}

}  // namespace

TEST(CmpFuzz, MutatedAndTruncatedStreamsStayInBounds) {
    const std::vector<Corpus> corpus = FuzzCorpus();
    // A raw copy in the corpus would make the loop exercise plain copying instead of the decoders.
    for (const Corpus& c : corpus) ASSERT_LT(c.stream.size(), c.src.size());
    std::mt19937 rng(20240611);
    for (uint32_t i = 0; i < 3000; ++i) FuzzOnce(corpus[i % corpus.size()], rng);
}

// The long run: CMP_FUZZ_ITERATIONS=N base_tests --gtest_also_run_disabled_tests
//   --gtest_filter='CmpFuzz.DISABLED_*'
TEST(CmpFuzz, DISABLED_LongRun) {
    const std::vector<Corpus> corpus = FuzzCorpus();
    // Seeded from the clock, so repeated long runs try different mutations, unlike the fixed seed
    // of the short run.
    std::mt19937 rng(uint32_t(time(nullptr)));
    for (uint32_t i = 0, n = FuzzIterations(1000000); i < n; ++i) FuzzOnce(corpus[i % corpus.size()], rng);
}

// The compressor keeps tables per thread between calls: the bytes out must not
// depend on what the thread compressed before, whatever the sizes and contents.
TEST(Cmp, OutputDoesNotDependOnEarlierCallsOnTheThread) {
    std::vector<Bytes> inputs;
    std::mt19937 rng(2024);
    for (int k = 0; k < 24; ++k) {
        // Sizes spread evenly over powers of two from 1 to 65536, and n lies between size and 2 *
        // size - 1, so tiny and large inputs are both likely.
        const size_t size = size_t(1) << (rng() % 17);
        const size_t n = size + rng() % size;
        inputs.push_back(k % 3 == 0 ? RandomBytes(n, uint32_t(k)) : StructuredBytes(n, uint32_t(k)));
    }
    std::vector<Bytes> fresh(inputs.size());
    // A new thread starts with its own new per-thread tables, which makes these results the
    // baseline. Joining at once means the vector is not written by two threads together.
    for (size_t k = 0; k < inputs.size(); ++k)
        std::thread([&, k] { fresh[k] = Compress(inputs[k]); }).join();
    // One thread, in an order that puts large calls before small ones and back.
    std::vector<size_t> order(inputs.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);
    // The second round runs the first inputs again after the tables have seen all the others.
    for (int round = 0; round < 2; ++round)
        for (const size_t k : order) ASSERT_EQ(Compress(inputs[k]), fresh[k]) << "input " << k;
}
