// Match score series: tables and rows built from the collected words, the
// enumeration and columns, and collections that do not match what follows.
#include <gtest/gtest.h>

#include "client/notify/uinotify.h"
#include "game/chmsg/topictest.h"
#include "game/chscore/chscore.h"
#include "support/loglines.h"

namespace {

using namespace chtopic;

class ChScore : public ::testing::Test {
protected:
    ChScore() : feed_({192, 193, 194, 195}, [this](const void* r) { ChCliScoreApply(s_, r); }) {}
    // Consecutive numbers make a value in a column tell which collected word it came from.
    void Data(uint32_t from, uint32_t n) {
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < n; ++k) w.push_back(from + k);
        feed_.Send(192, {w});
    }
    std::vector<uint32_t> Column(uint32_t series, uint32_t column) {
        TArray<uint32_t> out;
        ChCliScoreColumn(s_, series, column, &out);
        return std::vector<uint32_t>(out.begin(), out.end());
    }

    ChCliScoreState s_;
    Notices notices_;
    Feed feed_;
};

// Two series, two rows and three columns need 2 * 2 * 3 = 12 words, here split over two data
// messages. Series 0 takes 100 to 105 and series 2 takes 106 to 111, so column 1 of series 2 holds
// 107 and 110.
TEST_F(ChScore, MaskOfTwoSeriesWithTwoRowsConsumesTwelveWordsSeriesBySeries) {
    Data(100, 5);
    Data(105, 7);
    feed_.Send(194, {0b101u, 2u});
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyScoreTable});
    EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103}));
    EXPECT_EQ(Column(0, 2), (std::vector<uint32_t>{102, 105}));
    EXPECT_EQ(Column(2, 1), (std::vector<uint32_t>{107, 110}));
    EXPECT_TRUE(Column(1, 0).empty());
    EXPECT_EQ(s_.data.Count(), 0u);
    EXPECT_EQ(s_.rowCount, 2u);
}

// Row 2 is the third row, so series 1, absent until now, gets two zero rows in front of 7, 8, 9.
TEST_F(ChScore, ARowForANewSeriesGrowsItWithZeroedRows) {
    Data(0, 6);
    feed_.Send(194, {0b1u, 2u});
    notices_.Keep(UiNotifyScoreRow, 4);
    notices_.Take();
    Data(7, 3);
    feed_.Send(195, {2u, 0b10u});
    EXPECT_EQ(Column(1, 0), (std::vector<uint32_t>{0, 0, 7}));
    EXPECT_EQ(Column(1, 2), (std::vector<uint32_t>{0, 0, 9}));
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Word(0), 3u);
}

TEST_F(ChScore, EnumerationSkipsEmptySeriesAndSeriesZeroLooksLikeTheEnd) {
    Data(0, 3);
    feed_.Send(194, {0b10u, 1u});
    uint32_t it = 0;
    EXPECT_EQ(ChCliEnumScoreSeries(s_, &it), 1u);
    EXPECT_EQ(ChCliEnumScoreSeries(s_, &it), 0u);
    Data(0, 6);
    // Bits 0 and 31: two series of one row take 6 words. The return value 0 stands for series 0
    // first and for the end last, so it alone cannot stop a loop.
    feed_.Send(194, {0x80000001u, 1u});
    it = 0;
    EXPECT_EQ(ChCliEnumScoreSeries(s_, &it), 0u);  // series 0
    EXPECT_EQ(ChCliEnumScoreSeries(s_, &it), 31u);
    EXPECT_EQ(ChCliEnumScoreSeries(s_, &it), 0u);
}

TEST_F(ChScore, WordsThatDoNotMatchAreLoggedDroppedAndForgotten) {
    Data(0, 6);
    feed_.Send(194, {0b1u, 2u});
    struct Case {
        uint32_t words, msg, a, b;
    };
    // In turn: 5 words where 6 are needed; row 5 of a table with two rows; 6 words for a row that
    // takes 3; and 32 series * 0x40000000 rows * 3 columns, a product that wraps to 0 in 32 bits
    // and would then match the 0 words collected.
    for (const Case& c : {Case{5, 194, 0b1, 2}, Case{3, 195, 5, 0b1}, Case{6, 195, 2, 0b1},
                          Case{0, 194, 0xFFFFFFFF, 0x40000000}}) {
        LogLines log(2);
        Data(50, c.words);
        feed_.Send(c.msg, {c.a, c.b});
        EXPECT_EQ(log.Take().size(), 1u) << c.msg;
        // Refused words are dropped too, so they cannot shift the next table.
        EXPECT_EQ(s_.data.Count(), 0u);
        EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{0, 3}));
        EXPECT_EQ(s_.rowCount, 2u);
    }
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyScoreTable});
}

TEST_F(ChScore, CollectedWordsAreBounded) {
    LogLines log(2);
    const std::vector<uint32_t> words(64, 1);
    const ChWords chunk{reinterpret_cast<const uint8_t*>(words.data()), 64};
    // Filling the collection to the exact limit takes a limit that is a multiple of 64. The 64
    // words after that are refused with one line.
    for (uint32_t k = 0; k < ChCliScoreDataMax / 64; ++k) ASSERT_TRUE(ChCliOnScoreData(s_, chunk));
    Data(0, 64);
    EXPECT_EQ(s_.data.Count(), ChCliScoreDataMax);
    EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(ChScore, TheHeaderCarriesItsTexts) {
    std::u16string t1, t2;
    uint32_t third = 0;
    notices_.during = [&](uint32_t, const void* p) {
        const auto* n = static_cast<const ChCliScoreHeaderNotice*>(p);
        t1 = n->text1;
        t2 = n->text2;
        third = n->third;
    };
    feed_.Send(193, {1u, 2u, 3u, std::u16string(u"red"), std::u16string(u"")});
    EXPECT_EQ(t1, u"red");
    EXPECT_EQ(t2, u"");
    EXPECT_EQ(third, 3u);
}

TEST(ChScoreMutation, MutatedMessagesNeverReachAFatalCheck) {
    Notices notices;
    ChCliScoreState s;
    // Two draws in three are below 8, so masks and row counts stay small enough to match the
    // collected words at times.
    MutationLoop({192, 193, 194, 195}, 132, 3000, [&](const void* r) { ChCliScoreApply(s, r); },
                 [](std::mt19937& rng) -> uint32_t { return rng() % 3 ? rng() % 8 : HostileNumber(rng); });
}

}  // namespace
