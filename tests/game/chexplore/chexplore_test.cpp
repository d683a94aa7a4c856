// Explored area and map completion: the band decoder's runs, the transfer in
// pieces, marking cells around the player, the completion sets, and what the
// server cannot make the client allocate.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/notify/uinotify.h"
#include "game/chexplore/chexplore.h"
#include "game/chmsg/topictest.h"
#include "support/loglines.h"

namespace {

using namespace chtopic;

// Transfer bytes as the data words of message 138 (little-endian, zero padded).
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    // Rounds up to whole words, so 6 bytes take 2 words and the spare bytes stay 0.
    std::vector<uint32_t> w((bytes.size() + 3) / 4);
    for (size_t i = 0; i < bytes.size(); ++i) w[i / 4] |= uint32_t{bytes[i]} << (8 * (i % 4));
    return w;
}

// A band: its 16-bit length, then the run bytes.
std::vector<uint8_t> Band(const std::vector<uint8_t>& runs) {
    // Sized once and copied into: GCC 12 at -O3 reports a false out-of-bounds copy
    // inside vector::insert when it inlines the growth of a 2-byte vector.
    std::vector<uint8_t> b(2 + runs.size());
    // The length goes low byte first and does not count its own two bytes.
    b[0] = uint8_t(runs.size());
    b[1] = uint8_t(runs.size() >> 8);
    std::copy(runs.begin(), runs.end(), b.begin() + 2);
    return b;
}

std::vector<uint32_t> Span(uint32_t from, uint32_t to) {
    std::vector<uint32_t> r;
    for (uint32_t k = from; k < to; ++k) r.push_back(k);
    return r;
}

class ChExplore : public ::testing::Test {
protected:
    ChExplore() : feed_({138, 139, 140, 149, 150, 154}, [this](const void* r) { ChCliExploreApply(s_, r); }) {}
    void Transfer(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
        // Message 139 has to come first, because it announces the size in bytes that the data of
        // message 138 is measured against. The data then follows in pieces of at most 64 words.
        feed_.Send(139, {width, height, uint32_t(bytes.size())});
        const std::vector<uint32_t> w = Words(bytes);
        for (size_t at = 0; at < w.size(); at += 64)
            feed_.Send(138, {std::vector<uint32_t>(w.begin() + at, w.begin() + std::min(w.size(), at + 64))});
    }
    std::vector<uint32_t> SetBits() {
        std::vector<uint32_t> bits;
        // Cells are packed 32 to a word, row after row, so cell (x, y) is bit y * width + x.
        for (uint32_t k = 0; k < 32 * s_.cells.Count(); ++k)
            if ((s_.cells[k / 32] >> (k % 32)) & 1) bits.push_back(k);
        return bits;
    }

    ChCliExploreState s_;
    Notices notices_;
    Feed feed_;
};

struct BandCase {
    const char* name;
    std::vector<uint8_t> runs;
    std::vector<uint32_t> set;  // bits of band 0 set afterwards
};

class ChExploreBands : public ChExplore, public ::testing::WithParamInterface<BandCase> {};

TEST_P(ChExploreBands, RunsAlternateClearAndSetFromTheFirstRun) {
    // A band covers 16 rows, here 64 * 16 = 1024 bits. Height 32 has room for two bands but only
    // one is sent, so the second must stay clear.
    Transfer(64, 32, Band(GetParam().runs));
    EXPECT_EQ(s_.size.width, 64u);
    EXPECT_EQ(s_.size.height, 32u);
    EXPECT_EQ(s_.cells.Count(), 64u);
    EXPECT_EQ(SetBits(), GetParam().set);
}

// The runs {2, 3, 0} clear 2 bits, set 3 + 1 = 4 (bits 2 to 5) and clear one more. A byte of 255
// carries on into the next: {255, 10, 0} clears 265 and sets bit 265, and {0, 255, 10, 0} sets 255
// + 10 + 1 = 266 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChExploreBands,
    ::testing::Values(BandCase{"FirstRunIsTheSumLaterRunsOneMore", {2, 3, 0}, {2, 3, 4, 5}},
                      BandCase{"FirstRunContinuesOver255", {255, 10, 0}, {265}},
                      BandCase{"LaterRunContinuesOver255", {0, 255, 10, 0}, Span(0, 266)},
                      BandCase{"ARunPastTheBandIsCut", {0, 255, 255, 255, 255, 255}, Span(0, 1024)},
                      BandCase{"NoRunsLeaveTheBandClear", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChExplore, EachBandStartsWhereThePreviousBandsBytesEnd) {
    std::vector<uint8_t> bytes = Band({0, 0});         // band 0: bit 0
    const std::vector<uint8_t> second = Band({5, 1});  // band 1: bits 5 and 6
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<uint8_t> third = Band({0, 0});   // height 40: no third band
    bytes.insert(bytes.end(), third.begin(), third.end());
    Transfer(32, 40, bytes);
    // At width 32 a band is 512 bits. Height 40 holds two full bands and 8 rows more; the third
    // band's bytes do not touch those rows.
    EXPECT_EQ(s_.cells.Count(), 40u);
    EXPECT_EQ(SetBits(), (std::vector<uint32_t>{0, 512 + 5, 512 + 6}));
}

TEST_F(ChExplore, AnEmptyTransferEmptiesTheSetAtOnceWithTheNewSize) {
    Transfer(32, 16, Band({0, 31}));
    ASSERT_EQ(SetBits().size(), 32u);
    // With a size of 0 there is no data to wait for, so the new size of 96 * 2 / 32 = 6 words
    // applies without a message 138.
    feed_.Send(139, {96u, 2u, 0u});
    EXPECT_EQ(s_.size.width, 96u);
    EXPECT_EQ(s_.size.height, 2u);
    EXPECT_EQ(s_.cells.Count(), 6u);
    EXPECT_TRUE(SetBits().empty());
}

TEST_F(ChExplore, RefusedSizesAndDataPastTheTransferAreLoggedAndDropped) {
    Transfer(32, 16, Band({0, 31}));
    struct Case {
        uint32_t width, height, size;
    };
    // 48 is no multiple of 32. The next two products, 2^32 and 2^37, would both wrap to 0 in 32
    // bits and slip under a limit checked that way. The last one asks for one byte too many.
    for (const Case& c : {Case{48, 16, 4}, Case{65536, 65536, 4}, Case{0x80000000u, 64, 4},
                          Case{32, 16, ChCliExploredTransferMax + 1}}) {
        LogLines log(2);
        feed_.Send(139, {c.width, c.height, c.size});
        feed_.Send(138, {std::vector<uint32_t>{1}});
        // One line is for the refused size and one for the data, which has no transfer to belong
        // to.
        EXPECT_EQ(log.Take().size(), 2u) << c.width << " x " << c.height;
        EXPECT_EQ(s_.size.width, 32u);
        EXPECT_EQ(s_.cells.Count(), 16u);
        EXPECT_EQ(SetBits().size(), 32u);
    }
}

TEST_F(ChExplore, DataInPiecesIsClippedToTheAnnouncedSize) {
    // 6 bytes announced; two words sent, the last two bytes beyond the size ignored.
    feed_.Send(139, {64u, 16u, 6u});
    feed_.Send(138, {std::vector<uint32_t>{0x00010004u}});  // length 4, runs {1, 0
    EXPECT_EQ(s_.writePos, 4u);
    feed_.Send(138, {std::vector<uint32_t>{0xFFFF0003u}});  // 3 (then 2 bytes past the size)
    // The size returns to 0 once all the announced bytes are in, which is also when the cells are
    // decoded.
    EXPECT_EQ(s_.transferSize, 0u);
    EXPECT_EQ(SetBits(), (std::vector<uint32_t>{1, 6}));  // runs 1 clear, 0+1 set, 3+1 clear, 0+1 set
}

TEST_F(ChExplore, WalkingMarksTheCellsAroundThePlayerClampedToTheSet) {
    feed_.Send(139, {64u, 4u, 0u});
    notices_.Take();
    feed_.Send(140, {0u, 0u});
    // The neighbours of (0, 0) with negative coordinates are cut off, leaving two cells in row 0
    // and two in row 1.
    EXPECT_EQ(SetBits(), (std::vector<uint32_t>{0, 1, 64, 65}));
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyExploredCells});
    ChCliExploreReset(s_);
    feed_.Send(139, {64u, 4u, 0u});
    feed_.Send(140, {63u, 3u});
    EXPECT_EQ(SetBits(), (std::vector<uint32_t>{2 * 64 + 62, 2 * 64 + 63, 3 * 64 + 62, 3 * 64 + 63}));
    EXPECT_TRUE(ChCliIsCellExplored(s_, 63, 3));
    EXPECT_FALSE(ChCliIsCellExplored(s_, 61, 3));

    LogLines log(2);
    // As a plain bit number, 1 * 64 + 70 = 134 would land inside the set, in row 2, so x has to be
    // checked against the width by itself.
    feed_.Send(140, {70u, 1u});
    feed_.Send(140, {1u, 4u});
    EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(ChExplore, CompletionBitsSetClearAndTrimTrailingWords) {
    feed_.Send(150, {70u, 0x3u});
    feed_.Send(150, {3u, 0x1u});
    EXPECT_EQ(ChCliGetMapCompletion(s_, 70), 3u);
    // The value is not the mask: 0x1 alone reads as 2, 0x3 as 3, and 0x6 further down, which lacks
    // 0x1, as 0.
    EXPECT_EQ(ChCliGetMapCompletion(s_, 3), 2u);
    EXPECT_EQ(s_.maps[0].Count(), 3u);
    feed_.Send(150, {70u, 0x0u});
    // Map 70 needed words 0 to 2. Without it only map 3 in word 0 is left, and the second set has
    // nothing.
    EXPECT_EQ(s_.maps[0].Count(), 1u);  // down to the last nonzero word
    EXPECT_EQ(s_.maps[1].Count(), 0u);
    EXPECT_EQ(ChCliGetMapCompletion(s_, 70), 0u);
    EXPECT_EQ(ChCliGetMapCompletion(s_, 5000), 0u);

    feed_.Send(150, {9u, 0x4 | 0x2u});
    EXPECT_EQ(ChCliGetMapCompletion2(s_, 9), 1u);
    EXPECT_EQ(ChCliGetMapCompletion(s_, 9), 0u);
    notices_.Keep(UiNotifyMapBit5, 8);
    notices_.Take();
    feed_.Send(154, {65535u, 7u});
    EXPECT_EQ(s_.maps[4].Count(), 2048u);
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Word(0), 65535u);
    EXPECT_EQ(n[0].Word(1), 7u);

    feed_.Send(149, {std::vector<uint32_t>{1}, std::vector<uint32_t>{}, std::vector<uint32_t>{2, 4},
                     std::vector<uint32_t>{}, std::vector<uint32_t>{8}});
    EXPECT_EQ(ChCliGetMapCompletion(s_, 0), 2u);
    // Map 34 is bit 2 of word 1, the value 4 in the third list.
    EXPECT_EQ(ChCliGetMapCompletion2(s_, 34), 2u);
    EXPECT_EQ(ChCliGetMapSet(s_, 5)->Count(), 1u);
}

TEST(ChExploreMutation, MutatedMessagesNeverReachAFatalCheck) {
    Notices notices;
    ChCliExploreState s;
    MutationLoop({138, 139, 140, 149, 150, 154}, 126, 3000, [&](const void* r) { ChCliExploreApply(s, r); },
                 [](std::mt19937& rng) -> uint32_t {
                     // Mixes plausible sizes (multiples of 32 up to 128), small coordinates and
                     // map numbers, and words that read as a band length with runs, so that some
                     // transfers get as far as decoding.
                     switch (rng() % 4) {
                     case 0: return 32 * (rng() % 5);
                     case 1: return rng() % 70;
                     case 2: return uint32_t(rng() % 2 ? 0x00FF0010u : 0x00030004u);
                     default: return HostileNumber(rng);
                     }
                 });
    // Multiplied in 64 bits so that a product too large for 32 bits cannot wrap and pass.
    EXPECT_LE(uint64_t{s.size.width} * s.size.height, ChCliExploredCellsMax);
}

}  // namespace
