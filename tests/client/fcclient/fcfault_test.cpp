// Faults from the file server: a second copy of a file, a file nobody asked for,
// corrupt compressed data, and a seeded mutation loop over served files. The program
// goes on, and the archive reads back whole.
#include <random>

#include "client/fcclient/fcctest.h"
#include "client/fcstore/fcarchive.h"
#include "support/loglines.h"

namespace fctest {
namespace {

constexpr uint32_t kBase = 0x4000;
constexpr uint32_t kFile = 0x9000;

class FcFaultTest : public FcClientTest {
protected:
    void SetUp() override {
        FcClientTest::SetUp();
        PutList({0, kFile, kBase, 0, kFile + 1, kBase + 1, 0});
    }
    // The search finds the peer again after the client dropped it.
    void Reconnect() {
        for (int i = 0; i < 200 && net_.Pending(2).empty(); ++i) Tick();
        auto pending = net_.Pending(2);
        ASSERT_FALSE(pending.empty());
        sock_ = pending[0];
        net_.Complete(sock_);
        net_.Deliver(sock_);
        for (int i = 0; i < 20 && !CurrentHost(); ++i) Tick();
        Settle();
        WaitLookups();
        ASSERT_EQ(CurrentHost(), 2u);
    }
    FcRequestHandle RequestOne(uint32_t base = kBase) {
        const FcRequestHandle h = FcRequestFiles(&base, 1, 1);
        FcRunTimersForTest();
        return h;
    }
};

TEST_F(FcFaultTest, ASecondCopyOfAFileIsRefusedAndTheServerDropped) {
    Begin();
    Serve(kFile, Pattern(400, 1));
    LogLines log(2);
    const FcRequestHandle h = RequestOne();
    Peer().SendFile(kFile);  // the same file once more
    Settle();
    EXPECT_EQ(log.Count("FcFileReceived: file 0x9000 was not asked for"), 1);
    EXPECT_EQ(CurrentHost(), 0u);
    EXPECT_EQ(Get(kFile), Pattern(400, 1)) << "the first copy was stored";
    Reconnect();
    EXPECT_EQ(FcRequestStatus(h), FcStatusFinished) << "finished once a server looks again";
    ExpectArchiveConsistent();
}

TEST_F(FcFaultTest, AFileNobodyAskedForIsRefused) {
    Begin();
    Serve(kFile + 1, Pattern(400, 2));
    LogLines log(2);
    RequestOne();
    Peer().SendFile(kFile + 1);
    Settle();
    EXPECT_EQ(log.Count("was not asked for"), 1);
    EXPECT_FALSE(Has(kFile + 1));
    EXPECT_EQ(FcArchiveEntryCount(), 1u) << "only the file asked for waits";
    ExpectArchiveConsistent();
}

TEST_F(FcFaultTest, CorruptCompressedDataIsFetchedAgainThenTheServerChanged) {
    Begin();
    FileBytes junk(200, 0xEE);
    Peer().config_.files[kFile] = FilePeerMakeFile(kFile, Pattern(1000, 3), junk);
    LogLines log(2);
    RequestOne();
    Settle();
    EXPECT_EQ(RequestPackets().size(), 2u);
    EXPECT_EQ(CurrentHost(), 0u);
    EXPECT_EQ(log.Count("failed twice"), 1);
    EXPECT_FALSE(Has(kFile));
    ExpectArchiveConsistent();
}

TEST_F(FcFaultTest, SizesTheCompressorCannotHoldAreRefused) {
    Begin();
    // More transmitted bytes than the file has after decompression.
    FilePeerFile file = FilePeerMakeFile(kFile, Pattern(10, 3), Pattern(50, 4));
    Peer().config_.files[kFile] = file;
    LogLines log(2);
    RequestOne();
    Settle();
    EXPECT_GE(log.Count("sizes 50/10 refused"), 1);
    EXPECT_FALSE(Has(kFile));
}

// Straight into the store: every round a new file, mutated transmitted bytes and sizes.
TEST_F(FcFaultTest, MutatedFilesNeverStopTheProgram) {
    std::mt19937 rng(3434);
    const FileBytes content = Pattern(3000, 9);
    Begin();
    Serve(kFile, content);
    const FilePeerFile good = Peer().config_.files[kFile];
    for (uint32_t round = 0; round < 300; ++round) {
        const uint32_t id = 0x20000 + round;
        FilePeerFile bad = FilePeerMakeFile(id, content, good.data);
        for (auto& b : bad.data)
            if (rng() % 64 == 0) b = uint8_t(rng());
        if (rng() % 4 == 0) bad.data.resize(rng() % (bad.data.size() + 1));
        if (rng() % 4 == 0) bad.size = rng() % 6000 + 1;
        uint32_t held = 0;
        bool busy = false;
        ASSERT_EQ(FcArchiveLookup(1, id, id, &held, &busy), 0u);
        TArray<uint8_t> data;
        for (uint8_t b : bad.data) data.Add(b);
        EXPECT_TRUE(FcArchiveReceive(id, 0, bad.checksum, bad.size, uint32_t(bad.data.size()), &data));
        FcRunTimersForTest();
        if (Has(id)) {
            EXPECT_EQ(Get(id), content) << "only a file that passed its check is stored";
        }
    }
    ExpectArchiveConsistent();
}

}  // namespace
}  // namespace fctest
