// Download progress: the smoother's average file size and release cap, the rate meter
// with its idle decay, the stages, the periodic flush and the status texts, on the
// executive's clock seam.
#include "client/dntrack/dntrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "client/download/dnapi.h"

namespace {

// Drives the download tracker with hand-made statistics and a clock that moves when a test moves
// it, so rates, averages and flush times can be worked out exactly. The clock, the baseline and
// the list of flushes are globals, because the hooks given to the tracker capture nothing. A test
// sets the baseline, begins tracking, then takes readings through Get while advancing g_now.
// TearDown must undo the hooks, since they would otherwise carry over into the next test.
uint32_t g_now = 1000;
std::vector<uint32_t> g_flushes;
FcStats g_baseline{};

class DnTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        g_flushes.clear();
        g_baseline = {};
        ExeTimeSetRawSourceForTest([] { return g_now; });
        // The tracker takes its starting counts from this source when tracking begins, so a test
        // that wants a baseline sets it before DnTrackBegin.
        DnTrackSetStatsSource([](FcStats* s) {
            *s = g_baseline;
            return 0u;
        });
        DnTrackSetFlushSink([](uint32_t flag) { g_flushes.push_back(flag); });
    }
    void TearDown() override {
        // Ends tracking while the sink is still in place, because the end of tracking can flush
        // once more. Downloads are enabled again for the tests that follow the one that turns them
        // off.
        DnTrackEnd();
        DnEnable(true);
        DnTrackSetStatsSource(nullptr);
        DnTrackSetFlushSink(nullptr);
        ExeTimeSetRawSourceForTest(nullptr);
    }
    DnTrackReading Get(uint32_t status, const FcStats& s) {
        DnTrackReading r;
        DnTrackGet(status, s, &r);
        return r;
    }
};

// Fills the four counters that most cases need; the rest stay zero until a test sets them.
FcStats Stats(uint32_t created, uint32_t finished, uint32_t released, uint32_t totalBytes) {
    FcStats s{};
    s.created = created;
    s.finished = finished;
    s.released = released;
    s.totalBytes = totalBytes;
    return s;
}

TEST_F(DnTrackTest, AverageFileSizeStartsAtTheAssumedSizeAndBlendsOverThirtyTwoDownloads) {
    DnTrackBegin(false, false);
    EXPECT_EQ(DnTrackAverageFileSize(Stats(10, 0, 0, 0)), 15360);
    // Eight of the 32 downloads needed for a full average: 15360 + (40000 - 15360) * 8 / 32 =
    // 21520.
    EXPECT_EQ(DnTrackAverageFileSize(Stats(10, 8, 8, 8 * 40000)), 21520);
    // Files that needed no download do not count, nor the bytes of the file arriving.
    FcStats s = Stats(10, 8, 8, 8 * 40000 + 777);
    s.finishedNoDownload = 4;
    s.received = 777;
    // Eight finished less four without a download leaves 4, and the 777 bytes of the unfinished
    // file are taken off, so the measured average is 320000 / 4 = 80000. 491520 is 32 * 15360, and
    // the result is 23440.
    EXPECT_EQ(DnTrackAverageFileSize(s), ((80000 - 15360) * 4 + 491520) / 32);
    // From 32 downloads on the assumed size has no weight left, and the plain average of 1000
    // remains.
    EXPECT_EQ(DnTrackAverageFileSize(Stats(100, 40, 40, 40 * 1000)), 1000);
}

TEST_F(DnTrackTest, TheBaselineIsSubtracted) {
    g_baseline = Stats(5, 5, 5, 500000);
    DnTrackBegin(false, false);
    // Less the baseline this is 8 downloads with 320000 bytes, the same case as in the test
    // before, hence the same 21520.
    EXPECT_EQ(DnTrackAverageFileSize(Stats(13, 13, 5, 500000 + 8 * 40000)), 21520);
}

TEST_F(DnTrackTest, TheValueFollowsTheBytesUnderTheReleaseCapAndEndsAtFullOnlyWhenAllAreReleased) {
    DnTrackBegin(false, false);
    // Ten files, nothing arrived yet: value 0, stage downloading, 10 remaining.
    DnTrackReading r = Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(r.stage, DnStageDownloading);
    EXPECT_EQ(r.filesRemaining, 10);
    // Half of the bytes arrived but nothing is released: the cap of one file's share
    // holds the value back.
    g_now += 1000;
    r = Get(2, Stats(10, 5, 0, 5 * 15360));
    EXPECT_GT(r.value, 0u);
    // The value runs from 0 to 4096. With none of ten files released the cap is one file's share,
    // rounded: 4101 / 10 = 410, although about half of the bytes are there.
    EXPECT_LE(r.value, (1u * 4096 + 5) / 10);
    // Five released: the value may pass half.
    g_now += 1000;
    r = Get(2, Stats(10, 5, 5, 5 * 15360));
    // Five releases raise the cap, so the value may now pass the 410 that held it before.
    EXPECT_GT(r.value, 410u);
    EXPECT_LT(r.value, 4096u);
    EXPECT_EQ(r.percent, r.value * 100 / 4096);
    EXPECT_EQ(r.filesRemaining, 5);
    // Everything finished but not released: decompressing.
    g_now += 1000;
    r = Get(2, Stats(10, 10, 8, 10 * 15360));
    EXPECT_EQ(r.stage, DnStageDecompressing);
    // Every created file released: full, loading, and it stays full.
    g_now += 1000;
    r = Get(3, Stats(10, 10, 10, 10 * 15360));
    EXPECT_EQ(r.value, 4096u);
    EXPECT_EQ(r.percent, 100u);
    EXPECT_EQ(r.stage, DnStageLoading);
    EXPECT_EQ(r.filesRemaining, 0);
    // Two more files are created after the bar was full; the value must not fall back from 4096.
    r = Get(2, Stats(12, 10, 10, 10 * 15360));
    EXPECT_EQ(r.value, 4096u);
}

TEST_F(DnTrackTest, WhileWaitingNothingMovesAndTheCountIsUnknown) {
    DnTrackBegin(true, false);
    // The counts say that everything is released, yet waiting keeps the value at 0 and the number
    // of files at -1, which stands for unknown.
    DnTrackReading r = Get(2, Stats(10, 10, 10, 1000));
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(r.filesRemaining, -1);
    DnTrackClearWaiting();
    FcStats s = Stats(10, 10, 10, 1000);
    // The statistics carry a waiting mark of their own, which hides the count even after the
    // tracker's wait was cleared.
    s.waiting = 1;
    EXPECT_EQ(Get(2, s).filesRemaining, -1);
    s.waiting = 0;
    r = Get(2, s);
    EXPECT_EQ(r.value, 4096u);
    EXPECT_EQ(r.filesRemaining, 0);
}

TEST_F(DnTrackTest, StagesByStatus) {
    DnTrackBegin(false, false);
    EXPECT_EQ(Get(0, Stats(1, 0, 0, 0)).stage, DnStageConnecting);
    EXPECT_EQ(Get(1, Stats(1, 0, 0, 0)).stage, DnStageConnecting);
    EXPECT_EQ(Get(4, Stats(1, 0, 0, 0)).stage, DnStageFailed);
    EXPECT_EQ(Get(4, Stats(1, 0, 0, 0)).bytes, 0u);
}

TEST_F(DnTrackTest, TheRateFollowsTheSamplesAndFallsWhenDataStopsArriving) {
    DnTrackBegin(false, false);
    uint32_t bytes = 0;
    uint32_t rate = 0;
    for (int i = 0; i < 10; ++i) {
        // Ten samples of 20480 bytes, one per second, settle at exactly 20480 bytes per second.
        g_now += 1000;
        bytes += 20480;
        rate = Get(2, Stats(100, 1, 0, bytes)).rate;
    }
    EXPECT_EQ(rate, 20480u);
    // Two average intervals of silence change nothing; longer ones lower the rate.
    g_now += 2000;
    EXPECT_EQ(Get(2, Stats(100, 1, 0, bytes)).rate, 20480u);
    g_now += 5000;
    const uint32_t later = Get(2, Stats(100, 1, 0, bytes)).rate;
    EXPECT_LT(later, 20480u);
    g_now += 60000;
    EXPECT_LT(Get(2, Stats(100, 1, 0, bytes)).rate, later);
}

TEST_F(DnTrackTest, TheChangeKeyMovesOnlyWithWhatIsShown) {
    DnTrackBegin(false, false);
    const DnTrackReading a = Get(2, Stats(10, 0, 0, 0));
    const DnTrackReading b = Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(a.changeKey, b.changeKey);
    const DnTrackReading c = Get(2, Stats(10, 0, 0, 100));
    EXPECT_NE(b.changeKey, c.changeKey);
    // The mask keeps the top seven bits, which turns the value into whole percents: one percent is
    // 40.96 steps, and 40.96 * 819200 is 0x2000000. A value of 40 gives 0 there and 41 gives the
    // first step, while the full 4096 gives 100 steps and still fits 32 bits. Bytes, rate and file
    // count are added unmasked, so 100 more bytes move the key.
    const uint32_t expected = ((c.value * 819200u) & 0xFE000000u) + c.stage * 0x400000u + c.bytes + c.rate +
                              uint32_t(c.filesRemaining);
    EXPECT_EQ(c.changeKey, expected);
}

TEST_F(DnTrackTest, TheArchiveFlushesWhenTrackingBeginsEveryFiveSecondsAndAtTheEnd) {
    DnTrackBegin(false, true);
    EXPECT_TRUE(DnTrackNoBackground());
    EXPECT_EQ(g_flushes, (std::vector<uint32_t>{0}));
    // One millisecond short of five seconds a reading must not flush; the next millisecond makes
    // it due. The flush is carried out by the reading, so time passing alone is not enough.
    g_now += 4999;
    Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(g_flushes.size(), 1u);
    g_now += 1;
    Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(g_flushes, (std::vector<uint32_t>{0, 0}));
    DnTrackEnd();
    // The flag is 0 for the flushes during tracking and 1 for the one at its end.
    EXPECT_EQ(g_flushes, (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_FALSE(DnTrackNoBackground());
}

TEST_F(DnTrackTest, WithDownloadsDisabledTheTrackerReportsLoading) {
    DnEnable(false);
    DnTrackBegin(true, false);
    DnTrackReading r = Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(r.percent, 0u);
    EXPECT_EQ(r.stage, DnStageLoading);
    DnTrackClearWaiting();
    // With downloads off the statistics are ignored: waiting decides between 0 and 100 percent,
    // and the number of files stays unknown although ten are created and none finished.
    r = Get(2, Stats(10, 0, 0, 0));
    EXPECT_EQ(r.percent, 100u);
    EXPECT_EQ(r.value, 4096u);
    EXPECT_EQ(r.filesRemaining, -1);
}

TEST_F(DnTrackTest, TheFrontEndAsksTheTrackerThroughItsSeam) {
    DnTrackInstall();
    DnTrackBegin(true, true);
    EXPECT_TRUE(DnTrackNoBackground());
    DnTrackEnd();
    // Takes the installed tracker out again, since TearDown does not reset this hook.
    DnSetProgressOps(nullptr);
}

TEST(DnTrackText, StatusLines) {
    // A megabyte counts as 1024000 bytes here, so 1536000 reads 1.5MB. Below that, size is cut to
    // whole kilobytes, so 1023999 reads 999KB, whereas the rate is rounded: 511 gives 0KB and 512
    // gives 1KB.
    struct Case {
        uint32_t stage, bytes, rate;
        const char* text;
    } const cases[] = {
        {DnStageDownloading, 1536000, 20480, "Downloading 1.5MB (20KB/sec)"},
        {DnStageDownloading, 1023999, 511, "Downloading 999KB (0KB/sec)"},
        {DnStageDownloading, 1024000, 512, "Downloading 1.0MB (1KB/sec)"},
        {DnStageConnecting, 0, 0, "Connecting to Corvaine"},
        {DnStageDecompressing, 0, 0, "Decompressing"},
        {DnStageLoading, 0, 0, "Loading"},
        {DnStageFailed, 0, 0, "Download failed!"},
    };
    for (const Case& c : cases) {
        char text[128];
        DnTrackStatusText(c.stage, c.bytes, c.rate, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    char text[64];
    // An unknown count gives an empty text, and one file takes the singular.
    DnTrackFilesText(-1, text, sizeof text);
    EXPECT_STREQ(text, "");
    DnTrackFilesText(1, text, sizeof text);
    EXPECT_STREQ(text, "1 file remaining");
    DnTrackFilesText(7, text, sizeof text);
    EXPECT_STREQ(text, "7 files remaining");
}

}  // namespace
