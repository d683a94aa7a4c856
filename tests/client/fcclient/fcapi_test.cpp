// The file-content client against the peer: batches and the in-flight limit, shared
// records and cancelling, handles per thread, waiting for the dependency list, status.
#include <thread>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/fcclient/fcctest.h"
#include "client/fcclient/fcclient_internal.h"
#include "client/filedep/fcdep.h"
#include "platform/exec/exe.h"
#include "support/loglines.h"

namespace fctest {
namespace {

// With 40 files the base ids end at 0x4027 and the file ids at 0x9027, so the two ranges never
// meet, and an id used in the wrong role matches nothing in the list.
constexpr uint32_t kApiBase = 0x4000;
constexpr uint32_t kApiFile = 0x9000;

class FcApiTest : public FcClientTest {
protected:
    // A list of n files without dependencies: base kApiBase + i, file kApiFile + i.
    Words FlatList(uint32_t n) {
        // The lead 0 comes once; each file then adds its own closing 0, which ends an empty
        // dependency list. FlatList(2) is {0, 0x9000, 0x4000, 0, 0x9001, 0x4001, 0}.
        Words w{0};
        for (uint32_t i = 0; i < n; ++i) w.insert(w.end(), {kApiFile + i, kApiBase + i, 0});
        return w;
    }
    std::vector<uint32_t> Bases(uint32_t n) {
        std::vector<uint32_t> b;
        for (uint32_t i = 0; i < n; ++i) b.push_back(kApiBase + i);
        return b;
    }
    uint32_t InFlight() {
        // Room for 64 ids is well above the 32 requests that these tests expect at most.
        uint32_t ids[64], n = 0;
        FcInFlightForTest(ids, &n, 64);
        return n;
    }
    // Serves and sends files from up to but not including to. The tests leave these files unserved
    // until this call, so that the requests for them stay in flight. The seed is the index, which
    // lets a test check each file against Pattern(300, i).
    void SendFiles(uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            Serve(kApiFile + i, Pattern(300, i));
            Peer().SendFile(kApiFile + i);
        }
        Settle();
    }
};

// At most 32 requests are in flight, sent in packets of 16. The remaining 8 wait until a whole
// packet's worth of places is free, even though they would fit earlier.
TEST_F(FcApiTest, FortyFilesGoOutAsSixteenAndSixteenThenEightOnceSixteenPlacesAreFree) {
    PutList(FlatList(40));
    Begin();
    const auto bases = Bases(40);
    const FcRequestHandle handle = FcRequestFiles(bases.data(), 40, 1);
    Settle();
    auto packets = RequestPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 16u);
    EXPECT_EQ(packets[1].size(), 16u);
    EXPECT_EQ(packets[0][0].fileId, kApiFile);
    EXPECT_EQ(InFlight(), 32u);
    // 32 - 15 leaves 17 in flight, one answer short of the point where the next packet goes out.
    SendFiles(0, 15);
    EXPECT_EQ(RequestPackets().size(), 2u) << "15 places free: no new batch";
    EXPECT_EQ(InFlight(), 17u);
    // The sixteenth answer frees the last place needed. The third packet carries indexes 32 to 39,
    // so its entry 7 is file 39.
    SendFiles(15, 16);
    packets = RequestPackets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].size(), 8u);
    EXPECT_EQ(packets[2][7].fileId, kApiFile + 39);
    EXPECT_EQ(FcRequestStatus(handle), FcSrvCurrent);
    SendFiles(16, 40);
    EXPECT_EQ(FcRequestStatus(handle), FcStatusFinished);
    // Steps of 13 pick 0, 13, 26 and 39, which touches all three packets.
    for (uint32_t i = 0; i < 40; i += 13) {
        EXPECT_EQ(Get(kApiFile + i), Pattern(300, i));
        // The stored entry answers to both ids, so its range runs from the base id up to the file
        // id.
        EXPECT_EQ(Range(kApiBase + i), std::make_pair(kApiBase + i, kApiFile + i));
    }
    FcStats stats{};
    EXPECT_EQ(FcGetStats(&stats), FcStateReady);
    EXPECT_EQ(stats.created, 40u);
    EXPECT_EQ(stats.finished, 40u);
    EXPECT_EQ(stats.released, 40u);
    EXPECT_EQ(stats.finishedNoDownload, 0u);
    ExpectArchiveConsistent();
}

TEST_F(FcApiTest, TwoRequestsShareARecordAndCancellingOneKeepsTheOthersDownload) {
    PutList(FlatList(2));
    Begin();
    const uint32_t base = kApiBase;
    const FcRequestHandle first = FcRequestFiles(&base, 1, 1);
    const FcRequestHandle second = FcRequestFiles(&base, 1, 1);
    // Handles count calls, not records: the second call gets a new number although it asks for the
    // same file.
    EXPECT_EQ(second, first + 1);
    Settle();
    ASSERT_EQ(RequestPackets().size(), 1u) << "one record, one request";
    {
        // The inner block drops the lock before the next client call, so none of them runs while
        // the test holds it.
        std::lock_guard hold(FcClientState().lock);
        EXPECT_EQ(FcClientState().records.size(), 1u);
    }
    FcRequestCancel(first);
    EXPECT_EQ(FcRequestStatus(first), FcStatusFinished);
    EXPECT_EQ(FcRequestStatus(second), FcSrvCurrent);
    for (const FilePeerPacket& p : Peer().Packets()) EXPECT_NE(p.type, 15) << "no cancel while a request remains";
    SendFiles(0, 1);
    EXPECT_EQ(FcRequestStatus(second), FcStatusFinished);
    EXPECT_EQ(Get(kApiFile), Pattern(300, 0));
}

// Cancelling does not free the places at once. The three requests stay in flight beside the
// marker, 3 + 1 = 4, until the server's answer shows which files it will no longer send.
TEST_F(FcApiTest, CancellingTheLastRequestCancelsAtTheServerAndTheAnswerReleasesTheRest) {
    PutList(FlatList(3));
    Begin();
    const auto bases = Bases(3);
    const FcRequestHandle handle = FcRequestFiles(bases.data(), 3, 1);
    Settle();
    EXPECT_EQ(InFlight(), 3u);
    FcRequestCancel(handle);
    EXPECT_EQ(InFlight(), 4u) << "the cancel marker joins the in-flight list";
    Settle();  // the peer answers naming the last header it sent: none, 0
    EXPECT_EQ(InFlight(), 0u);
    FcStats stats{};
    EXPECT_EQ(FcGetStats(&stats), FcStateReady);
    EXPECT_EQ(stats.created, 3u);
    EXPECT_EQ(stats.finishedNoDownload, 3u);
}

TEST_F(FcApiTest, HandlesRunOneTwoThreePerThreadAndEndWithTheThread) {
    PutList(FlatList(3));
    Begin();
    EXPECT_EQ(FcRequestStatus(0), FcStatusFinished) << "no request at all";
    std::vector<FcRequestHandle> a, b;
    // The property set must be current before the first request, because the handle numbers belong
    // to the thread that made them. Destroying the set ends the requests still open under it.
    auto run = [](std::vector<FcRequestHandle>* out, uint32_t base) {
        PropSet* set = PropThreadCreate(0);
        ExeSetThreadProps(set);
        for (int i = 0; i < 3; ++i) out->push_back(FcRequestFiles(&base, 1, 0));
        PropThreadDestroy(set);
    };
    // Different base ids keep the two threads from sharing a record, so that only the numbering is
    // compared.
    std::thread ta(run, &a, kApiBase), tb(run, &b, kApiBase + 1);
    ta.join();
    tb.join();
    EXPECT_EQ(a, (std::vector<FcRequestHandle>{1, 2, 3}));
    EXPECT_EQ(b, (std::vector<FcRequestHandle>{1, 2, 3}));
    EXPECT_EQ(FcRequestStatus(0), FcStatusFinished) << "the threads' requests ended with their sets";
    // A handle of another thread is unknown here.
    const uint32_t base = kApiBase + 2;
    const FcRequestHandle mine = FcRequestFiles(&base, 1, 0);
    // This thread made no request of its own, so the main thread's number reads as finished here
    // and the cancel changes nothing. The check after the join shows that the request is still
    // open.
    std::thread other([&] {
        PropSet* set = PropThreadCreate(0);
        ExeSetThreadProps(set);
        EXPECT_EQ(FcRequestStatus(mine), FcStatusFinished);
        FcRequestCancel(mine);
        PropThreadDestroy(set);
    });
    other.join();
    EXPECT_EQ(FcRequestStatus(mine), FcSrvCurrent);
}

TEST_F(FcApiTest, ARequestBeforeTheServerWaitsForTheDependencyList) {
    PutList(FlatList(1));
    FilePeerConfig config;
    // Without the hello answer no server is chosen, and Begin skips its check for one.
    // SendServerInfo later supplies what was held back.
    config.answerHello = false;
    Begin(config);
    const uint32_t base = kApiBase;
    const FcRequestHandle handle = FcRequestFiles(&base, 1, 1);
    FcStats stats{};
    FcGetStats(&stats);
    EXPECT_NE(stats.waiting, 0u);
    // Starting from 99 shows that the call itself writes 0 while the executable's id is unknown.
    uint32_t exe = 99;
    EXPECT_NE(FcGetState(&exe), FcStateReady);
    EXPECT_EQ(exe, 0u);
    Peer().SendServerInfo();
    Settle();
    EXPECT_EQ(FcGetState(&exe), FcStateReady);
    EXPECT_EQ(exe, FilePeerProgramFileId);
    // The list was already in the archive, so the only packet is the one for the file.
    ASSERT_EQ(RequestPackets().size(), 1u);
    SendFiles(0, 1);
    EXPECT_EQ(FcRequestStatus(handle), FcStatusFinished);
}

TEST_F(FcApiTest, AMissingDependencyListIsFetchedFirst) {
    Begin();
    const FileBytes list = ListBytes(FlatList(1));
    // Serve reaches the peer through the socket that Begin connects, so it has to come after
    // Begin.
    Serve(kDepFileId, list);
    const uint32_t base = kApiBase;
    const FcRequestHandle handle = FcRequestFiles(&base, 1, 1);
    Settle();
    EXPECT_EQ(Get(FcDepListBaseId), list);
    // The list is served and arrives within the same Settle, which lets the client turn the base
    // id into a file id and send the second request. That file is not served yet, so the exchange
    // stops there.
    ASSERT_GE(RequestPackets().size(), 2u);
    EXPECT_EQ(RequestPackets()[0][0].fileId, kDepFileId);
    EXPECT_EQ(RequestPackets()[1][0].fileId, kApiFile);
    SendFiles(0, 1);
    EXPECT_EQ(FcRequestStatus(handle), FcStatusFinished);
}

TEST_F(FcApiTest, ABadDependencyListIsDroppedAndFetchedAgain) {
    PutList({7, 1, 2, 0});  // the lead word must be 0
    Begin();
    const FileBytes good = ListBytes(FlatList(1));
    Serve(kDepFileId, good);
    LogLines log(2);
    const uint32_t base = kApiBase;
    const FcRequestHandle handle = FcRequestFiles(&base, 1, 1);
    Settle();
    // The line names the file id and then the base id: 0x1001 is 4097, the id PutList links the
    // list to.
    EXPECT_EQ(log.Count("File 0x3001:0x1001 corrupt (2)"), 1);
    EXPECT_EQ(Get(kDepFileId), good);
    SendFiles(0, 1);
    EXPECT_EQ(FcRequestStatus(handle), FcStatusFinished);
    ExpectArchiveConsistent();
}

// Each copy arrives intact but starts with 7 instead of 0, so it fails in parsing and not in
// transfer. The peer sends the same bytes again, which gives two log lines and then the loss of
// the server.
TEST_F(FcApiTest, ADependencyListFromTheServerThatFailsToParseIsRefetchedThenTheServerAbandoned) {
    Begin();
    Serve(kDepFileId, ListBytes({7, 1, 2, 0}));
    LogLines log(2);
    const uint32_t base = kApiBase;
    FcRequestFiles(&base, 1, 1);
    Settle();
    EXPECT_EQ(log.Count("corrupt (2)"), 2);
    EXPECT_EQ(CurrentHost(), 0u) << "the second failure changes servers";
    EXPECT_FALSE(Has(FcDepListBaseId));
    ExpectArchiveConsistent();
}

TEST_F(FcApiTest, TheExecutableIsRequestedFirstOnceTheServerIsKnown) {
    PutList(FlatList(1));
    Begin();
    // The program's file id comes from the server's information, as FcGetState shows once that has
    // arrived. The bytes are then read back through the fixed base id.
    Serve(FilePeerProgramFileId, Pattern(100, 9));
    const FcRequestHandle handle = FcRequestExecutable();
    EXPECT_NE(handle, 0u);
    Settle();
    EXPECT_EQ(FcRequestStatus(handle), FcStatusFinished);
    EXPECT_EQ(Get(FcDepExecutableBaseId), Pattern(100, 9));
}

}  // namespace
}  // namespace fctest
