/*
 * Checks the run-length glyph streams and the readers built on them. A stream is a sequence of
 * nibbles, low one first: header, mode, then runs. FntRleBegin reads the header, and pixels are
 * then taken singly, by run or by skipping, all moving the same position. FntRleCheck reports bad
 * data by returning 0, while the unchecked calls treat it as fatal, so data from outside has to
 * pass a check first. The last tests read whole glyph ranges, both intact and randomly damaged.
 */
#include "image/font/fntrle.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/font/fntbuiltin.h"
#include "image/font/fntglyph.h"
#include "image/font/fntrange.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Resets the reader and takes pixels until FntRleNext returns 0. The reader is left at the end of
// the stream, where the caller can ask FntRleEnd for the length.
std::vector<uint32_t> DecodeAll(const Bytes& s, FntRle* rle) {
    *rle = FntRle{};
    FntRleBegin(rle, s.data(), s.data() + s.size());
    std::vector<uint32_t> pixels;
    uint32_t v;
    while (FntRleNext(rle, &v)) pixels.push_back(v);
    return pixels;
}

// The fields after bytes are the expected results; length is the number of bytes the stream
// occupies. For "two-level 255" the nibbles are 0 (top), 2 (width 3), 0 (height 1), 15 (mode), 2
// (a run of 3), and a padding 0 completes the third byte.
struct StreamCase {
    const char* name;
    Bytes bytes;
    uint32_t top, width, height, mode;
    std::vector<uint32_t> pixels;
    uint32_t length;
};

// Streams written by hand from the format: header nibbles, mode, runs.
const StreamCase kStreams[] = {
    {"two-level 255", {0x20, 0xF0, 0x02}, 0, 3, 1, 15, {255, 255, 255}, 3},
    // Top 0x5B: low nibble 0xB (>= 8) takes the high nibble 5: 3 + 8 * 5 = 43; width
    // starts in the next byte: 1 -> 2; height 0 -> 1; mode 0; runs 1 (0) then 1 (255).
    {"whole-byte top", {0x5B, 0x01, 0x00, 0x00}, 43, 2, 1, 0, {0, 255}, 4},
    // Graded: width 3 height 1, mode 1; index 7 (189), index 15 run 2.
    {"graded", {0x20, 0x10, 0xF7, 0x01}, 0, 3, 1, 1, {189, 255, 255}, 4},
    // A run of 20 in mode 0: nibbles 15, 4 (16 + 4); width 20 (value 19 = 0xB | 2 << 3).
    {"continued run", {0xB0, 0x02, 0xF0, 0x04}, 0, 20, 1, 0, std::vector<uint32_t>(20, 0), 4},
};

class StreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamTest, DecodesHeaderPixelsAndLength) {
    const StreamCase& c = GetParam();
    FntRle rle;
    const std::vector<uint32_t> pixels = DecodeAll(c.bytes, &rle);
    EXPECT_EQ(rle.top, c.top);
    EXPECT_EQ(rle.width, c.width);
    EXPECT_EQ(rle.height, c.height);
    EXPECT_EQ(rle.mode, c.mode);
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(FntRleEnd(&rle) - c.bytes.data(), c.length);
    EXPECT_EQ(FntRleCheck(c.bytes.data(), c.bytes.size(), 0), c.length);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, testing::ValuesIn(kStreams),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names. The cast is needed because isalnum is undefined
                             // for negative char values.
                             for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(FntRle, RunsAndSkipsWalkTheSamePixels) {
    const Bytes s = {0x20, 0x10, 0xF7, 0x01};
    FntRle rle{};
    FntRleBegin(&rle, s.data(), s.data() + s.size());
    uint32_t v = 0, n = 0;
    ASSERT_EQ(FntRleNextRun(&rle, &v, &n), 1);
    EXPECT_EQ(v, 189u);
    EXPECT_EQ(n, 1u);
    // Takes the first half of the two-pixel run of 255, so the next read must continue inside that
    // run.
    ASSERT_EQ(FntRleSkip(&rle, 1), 1);
    ASSERT_EQ(FntRleNext(&rle, &v), 1);
    EXPECT_EQ(v, 255u);
    EXPECT_EQ(FntRleNext(&rle, &v), 0);
    EXPECT_EQ(FntRleSkip(&rle, UINT32_MAX), 0);
}

struct BadCase {
    const char* name;
    Bytes bytes;
};

const BadCase kBad[] = {
    {"invalid mode", {0x20, 0x30, 0x02}},       // mode 3
    {"run past pixels", {0x20, 0xF0, 0x05}},    // run 6 of 3 pixels
    {"past the end", {0x20, 0xF0}},             // no run nibble
    {"endless run", {0x20, 0xF0, 0xFF, 0xFF}},  // continuation runs off the data
    {"empty", {}},
};

TEST(FntRle, MalformedStreamsFailTheCheckAndAreFatalUnchecked) {
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FntRleCheck(c.bytes.data(), c.bytes.size(), 0), 0u);
        // With no bytes there is no stream to begin, so only the check is tried.
        if (c.bytes.empty()) continue;
        FntRle rle{};
        // Both calls sit in one parenthesised comma expression, because the failure may come from
        // the header or only once the runs are walked. Skipping UINT32_MAX pixels forces the whole
        // stream to be read.
        EXPECT_FATAL((FntRleBegin(&rle, c.bytes.data(), c.bytes.data() + c.bytes.size()),
                      FntRleSkip(&rle, UINT32_MAX)),
                     nullptr);
    }
}

TEST(FntBuiltin, ParsesInto94GlyphsEndingAtTheDataEnd) {
    size_t size = 0;
    const uint8_t* data = FntBuiltinData(&size);
    FntHash table;
    // The result is the code after the last glyph: 94 glyphs from 33 end at 127.
    const uint32_t end = FntRangeRead(&table, {data, size}, kFntBuiltinFirst, 0);
    EXPECT_EQ(end, 127u);
    uint32_t count = 0, code = 0, maxBottom = 0, maxWidth = 0;
    for (FntHashSlot* s = FntHashNext(&table, nullptr, &code); s; s = FntHashNext(&table, s, &code)) {
        ++count;
        FntRle rle{};
        FntRleBegin(&rle, data + s->glyph.offset, data + size);
        // A glyph must fit its cell including the empty rows above it, hence top plus height.
        maxBottom = std::max(maxBottom, rle.top + rle.height);
        maxWidth = std::max(maxWidth, rle.width);
    }
    EXPECT_EQ(count, 94u);
    EXPECT_LE(maxBottom, kFntBuiltinCellHeight);
    EXPECT_LE(maxWidth, kFntBuiltinCellWidth);
    FntHash checked;
    EXPECT_TRUE(FntRangeReadChecked(&checked, {data, size}, 33, 127, 0));
    EXPECT_FALSE(FntRangeReadChecked(&checked, {data, size}, 33, 126, 0)) << "94 codes need end 127";
    EXPECT_FALSE(FntRangeReadChecked(&checked, {data, size - 1}, 33, 127, 0)) << "data ends inside a stream";
}

// Seeded mutation loop over range reading: whatever is accepted is used as a font
// uses it (sizes, profiles, blits).
TEST(FntRange, MutatedDataFailsOrReadsWithinBounds) {
    size_t size = 0;
    const uint8_t* data = FntBuiltinData(&size);
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 rng(79);
    uint32_t accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        Bytes file(data, data + size);
        // Overwrites one to four bytes; about a third of the rounds also cut the data short,
        // keeping at least one byte.
        for (int n = int(rng() % 4) + 1; n > 0; --n) file[rng() % file.size()] = uint8_t(rng());
        if (rng() % 3 == 0) file.resize(rng() % file.size() + 1);
        FntHash table;
        // The end of 0x200 leaves room for damaged data that splits into more than the usual 94
        // glyphs.
        if (!FntRangeReadChecked(&table, {file.data(), file.size()}, 33, 0x200, 0)) continue;
        ++accepted;
        uint8_t band[64 * 32] = {};
        uint32_t code = 0;
        for (FntHashSlot* s = FntHashNext(&table, nullptr, &code); s; s = FntHashNext(&table, s, &code)) {
            FntGlyphProfile(&s->glyph, {file.data(), file.size()}, 18, 21, 128, true);
            const FntClip clip{0, 0, 64, 32};
            FntGlyphBlit(&s->glyph, {file.data(), file.size()}, band, 64, &clip);
        }
    }
    // Without an accepted round the loop would never have exercised the profile and blit calls.
    EXPECT_GT(accepted, 0u);
}

}  // namespace
