// Archive start-up: ten tries 500 ms apart against a file another program holds
// locked, the error box after the tenth, the open count, and the flush setting.
#include "client/startup/dnarchive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"

namespace {

// One test's state. The callbacks in kOps capture nothing, so they reach it through g_run, and
// lockFd is -1 while no lock is held.
struct LockRun {
    int lockFd = -1;
    uint32_t releaseAfterMs = 0;
    uint32_t sleptMs = 0;
    std::vector<uint32_t> sleeps;
    std::vector<std::string> boxes;
};
LockRun* g_run = nullptr;

// No real time passes: the sleep callback records each wait and adds it up. After LockFor(2000)
// the fourth wait of 500 brings the sum to 2000 and lets the lock go, so the next try finds the
// file free.
const DnArchiveOps kOps = {
    [](uint32_t ms) {
        g_run->sleeps.push_back(ms);
        g_run->sleptMs += ms;
        if (g_run->lockFd >= 0 && g_run->sleptMs >= g_run->releaseAfterMs) {
            // Closing the only descriptor of this open file drops its flock; the -1 below keeps
            // TearDown from closing it again.
            close(g_run->lockFd);
            g_run->lockFd = -1;
        }
    },
    [](const char* text) { g_run->boxes.push_back(text); },
    [](uint32_t, uint32_t) {},
};

class DnArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_run = &run_;
        path_ = folder_.Native("Vl.dat");
        // Make the archive once, then close it.
        uint32_t error = 99;
        const std::u16string wide = folder_.Wide("Vl.dat");
        HArchive made = ArchiveOpen(wide.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(made, nullptr);
        HandleClose(made);
        // LockFor asks with LOCK_NB and fails at once if the file is still held, so the closing
        // has to be over first.
        ExeFileWaitClosed(wide.c_str());
        DnArchiveSetOps(&kOps);
        DnArchiveSetPathForTest(path_.c_str());
    }
    void TearDown() override {
        while (DnArchiveOpenCount()) DnArchiveClose();
        ExeFileWaitClosed(folder_.Wide("Vl.dat").c_str());
        if (run_.lockFd >= 0) close(run_.lockFd);
        DnArchiveSetOps(nullptr);
        DnArchiveSetPathForTest(nullptr);
        // Cleared last, since the callbacks go through g_run until the ops are taken out.
        g_run = nullptr;
    }
    void LockFor(uint32_t ms) {
        run_.lockFd = open(path_.c_str(), O_RDWR);
        ASSERT_GE(run_.lockFd, 0);
        // A flock belongs to the open file description, not to the process, so this second open of
        // the file can stand in for another program.
        ASSERT_EQ(flock(run_.lockFd, LOCK_EX | LOCK_NB), 0);
        run_.releaseAfterMs = ms;
    }

    TempFolder folder_;
    std::string path_;
    LockRun run_;
};

TEST_F(DnArchiveTest, AnArchiveReleasedAfterTwoSecondsOpensWithoutAMessage) {
    LockFor(2000);
    EXPECT_EQ(DnArchiveOpen(true), 1u);
    EXPECT_EQ(run_.sleeps, (std::vector<uint32_t>(4, 500)));
    EXPECT_TRUE(run_.boxes.empty());
    EXPECT_NE(DnArchiveGetFs(), nullptr);
}

TEST_F(DnArchiveTest, AnArchiveLockedForSixSecondsGivesTheErrorBoxAfterTheTenthTry) {
    LockFor(6000);
    EXPECT_EQ(DnArchiveOpen(true), 0u);
    // Ten tries have nine waits between them: 4500 ms, still short of the 6000 at which the lock
    // would go.
    EXPECT_EQ(run_.sleeps, (std::vector<uint32_t>(9, 500)));
    ASSERT_EQ(run_.boxes.size(), 1u);
    EXPECT_EQ(run_.boxes[0].rfind("Unable To Open Archive File\n\nVelmora is unable to access its archive file ", 0), 0u);
    EXPECT_NE(run_.boxes[0].find(path_), std::string::npos) << run_.boxes[0];
}

TEST_F(DnArchiveTest, TheArchiveIsOpenedOnceAndClosedWhenTheCountReturnsToZero) {
    // The count rises although 0 comes back, so this call needs its own close: three opens, and
    // the file system is still there after two closes.
    EXPECT_EQ(DnArchiveOpen(false), 0u);  // counted, not opened
    EXPECT_EQ(DnArchiveOpen(true), 1u);
    EXPECT_EQ(DnArchiveOpen(true), 1u);
    EXPECT_EQ(DnArchiveOpenCount(), 3u);
    DnArchiveFlush(0);
    DnArchiveFlush(1);
    DnArchiveClose();
    DnArchiveClose();
    EXPECT_NE(DnArchiveGetFs(), nullptr);
    DnArchiveClose();
    EXPECT_EQ(DnArchiveOpenCount(), 0u);
    ExeFileWaitClosed(folder_.Wide("Vl.dat").c_str());
    // Closed: another opener may take it at once.
    EXPECT_EQ(DnArchiveOpen(true), 1u);
    // No wait at all means that each open here got the file on its first try.
    EXPECT_TRUE(run_.sleeps.empty());
}

}  // namespace
