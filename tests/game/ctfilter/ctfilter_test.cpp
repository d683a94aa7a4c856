// The chat filter lists: nothing loads before the server's filter file has arrived,
// then the server's words and the player's own "ChatFilter.ini" censor or suppress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file/fileseam.h"
#include "client/auth/gcauth.h"
#include "client/login/gclogin.h"
#include "game/ctfilter/ctfilter.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

// A UTF-16 profile file with its byte-order mark.
std::vector<uint8_t> ProfileBytes(const std::u16string& lines) {
    // The bytes start with the little-endian mark FF FE, and each unit follows low byte first, so
    // u"q" (0x71) becomes 71 00. Line ends are not added here; callers put "\r\n" in the text
    // themselves.
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (char16_t c : lines) bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
    return bytes;
}

// Each test gets its own temporary home, configuration folder and archive, so the two word sources
// can be present or absent independently. ServerFile writes the archive's copy, LocalFile the
// player's copy, and Filter runs a text through the lists. Neither writer tells the filter
// anything; a test does that with GcLoginOnFileStored.
class CtFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = getenv("HOME") ? getenv("HOME") : "";
        std::filesystem::create_directories(folder_.Native("home"));
        // Both variables are set before the install layer is initialised and before LocalFile asks
        // for the user data folder, so a path derived from them lies in the temporary folder.
        setenv("HOME", folder_.Native("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder_.Native("cfg").c_str(), 1);
        InResetForTest();
        static const char* const texts[InTextCount] = {"Velmora", "", "", "", "", "", "OK", "Cancel", "Games", "",
                                                       "", "", "", "", ""};
        InInstallInit(texts, OsGuid{});
        uint32_t error = 0;
        archive_ = ArchiveOpen(folder_.Wide("data.vla").c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr);
        // The archive that ServerFile writes to is also the one handed to the authentication
        // client, so a file stored by a test is visible there under GcAuthDataFileId.
        GcAuthSetArchive(archive_);
        GcLoginResetForTest();
        CtFilterResetForTest();
        FileInstallSeam();  // profile files open through the file layer, as the program has it
    }
    void TearDown() override {
        FileSeamInstall(nullptr);
        CtFilterResetForTest();
        GcLoginResetForTest();
        // The authentication client lets go of the archive before its handle is closed, so it is
        // not left holding a closed one.
        GcAuthSetArchive(nullptr);
        HandleClose(archive_);
        setenv("HOME", saved_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        InResetForTest();
    }
    void ServerFile(const std::u16string& lines) {
        uint32_t error = 0;
        HFile file = FileOpenInArchive(archive_, GcAuthDataFileId, 0, FileFlagWrite, &error);
        ASSERT_NE(file, nullptr);
        const std::vector<uint8_t> bytes = ProfileBytes(lines);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    void LocalFile(const std::u16string& lines) {
        char16_t dir[260];
        InGetUserDataDir(dir, 260);
        std::string native;
        // The install layer answers with a backslash path, which is turned into a native one. Each
        // unit is cut to one char, so this holds for ASCII paths only.
        for (const char16_t* p = dir; *p; ++p) native += *p == u'\\' ? '/' : char(*p);
        std::filesystem::create_directories(native);
        const std::vector<uint8_t> bytes = ProfileBytes(lines);
        WriteWholeFile(native + "/ChatFilter.ini", std::string(bytes.begin(), bytes.end()));
    }
    static std::u16string Filter(const std::u16string& text, uint32_t level = 1) {
        std::u16string copy = text;
        // 99 is no real level but this helper's switch for calling CtFilterApplyLists directly;
        // other values go through CtFilterText, where level 0 leaves the text alone.
        if (level == 99) {
            CtFilterApplyLists(copy.data());
        } else {
            CtFilterText(copy.data(), level);
        }
        // The copy keeps its old length after being edited in place, so the result is rebuilt up
        // to the first zero unit. A suppressed text therefore compares equal to u"".
        return std::u16string(copy.c_str());
    }

    TempFolder folder_;
    std::string saved_;
    HArchive archive_ = nullptr;
};

TEST_F(CtFilterTest, NothingLoadsBeforeTheServersFileArrives) {
    ServerFile(u"[ChatFilter]\r\nzorblat=Suppress\r\n");
    // The file is already in the archive, yet the text passes unchanged until its arrival is
    // announced. This early call must not mark the lists as loaded, or the second check would
    // fail.
    EXPECT_EQ(Filter(u"a zorblat here", 99), u"a zorblat here");
    GcLoginOnFileStored();
    EXPECT_EQ(Filter(u"a zorblat here", 99), u"");
}

TEST_F(CtFilterTest, WordsCensorTheirFirstOccurrenceOrSuppressTheText) {
    ServerFile(u"[ChatFilter]\r\nzorblat=Suppress\r\nquxx=censor\r\nqv=\r\nplinth=Maybe\r\n");
    GcLoginOnFileStored();
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"quxx and zorblat", u""},                 // a Suppress word empties the whole text
        {u"quxx, QUXX", u"----, QUXX"},            // the first occurrence only
        {u"a QV b", u"a -- b"},                    // case-blind; a key without value censors
        {u"plinth stays", u"plinth stays"},        // any other value: no effect
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.in, 99), c.out);
    EXPECT_EQ(Filter(u"zorblat quxx", 0), u"zorblat quxx");  // level 0: nothing runs
    // The same word goes through CtFilterText at level 1, which shows that the lists are reached
    // from there too and not just by the direct call.
    EXPECT_EQ(Filter(u"zorblat", 1), u"");
}

TEST_F(CtFilterTest, ThePlayersOwnFileAddsWordsAfterTheServers) {
    ServerFile(u"[ChatFilter]\r\nquxx=Censor\r\n");
    LocalFile(u"[ChatFilter]\r\nfrobnik=Suppress\r\nwibl=Censor\r\n");
    GcLoginOnFileStored();
    // One word comes from each file, and each is replaced by as many hyphens as it has letters, so
    // both lists are in force at once.
    EXPECT_EQ(Filter(u"quxx wibl", 99), u"---- ----");
    EXPECT_EQ(Filter(u"say frobnik", 99), u"");
}

TEST_F(CtFilterTest, AMissingServerFileIsLoggedAndTheOwnFileStillCounts) {
    LocalFile(u"[ChatFilter]\r\nwibl=Censor\r\n");
    GcLoginOnFileStored();
    // The capture starts after the arrival was announced, so the line counted below comes from the
    // load that the first filtered text sets off. The second count can be 0 only because the first
    // one took that line.
    LogLines log(1);
    EXPECT_EQ(Filter(u"wibl", 99), u"----");
    EXPECT_EQ(log.Count("Failed to load message of the day file."), 1);
    EXPECT_EQ(Filter(u"wibl", 99), u"----");  // loaded once
    EXPECT_EQ(log.Count("Failed to load message of the day file."), 0);
}

}  // namespace
