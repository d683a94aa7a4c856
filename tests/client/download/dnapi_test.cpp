// The download front end over the file-content client and the peer: batching by mode,
// suspension, idle callbacks, the mode words and the flag checks.
#include "client/download/dnapi.h"
#include "client/dntrack/dntrack.h"
#include "client/fcclient/fcctest.h"
#include "support/fatal.h"

namespace fctest {
namespace {

// Checks the download front end through what reaches the peer: how many request packets go out,
// which files they name and when callbacks run. The fixture publishes six base ids that map one to
// one to file ids, so a test can ask for a base id and look for the matching file in the packets.
// Settle lets the client and the peer finish their exchange, and the packet list keeps growing
// through a test, so expected counts are totals. Mode, enabled state and hooks belong to the front
// end, which is why tests and TearDown put them back.
constexpr uint32_t kBase = 0x4000;
constexpr uint32_t kFile = 0x9000;

class DnApiTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        Words list{0};
        // Entry i pairs file kFile + i with base kBase + i, so asking for 0x4003 must lead to a
        // request for 0x9003.
        for (uint32_t i = 0; i < 6; ++i) list.insert(list.end(), {kFile + i, kBase + i, 0});
        PutList(list);
    }
    void TearDown() override {
        // Runs before the base class takes the client down, since the front end sits on top of it.
        DnShutdown();  // the fixture stops the file-content client
        DnEnable(true);
        FcClientTest::TearDown();
    }
    void Ask(uint32_t i, uint32_t flags) {
        const uint32_t base = kBase + i;
        DnRequestFiles(1, &base, flags);
    }
    // Static because DnWhenIdle takes a plain function. The count survives from test to test, so a
    // test that uses it resets it first.
    static inline int s_idleCalls = 0;
    static void OnIdle() { ++s_idleCalls; }
};

TEST_F(DnApiTest, ModesGiveTheirModeWords) {
    const uint32_t words[] = {1, 0x40000002, 0x40000002, 1, 0xC0000002};
    for (uint32_t mode = 0; mode < 5; ++mode) EXPECT_EQ(DnModeWord(mode), words[mode]) << mode;
    // The modes run from 0 to 4; the first number past them is fatal and gets no default word.
    EXPECT_FATAL(DnModeWord(5), nullptr);
}

TEST_F(DnApiTest, InModeTwoEqualFlagsBatchAndOtherFlagsFlushFirst) {
    Begin();
    DnSetMode(2);
    Ask(0, 0);
    Ask(1, 0);
    Ask(2, 0);
    Settle();
    EXPECT_TRUE(RequestPackets().empty()) << "held in the batch";
    // A nonzero result tells that a batch was waiting and has been sent.
    EXPECT_NE(DnFlushBatch(), 0u);
    Settle();
    ASSERT_EQ(RequestPackets().size(), 1u);
    EXPECT_EQ(RequestPackets()[0].size(), 3u) << "one request for the three calls";
    Ask(3, 0);
    Ask(4, DnFlagTop);  // other flags: the earlier call goes out first
    Settle();
    ASSERT_EQ(RequestPackets().size(), 2u);
    // The packet holds file 3, the call with the earlier flags, while file 4 still waits in a new
    // batch.
    EXPECT_EQ(RequestPackets()[1][0].fileId, kFile + 3);
    // The regular pump also sends a waiting batch, so a caller that does not flush by itself still
    // gets its files.
    DnPump();
    Settle();
    ASSERT_EQ(RequestPackets().size(), 3u);
    EXPECT_EQ(RequestPackets()[2][0].fileId, kFile + 4);
}

TEST_F(DnApiTest, InModeZeroEveryCallIsItsOwnRequest) {
    Begin();
    DnSetMode(0);
    Ask(0, 0);
    Settle();  // the dependency list is loaded; from now on each request goes out at once
    Ask(1, 0);
    Ask(2, 0);
    // Counted without another Settle, which proves that the two later calls were sent at once.
    EXPECT_EQ(RequestPackets().size(), 3u);
    // Nothing is collected in this mode, so there is no batch to flush and the result is 0.
    EXPECT_EQ(DnFlushBatch(), 0u);
}

TEST_F(DnApiTest, SuspensionCancelsKeptRequestsAndResumptionMakesThemAgain) {
    Begin();
    DnSetMode(0);
    Ask(0, DnFlagKeep);
    // Recorded without the keep flag: the priority list flag together with background is enough.
    Ask(1, DnFlagPriorityList | DnFlagBackground);
    FcRequestHandle before[2];
    ASSERT_EQ(DnRecordedHandles(before, 2), 2u);
    DnSetSuspended(true);
    // The old handles can still be queried, and a cancelled request counts as finished.
    EXPECT_EQ(FcRequestStatus(before[0]), FcStatusFinished);
    EXPECT_EQ(FcRequestStatus(before[1]), FcStatusFinished);
    Ask(2, DnFlagKeep);  // dropped while suspended
    // Room for one more than expected, so a wrongly recorded third request would show in the
    // count.
    FcRequestHandle during[3];
    EXPECT_EQ(DnRecordedHandles(during, 3), 2u);
    DnSetSuspended(false);
    FcRequestHandle after[2];
    ASSERT_EQ(DnRecordedHandles(after, 2), 2u);
    for (int i = 0; i < 2; ++i) {
        // Resuming makes new requests, so handles taken before the suspension no longer stand for
        // the running downloads.
        EXPECT_NE(after[i], before[i]);
        EXPECT_LT(FcRequestStatus(after[i]), FcStatusFinished);
    }
    // A finished request is forgotten at the next suspension.
    Serve(kFile, Pattern(50, 1));
    Settle();  // the cancel is answered, then what is still wanted is asked again
    EXPECT_EQ(FcRequestStatus(after[0]), FcStatusFinished);
    DnSetSuspended(true);
    // The first file arrived in the meantime, so the list shrinks from two entries to one.
    ASSERT_EQ(DnRecordedHandles(during, 3), 1u);
    EXPECT_EQ(during[0], after[1]) << "only the unfinished one is kept";
}

TEST_F(DnApiTest, IdleCallbacksRunAtOnceWhenNothingIsPendingElseOnceWhenDone) {
    Begin();
    s_idleCalls = 0;
    DnWhenIdle(&OnIdle, false);
    EXPECT_EQ(s_idleCalls, 1) << "nothing pending: at once";
    Ask(0, 0);
    EXPECT_TRUE(DnIsPending());
    // The same idle callback registered twice is kept once, but the final registration is an entry
    // of its own: 1 call so far plus 2 gives the 3 expected below.
    DnWhenIdle(&OnIdle, false);
    DnWhenIdle(&OnIdle, false);
    DnWhenIdle(&OnIdle, true);
    uint32_t bytes = 0;
    Settle();
    EXPECT_EQ(DnPoll(&bytes), 0u) << "no file finished yet";
    EXPECT_EQ(s_idleCalls, 1);
    Serve(kFile, Pattern(50, 1));
    Peer().SendFile(kFile);
    Settle();
    EXPECT_EQ(DnPoll(&bytes), DnPollDone);
    EXPECT_FALSE(DnIsPending());
    EXPECT_EQ(s_idleCalls, 3) << "one idle entry and one final entry";
    EXPECT_GT(bytes, 0u);
    // The entries were used up by the poll that reported the end, so polling again must not call
    // them a second time.
    DnPoll(&bytes);
    EXPECT_EQ(s_idleCalls, 3);
}

TEST_F(DnApiTest, TrackingFlushesTheBatchAndPollProgressReadsTheTrackerThenRunsCallbacks) {
    Begin();
    // A sink that does nothing, so the tracker's flushes have no effect in this test.
    DnTrackSetFlushSink([](uint32_t) {});
    DnSetMode(2);
    Ask(0, DnFlagLastOfSet);
    Ask(1, DnFlagLastOfSet);
    Settle();
    EXPECT_TRUE(RequestPackets().empty()) << "held in the batch";
    DnTrackBegin(false, false);  // the front end's forwarder: the batch goes out first
    Settle();
    ASSERT_EQ(RequestPackets().size(), 1u);
    EXPECT_EQ(RequestPackets()[0].size(), 2u);
    s_idleCalls = 0;
    DnWhenIdle(&OnIdle, false);
    DnTrackReading r{};
    DnPollProgress(&r);
    // Both files are asked for but none has come, so the reading shows two remaining and the idle
    // callback must still wait.
    EXPECT_EQ(r.stage, DnStageDownloading);
    EXPECT_EQ(r.filesRemaining, 2);
    EXPECT_EQ(s_idleCalls, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        Serve(kFile + i, Pattern(50, i));
        Peer().SendFile(kFile + i);
    }
    Settle();
    DnPollProgress(&r);
    EXPECT_GT(r.bytes, 0u);
    // With both files finished the stage has moved on from downloading; which later stage it is
    // depends on how far the release got, so it is left open.
    EXPECT_NE(r.stage, DnStageDownloading);
    EXPECT_EQ(s_idleCalls, 1) << "every file finished: the idle callbacks ran";
    DnTrackEnd();
    DnTrackSetFlushSink(nullptr);
}

TEST_F(DnApiTest, PollCountsTheBytesReceivedSinceTrackingBegan) {
    Begin();
    DnTrackInstall();  // as the front end's start-up installs it
    DnTrackSetFlushSink([](uint32_t) {});
    DnSetMode(0);
    const uint32_t sizes[] = {700, 300};
    uint32_t polled[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Begins tracking anew for each file, which sets the starting point of the byte count that
        // DnPoll returns.
        DnTrackBegin(false, false);
        Serve(kFile + i, Pattern(sizes[i], i));  // the peer answers the request with it
        Ask(i, DnFlagLastOfSet);
        Settle();
        ASSERT_EQ(DnPoll(&polled[i]), DnPollDone);
        DnTrackEnd();
    }
    EXPECT_GT(polled[0], 0u);
    EXPECT_GT(polled[1], 0u);
    FcStats stats{};
    FcGetStats(&stats);
    // If the second poll counted from the very beginning, it would include the first file's bytes
    // again and the sum would be larger than the client's total.
    EXPECT_EQ(polled[0] + polled[1], stats.totalBytes) << "each poll counts its own tracking only";
    DnTrackSetFlushSink(nullptr);
    DnSetProgressOps(nullptr);
}

TEST_F(DnApiTest, BackgroundAloneAndEmptyOrDisabledRequestsAreMisuse) {
    Begin();
    const uint32_t base = kBase;
    // Background needs a companion flag such as the priority list one used above.
    EXPECT_FATAL(DnFileCacheRequest(1, &base, DnFlagBackground), nullptr);
    EXPECT_FATAL(DnFileCacheRequest(0, &base, 0), nullptr);
    DnEnable(false);
    EXPECT_FATAL(DnFileCacheRequest(1, &base, 0), nullptr);
    // While downloads are disabled the two entry points differ: the direct request is fatal,
    // whereas this one drops the call and leaves nothing pending.
    DnRequestFiles(1, &base, 0);  // ignored, not fatal
    EXPECT_FALSE(DnIsPending());
}

}  // namespace
}  // namespace fctest
