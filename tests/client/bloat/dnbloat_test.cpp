// Expanding received files: the type of a file from its first bytes, dispatch to the
// registered expanders, the mismatch check, refusals, and a mutation loop.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/bloat/dnbloat.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Builds a chunk file: the four letters "ffvc", the type in the fifth byte, then the payload. With
// the default payload the result is 9 bytes long.
Bytes Chunk(uint8_t type, const std::string& rest = "rest") {
    Bytes b = Of("ffvc");
    b.push_back(type);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// "ATE" against "ATEX...." shows that the four-letter tag must be complete before it counts. Type
// 3 is the one case here with a nonzero kind, and type 9 falls back to none instead of a bad
// chunk.
TEST(DnBloat, TheTypeComesFromTheFirstBytes) {
    const struct {
        Bytes data;
        uint32_t type;
        uint32_t kind;
    } cases[] = {
        {Of("abc"), DnBloatNone, 0},
        {Of("ATE"), DnBloatNone, 0},
        {Of("ATEX...."), DnBloatTexture, 0},
        {Of("ATTX...."), DnBloatTerrainTexture, 0},
        {Of("plain text"), DnBloatNone, 0},
        {Chunk(1, "ATEX"), DnBloatServerMap, 0},
        {Chunk(2, "ATEX"), DnBloatModel, 0},  // "ATEX" inside a chunk file does not matter
        {Chunk(3), DnBloatMapData, DnKindGameThread | DnKindDeferrable},
        {Chunk(4), DnBloatBadChunk, 0},
        {Chunk(5), DnBloatModel5, 0},
        {Chunk(6), DnBloatBadChunk, 0},
        {Chunk(7), DnBloatBadChunk, 0},
        {Chunk(8), DnBloatChunk8, 0},
        {Chunk(9), DnBloatNone, 0},  // no valid chunk header
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.data.begin(), c.data.end()));
        EXPECT_EQ(DnBloatGetType(uint32_t(c.data.size()), c.data.data()), c.type);
        EXPECT_EQ(DnBloatKind(uint32_t(c.data.size()), c.data.data()), c.kind);
    }
}

struct Expanded {
    static inline Bytes out;
    static inline int calls = 0;
    static inline int async = 0;  // calls that stay running
    static bool Expand(uint32_t, uint32_t, const void*, TArray<uint8_t>* expanded, void** context) {
        ++calls;
        if (async) {
            // A call that stays running adds no output and reports itself by a non-null context.
            // The address of `calls` serves merely as some non-null value. A test that sets
            // `async` must pass a context, since this branch writes through it unchecked.
            --async;
            *context = &calls;
            return true;
        }
        // `Run` passes a null context by default, so the finishing branch has to test the pointer
        // before clearing it.
        if (context) *context = nullptr;
        for (uint8_t b : out) expanded->Add(b);
        return true;
    }
};

class DnBloatDispatch : public testing::Test {
protected:
    // The statics outlive a test, so leftover output or pending asynchronous calls would leak into
    // the next one without this reset.
    void SetUp() override {
        Expanded::out.clear();
        Expanded::calls = 0;
        Expanded::async = 0;
    }
    // Registering null takes the expander out again, so that later tests, the mutation loop among
    // them, do not run into `Expanded`.
    void TearDown() override { DnBloatRegister(DnBloatTexture, nullptr); }
    void Run(const Bytes& data, bool* failed, TArray<uint8_t>* expanded, void** context = nullptr) {
        DnBloatFile(0x1234, uint32_t(data.size()), data.data(), failed, expanded, context);
    }
};

TEST_F(DnBloatDispatch, AThreeByteFileIsLeftAsItIs) {
    // Starts as true so that the check below proves the call wrote false.
    bool failed = true;
    TArray<uint8_t> expanded;
    Run(Of("abc"), &failed, &expanded);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(expanded.Empty());
}

TEST_F(DnBloatDispatch, AnExpansionThatDoesNotBeginWithTheSourceIsLoggedAndKept) {
    DnBloatRegister(DnBloatTexture, &Expanded::Expand);
    const Bytes source = Of("ATEX-source");
    // The source has 11 bytes. The second case differs from it in the eleventh, and the third
    // stops after four, so a correct but shorter beginning counts as a mismatch too.
    const struct {
        Bytes out;
        int mismatches;
    } cases[] = {{Of("ATEX-source+rebuilt"), 0}, {Of("ATEX-sourcX+rebuilt"), 1}, {Of("ATEX"), 1}};
    for (const auto& c : cases) {
        LogLines log(2);
        Expanded::out = c.out;
        bool failed = true;
        TArray<uint8_t> expanded;
        Run(source, &failed, &expanded);
        EXPECT_FALSE(failed);
        // The output is kept byte for byte even where the mismatch was logged.
        EXPECT_EQ(Bytes(expanded.begin(), expanded.end()), c.out);
        EXPECT_EQ(log.Count("Bloating mismatch 0x1234 type 1"), c.mismatches);
    }
}

TEST_F(DnBloatDispatch, AnAsynchronousExpansionRunsUntilItClearsItsContext) {
    DnBloatRegister(DnBloatTexture, &Expanded::Expand);
    Expanded::async = 1;
    Expanded::out = Of("ATEX!");
    void* context = nullptr;
    bool failed = false;
    TArray<uint8_t> expanded;
    Run(Of("ATEX!"), &failed, &expanded, &context);
    EXPECT_NE(context, nullptr);
    // The second call finds `async` used up, so it writes the five bytes and clears the context. A
    // final count of 5 also shows that the first call added nothing.
    Run(Of("ATEX!"), &failed, &expanded, &context);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(Expanded::calls, 2);
    EXPECT_EQ(expanded.Count(), 5u);
}

TEST_F(DnBloatDispatch, ServerMapsAndUnexpectedChunkFilesAreRefusedNotFatal) {
    for (uint8_t type : {1, 4, 6, 7}) {
        LogLines log(2);
        // Starts as false here, the reverse of the success tests, so that the refusal has to set
        // it.
        bool failed = false;
        TArray<uint8_t> expanded;
        Run(Chunk(type), &failed, &expanded);
        EXPECT_TRUE(failed) << int(type);
        EXPECT_EQ(log.Count(type == 1 ? "Server map" : "Invalid riff type"), 1);
    }
}

TEST_F(DnBloatDispatch, ATypeWithoutAnExpanderIsStoredAsReceivedAndLoggedOnce) {
    // Makes sure that type 5 has no expander, whatever was registered before.
    DnBloatRegister(DnBloatModel5, nullptr);
    LogLines log(2);
    for (int i = 0; i < 3; ++i) {
        bool failed = true;
        TArray<uint8_t> expanded;
        Run(Chunk(5), &failed, &expanded);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(expanded.Empty());
    }
    EXPECT_EQ(log.Count("no expander for type 5"), 1);
}

TEST(DnBloat, MutatedHeadersNeverStopTheProgram) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(34);
    const Bytes seeds[] = {Chunk(3), Of("ATEXabcd"), Of("ATTXabcd"), Chunk(8)};
    for (int round = 0; round < 4000; ++round) {
        Bytes data = seeds[round % 4];
        // Lengths run from 0 to 9, which cuts the seeds anywhere inside their headers or pads the
        // 8-byte ones with a zero.
        data.resize(rng() % 10);
        for (auto& b : data)
            if (rng() % 4 == 0) b = uint8_t(rng());
        bool failed = false;
        TArray<uint8_t> expanded;
        const uint32_t type = DnBloatGetType(uint32_t(data.size()), data.data());
        EXPECT_LT(type, DnBloatTypeCount);
        DnBloatFile(1, uint32_t(data.size()), data.data(), &failed, &expanded, nullptr);
        // Refusal must agree with the type found: server maps and bad chunks fail, and the other
        // types, files of type none included, do not.
        EXPECT_EQ(failed, type == DnBloatServerMap || type == DnBloatBadChunk);
    }
}

}  // namespace
