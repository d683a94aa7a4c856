// Categories read from category files written as profile text on disk.
#include "sound/category/sndcategory.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file/fileid.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "sound/category/profiletext.h"

namespace {

// Categories live in state shared by the whole program, so the fixture empties it before and after
// each test. The text goes through a real file on disk, so the tests cover reading as well as
// parsing.
class SoundCategories : public ::testing::Test {
protected:
    // Other suites of this program may have made the default category by looking one up.
    void SetUp() override {
        FileInstallSeam();
        SndFreeCategories();
    }
    void TearDown() override { SndFreeCategories(); }
    void Load(const std::string& text) {
        WriteWholeFile(dir.Native("cat.ini"), ProfileUtf16(text));
        const std::string path = dir.Native("cat.ini");
        // Widens byte by byte, which holds only for an ASCII path.
        const std::u16string wide(path.begin(), path.end());
        SndLoadCategoryFile(wide.c_str());
    }
    TempDir dir;
};

// The first letter is the units digit: "ab" is 0 + 1 * 23. There are 23 digit values for 26
// letters, so some letters share one, as j and k share 9. Seven digits reach at most 23^7 - 1,
// which still fits 32 bits on top of 0x30000000; an eighth would not.
TEST(SoundCategoryKey, Base23OverLowercaseLetters) {
    struct Case {
        const char16_t* name;
        uint32_t key;
    } cases[] = {
        {u"a", 0x30000000},
        {u"b", 0x30000001},
        {u"ab", 0x30000000 + 23},
        {u"j", 0x30000009},
        {u"k", 0x30000009},
        {u"v", 0x30000000 + 15},
        {u"z", 0x30000000 + 21},
        {u"y", 0x30000000 + 22},
        {u"A", 0x30000000},            // not a lowercase letter: no weight
        {u"a1b", 0x30000000 + 23},     // the digit keeps the radix of the letter before
        {u"bbbbbbbz", 0x30000000 + 1 + 23 + 529 + 12167 + 279841 + 6436343 + 148035889},  // the 8th character is not read
        {u"", 0x30000000},
    };
    for (const Case& c : cases) EXPECT_EQ(SndCategoryKey(c.name), c.key);
}

// "jeep" and "keep" differ only in j and k, which weigh the same, so both sections land on one
// key.
TEST_F(SoundCategories, SectionsMakeCategoriesAndTheLaterOfOneKeyWins) {
    Load("[a]\nVolume=-300\nEffects=-200\nMinSounds=1\nMaxSounds=5\nSoundType=2\n3DMode=1\nMute=1\n"
         "[jeep]\nVolume=-1\n[keep]\nVolume=-2\n[plain]\n");
    // 0x30000000 is the key of "a", whose only letter weighs nothing.
    const CSndCategory* a = SndCategoryFind(0x30000000);
    EXPECT_EQ(a->volume, -300);
    EXPECT_EQ(a->effects, -200);
    EXPECT_EQ(a->minimum, 1);
    EXPECT_EQ(a->maximum, 5);
    EXPECT_EQ(a->soundType, 2);
    EXPECT_EQ(a->mode3d, 1);
    EXPECT_EQ(a->mute, 1);
    EXPECT_EQ(a->limit, 0);  // muted
    EXPECT_STREQ(a->name, "a");
    const CSndCategory* j = SndCategoryFind(SndCategoryKey(u"jeep"));
    // Compares addresses: both names must lead to one object, not to two equal ones.
    EXPECT_EQ(j, SndCategoryFind(SndCategoryKey(u"keep")));
    EXPECT_EQ(j->volume, -2);
    EXPECT_STREQ(j->name, "keep");
    const CSndCategory* plain = SndCategoryFind(SndCategoryKey(u"plain"));
    // [plain] sets nothing, so these are the defaults a section starts from.
    EXPECT_EQ(plain->effects, -10000);
    EXPECT_EQ(plain->minimum, 4);
    EXPECT_EQ(plain->maximum, 8);
    // Four sections make three categories. Count before the unknown key is looked up below, since
    // that lookup makes the default category.
    EXPECT_EQ(SndCategoryCount(), 3u);
    // An unknown key falls back to the default category, made with nothing to play.
    const CSndCategory* other = SndCategoryFind(0x12345678);
    EXPECT_EQ(other->key, kSndCategoryDefault);
    EXPECT_EQ(other->limit, 0);
}

// "toolongx" has eight characters, one over the limit, so only [seven] is counted.
TEST_F(SoundCategories, LongNamesAreSkippedWithTheirLine) {
    LogLines log(2);
    Load("[toolongx]\nVolume=-5\n[seven]\n");
    EXPECT_EQ(log.Count("Sound: Category name 'toolongx' is longer than seven characters"), 1);
    EXPECT_EQ(SndCategoryCount(), 1u);
}

TEST_F(SoundCategories, SoloSilencesEveryOtherCategoryForGood) {
    Load("[a]\nMaxSounds=6\n[b]\nSolo=1\nMaxSounds=3\n[c]\n");
    // Full headroom would give a its MaxSounds of 6, so a zero below can only come from the solo
    // in b.
    SndUpdateCategoryLimitsAt(1.0f);
    EXPECT_TRUE(SndCategorySolo());
    EXPECT_EQ(SndCategoryFind(SndCategoryKey(u"a"))->limit, 0);
    EXPECT_EQ(SndCategoryFind(SndCategoryKey(u"b"))->limit, 3);
    EXPECT_EQ(SndCategoryFind(SndCategoryKey(u"c"))->limit, 0);
    // A category made after the file was read is silenced too.
    EXPECT_EQ(SndCategoryFindOrMake(0x31000000)->limit, 0);
}

// The expected limits fit 2 + headroom * 8, rounded, and taken over only when at least two away
// from the present limit. From 8, headroom 0.6 gives 6.8, rounded to 7, and 8 stays; 0.5 gives 6
// and is taken.
TEST_F(SoundCategories, LimitFollowsTheHeadroomInStepsOfTwoOrMore) {
    Load("[a]\nMinSounds=2\nMaxSounds=10\n");
    CSndCategory* a = SndCategoryFind(0x30000000);
    // The order of the steps matters, as each starts from the limit the one before left: 0.1 keeps
    // 2 only because 0.0 came first.
    struct Step {
        float headroom;
        int32_t limit;
    } steps[] = {{1.0f, 10}, {0.9f, 10}, {0.8f, 8}, {0.7f, 8}, {0.6f, 8}, {0.5f, 6}, {0.0f, 2}, {0.1f, 2}, {1.0f, 10}};
    for (const Step& s : steps) {
        SndUpdateCategoryLimitsAt(s.headroom);
        EXPECT_EQ(a->limit, s.limit) << s.headroom;
    }
}

TEST_F(SoundCategories, WithoutAFileCategoriesHaveRoomToPlay) {
    char16_t id[3];
    // 175192 is 0x02ac58, the number the log line must show.
    FileIdToName(175192, id);
    struct Case {
        const char16_t* name;
        int lines;
    } cases[] = {{nullptr, 0}, {id, 1}};
    // No name at all is not an error and logs nothing; a name whose file is missing logs once.
    // Both end with the same default category.
    for (const Case& c : cases) {
        LogLines log(2);
        SndLoadCategoryFile(c.name);
        EXPECT_EQ(log.Count("Sound: Failed to load category init file 0x02ac58"), c.lines);
        const CSndCategory* d = SndCategoryFind(kSndCategoryDefault);
        EXPECT_EQ(d->minimum, 4);
        EXPECT_EQ(d->limit, 8);
        EXPECT_EQ(d->maximum, 12);
        // Drops the default category so that the next case has to make its own.
        SndFreeCategories();
    }
}

}  // namespace
