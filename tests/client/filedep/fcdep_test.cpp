// The dependency list: the format's checks byte by byte, the dependency-first
// expansion, and lists that would loop or name what is not there, which are refused
// with a log line instead of stopping the program. A mutation loop over lists.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "client/filedep/fcdep.h"
#include "support/loglines.h"

namespace {

using Words = std::vector<uint32_t>;

// Base ids and file ids come from separate ranges, so a pair with its halves swapped cannot pass
// for a right one.
constexpr uint32_t A = 0x1001, B = 0x1002, C = 0x1003, D = 0x1004;
constexpr uint32_t FileA = 0x50001, FileB = 0x50002, FileC = 0x50003;

// The loader takes a length in bytes, so trim can end a list in the middle of a word.
uint32_t Load(const Words& w, uint32_t trim = 0) {
    return FcDepLoad(w.data(), uint32_t(w.size() * 4) - trim);
}

// The pairs go in with file id 0 and only the base id set, and FcDepResolve rewrites the same
// array as its result. The scratch pointer starts null, is filled by the call and has to be freed
// by the caller.
std::vector<FcDepPair> Resolve(const std::vector<uint32_t>& bases, bool noExpansion = false) {
    TArray<FcDepPair> pairs;
    for (uint32_t b : bases) pairs.Add({0, b});
    FcDepScratch* scratch = nullptr;
    FcDepResolve(&pairs, &scratch, noExpansion);
    FcDepScratchFree(scratch);
    return std::vector<FcDepPair>(pairs.begin(), pairs.end());
}

class FcDepTest : public ::testing::Test {
protected:
    // The table is shared by the whole process, so records left here would turn up in the next
    // test as duplicates.
    void TearDown() override { FcDepClear(); }
    // {A: B, C; B: C}
    const Words list_ = {0, FileA, A, B, C, 0, FileB, B, C, 0, FileC, C, 0};
};

TEST_F(FcDepTest, FormatErrorsByCode) {
    struct Case {
        Words words;
        uint32_t trim;  // bytes cut from the end
        uint32_t code;
    };
    // A record needs at least a file id and a base id, so one left-over word gives code 1, whether
    // it is FileA after the opening 0 or the 7 after a complete record. Once both ids are there, a
    // missing or cut closing 0 gives code 5 instead.
    const Case cases[] = {
        {{0}, 0, 0},                          // an empty list
        {{0}, 1, 1},                          // 3 bytes
        {{1}, 0, 2},                          // first word not 0
        {{0, FileA}, 0, 1},                   // file id without base id
        {{0, FileA, A, 0}, 1, 5},             // the last 0 cut short
        {{0, 0, A, 0}, 0, 3},                 // file id 0
        {{0, FileA, 0, 0}, 0, 4},             // base id 0
        {{0, FileA, A, B}, 0, 5},             // no terminating 0
        {{0, FileA, A, 0, 7}, 0, 1},          // a trailing word that is no record
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.words, c.trim), c.code) << "case with code " << c.code;
        TArray<FcDepPair> pairs;
        LogLines log(2);
        // FcDep2 must give the same code as the loader for the same bytes, log one line on failure
        // and leave the pairs empty.
        EXPECT_EQ(FcDep2(c.words.data(), uint32_t(c.words.size() * 4) - c.trim, &pairs), c.code);
        EXPECT_EQ(log.Count("FcDep2"), c.code ? 1 : 0);
        if (c.code) {
            EXPECT_EQ(pairs.Count(), 0u);
        }
        // The empty list loads with code 0, so the table is cleared instead of relying on a
        // refusal to leave it empty.
        FcDepClear();
    }
}

TEST_F(FcDepTest, ExpansionIsDependencyFirstAndEachOnce) {
    ASSERT_EQ(Load(list_), 0u);
    const std::vector<FcDepPair> order = {{FileC, C}, {FileB, B}, {FileA, A}};
    EXPECT_EQ(Resolve({A}), order);
    // B brings out C and then itself, after which A adds only its own pair because both its
    // dependencies are already out. The order is therefore the same as for A alone.
    EXPECT_EQ(Resolve({B, A}), order);
    // Without expansion only the named ids are resolved, and a repeated id still comes out once.
    EXPECT_EQ(Resolve({A}, true), (std::vector<FcDepPair>{{FileA, A}}));
    EXPECT_EQ(Resolve({A, A}, true), (std::vector<FcDepPair>{{FileA, A}}));
    // Unknown base ids produce nothing.
    EXPECT_EQ(Resolve({D}), std::vector<FcDepPair>{});
    // The unknown id is dropped without disturbing the one beside it.
    EXPECT_EQ(Resolve({D, C}), (std::vector<FcDepPair>{{FileC, C}}));
    // The last listed dependency comes out first.
    FcDepClear();
    // In list_ B needs C, which fixes their order. Here neither needs the other, so the result
    // shows the order of A's own list: B, C gives C first, and the swapped list below gives B
    // first.
    ASSERT_EQ(Load({0, FileA, A, B, C, 0, FileB, B, 0, FileC, C, 0}), 0u);
    EXPECT_EQ(Resolve({A}), (std::vector<FcDepPair>{{FileC, C}, {FileB, B}, {FileA, A}}));
    FcDepClear();
    ASSERT_EQ(Load({0, FileA, A, C, B, 0, FileB, B, 0, FileC, C, 0}), 0u);
    EXPECT_EQ(Resolve({A}), (std::vector<FcDepPair>{{FileB, B}, {FileC, C}, {FileA, A}}));
}

TEST_F(FcDepTest, LoadsAddUpAndAllPairsKeepListOrder) {
    // C is defined only in this first load. The second list names it as a dependency and would be
    // refused as missing it if the table were not kept.
    ASSERT_EQ(Load({0, FileC, C, 0}), 0u);
    // The second list may lean on the first.
    ASSERT_EQ(Load({0, FileA, A, B, C, 0, FileB, B, C, 0}), 0u);
    TArray<FcDepPair> all;
    FcDepAllPairs(&all);
    // The order is that of loading, C then A then B, although A depends on B; Resolve below puts B
    // before A.
    EXPECT_EQ(std::vector<FcDepPair>(all.begin(), all.end()),
              (std::vector<FcDepPair>{{FileC, C}, {FileA, A}, {FileB, B}}));
    EXPECT_EQ(Resolve({A}), (std::vector<FcDepPair>{{FileC, C}, {FileB, B}, {FileA, A}}));
}

TEST_F(FcDepTest, CorruptListsAreRefusedWholeWithALogLine) {
    struct Case {
        Words words;
        uint32_t code;
        const char* line;
    };
    // The cycles have lengths two, one and three. The missing case expects the line to name the
    // absent base id, 0x1002, and then the record that asked for it.
    const Case cases[] = {
        {{0, FileA, A, B, 0, FileB, B, A, 0}, FcDepCycle, "depends on itself"},
        {{0, FileA, A, A, 0}, FcDepCycle, "depends on itself"},
        {{0, FileA, A, B, 0, FileB, B, C, 0, FileC, C, A, 0}, FcDepCycle, "depends on itself"},
        {{0, FileA, A, 0, FileB, A, 0}, FcDepDuplicate, "listed twice"},
        {{0, FileA, A, B, 0}, FcDepMissing, "FcDep (0x1002, 0x50001:0x1001)"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        EXPECT_EQ(Load(c.words), c.code);
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
        // The loop does not clear the table between cases, so each one also relies on the refusal
        // before it having left nothing.
        EXPECT_EQ(FcDepCount(), 0u) << "nothing of a refused list stays";
    }
    // A base id the table already holds is a repeat as well, and the table is kept.
    ASSERT_EQ(Load({0, FileC, C, 0}), 0u);
    LogLines log(2);
    EXPECT_EQ(Load({0, FileB, B, 0, FileA, C, 0}), uint32_t(FcDepDuplicate));
    EXPECT_EQ(log.Count("listed twice"), 1);
    // The record for B was valid and came before the clash on C, yet it is not kept either.
    EXPECT_EQ(FcDepCount(), 1u);
    EXPECT_EQ(Resolve({C}), (std::vector<FcDepPair>{{FileC, C}}));
}

TEST_F(FcDepTest, DeepSharedDependenciesExpandInLinearWork) {
    // Each level needs both halves of the next: 2^60 paths, 122 records.
    Words words = {0};
    constexpr uint32_t levels = 60;
    for (uint32_t l = 0; l < levels; ++l) {
        for (uint32_t half = 0; half < 2; ++half) {
            words.push_back(0x100000 + 2 * l + half);
            words.push_back(0x2000 + 2 * l + half);
            if (l + 1 < levels) {
                // Both records of a level name both base ids of the next: 0x2000 and 0x2001 each
                // need 0x2002 and 0x2003. The last level has no dependencies.
                words.push_back(0x2000 + 2 * (l + 1));
                words.push_back(0x2000 + 2 * (l + 1) + 1);
            }
            words.push_back(0);
        }
    }
    ASSERT_EQ(Load(words), 0u);
    const std::vector<FcDepPair> out = Resolve({0x2000});
    // The second half of the top level is needed by nobody, so 119 of the 120 base ids come out. A
    // walk that followed each path separately would not finish in any useful time.
    ASSERT_EQ(out.size(), 2 * levels - 1);
    EXPECT_EQ(out.back(), (FcDepPair{0x100000, 0x2000}));
}

TEST(FcDepFuzz, MutatedListsEndAndNeverStop) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(33);
    for (int round = 0; round < 3000; ++round) {
        Words words = {0};
        const uint32_t records = random() % 12;
        for (uint32_t r = 0; r < records; ++r) {
            words.push_back(1 + random() % 50);
            // Base ids are drawn from only 16 values, for up to 11 records with up to 3
            // dependencies each, so duplicates, cycles and missing ids come up often even before
            // the bytes are changed.
            words.push_back(1 + random() % 16);
            const uint32_t deps = random() % 4;
            for (uint32_t k = 0; k < deps; ++k) words.push_back(1 + random() % 16);
            words.push_back(0);
        }
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        const uint32_t edits = random() % 4;
        // A resize can leave no bytes at all, and the next edit would then take a remainder by
        // zero.
        for (uint32_t e = 0; e < edits && !bytes.empty(); ++e) {
            switch (random() % 3) {
                case 0: bytes[random() % bytes.size()] = uint8_t(random()); break;
                case 1: bytes.resize(random() % (bytes.size() + 1)); break;
                default: bytes.insert(bytes.begin() + random() % (bytes.size() + 1), uint8_t(random() % 3)); break;
            }
        }
        LogLines quiet;
        const uint32_t code = FcDepLoad(bytes.data(), uint32_t(bytes.size()));
        ASSERT_LE(code, 8u);
        TArray<FcDepPair> pairs;
        // Asks for each base id the generator can draw. After a refused list the table is empty,
        // so the count check below then demands no pairs at all.
        for (uint32_t b = 1; b <= 16; ++b) pairs.Add({0, b});
        FcDepScratch* scratch = nullptr;
        FcDepResolve(&pairs, &scratch, false);
        FcDepScratchFree(scratch);
        ASSERT_LE(pairs.Count(), FcDepCount());
        TArray<FcDepPair> bare;
        // The code is not compared here; the call only has to return on damaged bytes.
        FcDep2(bytes.data(), uint32_t(bytes.size()), &bare);
        FcDepClear();
    }
}

}  // namespace
