/*
 * Checks the UTF-16 path routines on plain strings, without touching a disk. Splitting, joining
 * and relative paths run from tables of cases; the other routines are called directly with literal
 * paths. Results are wrapped in std::u16string before comparison, because comparing two char16_t
 * pointers would compare addresses, not text. Misuse such as a null output, a zero size or a
 * forbidden overlap must end in a fatal error. The last test pins the product's names and build
 * id.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/file/path.h"
#include "base/file/pathparts.h"
#include "base/core/product.h"
#include "base/core/str.h"
#include "support/fatal.h"

namespace {

using U16 = std::u16string;

// In each row the four parts, put end to end, give back the path: splitting drops no separator or
// dot.
struct SplitCase {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
};

TEST(PathSplit, PartsFollowTheProgramsRules) {
    const SplitCase cases[] = {
        {u"\\\\srv\\share\\dir\\f.txt", u"\\\\srv\\share", u"\\dir\\", u"f", u".txt"},
        {u"C:file", u"C:", u"", u"file", u""},
        {u"a.b\\c", u"", u"a.b\\", u"c", u""},  // the dot lies before the last separator
        {u"C:\\x.y\\file", u"C:", u"\\x.y\\", u"file", u""},
        {u"//srv/share", u"//srv/share", u"", u"", u""},
        {u"/home/u/a.tar.gz", u"", u"/home/u/", u"a.tar", u".gz"},
        {u"dir\\.hidden", u"", u"dir\\", u"", u".hidden"},
        {u"", u"", u"", u"", u""},
    };
    for (const SplitCase& c : cases) {
        // OsPathSplit is given no sizes, so each output array must have room for PathPartChars
        // characters.
        char16_t drive[PathPartChars], dir[PathPartChars], name[PathPartChars], ext[PathPartChars];
        OsPathSplit(c.path, drive, dir, name, ext);
        EXPECT_EQ(U16(drive), U16(c.drive)) << "drive";
        EXPECT_EQ(U16(dir), U16(c.dir)) << "dir";
        EXPECT_EQ(U16(name), U16(c.name)) << "name";
        EXPECT_EQ(U16(ext), U16(c.ext)) << "ext";
    }
}

// A name of 400 characters is cut to PathPartChars - 1, which leaves room for the terminator.
// Parts the caller doesn't want are passed as null. The path itself must not double as an output.
TEST(PathSplit, LongPartsAreCutAndOutputsMayBeNull) {
    U16 longName(400, u'n');
    char16_t name[PathPartChars];
    OsPathSplit((u"d\\" + longName + u".e").c_str(), nullptr, nullptr, name, nullptr);
    EXPECT_EQ(StrLen(name), PathPartChars - 1);
    char16_t buffer[32] = u"C:\\a";
    EXPECT_FATAL(OsPathSplit(buffer, buffer, nullptr, nullptr, nullptr), nullptr);
}

// size counts characters including the terminator, and a null part is left out of the result.
struct MakeCase {
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
    uint32_t size;
    const char16_t* want;
};

TEST(PathMake, JoinsWithBackslashesWithinSize) {
    // In the first row a/b becomes a\b, one separator joins it to the name in place of the leading
    // slash, and txt gains its dot, giving C:a\b\x.txt. No separator is put after the drive, since
    // C:a and C:\a are different paths.
    const MakeCase cases[] = {
        {u"C:", u"a/b", u"/x", u"txt", 260, u"C:a\\b\\x.txt"},
        {u"C:", u"\\a\\", u"x", u".txt", 260, u"C:\\a\\x.txt"},
        {nullptr, nullptr, u"x", nullptr, 260, u"x"},
        {u"C:", nullptr, u"file", nullptr, 260, u"C:file"},
        {nullptr, u"abc", u"def", u"g", 6, u"abc\\d"},  // cut to size - 1
        {nullptr, nullptr, nullptr, nullptr, 4, u""},
    };
    for (const MakeCase& c : cases) {
        char16_t out[260];
        OsPathMake(out, c.size, c.drive, c.dir, c.name, c.ext);
        EXPECT_EQ(U16(out), U16(c.want));
    }
    char16_t out[16];
    EXPECT_FATAL(OsPathMake(out, 16, u"C:\\", nullptr, u"x", nullptr), "Drive ends with a separator");
    EXPECT_FATAL(OsPathMake(out, 16, nullptr, out, nullptr, nullptr), nullptr);
}

// A share is all drive, so it has no file name. C:a counts as not relative although it lacks a
// root separator, and a path of one component has an empty next component.
TEST(PathParts, FileNameExtensionAndRelativeness) {
    EXPECT_EQ(U16(OsPathGetFileName(u"C:\\a\\b.c")), u"b.c");
    EXPECT_EQ(U16(OsPathGetFileName(u"C:b.c")), u"b.c");
    EXPECT_EQ(U16(OsPathGetFileName(u"\\\\srv\\share")), u"");
    EXPECT_EQ(U16(OsGetExtension(u"C:\\x.y\\file")), u"");
    EXPECT_EQ(U16(OsGetExtension(u"a\\b.c.d")), u".d");
    EXPECT_TRUE(OsPathIsRelative(u""));
    EXPECT_TRUE(OsPathIsRelative(u"a\\b"));
    EXPECT_FALSE(OsPathIsRelative(u"\\a"));
    EXPECT_FALSE(OsPathIsRelative(u"/a"));
    EXPECT_FALSE(OsPathIsRelative(u"C:a"));
    EXPECT_EQ(U16(OsPathNextComponent(u"ab\\cd")), u"cd");
    EXPECT_EQ(U16(OsPathNextComponent(u"abcd")), u"");
}

// The result is a length in characters, matched without regard to case and only in whole
// components. C:\ab and C:\a agree on four characters, but the root ends after C:\, so the answer
// is 3.
TEST(PathParts, CommonRoot) {
    EXPECT_EQ(OsPathCommonRoot(u"C:\\a\\b", u"c:\\A\\c"), 4u);
    EXPECT_EQ(OsPathCommonRoot(u"C:\\a", u"C:\\b"), 3u);  // a drive root includes its separator
    EXPECT_EQ(OsPathCommonRoot(u"C:\\ab", u"C:\\a"), 3u);
    EXPECT_EQ(OsPathCommonRoot(u"C:\\a", u"D:\\a"), 0u);
    EXPECT_EQ(OsPathCommonRoot(u"\\home\\a", u"\\home\\b"), 5u);
    EXPECT_EQ(OsPathCommonRoot(u"\\a", u"\\b"), 1u);  // the root separator is this system's drive
    EXPECT_EQ(OsPathCommonRoot(u"\\\\s1\\x\\a", u"\\\\s2\\x\\a"), 0u);
    EXPECT_EQ(OsPathCommonRoot(u"", u""), 0u);
}

// flagsA tells whether a names a folder; without PathRelIsDir its last component is a file and
// adds no step up.
struct RelativeCase {
    uint32_t flagsA;
    const char16_t* a;
    const char16_t* b;
    bool ok;
    const char16_t* want;
};

// In the first row the common root is C:\a. The components b and c remain in a, giving two steps
// up, and then \x\y.txt follows.
TEST(PathParts, RelativePaths) {
    const RelativeCase cases[] = {
        {PathRelIsDir, u"C:\\a\\b\\c", u"C:\\a\\x\\y.txt", true, u"..\\..\\x\\y.txt"},
        {0, u"C:\\a\\f.x", u"C:\\a\\y", true, u"\\y"},
        {PathRelIsDir, u"C:\\a", u"C:\\a", true, u"."},
        {PathRelIsDir, u"C:\\a", u"C:\\a\\y", true, u".\\y"},
        {PathRelIsDir, u"C:\\a\\b", u"D:\\x", false, u""},
        {PathRelIsDir, u"C:\\x", u"C:\\y", true, u"..\\y"},
        {PathRelIsDir, u"\\a", u"\\b\\c", true, u"..\\b\\c"},
        // The common root reaches into a's file name; it is taken from a's folder instead.
        {0, u"C:\\a\\b", u"C:\\a\\b\\c", true, u"\\b\\c"},
    };
    for (const RelativeCase& c : cases) {
        // The junk shows that a failed call empties the output instead of leaving it as it was.
        char16_t out[260] = u"junk";
        EXPECT_EQ(OsPathMakeRelative(out, c.flagsA, c.a, PathRelIsDir, c.b, 260), c.ok);
        EXPECT_EQ(U16(out), U16(c.want));
    }
    // The whole answer would be ..\..\x. Five characters hold four of them and the terminator, and
    // the call still returns true, so success does not mean that the text fitted.
    char16_t small[5];
    EXPECT_TRUE(OsPathMakeRelative(small, PathRelIsDir, u"C:\\a\\b\\c", 0, u"C:\\a\\x", 5));
    EXPECT_EQ(U16(small), u"..\\.");
}

TEST(PathHelpers, CombineDirExtensions) {
    char16_t dir[260] = u"C:\\games";
    char16_t separate[260];
    // The separate result is made first, because the second call overwrites dir, its own input.
    PathCombine(separate, 260, dir, u"data\\x.dat");
    PathCombine(dir, 260, dir, u"data\\x.dat");
    EXPECT_EQ(U16(dir), U16(separate));
    EXPECT_EQ(U16(dir), u"C:\\games\\data\\x.dat");

    char16_t out[260];
    PathGetDir(out, 260, u"C:\\a\\b.txt");
    EXPECT_EQ(U16(out), u"C:\\a\\");
    PathRemoveExt(out, 260, u"C:\\a\\b.txt");
    EXPECT_EQ(U16(out), u"C:\\a\\b");
    PathRemoveExt(out, 260, u"C:\\a\\b");
    EXPECT_EQ(U16(out), u"C:\\a\\b");
    PathSetExt(out, 260, u"C:\\a\\b", u"dat");
    EXPECT_EQ(U16(out), u"C:\\a\\b.dat");
    PathSetExt(out, 260, u"C:\\a\\b.txt", u".log");
    EXPECT_EQ(U16(out), u"C:\\a\\b.log");
    // The dot in a.d belongs to a folder, so b still counts as having no extension and gets the
    // default.
    PathAddDefaultExt(out, 260, u"C:\\a.d\\b", u"exe");
    EXPECT_EQ(U16(out), u"C:\\a.d\\b.exe");
    PathAddDefaultExt(out, 260, u"C:\\a\\b.tmp", u"exe");
    EXPECT_EQ(U16(out), u"C:\\a\\b.tmp");
    char16_t same[260] = u"x\\y.z";
    PathAddDefaultExt(same, 260, same, u"w");
    EXPECT_EQ(U16(same), u"x\\y.z");
}

// PathSetExt refuses an extension that lies in the output buffer.
TEST(PathHelpers, MisuseIsFatal) {
    char16_t ext[8] = u"txt";
    EXPECT_FATAL(PathGetDir(nullptr, 260, u"a"), nullptr);
    EXPECT_FATAL(PathCombine(ext, 0, u"a", u"b"), nullptr);
    EXPECT_FATAL(PathSetExt(ext, 8, u"a", ext), nullptr);
}

TEST(Product, Identity) {
    EXPECT_EQ(U16(GetProductShortCode()), u"Vl");
    EXPECT_EQ(U16(GetProductName()), u"Velmora");
    EXPECT_EQ(GetBuildId(), 0x8F50u);
}

}  // namespace
