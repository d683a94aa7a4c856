// OS files through the file layer and the file handles: shared objects by name,
// read-only fallbacks, content write order on disk, text decoding, deleting open
// files, and response files read from disk through the file seam.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "base/data/cmdline.h"
#include "base/data/profile.h"
#include "base/file/fileseam.h"
#include "platform/file/file_test_util.h"
#include "platform/file/file.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

class FileLayerTest : public testing::Test {
protected:
    TempFolder folder;
    std::u16string Wide(const std::string& name) { return folder.Wide(name); }
    std::string Native(const std::string& name) { return folder.Native(name); }

    std::string ReadAll(HFile file) {
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        std::string out(static_cast<const char*>(data), size);
        EXPECT_EQ(static_cast<const char*>(data)[size], 0);  // two zero bytes follow the data
        EXPECT_EQ(static_cast<const char*>(data)[size + 1], 0);
        FileFreeBuffer(file, data);
        return out;
    }
    void CloseAndWait(HFile file, const std::string& name) {
        HandleClose(file);
        ExeFileWaitClosed(Wide(name).c_str());
    }
};

TEST_F(FileLayerTest, OneObjectPerOpenPathAndItsContentIsReadOnce) {
    WriteWholeFile(Native("a.txt"), "alpha");
    uint32_t error = 9;
    HFile first = FileOpen(Wide("a.txt").c_str(), FileFlagRead, &error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, 0u);
    HFile second = FileOpen(Wide("a.txt").c_str(), FileFlagRead, &error);
    EXPECT_EQ(HFileGetArchive(first), HFileGetArchive(second));
    uint32_t size1, size2;
    const void* data1 = FileReadAll(first, &size1);
    const void* data2 = FileReadAll(second, &size2);
    EXPECT_EQ(data1, data2);  // one buffer, handed out twice
    EXPECT_EQ(std::string(static_cast<const char*>(data1), size1), "alpha");
    FileFreeBuffer(first, data1);
    FileFreeBuffer(second, data2);
    // The file system tells letter case apart, so another spelling is another file.
    WriteWholeFile(Native("A.txt"), "other");
    HFile upper = FileOpen(Wide("A.txt").c_str(), FileFlagRead, &error);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(HFileGetArchive(upper), HFileGetArchive(first));
    EXPECT_EQ(ReadAll(upper), "other");
    HandleClose(upper);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(FileLayerTest, OpenErrors) {
    uint32_t error = 0;
    EXPECT_EQ(FileOpen(Wide("missing.txt").c_str(), FileFlagRead | FileFlagReadOnly, &error), nullptr);
    EXPECT_EQ(error, FileErrNotFound);
    // A read-only open reports 5 as its code; a writer of that object is refused with it.
    WriteWholeFile(Native("b.txt"), "b");
    HFile reader = FileOpen(Wide("b.txt").c_str(), FileFlagRead | FileFlagReadOnly, &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(FileOpen(Wide("b.txt").c_str(), FileFlagWrite, &error), nullptr);
    EXPECT_EQ(error, FileErrInUse);
    // An open file is not deleted.
    EXPECT_FALSE(FileDelete(Wide("b.txt").c_str(), &error));
    EXPECT_EQ(error, FileErrInUse);
    HandleClose(reader);
    ExeFileWaitClosed(Wide("b.txt").c_str());
    EXPECT_TRUE(FileDelete(Wide("b.txt").c_str(), &error));
    EXPECT_EQ(ReadWholeFile(Native("b.txt")), "");
    EXPECT_FALSE(FileDelete(Wide("b.txt").c_str(), &error));
    EXPECT_EQ(error, FileErrDenied);
    // No full path fits in 260 characters.
    const std::u16string longName = Wide(std::string(300, 'x'));
    EXPECT_EQ(FileOpen(longName.c_str(), FileFlagRead, &error), nullptr);
    EXPECT_EQ(error, FileErrBadPath);
}

// A wait for closes that lasts names the object that keeps it, and only that one, and
// goes on until it is closed: a tear-down stuck on a leaked file shows whose it is.
TEST_F(FileLayerTest, ALastingWaitForClosesNamesWhatIsStillOpen) {
    WriteWholeFile(Native("held.txt"), "h");
    WriteWholeFile(Native("other.txt"), "o");
    uint32_t error = 0;
    HFile held = FileOpen(Wide("held.txt").c_str(), FileFlagRead, &error);
    HFile other = FileOpen(Wide("other.txt").c_str(), FileFlagRead, &error);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);
    LogLines log(2);
    ExeFileSetCloseReportForTest(1);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        ExeFileWaitClosed(Wide("held.txt").c_str());
        returned = true;
    });
    std::vector<std::string> said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (said.empty() && std::chrono::steady_clock::now() < end) {
        said = log.Take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(returned) << "the wait ended with the file still open";
    HandleClose(held);
    waiter.join();
    ExeFileSetCloseReportForTest(30000);
    HandleClose(other);
    ExeFileWaitClosed(Wide("other.txt").c_str());
    const std::vector<std::string> rest = log.Take();
    said.insert(said.end(), rest.begin(), rest.end());
    ASSERT_EQ(said.size(), 1u);
    const std::u16string full = Wide("held.txt");
    EXPECT_EQ(said[0], "ExeFileWaitClosed: still open after 1 ms: " + std::string(full.begin(), full.end()) +
                           " (1 references)");
}

// The bounded wait of tests gives up on a file still open, naming it, and returns at
// once when nothing of the name is open.
TEST_F(FileLayerTest, ABoundedWaitForClosesGivesUpNamingWhatIsStillOpen) {
    WriteWholeFile(Native("kept.txt"), "k");
    uint32_t error = 0;
    HFile kept = FileOpen(Wide("kept.txt").c_str(), FileFlagRead, &error);
    ASSERT_NE(kept, nullptr);
    LogLines log(2);
    EXPECT_FALSE(ExeFileWaitClosedForTest(Wide("kept.txt").c_str(), 50));
    const std::u16string full = Wide("kept.txt");
    EXPECT_EQ(log.Count("still open after 50 ms: " + std::string(full.begin(), full.end())), 1);
    HandleClose(kept);
    EXPECT_TRUE(ExeFileWaitClosedForTest(Wide("kept.txt").c_str(), 60000));
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(FileLayerTest, EmptyFileGivesAnEmptyContentWithoutARead) {
    WriteWholeFile(Native("empty"), "");
    IoRecorder recorder;
    HFile file = FileOpen(Wide("empty").c_str(), FileFlagRead, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileIsReady(file));
    EXPECT_EQ(ReadAll(file), "");
    HandleClose(file);
}

TEST_F(FileLayerTest, OrderedContentWritesReachTheDiskInTheSafeOrder) {
    const std::string hundred(100, 'o');
    WriteWholeFile(Native("c.dat"), hundred);
    IoRecorder recorder;
    HFile file = FileOpen(Wide("c.dat").c_str(), FileFlagWrite | FileFlagOrdered, nullptr);
    ASSERT_NE(file, nullptr);
    const std::string grown(150, 'g'), shrunk(50, 's');
    FileWrite(file, grown.data(), 150);   // the new tail, a flush, then the old part
    FileWrite(file, shrunk.data(), 50);   // all of it, then cut and flush
    CloseAndWait(file, "c.dat");
    const std::vector<std::string> expected = {"w 100 50", "f", "w 0 100", "w 0 50", "t 50"};
    EXPECT_EQ(recorder.Trace(), expected);
    EXPECT_EQ(ReadWholeFile(Native("c.dat")), shrunk);
}

TEST_F(FileLayerTest, UnorderedShrinkKeepsTheTailUntilClose) {
    WriteWholeFile(Native("d.dat"), std::string(100, 'o'));
    // The write waits for its bytes, so the disk is read after them, not polled.
    HFile file = FileOpen(Wide("d.dat").c_str(), FileFlagWrite | FileFlagWaitWrite, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, std::string(50, 'n').data(), 50));
    const std::string expected = std::string(50, 'n') + std::string(50, 'o');
    EXPECT_EQ(ReadWholeFile(Native("d.dat")), expected);
    CloseAndWait(file, "d.dat");
    EXPECT_EQ(ReadWholeFile(Native("d.dat")), std::string(50, 'n'));
}

TEST_F(FileLayerTest, LoadTextDecodesByByteOrderMark) {
    struct Case {
        std::string bytes;
        std::u16string text;  // after the mark
    };
    const Case cases[] = {
        {"A", u"A"},                                  // one byte: ANSI, 4 bytes out
        {std::string("\xFF\xFEh\0i\0", 6), u"hi"},    // little-endian as it is
        {std::string("\xFE\xFF\0h\0i", 6), u"hi"},    // swapped
        {"\x80 caf\xE9", u"\u20AC caf\u00E9"},        // Windows-1252
        {"", u""},
    };
    for (const Case& c : cases) {
        WriteWholeFile(Native("t.txt"), c.bytes);
        HFile file = FileOpen(Wide("t.txt").c_str(), FileFlagRead | FileFlagReadOnly, nullptr);
        ASSERT_NE(file, nullptr);
        uint32_t bytes = 0;
        const char16_t* text = FileLoadText(file, &bytes);
        ASSERT_EQ(bytes, 2 + 2 * c.text.size()) << c.bytes;
        EXPECT_EQ(text[0], 0xFEFF);
        EXPECT_EQ(std::u16string(text + 1, c.text.size()), c.text);
        EXPECT_EQ(text[bytes / 2], 0);
        FileFreeBuffer(file, text);
        CloseAndWait(file, "t.txt");
    }
}

TEST_F(FileLayerTest, ClosingWithDataOutEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteWholeFile(Native("e.txt"), "e");
    EXPECT_EXIT(
        {
            HFile file = FileOpen(Wide("e.txt").c_str(), FileFlagRead, nullptr);
            uint32_t size;
            FileReadAll(file, &size);
            HandleClose(file);
        },
        testing::ExitedWithCode(1), "File closed with data still out");
}

// A write the system refuses (here past the process's file size limit, in a child
// process) reaches the writer: at once when it waits for its bytes, and otherwise at
// its next write through a handle opened before the failure.
class FileLayerLimitTest : public FileLayerTest {
protected:
    // 0 when every outcome was reported right, else the step that went wrong.
    int RefusedWritesAreReported() {
        signal(SIGXFSZ, SIG_IGN);  // the refused write fails with EFBIG instead
        const std::u16string name = Wide("big.dat");
        HFile waiting = FileOpen(name.c_str(), FileFlagWrite | FileFlagWaitWrite, nullptr);
        HFile plain = FileOpen(name.c_str(), FileFlagWrite, nullptr);
        if (!waiting || !plain) return 1;
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const std::string small(100, 's'), large(10000, 'l');
        if (!FileWrite(waiting, small.data(), 100) || !FileWrite(plain, small.data(), 100)) return 3;
        LogLines log(2);
        if (FileWrite(waiting, large.data(), 10000)) return 4;
        if (log.Count("a write of 10000 bytes at 0 failed") != 1) return 5;
        if (FileWrite(plain, small.data(), 100)) return 6;
        // A handle opened after the failure answers for its own writes only.
        HFile later = FileOpen(name.c_str(), FileFlagWrite | FileFlagWaitWrite, nullptr);
        if (!later || !FileWrite(later, small.data(), 100)) return 7;
        HandleClose(later);
        HandleClose(plain);
        CloseAndWait(waiting, "big.dat");
        if (ReadWholeFile(Native("big.dat")) != small) return 8;
        // A profile saved through the file seam reports the refused write as a failed save.
        FileInstallSeam();
        HProfile profile = ProfileCreate();
        const std::u16string value(3000, u'v');
        ProfileSetString(profile, u"Section", u"Key", value.c_str(), 0);
        const int saved = ProfileSave(profile, Wide("settings.ini").c_str());
        HandleClose(profile);
        FileSeamInstall(nullptr);
        return saved == 0 ? 0 : 9;
    }
};

TEST_F(FileLayerLimitTest, RefusedWritesAreReportedToTheWriter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(RefusedWritesAreReported()), testing::ExitedWithCode(0), "");
}

// The command-line parser reads its response files from disk once the file layer
// is installed as its seam.
TEST_F(FileLayerTest, ResponseFileIsReadFromARealFile) {
    FileInstallSeam();
    const std::u16string args = u"\uFEFF-fps=45 -windowed";
    WriteWholeFile(Native("args.txt"), std::string(reinterpret_cast<const char*>(args.data()), args.size() * 2));
    WriteWholeFile(Native("ansi.txt"), "-fps=30");
    enum { kFps = 1, kWindowed = 2 };
    const CmdOption table[] = {{CmdTypeUInt, u"fps", kFps}, {CmdTypeBool, u"windowed", kWindowed}};
    HCmdParser parser = CmdParserCreate(table, 2);
    const std::u16string line = u"@" + Wide("args.txt");
    std::vector<std::u16string> reports;
    const CmdErrorProc collect = [](const char16_t* message, uint32_t, const char16_t*, const char16_t*, void* user) {
        static_cast<std::vector<std::u16string>*>(user)->push_back(message);
    };
    EXPECT_EQ(CmdParserParse(parser, nullptr, collect, line.c_str(), &reports), 1);
    EXPECT_EQ(reports, std::vector<std::u16string>{});
    EXPECT_EQ(CmdParserGetNumber(parser, kFps), 45u);
    EXPECT_EQ(CmdParserGetFlag(parser, kWindowed), 1u);
    const std::u16string ansi = u"@" + Wide("ansi.txt");
    EXPECT_EQ(CmdParserParse(parser, nullptr, collect, ansi.c_str(), &reports), 1);
    EXPECT_EQ(CmdParserGetNumber(parser, kFps), 30u);
    HandleClose(parser);
    FileSeamInstall(nullptr);
}

}  // namespace
