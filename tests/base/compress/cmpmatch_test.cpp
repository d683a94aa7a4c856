// The match finder's shortcut against the plain chain walk: at every position of a
// range of inputs both must give the same match, whatever the prefix tables' size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/compress/cmp_testutil.h"
#include "base/compress/cmpmatch.h"
#include "base/containers/hash_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Searches and inserts every position in order, as the encoder does at its slowest.
void ExpectFindAgreesWithWalk(const Bytes& data, uint32_t levelBits) {
    CmpMatchFinder finder(data.data(), uint32_t(data.size()), levelBits);
    for (uint32_t i = 0; i < data.size(); ++i) {
        const CmpMatch fast = finder.Find(i), walk = finder.FindByWalk(i);
        ASSERT_EQ(fast.length, walk.length) << "at " << i << " of " << data.size();
        ASSERT_EQ(fast.distance, walk.distance) << "at " << i << " of " << data.size();
        // Asked only for something longer than a pending match of some length.
        const uint32_t atLeast = i * 7 % 13;
        const CmpMatch longer = finder.Find(i, atLeast);
        if (walk.length > atLeast) {
            ASSERT_EQ(longer.length, walk.length) << "at " << i << ", over " << atLeast;
            ASSERT_EQ(longer.distance, walk.distance) << "at " << i << ", over " << atLeast;
        } else {
            ASSERT_LE(longer.length, atLeast) << "at " << i;
        }
        finder.Insert(i);
    }
}

Bytes Records(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    return cmptest::RecordBytes(rng, n);
}

// Few distinct bytes: the byte-sum hash of every ordering of a triple is the same.
Bytes SmallAlphabet(size_t n, uint32_t letters, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = uint8_t('a' + rng() % letters);
    return out;
}

// Short periods and long runs, with a break now and then.
Bytes Periodic(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const Bytes unit = cmptest::RandomBytes(1 + rng() % 9, rng());
        for (size_t end = out.size() + 200 + rng() % 900; out.size() < end;)
            out.insert(out.end(), unit.begin(), unit.end());
        out.push_back(uint8_t(rng()));
    }
    out.resize(n);
    return out;
}

// A block that comes back exactly one window later and one byte further.
Bytes WindowEdge() {
    Bytes block = cmptest::StructuredBytes(400, 3);
    Bytes out = block;
    const Bytes filler = cmptest::RandomBytes(32768 - block.size(), 4);
    out.insert(out.end(), filler.begin(), filler.end());
    out.insert(out.end(), block.begin(), block.end());
    out.push_back('!');
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Past 65536 positions, where the chains' 16-bit counts wrap: a run longer than that
// keeps one chain growing, then text and records.
Bytes Long() {
    Bytes out(70000, 'a');
    const Bytes text = cmptest::StructuredBytes(30000, 7), records = Records(20000, 8);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

struct Input {
    const char* name;
    Bytes data;
};

std::vector<Input> Inputs() {
    return {
        {"random", cmptest::RandomBytes(6000, 1)},
        {"text", cmptest::StructuredBytes(40000, 2)},
        {"records", Records(20000, 3)},
        {"two letters", SmallAlphabet(6000, 2, 4)},
        {"five letters", SmallAlphabet(9000, 5, 5)},
        {"periodic", Periodic(30000, 6)},
        {"run", Bytes(3000, 'z')},
        {"window edge", WindowEdge()},
        {"long", Long()},
    };
}

}  // namespace

TEST(CmpMatchFinder, ShortcutFindsTheWalksMatchEverywhere) {
    // 0 sizes the prefix tables by the input; 2 and 6 bits force collisions on
    // every chain, down to the walk taking over. The tables' hashes have a vector
    // form and a plain one.
    for (const bool wide : {true, false}) {
        CmpMatchUseWideHash(wide);
        for (const Input& input : Inputs())
            for (const uint32_t bits : {0u, 2u, 6u}) {
                SCOPED_TRACE(std::string(input.name) + ", table bits " + std::to_string(bits) +
                             (wide ? ", vector hashes" : ", plain hashes"));
                ExpectFindAgreesWithWalk(input.data, bits);
            }
    }
    CmpMatchUseWideHash(true);
}

TEST(CmpMatchFinder, ShortInputsAgreeUpToTheLastByte) {
    // Every length up to 40 over tiny alphabets: matches that end at the buffer's
    // end, and prefixes longer than what is left. Inputs this short would only walk
    // unless given tables.
    for (uint32_t size = 0; size <= 40; ++size)
        for (uint32_t letters : {1u, 2u, 3u})
            for (uint32_t seed = 0; seed < 4; ++seed) {
                SCOPED_TRACE("size " + std::to_string(size) + ", letters " + std::to_string(letters));
                ExpectFindAgreesWithWalk(SmallAlphabet(size, letters, seed), 8);
            }
}

namespace {

// The walk as the rules read, position by position: every earlier position of the
// same 3-byte hash within the window is a probe, most recent first.
CmpMatch RuleMatch(const Bytes& d, uint32_t i) {
    const auto hash = [&](size_t p) { return (kHashWords[d[p]] + kHashWords[d[p + 1]] + kHashWords[d[p + 2]]) & 0x7FFF; };
    CmpMatch best;
    if (i + 2 >= d.size()) return best;
    const uint32_t limit = std::min<uint32_t>(258, uint32_t(d.size()) - i);
    uint32_t stopAt = 255, probe = 0;
    for (int64_t j = int64_t(i) - 1; j >= 0 && j >= int64_t(i) - 32768 && probe < stopAt; --j) {
        if (hash(size_t(j)) != hash(i)) continue;
        uint32_t length = 0;
        while (length < limit && d[size_t(j) + length] == d[i + length]) ++length;
        if (length >= 3 && length > best.length) {
            best = {length, i - uint32_t(j)};
            if (length >= limit) break;
            if (length > 9) stopAt = std::min(stopAt, (probe + 1) | 63);
        }
        ++probe;
    }
    return best;
}

}  // namespace

TEST(CmpMatchFinder, WalkFollowsTheRules) {
    const std::vector<Input> inputs = {
        {"random", cmptest::RandomBytes(2500, 11)},
        {"text", cmptest::StructuredBytes(3000, 12)},
        {"records", Records(3000, 13)},
        {"three letters", SmallAlphabet(2000, 3, 14)},
        {"periodic", Periodic(3000, 15)},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        CmpMatchFinder finder(input.data.data(), uint32_t(input.data.size()));
        for (uint32_t i = 0; i < input.data.size(); ++i) {
            const CmpMatch walk = finder.FindByWalk(i), rule = RuleMatch(input.data, i);
            ASSERT_EQ(walk.length, rule.length) << "at " << i;
            ASSERT_EQ(walk.distance, rule.distance) << "at " << i;
            finder.Insert(i);
        }
    }
}

namespace {

// Runs of one byte among other data, long and short, some ending at the input's end.
Bytes RunsAmongText(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const Bytes text = cmptest::StructuredBytes(1 + rng() % 300, rng());
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), 1 + rng() % (rng() % 8 ? 40 : 5000), uint8_t(rng() % 3 ? 0 : rng()));
    }
    out.resize(n);
    out.insert(out.end(), 700, 'q');
    return out;
}

// Two runs inserted before the prefix chains start, then data that starts them at
// the first review, then a search whose best lies behind the later run: found only
// while the runs' nodes count one probe each.
Bytes RunsThenChains() {
    Bytes out(150, 0);
    out.push_back('X');
    out.insert(out.end(), 200, 0);
    out.push_back('Y');
    std::mt19937 rng(23);
    while (out.size() < 1600) out.push_back(uint8_t('a' + rng() % 8));
    out.insert(out.end(), 6, 0);
    out.push_back('X');
    return out;
}

}  // namespace

TEST(CmpMatchFinder, InsertingAMatchsBodyAtOnceLeavesTheSameChains) {
    // One finder inserts each position alone; the other inserts each match's body at
    // once, as the encoder does. Every search after must agree, by either road.
    const std::vector<Input> inputs = {
        {"runs", RunsAmongText(60000, 21)},
        {"runs, short", RunsAmongText(1200, 22)},
        {"zeros", Bytes(80000, 0)},
        {"zeros, short", Bytes(100, 0)},
        {"runs, then chains", RunsThenChains()},
        {"window edge", WindowEdge()},
        {"long", Long()},
    };
    for (const Input& input : inputs)
        for (const uint32_t bits : {0u, 6u}) {
            SCOPED_TRACE(std::string(input.name) + ", table bits " + std::to_string(bits));
            const uint32_t size = uint32_t(input.data.size());
            CmpMatchFinder alone(input.data.data(), size, bits), atOnce(input.data.data(), size, bits);
            for (uint32_t i = 0; i < size;) {
                const CmpMatch a = alone.Find(i), b = atOnce.Find(i);
                ASSERT_EQ(a.length, b.length) << "at " << i;
                ASSERT_EQ(a.distance, b.distance) << "at " << i;
                const CmpMatch walk = atOnce.FindByWalk(i);
                ASSERT_EQ(walk.length, b.length) << "at " << i;
                ASSERT_EQ(walk.distance, b.distance) << "at " << i;
                const uint32_t end = b.length ? i + b.length : i + 1;
                for (uint32_t k = i; k < end; ++k) alone.Insert(k);
                atOnce.InsertRun(i, end);
                i = end;
            }
        }
}

TEST(CmpMatchFinder, UnmatchedRunsStopAtTheFirstPositionWithAMatch) {
    // One finder searches and inserts every position; the other hands positions
    // over in runs, as the encoder's literal loop does, then searches where a run
    // stops. Every position of a run must have had nothing to find, and every
    // search after must agree. Random bytes fill the hash table with heads that
    // only collide, in front of the real repeats deeper on their chains.
    std::vector<Input> inputs = Inputs();
    inputs.push_back({"random, long", cmptest::RandomBytes(60000, 31)});
    inputs.push_back({"random, short", cmptest::RandomBytes(700, 32)});
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        const uint32_t size = uint32_t(input.data.size());
        CmpMatchFinder alone(input.data.data(), size), runs(input.data.data(), size);
        uint32_t handed = 0, stops = 0;
        for (uint32_t i = 0; i < size;) {
            std::vector<uint32_t> run;
            const uint32_t next = runs.InsertUnmatched(i, i + 1 + i % 997, [&](uint32_t p) { run.push_back(p); });
            ASSERT_EQ(run.size(), next - i) << "at " << i;
            for (uint32_t k = 0; k < run.size(); ++k) {
                ASSERT_EQ(run[k], i + k);
                const CmpMatch skipped = alone.Find(i + k);
                ASSERT_EQ(skipped.length, 0u) << "handed over at " << i + k;
                alone.Insert(i + k);
            }
            handed += next - i;
            i = next;
            if (i == size) break;
            const CmpMatch a = alone.Find(i), b = runs.Find(i);
            ASSERT_EQ(a.length, b.length) << "at " << i;
            ASSERT_EQ(a.distance, b.distance) << "at " << i;
            stops += a.length != 0;
            alone.Insert(i);
            runs.Insert(i);
            ++i;
        }
        const std::string name = input.name;
        if (name.starts_with("random")) {
            EXPECT_GT(handed, size / 2);
        }
        if (name == "random, long") {
            EXPECT_GT(stops, 0u);
        }
    }
}

// The ring moved by steps of every length, up to and past the end, must give each
// row's hashes as the sum of the table's words over the bytes themselves.
TEST(CmpHashRing, MovesOfAnyLengthGiveEveryRowsHashes) {
    for (const uint32_t size : {3u, 8u, 9u, 16u, 17u, 300u}) {
        const Bytes data = cmptest::RandomBytes(size, size);
        for (const uint32_t step : {1u, 2u, 7u, 8u, 9u, 10u, 15u, 23u}) {
            CmpHashRing ring(data.data(), size);
            for (uint32_t row = 0; row < size;) {
                for (uint32_t n = 1; n <= 7 && row + n <= size; ++n) {
                    uint32_t sum = 0;
                    for (uint32_t k = row; k < row + n; ++k) sum += kHashWords[data[k]];
                    ASSERT_EQ(ring.Hash(row, n), sum) << "size " << size << ", step " << step << ", row " << row
                                                      << ", " << n << " bytes";
                }
                // Alternate the long move with single steps, which read what it left.
                if (row % 2) {
                    ring.Advance(row);
                    ++row;
                } else {
                    row = std::min(row + step, size);
                    ring.AdvanceTo(row);
                }
            }
        }
    }
}
