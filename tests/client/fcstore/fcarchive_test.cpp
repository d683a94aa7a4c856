// The received-file store through the client and the peer: present files, old versions
// demoted and sent as delta bases, check failures, parking under a threshold, parked
// forms, map data on the game thread, the clean-up pass and parking at shut-down.
#include <cstring>
#include <thread>

#include "client/bloat/dnbloat.h"
#include "client/fcclient/fcctest.h"
#include "client/fcstore/fcarchive.h"
#include "client/filedep/fcdep.h"
#include "support/loglines.h"

namespace fctest {
namespace {

// kFile is the version the dependency list names for kBase, and kOld is the earlier version that
// some tests store under the same base id to make it stale.
constexpr uint32_t kBase = 0x4000;
constexpr uint32_t kFile = 0x9000;
constexpr uint32_t kOld = 0x8F00;
constexpr uint32_t kLowBase = 0x1800;  // below the clean-up pass's first id
constexpr uint32_t kLowFile = 0x9100;
constexpr uint32_t kLowOld = 0x9080;

class FcArchiveTest : public FcClientTest {
protected:
    // The request has been settled by the time the handle comes back. Tests that must look at or
    // change something halfway call FcRequestFiles themselves and run the timers and the delivery
    // by hand.
    FcRequestHandle RequestOne(uint32_t base = kBase, uint32_t flags = 1) {
        const FcRequestHandle h = FcRequestFiles(&base, 1, flags);
        Settle();
        return h;
    }
};

TEST_F(FcArchiveTest, AFileWhoseEntryRunsFromItsBaseIdToItsFileIdIsPresent) {
    // The list opens with 0, and each record is a file id, its base id, any base ids it depends
    // on, and a closing 0. Here kFile belongs to kBase and depends on nothing.
    PutList({0, kFile, kBase, 0});
    Put(kFile, Pattern(200, 1));
    Link(kBase, kFile);
    Begin();
    const FcRequestHandle h = RequestOne();
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
    EXPECT_TRUE(RequestPackets().empty());
    FcStats stats{};
    EXPECT_EQ(FcGetStats(&stats), FcStateReady);
    EXPECT_EQ(stats.created, 0u);
}

// Demoted by the look-up (a base id below 8192) or by the clean-up pass (from 8192).
TEST_F(FcArchiveTest, AnOlderVersionIsDemotedAndSentAsTheDeltaBase) {
    // 0x1800 is 6144 and 0x4000 is 16384, so the two rows fall on either side of 8192 and take the
    // two ways of being demoted.
    const struct {
        uint32_t base, file, old;
    } cases[] = {{kLowBase, kLowFile, kLowOld}, {kBase, kFile, kOld}};
    PutList({0, kLowFile, kLowBase, 0, kFile, kBase, 0});
    const FileBytes old = Pattern(4000, 5);
    FileBytes fresh = old;
    // Copies the 22 characters without their terminator, so both versions stay 4000 bytes long and
    // can differ only at offsets 100 to 121.
    std::memcpy(fresh.data() + 100, "a change in the middle", 22);
    for (const auto& c : cases) {
        Put(c.old, old);
        Link(c.base, c.old);
    }
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        Serve(c.file, fresh, &old);
        // Packets from the earlier case are still in the list, so the check is for exactly one
        // more.
        const size_t before = RequestPackets().size();
        const FcRequestHandle h = RequestOne(c.base);
        ASSERT_EQ(RequestPackets().size(), before + 1);
        EXPECT_EQ(RequestPackets().back()[0].fileId, c.file);
        EXPECT_EQ(RequestPackets().back()[0].heldFileId, c.old);
        EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
        EXPECT_EQ(Get(c.file), fresh);
        EXPECT_EQ(Range(c.base), std::make_pair(c.base, c.file));
        // The old content must survive its use as a delta base, reachable under its id with the
        // old-version bit set.
        EXPECT_EQ(Get(c.old | FcOldVersionBit), old);
        EXPECT_FALSE(Has(c.old)) << "the old version keeps only its old-version ids";
    }
    ExpectArchiveConsistent();
}

TEST_F(FcArchiveTest, ACheckFailureRefetchesWithoutADeltaBaseAndASecondChangesServers) {
    PutList({0, kFile, kBase, 0});
    const FileBytes old = Pattern(3000, 2), fresh = Pattern(3000, 3);
    Put(kOld, old);
    Link(kBase, kOld);
    Begin();
    // The peer's copy stays bad for the whole test, so the fetch without a delta base fails its
    // check as well.
    Serve(kFile, fresh, &old, true);
    RequestOne();
    auto packets = RequestPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0][0].heldFileId, kOld);
    EXPECT_EQ(packets[1][0].fileId, kFile);
    EXPECT_EQ(packets[1][0].heldFileId, 0u) << "fetched again without a delta base";
    EXPECT_EQ(CurrentHost(), 0u) << "the second failure abandons the server";
    EXPECT_FALSE(Has(kFile));
    ExpectArchiveConsistent();
}

TEST_F(FcArchiveTest, AFileThatFailsOnceIsStoredFromTheSecondCopy) {
    PutList({0, kFile, kBase, 0});
    Begin();
    Serve(kFile, Pattern(3000, 3), nullptr, true);
    const uint32_t base = kBase;
    // RequestOne would settle both fetches before the peer's file could be exchanged. One timer
    // pass and one delivery bring the bad copy, then the peer is given a good one and Settle
    // carries the refetch through.
    const FcRequestHandle h = FcRequestFiles(&base, 1, 1);
    FcRunTimersForTest();
    net_.Deliver(sock_);
    Serve(kFile, Pattern(3000, 3));  // the second copy is sound
    Settle();
    EXPECT_EQ(RequestPackets().size(), 2u);
    // The server is kept after a single failure; the test above shows host 0 after two.
    EXPECT_EQ(CurrentHost(), 2u);
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
    EXPECT_EQ(Get(kFile), Pattern(3000, 3));
}

TEST_F(FcArchiveTest, UnderThresholdTwoAPriorityZeroDownloadIsParkedUntilTheThresholdDrops) {
    PutList({0, kFile, kBase, 0});
    Begin();
    const FileBytes content = Pattern(999, 4);
    Serve(kFile, content);
    // The mode is raised before the request goes out with flags 0, so the download meets the
    // threshold when it arrives.
    FcSetMode(2);
    const FcRequestHandle h = RequestOne(kBase, 0);
    EXPECT_FALSE(Has(kFile, 0));
    const FileBytes parked = Get(kFile, FcParkedStream);
    const FilePeerFile& sent = Peer().config_.files[kFile];
    // The transmitted bytes are padded to a multiple of four before the 12-byte trailer: 5 bytes
    // would take 8, making a parked form of 20.
    const uint32_t padded = (uint32_t(sent.data.size()) + 3) & ~3u;
    ASSERT_EQ(parked.size(), padded + 12u);
    FcParkedTrailer trailer;
    std::memcpy(&trailer, parked.data() + padded, 12);
    EXPECT_EQ(trailer.checksum, sent.checksum);
    EXPECT_EQ(trailer.size, 999u);
    // The trailer holds the length before padding, which lets a reader leave the padding out.
    EXPECT_EQ(trailer.transmitted, uint32_t(sent.data.size()));
    EXPECT_EQ(FcRequestStatus(h), FcSrvCurrent);
    FcSetMode(0);
    // Nothing new is served here; the stored file comes from the parked form, which is gone
    // afterwards.
    Settle();
    EXPECT_EQ(Get(kFile), content);
    EXPECT_FALSE(Has(kFile, FcParkedStream));
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
}

TEST_F(FcArchiveTest, ATwelveByteParkedFormIsInvalidAndTheFileFetchedAgain) {
    PutList({0, kFile, kBase, 0});
    // Twelve bytes are a trailer with no data in front of it.
    Put(kFile, FileBytes(12, 1), FcParkedStream);
    Begin();
    Serve(kFile, Pattern(500, 6));
    LogLines log(2);
    const FcRequestHandle h = RequestOne();
    EXPECT_EQ(log.Count("parked form of 0x9000 invalid (12 bytes)"), 1);
    EXPECT_EQ(Get(kFile), Pattern(500, 6));
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
}

TEST_F(FcArchiveTest, ParkedFormsAreCheckedBeforeUse) {
    // Builds dataLength zero bytes followed by a trailer. The checksum is 1 in each form, so the
    // cases differ in their lengths alone.
    auto form = [](uint32_t dataLength, uint32_t size, uint32_t transmitted) {
        FileBytes b(dataLength + 12, 0);
        const FcParkedTrailer t{1, size, transmitted};
        std::memcpy(b.data() + dataLength, &t, 12);
        return b;
    };
    // With transmitted set, that many bytes must fit in front of the trailer: 5 do not fit in 4,
    // but fit in 8 and give a data length of 5. With transmitted 0 the data is taken at its full
    // size, so size 8 in 8 bytes passes and size 5 in 4 bytes does not.
    const struct {
        FileBytes bytes;
        bool valid;
        uint32_t dataLength;
    } cases[] = {
        {FileBytes(12, 0), false, 0},  {form(1, 1, 0), true, 1},    {form(0, 0, 0), false, 0},
        {form(4, 0, 0), false, 0},     {form(4, 9, 5), false, 0},   {form(8, 9, 5), true, 5},
        {form(8, 8, 0), true, 8},      {form(4, 5, 0), false, 0},
    };
    for (const auto& c : cases) {
        FcParkedTrailer t{};
        uint32_t n = 0;
        EXPECT_EQ(FcParkedRead(c.bytes.data(), uint32_t(c.bytes.size()), &t, &n), c.valid) << c.bytes.size();
        // For a refused form the table's dataLength is only a filler, so the output is not
        // compared.
        if (c.valid) {
            EXPECT_EQ(n, c.dataLength);
        }
    }
}

TEST_F(FcArchiveTest, MapDataMovesToTheGameThreadAndExpandsAtTheNextPump) {
    // A static can be used by the handler without a capture. It is reset because it would keep its
    // value if the test ran again in the same process.
    static std::thread::id s_expandedOn;
    s_expandedOn = {};
    DnBloatRegister(DnBloatMapData, [](uint32_t, uint32_t, const void*, TArray<uint8_t>*, void**) {
        s_expandedOn = std::this_thread::get_id();
        return true;
    });
    PutList({0, kFile, kBase, 0});
    Begin();
    FileBytes map = Bytes("ffvc");
    map.push_back(3);
    map.resize(64, 0x11);
    Serve(kFile, map);
    const uint32_t base = kBase;
    const FcRequestHandle h = FcRequestFiles(&base, 1, 1);
    FcRunTimersForTest();
    net_.Deliver(sock_);
    std::thread timer([] { FcRunTimersForTest(); });  // the store's timer thread
    // Joining at once means the two threads never touch the store together, and makes the timer
    // pass's effects visible to the checks below.
    timer.join();
    // A default thread id stands for no thread, so the handler has not run yet.
    EXPECT_EQ(s_expandedOn, std::thread::id());
    EXPECT_FALSE(Has(kFile));
    EXPECT_EQ(FcArchivePump(), 1u);
    EXPECT_EQ(s_expandedOn, std::this_thread::get_id());
    EXPECT_EQ(Get(kFile), map);
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished);
    // The handler is registered outside the fixture, so the test removes it. The checks above are
    // all EXPECTs, so a failed one still reaches this line.
    DnBloatRegister(DnBloatMapData, nullptr);
}

TEST_F(FcArchiveTest, TheCleanUpPassDemotesStaleFilesFrom8192Only) {
    PutList({0, kFile, kBase, 0, kLowFile, kLowBase, 0, 0x9200, 0x4100, 0});
    Put(kOld, Pattern(10, 1));
    Link(kBase, kOld);
    Put(kLowOld, Pattern(10, 2));
    Link(kLowBase, kLowOld);
    Begin();
    // The request names neither stale base id. The look-up would demote a low one by itself, as
    // the delta test shows, so asking for kLowBase would hide what the pass does.
    RequestOne(0x4100);  // any request starts the dependency load
    EXPECT_FALSE(Has(kBase));
    EXPECT_EQ(Range(kBase | FcOldVersionBit), std::make_pair(kBase | FcOldVersionBit, kOld | FcOldVersionBit));
    EXPECT_EQ(Range(kLowBase), std::make_pair(kLowBase, kLowOld)) << "ids below 8192 are left alone";
}

TEST_F(FcArchiveTest, AtShutDownADownloadNotYetExpandedIsParked) {
    PutList({0, kFile, kBase, 0});
    Begin();
    Serve(kFile, Pattern(700, 8));
    const uint32_t base = kBase;
    FcRequestFiles(&base, 1, 1);
    FcRunTimersForTest();
    // Stops after one delivery, because Settle would go on to expand and store the file.
    net_.Deliver(sock_);
    EXPECT_EQ(FcArchiveEntryCount(), 1u);
    FcShutdown();
    // The client is already down, so the fixture's record of a running one is cleared.
    fcStarted_ = false;
    EXPECT_FALSE(Has(kFile, 0));
    EXPECT_TRUE(Has(kFile, FcParkedStream));
}

// An entry still waiting for its download stands ahead in the work list; the files
// behind it are written all the same.
TEST_F(FcArchiveTest, AFileIsWrittenWhileAnEarlierOneIsStillMissing) {
    PutList({0, kFile, kBase, 0, kFile + 1, kBase + 1, 0});
    Begin();
    Serve(kFile + 1, Pattern(300, 7));  // kFile is never served
    const uint32_t bases[] = {kBase, kBase + 1};
    const FcRequestHandle h = FcRequestFiles(bases, 2, 1);
    Settle();
    EXPECT_EQ(Get(kFile + 1), Pattern(300, 7));
    // The entry left is kFile's, and the request stays unfinished because of it.
    EXPECT_EQ(FcArchiveEntryCount(), 1u);
    EXPECT_EQ(FcRequestStatus(h), FcSrvCurrent);
}

TEST_F(FcArchiveTest, ANewDependencyListThatDropsABaseIdDeletesEveryVersionOfIt) {
    const Words oldList = {0, kFile, kBase, 0, 0x9100, 0x4100, 0};
    const Words newList = {0, kFile, kBase, 0};
    // The dependency list is itself a stored file under its own base id, so it can go stale and be
    // updated by delta like the others.
    Put(0x3000, ListBytes(oldList));
    Link(FcDepListBaseId, 0x3000);
    Put(0x9100, Pattern(10, 1));
    Link(0x4100, 0x9100);
    // Gives the dropped base id an old version beside its current one, so both have to be deleted.
    Put(0x9050 | FcOldVersionBit, Pattern(10, 2));
    Link(0x4100 | FcOldVersionBit, 0x9050 | FcOldVersionBit);
    Begin();  // the server names 0x3001 as the list
    const FileBytes oldBytes = ListBytes(oldList);
    Serve(kDepFileId, ListBytes(newList), &oldBytes);
    Serve(kFile, Pattern(100, 3));
    RequestOne();
    ASSERT_FALSE(RequestPackets().empty());
    EXPECT_EQ(RequestPackets()[0][0].fileId, kDepFileId);
    EXPECT_EQ(RequestPackets()[0][0].heldFileId, 0x3000u) << "the old list is the delta base";
    EXPECT_EQ(Get(FcDepListBaseId), ListBytes(newList));
    // 0x9100 is looked up with the old-version bit too, since the dropped file must be deleted and
    // not merely demoted.
    for (uint32_t id : {0x9100u, 0x4100u, 0x9100u | FcOldVersionBit, 0x4100u | FcOldVersionBit})
        EXPECT_EQ(Range(id), std::make_pair(0u, 0u)) << std::hex << id;
    EXPECT_EQ(Get(kFile), Pattern(100, 3));
    ExpectArchiveConsistent();
}

}  // namespace
}  // namespace fctest
