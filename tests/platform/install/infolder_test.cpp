// Installation state and the install folder checks, on a registry in a temporary
// configuration folder, with message boxes and the disk's free space played by the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/install/infolder.h"
#include "platform/install/install.h"
#include "platform/os/ospath.h"
#include "support/fatal.h"
#include "support/tempdir.h"

namespace {

// Checks the installation texts, the verdict on an install folder and the registry values that
// describe an installation. The fixture moves the configuration folder into a temporary one and
// installs two hooks: message boxes are collected in g_boxes, and free disk space is whatever
// g_freeBytes says. Both are globals because the hooks are plain functions, so SetUp resets them
// and a test that loops over cases clears the boxes between rounds.
struct Box {
    std::string text, caption;
};
std::vector<Box> g_boxes;
uint64_t g_freeBytes = 0;

void RecordBox(OsWindow, const char* text, const char* caption) { g_boxes.push_back({text, caption}); }
uint64_t FreeBytes(const char16_t*) { return g_freeBytes; }

// The tests rely on these positions: 4 is the caption of a refusal, 5 starts the message for a
// folder that cannot be made, and 13 is a format taking the needed and then the free amount.
const char* const kTexts[InTextCount] = {
    "Velmora",       "Location:",           "Folders:",    "Choose a folder", "Invalid folder:",
    "Cannot create:", "OK",                 "Cancel",      "Games",           "Web site",
    "Support",       "https://example.net", "https://example.net/support",
    "You need %u MB but only %u MB are free.", "Velmora has been removed."};

std::u16string U(const std::string& s) {
    std::u16string out;
    // Slashes become backslashes, so "/a/c" is handed over as "\a\c". The unsigned cast keeps
    // bytes above 127 from being sign-extended.
    for (char c : s) out += c == '/' ? u'\\' : char16_t(static_cast<unsigned char>(c));
    return out;
}

class InstallFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path;
        const char* old = getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        InResetForTest();
        InInstallInit(kTexts, OsGuid{});
        OsSetMessageBoxProc(&RecordBox);
        InSetDiskFreeProc(&FreeBytes);
        g_boxes.clear();
        // Lies above the 3600 million bytes the folder check asks for, so tests about other things
        // do not fail on space.
        g_freeBytes = 5000000000ull;
    }
    void TearDown() override {
        OsSetMessageBoxProc(nullptr);
        InSetDiskFreeProc(nullptr);
        InResetForTest();
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    void SetPath(OsRegKey root, const std::u16string& path) {
        OsRegKey k = OsRegCreateKey(root, InGetProductKey(), OsRegAllAccess);
        // The value names the program file, not its folder; callers pass paths ending in
        // Velmora.exe.
        OsRegWriteString(k, u"Path", path.c_str());
        OsRegCloseKey(k);
    }
    TempDir temp_;
    std::string root_, old_;
    bool hadOld_ = false;
};

TEST_F(InstallFolderTest, TextsAndTheProductKey) {
    EXPECT_STREQ(InGetText(13), kTexts[13]);
    EXPECT_EQ(std::u16string(InGetTitle()), u"Velmora");
    EXPECT_EQ(std::u16string(InGetProductKey()), u"Software\\Corvaine\\Velmora");
    char16_t wide[16];
    InGetTextW(6, 16, wide);
    EXPECT_EQ(std::u16string(wide), u"OK");
    // The table has fifteen texts, 0 to 14, so 15 is the first index out of range.
    EXPECT_FATAL(InGetText(15), "No such installation text");
    EXPECT_FATAL(InInstallInit(kTexts, OsGuid{}), "Installation texts set twice");
    InResetForTest();
    EXPECT_FATAL(InGetTitle(), "Installation texts not set");
    InInstallInit(kTexts, OsGuid{});
}

TEST_F(InstallFolderTest, EmptyPathIsTextFourWithErrorThree) {
    char16_t path[PathChars] = u"";
    EXPECT_FALSE(InValidateFolder(0, PathChars, path));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Invalid folder:");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the next check reads the error number off the last four characters.
    EXPECT_EQ(g_boxes[0].text.rfind("Invalid folder: ", 0), 0u) << g_boxes[0].text;
    EXPECT_EQ(g_boxes[0].text.substr(g_boxes[0].text.size() - 4), " (3)");
    char16_t created[PathChars];
    EXPECT_EQ(InCheckFolder(PathChars, path, created), 3u);
}

TEST_F(InstallFolderTest, DiskSpaceIsMeasuredInMillionsOfBytes) {
    const std::u16string folder = U(root_ + "/games/Velmora");
    struct Case {
        uint64_t freeBytes;
        bool accepted;
    };
    // The two cases are one byte apart. 3599999999 divided by 1000000 rounds down to 3599 and is
    // refused, while 3600000000 gives exactly 3600 and passes. Counted in units of 1048576, the
    // second would be only 3433.
    for (const Case& c : {Case{3599999999ull, false}, Case{3600000000ull, true}}) {
        g_boxes.clear();
        g_freeBytes = c.freeBytes;
        char16_t path[PathChars];
        StrCopy(path, folder.c_str(), PathChars);
        EXPECT_EQ(InValidateFolder(0, PathChars, path), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_EQ(std::u16string(path), folder);
        } else {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, "You need 3600 MB but only 3599 MB are free.");
            EXPECT_EQ(g_boxes[0].caption, "Invalid folder:");
        }
        // The folders made for the check are gone again; the empty root that was there stays.
        struct stat st;
        EXPECT_NE(stat((root_ + "/games").c_str(), &st), 0);
        EXPECT_EQ(stat(root_.c_str(), &st), 0);
    }
}

TEST_F(InstallFolderTest, CheckMakesTheFolderAndTheWriteTestLeavesNothing) {
    char16_t path[PathChars];
    // The path is rewritten in place: "b/.." cancels out, so the folder made is a/c, and both
    // buffers name it.
    StrCopy(path, U(root_ + "/a/b/../c").c_str(), PathChars);
    char16_t created[PathChars];
    EXPECT_EQ(InCheckFolder(PathChars, path, created), 0u);
    EXPECT_EQ(std::u16string(path), U(root_ + "/a/c"));
    EXPECT_EQ(std::u16string(created), U(root_ + "/a/c"));
    struct stat st;
    EXPECT_EQ(stat((root_ + "/a/c").c_str(), &st), 0);
    // The file the write test uses must be gone again, while the folder itself stays, unlike after
    // InValidateFolder.
    EXPECT_NE(stat((root_ + "/a/c/_temp$.dat").c_str(), &st), 0);
}

TEST_F(InstallFolderTest, UnwritableFoldersAreTextFive) {
    // A file system that takes no new files, even from the administrator.
    for (const std::string& folder : {std::string("/sys")}) {
        g_boxes.clear();
        char16_t path[PathChars];
        StrCopy(path, U(folder).c_str(), PathChars);
        EXPECT_FALSE(InValidateFolder(0, PathChars, path)) << folder;
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text.rfind("Cannot create: ", 0), 0u) << g_boxes[0].text;
    }
}

TEST_F(InstallFolderTest, DefaultFolderIsTheInstalledOneElseTheProgramsOwn) {
    char16_t dir[PathChars];
    InGetDefaultInstallDir(PathChars, dir);
    char16_t exeDir[PathChars];
    PathGetModuleDir(exeDir, PathChars);
    std::u16string expected(exeDir);
    // The trailing separator is dropped so the prefix comparison holds whether or not the result
    // has one. Whatever follows the program's folder is accepted.
    if (!expected.empty() && expected.back() == u'/') expected.pop_back();
    EXPECT_EQ(std::u16string(dir).substr(0, expected.size()), expected);
    SetPath(OsRegCurrentUser(), U(root_ + "/Games/Velmora/Velmora.exe"));
    InGetDefaultInstallDir(PathChars, dir);
    // The recorded path ends in the program's file name, but the result only has to begin with the
    // folder that holds it.
    EXPECT_EQ(std::u16string(dir).find(U(root_ + "/Games/Velmora")), 0u);
}

TEST_F(InstallFolderTest, RegistryValuesFollowWherePathWasFound) {
    EXPECT_EQ(InGetTerritory(), -1);  // no product key at all
    char16_t path[PathChars];
    EXPECT_EQ(InGetInstallPathScope(PathChars, path), 0u);
    SetPath(OsRegCurrentUser(), U(root_ + "/V/Velmora.exe"));
    EXPECT_EQ(InGetTerritory(), 0);  // a key without the number
    EXPECT_EQ(InGetInstallPathScope(PathChars, path), InScopeUser);
    // Both setters write under the root where "Path" was found, here the user's, which is why the
    // machine key checked below must not exist.
    InSetTerritory(3);
    InSetChapter(2);
    EXPECT_EQ(InGetTerritory(), 3);
    OsRegKey machine = OsRegOpenKey(OsRegLocalMachine(), InGetProductKey(), OsRegRead);
    EXPECT_EQ(machine, nullptr);  // nothing written where "Path" is not
    OsRegKey user = OsRegOpenKey(OsRegCurrentUser(), InGetProductKey(), OsRegRead);
    char16_t value[16];
    // The chapter number is part of the value's name, and the value itself is "1".
    OsRegReadString(user, u"Chapter 2", 16, value);
    OsRegCloseKey(user);
    EXPECT_EQ(std::u16string(value), u"1");

    InSetCd(u"Velmora", u"disc");
    char16_t cd[32];
    // Unlike the territory, the disc entry is written under both roots, so both scope bits come
    // back.
    EXPECT_EQ(InGetCd(cd, 32), InScopeUser | InScopeMachine);
    EXPECT_EQ(std::u16string(cd), u"disc");
    InSetCd(u"Velmora", nullptr);
    EXPECT_EQ(InGetCd(cd, 32), 0u);
    // The territory read 3 earlier. Passing null therefore took away more than the disc entry, and
    // the result is the same as with no product key.
    EXPECT_EQ(InGetTerritory(), -1);
}

}  // namespace
