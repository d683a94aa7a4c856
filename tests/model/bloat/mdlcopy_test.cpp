// Checked copies of source chunks and the failure report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/bloat/mdlcode.h"
#include "model/bloat/mdlcopy.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the copy functions that test a chunk's size and head before passing its bytes on, and the
// report made when a chunk fails. Each table row gives a source, the expected verdict and the
// expected output, and a refused chunk must leave the output empty.
TEST(ModelCopyTest, VersionedCopies) {
    struct Case {
        Bytes source;
        bool keep, ok;
        Bytes out;
    } cases[] = {
        {{}, false, true, {}},
        {{1, 0, 0, 0, 'a', 0}, false, true, {'a', 0}},
        {{1, 0, 0, 0, 7}, true, true, {1, 0, 0, 0, 7}},
        {{2, 0, 0, 0, 7}, true, false, {}},  // an extra data chunk of version 2
        {{1, 0}, false, false, {}},
    };
    for (const Case& c : cases) {
        // Empty input succeeds with empty output. Otherwise four bytes of version come first: keep
        // = false strips them, so {1, 0, 0, 0, 'a', 0} gives {'a', 0}, and {1, 0} is too short to
        // hold them.
        Bytes out;
        EXPECT_EQ(MdlDecompVersionedCopy(c.source.data(), uint32_t(c.source.size()), c.keep, &out), c.ok);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ModelCopyTest, CollisionChunks) {
    Bytes lines = {2, 0, 0, 0, 1, 0, 0, 0};
    lines.resize(24, 9);
    Bytes surfaces = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0};
    surfaces.resize(40, 3);
    struct Case {
        // A function pointer, so both copy functions share one table.
        bool (*copy)(const uint8_t*, uint32_t, Bytes*);
        Bytes source;
        bool ok;
        size_t outSize;
    } cases[] = {
        {MdlDecompCollisionLines, {}, true, 0},
        {MdlDecompCollisionLines, lines, true, 24},
        {MdlDecompCollisionLines, Bytes(lines.begin(), lines.end() - 1), false, 0},
        {MdlDecompCollisionLines, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {MdlDecompCollisionSurfaces, {1, 0, 0, 0}, true, 0},
        {MdlDecompCollisionSurfaces, surfaces, true, 40},
        {MdlDecompCollisionSurfaces, Bytes(surfaces.begin(), surfaces.end() - 1), false, 0},
        {MdlDecompCollisionSurfaces, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {MdlDecompCollisionSurfaces, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(c.copy(c.source.data(), uint32_t(c.source.size()), &out), c.ok) << c.source.size();
        // Source and output sizes can differ on success: the 4-byte surface source is accepted but
        // yields nothing.
        EXPECT_EQ(out.size(), c.outSize);
    }
}

TEST(ModelCopyTest, FailureReport) {
    const Bytes source = {2, 0, 0, 0, 0x41};
    // The checksum by hand: h = (h ^ k ^ (k << 2)) << 1 from 0xA20B56F5.
    uint32_t h = 0xA20B56F5u;
    // A zero byte still shifts h, so zeros count as well. The cast keeps the arithmetic unsigned.
    for (uint8_t k : source) h = (h ^ k ^ (uint32_t(k) << 2)) << 1;
    char expected[32];
    snprintf(expected, sizeof(expected), "checksum %x", h);
    LogLines log(2);
    // Starts with three bytes to show that the report clears a partly written output.
    Bytes output = {1, 2, 3};
    MdlDecompReportFailure(u"arm.mdl", 3006, &output, uint32_t(source.size()), source.data(), 0);
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Model Decomp failed on 'arm.mdl' chunk 3006 size 5 flags 0",
                                                    expected}));
    EXPECT_EQ(MdlDecompChecksum(source.data(), 5), h);
}

}  // namespace
