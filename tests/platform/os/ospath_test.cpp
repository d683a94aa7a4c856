/*
 * Checks path, folder, listing and file calls, partly with plain strings and partly on the real
 * file system. The disk tests share a fixture with a fresh temporary folder. Its helpers make and
 * inspect entries through native calls with forward slashes, while the calls under test get the
 * same places as UTF-16 paths with backslashes, so the two views check each other. The current
 * directory and the environment belong to the whole process, so tests that change them must not
 * run beside others that read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/diag/log.h"
#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/osstr.h"
#include "platform/os/posix/osnative.h"
#include "support/fatal.h"
#include "support/tempdir.h"

namespace {

using U16 = std::u16string;

U16 PathWide(const std::string& s) {
    char16_t out[1024];
    OsCodePageToWide(out, s.c_str(), 1024, OsCodePageUtf8);
    return out;
}
// The program's form of a native path.
U16 Program(const std::string& s) {
    U16 w = PathWide(s);
    std::replace(w.begin(), w.end(), u'/', u'\\');
    return w;
}

// A fresh folder for each test, removed afterwards.
class OsPathDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works on paths built
        // from an empty root.
        ASSERT_FALSE(dir_.path.empty());
        root_ = dir_.path;
        base_ = Program(root_);
    }
    // Writes over a file that is already there. A failed ASSERT in this helper or in Dir leaves
    // only the helper; the test goes on, marked as failed.
    void Touch(const std::string& rel, const char* text = "x") {
        const int fd = open((root_ + "/" + rel).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text, strlen(text)), ssize_t(strlen(text)));
        close(fd);
    }
    void Dir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }
    U16 At(const char16_t* rel) { return base_ + u"\\" + rel; }
    bool IsDir(const std::string& rel) {
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder.
        return stat((root_ + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    TempDir dir_;
    std::string root_;
    U16 base_;
};

TEST(OsPath, FullPathsAreLexical) {
    // In the second case the first ".." drops a, the next finds nothing left to drop at the root,
    // and the separator at the end stays. In the fourth the server and share form the root, so
    // ".." cannot climb above them.
    const struct {
        const char16_t* path;
        const char16_t* want;
    } cases[] = {
        {u"/a/b/../c/./d", u"\\a\\c\\d"},
        {u"\\a\\..\\..\\b\\", u"\\b\\"},
        {u"C:\\x\\..\\y", u"C:\\y"},
        {u"\\\\srv\\share\\..\\a", u"\\\\srv\\share\\a"},
        {u"/", u"\\"},
    };
    for (const auto& c : cases) {
        char16_t out[260];
        EXPECT_TRUE(OsGetFullPath(out, c.path, 260));
        EXPECT_EQ(U16(out), U16(c.want));
    }
    char16_t cwd[260];
    GetDir(cwd, 260);
    char16_t same[260] = u"sub\\..\\f.txt";
    EXPECT_TRUE(OsGetFullPath(same, same, 260));  // the output may be the input
    EXPECT_EQ(U16(same), U16(cwd) + u"\\f.txt");
    // From the root folder a relative path gets one separator, not a share's two.
    ASSERT_TRUE(OsSetCurrentDir(u"/"));
    char16_t fromRoot[260];
    EXPECT_TRUE(OsGetFullPath(fromRoot, u"x\\y", 260));
    EXPECT_EQ(U16(fromRoot), u"\\x\\y");
    // The current directory is shared by the process, and the relative paths still to come depend
    // on it.
    ASSERT_TRUE(OsSetCurrentDir(cwd));
    char16_t small[4];
    EXPECT_FALSE(OsGetFullPath(small, u"/abcdef", 4));
    // The result needs seven characters and a terminator. When it does not fit, the buffer is
    // emptied and no cut path is left in it.
    EXPECT_EQ(small[0], 0);
    EXPECT_FALSE(OsGetFullPath(small, u"", 4));
    // A name too long for the path buffer is refused, never cut into another name.
    std::u16string longName(PathChars, u'a');
    // Twice the limit, so the refusal cannot come from a lack of room in the output.
    char16_t big[2 * PathChars];
    EXPECT_FALSE(OsGetFullPath(big, longName.c_str(), 2 * PathChars));
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(OsGetLastError(), OsErrFilenameTooLong);
}

TEST(OsPath, ProcessFolders) {
    char16_t exe[260];
    OsGetExePath(exe, 260);
    // Ties the test to the name of the test program; renaming the program means changing this
    // string.
    EXPECT_NE(StrStr(exe, u"platform_tests"), nullptr);
    EXPECT_EQ(exe[0], u'\\');
    char16_t module[260];
    // The module is found from an address inside it. The tested code is linked into the test
    // program, so its module is the program itself; the libc function below lies in a different
    // one.
    GetModuleName(reinterpret_cast<const void*>(&OsGetExePath), module, 260);
    EXPECT_EQ(U16(module), U16(exe));
    GetModuleName(reinterpret_cast<const void*>(&gnu_get_libc_version), module, 260);
    EXPECT_NE(StrStr(module, u"libc"), nullptr);
    char16_t dir[260];
    PathGetModuleDir(dir, 260);
    EXPECT_EQ(U16(exe).rfind(dir, 0), 0u);
    EXPECT_EQ(dir[StrLen(dir) - 1], u'\\');

    const char* oldTemp = getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string savedTemp = oldTemp ? oldTemp : "";
    setenv("TMPDIR", "/var/tmp", 1);
    char16_t temp[260];
    OsGetTempDir(temp, 260);
    // The separator at the end is added by the call, as TMPDIR was set without one.
    EXPECT_EQ(U16(temp), u"\\var\\tmp\\");
    char16_t tiny[4];
    OsGetTempDir(tiny, 4);  // does not fit: the fixed fallback, cut
    EXPECT_EQ(U16(tiny), u"C:\\");
    if (oldTemp) setenv("TMPDIR", savedTemp.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(OsPathDisk, PersonalFolderFollowsTheUserDirsFile) {
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", root_.c_str(), 1);
    // The cfg folder does not exist yet, so the first call finds no user-dirs file and falls back
    // to Documents under HOME.
    setenv("XDG_CONFIG_HOME", (root_ + "/cfg").c_str(), 1);
    char16_t out[260];
    const uint32_t length = GetPersonalDir(out, 260);
    EXPECT_EQ(length, StrLen(out));
    EXPECT_EQ(U16(out), At(u"Documents"));
    EXPECT_TRUE(IsDir("Documents"));  // created when missing

    Dir("cfg");
    // The comment line must be skipped and $HOME replaced by the folder set above.
    Touch("cfg/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    GetPersonalDir(out, 260);
    EXPECT_EQ(U16(out), At(u"Papers"));
    EXPECT_TRUE(IsDir("Papers"));
    // A buffer of fewer than 260 characters is a fatal error, however short the path is.
    EXPECT_FATAL(GetPersonalDir(out, 259), nullptr);
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST(OsPathUserDirs, TheDocumentsLineIsReadWithinBounds) {
    // $HOME counts only before a slash or the closing quote, so $HOMEX is refused. Otherwise the
    // value must begin with a slash, and the closing quote must stand on the same line. A missing
    // line end after it does no harm.
    const struct {
        const char* text;
        bool ok;
        const char* want;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", true, "/home/u/Docs"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/data/docs\"", true, "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"", true, "/home/u"},
        {"XDG_DOCUMENTS_DIR=\"relative\"", false, ""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEX/a\"", false, ""},
        {"XDG_DOCUMENTS_DIR=\"/unclosed\n\"", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        char out[64] = "";
        EXPECT_EQ(osnative::ParseUserDirsDocuments(c.text, strlen(c.text), "/home/u", out, sizeof(out)), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_STREQ(out, c.want);
        }
    }
    const std::string seed = "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    // The fixed seed gives the same damaged texts on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::string text = seed;
        for (int i = 0; i < 3; ++i) text[random() % text.size()] = char(random());
        const size_t length = random() % (text.size() + 1);
        // Any length from 0 to the whole text, so the cut can fall inside the name, the value or
        // the quotes.
        std::string bounded = text.substr(0, length);  // nothing past the length is there to read
        char out[24];
        if (osnative::ParseUserDirsDocuments(bounded.data(), length, "/home/u", out, sizeof(out))) {
            // Success promises a terminated, absolute path within the 24 bytes. After a failure
            // nothing is expected of the buffer.
            ASSERT_LT(strlen(out), sizeof(out));
            ASSERT_EQ(out[0], '/');
        }
    }
}

TEST_F(OsPathDisk, FullPathInAFolderLeavesTheCurrentDirectory) {
    char16_t before[260], out[260], after[260];
    GetDir(before, 260);
    // No x exists in the folder; the ".." is resolved in the text alone.
    EXPECT_TRUE(OsGetFullPathIn(out, u"x\\..\\y.txt", 260, base_.c_str()));
    EXPECT_EQ(U16(out), At(u"y.txt"));
    // The folder itself must exist, unlike the parts of the relative path. On failure the output
    // is emptied.
    EXPECT_FALSE(OsGetFullPathIn(out, u"y.txt", 260, At(u"missing").c_str()));
    EXPECT_EQ(out[0], 0);
    GetDir(after, 260);
    EXPECT_EQ(U16(before), U16(after));
}

TEST_F(OsPathDisk, CreatingAndRemovingChains) {
    // Without PathCreateRawErrors the results are small codes: 0 for made or already there, 1 for
    // a missing parent, 3 for a file in the way and 4 for already there when
    // PathCreateReportExists is given. With it, system error codes come back, and an existing
    // folder still gives 0 unless the report flag is set.
    const U16 deep = At(u"a\\b\\c");
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), 0), 1u);  // without the chain the parent is missing
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateRawErrors), OsErrFileNotFound);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateChain), 0u);
    EXPECT_TRUE(IsDir("a") && IsDir("a/b") && IsDir("a/b/c"));
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateChain), 0u);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateChain | PathCreateReportExists), 4u);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateRawErrors | PathCreateReportExists), OsErrAlreadyExists);
    EXPECT_EQ(PathCreateDirectory(deep.c_str(), PathCreateRawErrors), 0u);
    Touch("file");
    EXPECT_EQ(PathCreateDirectory(At(u"file").c_str(), 0), 3u);
    // PathDropFileName takes off the last part first, so d and d\e are made and name.txt is not.
    EXPECT_EQ(PathCreateDirectory(At(u"d\\e\\name.txt").c_str(), PathCreateChain | PathDropFileName), 0u);
    EXPECT_TRUE(IsDir("d/e"));
    EXPECT_FALSE(IsDir("d/e/name.txt"));

    Touch("a/keep");
    // f.txt need not exist, as it is dropped from the path. c goes first, then b, which is empty
    // by then; the keep file holds a.
    PathRemoveDirectory(At(u"a\\b\\c\\f.txt").c_str(), PathRemoveChain | PathDropFileName);
    EXPECT_FALSE(IsDir("a/b"));
    EXPECT_TRUE(IsDir("a"));  // not empty: the chain stops there
    PathRemoveDirectory(At(u"d\\e").c_str(), 0);
    EXPECT_FALSE(IsDir("d/e"));
    // Without PathRemoveChain only the named folder goes, although d is now empty too.
    EXPECT_TRUE(IsDir("d"));
}

std::vector<std::pair<U16, uint32_t>> Listing(const TArray<PathFindEntry>& entries) {
    std::vector<std::pair<U16, uint32_t>> out;
    for (const PathFindEntry& e : entries) out.emplace_back(e.path, e.kind);
    // The order in which a folder is read is not fixed, so rows are sorted by path before they are
    // compared.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(OsPathDisk, ListingFollowsTheFlags) {
    Touch("one.txt", "12345");
    Touch("two.TXT");
    Touch("three.dat");
    Touch(".hidden.txt");
    Dir("sub");
    Touch("sub/four.txt");
    Dir("sub/deeper");
    Touch("sub/deeper/five.txt");
    Dir(".hiddendir");
    Touch(".hiddendir/six.txt");
    ASSERT_EQ(symlink(root_.c_str(), (root_ + "/sub/loop").c_str()), 0);

    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, At(u"*.txt").c_str(), PathFindFilesFlag);
    EXPECT_GE(entries.GrowStep(), 64u);
    using Row = std::pair<U16, uint32_t>;
    // The match is blind to case, so two.TXT is found; the hidden file and the one in sub are left
    // out.
    EXPECT_EQ(Listing(entries), (std::vector<Row>{{At(u"one.txt"), 1}, {At(u"two.TXT"), 1}}));
    // A sum, since either file may come first: five bytes and one.
    EXPECT_EQ(entries[0].size + entries[1].size, 6u);
    // Times count 100-nanosecond steps from 1601, and this number is the start of 1970.
    EXPECT_GT(entries[0].writeTime, 116444736000000000ull);  // after 1970

    TArray<PathFindEntry> all;
    PathFindFiles(&all, At(u"*").c_str(), PathFindFilesFlag | PathFindDirs | PathFindHidden);
    // Four files and two folders, with the hidden one of each kind included.
    EXPECT_EQ(all.Count(), 6u);  // no "." or ".."

    // The link back to the root is listed as a folder but never entered.
    TArray<PathFindEntry> deep;
    PathFindFiles(&deep, At(u"**.txt").c_str(), PathFindFilesFlag);
    // The double star searches subfolders without PathFindRecurse. six.txt is missing because
    // hidden folders are not entered unless PathFindHidden is given.
    EXPECT_EQ(Listing(deep), (std::vector<Row>{{At(u"one.txt"), 1},
                                               {At(u"sub\\deeper\\five.txt"), 1},
                                               {At(u"sub\\four.txt"), 1},
                                               {At(u"two.TXT"), 1}}));
    TArray<PathFindEntry> hidden;
    PathFindFiles(&hidden, At(u"*.txt").c_str(), PathFindFilesFlag | PathFindHidden | PathFindRecurse);
    EXPECT_EQ(hidden.Count(), 6u);
    // A dot sorts before letters, so .hidden.txt comes ahead of .hiddendir\six.txt. The kind joins
    // the file bit 1 and the hidden bit 4.
    EXPECT_EQ(Listing(hidden)[0], Row(At(u".hidden.txt"), 1 | 4));

    TArray<PathFindEntry> none;
    OsSetLastError(1234);
    PathFindFiles(&none, At(u"missing\\*").c_str(), PathFindFilesFlag);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(OsPathDisk, FileCalls) {
    Touch("f");
    EXPECT_TRUE(OsFileExists(At(u"f").c_str()));
    EXPECT_FALSE(OsFileExists(base_.c_str()));
    EXPECT_TRUE(OsMoveFile(At(u"f").c_str(), At(u"g").c_str()));
    Touch("f");
    // A bare POSIX rename would replace the target; this call must refuse and leave both files.
    EXPECT_FALSE(OsMoveFile(At(u"f").c_str(), At(u"g").c_str()));
    EXPECT_EQ(OsGetLastError(), OsErrAlreadyExists);

    EXPECT_TRUE(OsSetFileAttributes(At(u"g").c_str(), OsAttrReadOnly));
    EXPECT_EQ(OsGetFileAttributes(At(u"g").c_str()), OsAttrReadOnly);
    // POSIX lets a file be unlinked by the rights on its folder, so this refusal has to come from
    // the call's own look at the attribute.
    EXPECT_FALSE(OsDeleteFile(At(u"g").c_str()));  // read-only files stay
    EXPECT_EQ(OsGetLastError(), OsErrAccessDenied);
    EXPECT_TRUE(OsSetFileAttributes(At(u"g").c_str(), 0));
    EXPECT_TRUE(OsDeleteFile(At(u"g").c_str()));
    EXPECT_FALSE(OsDeleteFile(At(u"g").c_str()));
    EXPECT_EQ(OsGetLastError(), OsErrFileNotFound);
    EXPECT_EQ(OsGetFileAttributes(At(u"missing").c_str()), OsAttrInvalid);

    // Sharing between openers; a refused open never truncates.
    const int writer = OsCreateFile(At(u"f").c_str(), OsAccessWrite, OsShareRead, OsOpenExisting);
    ASSERT_GE(writer, 0);
    // The first opener shares reading only, so a second writer is refused. OsCreateAlways would
    // otherwise have emptied the file.
    EXPECT_EQ(OsCreateFile(At(u"f").c_str(), OsAccessWrite, 0, OsCreateAlways), -1);
    EXPECT_EQ(OsGetLastError(), OsErrSharingViolation);
    struct stat st;
    ASSERT_EQ(stat((root_ + "/f").c_str(), &st), 0);
    // The one byte that Touch wrote is still there.
    EXPECT_EQ(st.st_size, 1);
    close(writer);
    const int a = OsCreateFile(At(u"f").c_str(), OsAccessRead, OsShareRead, OsOpenExisting);
    const int b = OsCreateFile(At(u"f").c_str(), OsAccessRead, OsShareRead | OsShareWrite, OsOpenExisting);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    close(a);
    close(b);
    EXPECT_EQ(OsCreateFile(At(u"f").c_str(), OsAccessWrite, 0, OsCreateNew), -1);
    // A different code from the OsErrAlreadyExists that the refused move gave.
    EXPECT_EQ(OsGetLastError(), OsErrFileExists);
    // A plain POSIX open for reading succeeds on a folder, so the call has to turn folders away
    // itself.
    EXPECT_EQ(OsCreateFile(base_.c_str(), OsAccessRead, OsShareRead, OsOpenExisting), -1);

    char16_t text[128];
    // The host's errno value must be translated first, since the text is looked up by the
    // program's own error codes.
    EXPECT_GT(OsGetErrorText(OsErrorFromHost(EXDEV), text, 128), 0u);
    EXPECT_EQ(U16(text).find(u'\n'), U16::npos);
}

}  // namespace
