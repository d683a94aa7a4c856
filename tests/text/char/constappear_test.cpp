// Appearance choices: counts, the chapter-to-flat maps and their inverse, the flat
// sizes, and the fatal arguments.
#include <gtest/gtest.h>

#include <set>

#include "support/fatal.h"
#include "text/char/constappear.h"

namespace {

// A count of 0 is a valid answer, not an error: profession 7 has no choices in chapter 2, and
// fields 3 and 6 are accepted though the rows tried have none. Sex can matter too: field 0 gives
// profession 1 in chapter 0 either 9 or 16.
TEST(ConstAppear, CountsFromTheTable) {
    const struct {
        uint32_t field, chapter, profession, sex, count;
    } cases[] = {
        {0, 0, 1, 0, 9},   {0, 0, 1, 1, 16}, {0, 1, 6, 1, 8},  {0, 2, 9, 0, 10}, {0, 2, 7, 0, 0},
        {1, 0, 4, 0, 11},  {1, 0, 4, 1, 11}, {1, 1, 2, 1, 8},  {1, 2, 10, 0, 16}, {2, 0, 3, 0, 12},
        {2, 1, 8, 0, 9},   {2, 2, 9, 1, 13}, {7, 0, 6, 0, 9},  {7, 1, 8, 1, 7},  {7, 2, 5, 0, 8},
        {3, 0, 1, 0, 0},   {6, 2, 10, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConstCharGetAppearanceCount(c.field, c.chapter, c.profession, c.sex), c.count)
            << c.field << "," << c.chapter << "," << c.profession << "," << c.sex;
    }
}

TEST(ConstAppear, GivenMapsAndTheirInverse) {
    // Two choices can share a flat. Choice 4 of chapter 1 maps to 2, which is also choice 2 of
    // chapter 0, and the inverse below answers with the chapter 0 pair. Going to flat and back may
    // therefore change both choice and chapter.
    EXPECT_EQ(ConstAppearanceToFlat1(4, 1, 2), 2u);
    uint32_t choice = 99, chapter = 99;
    ConstAppearanceFromFlat1(2, 2, &choice, &chapter);
    EXPECT_EQ(choice, 2u);
    EXPECT_EQ(chapter, 0u);

    EXPECT_EQ(ConstAppearanceToFlat1(5, 0, 2), 5u);      // chapter 0 is the identity
    EXPECT_EQ(ConstAppearanceToFlat1(3, 2, 5), 17u);     // i + 14
    EXPECT_EQ(ConstAppearanceToFlat2(6, 1, 3, 1), 4u);   // list, sex 1
    EXPECT_EQ(ConstAppearanceToFlat2(1, 2, 1, 0), 0u);   // list, sex 0
    EXPECT_EQ(ConstAppearanceToFlat2(2, 2, 4, 1), 23u);  // i + 21
    EXPECT_EQ(ConstAppearanceToFlat7(7, 2, 5), 6u);
    EXPECT_EQ(ConstAppearanceToFlat7(5, 1, 1), 0u);
    // Field 0 sets its chapters end to end: chapter 1 starts at 16, the count of chapter 0 for
    // this profession and sex, and chapter 2 at 16 + 7 = 23.
    EXPECT_EQ(ConstAppearanceToFlat0(2, 1, 1, 1), 18u);  // 16 + 2
    EXPECT_EQ(ConstAppearanceToFlat0(2, 2, 1, 1), 25u);  // 16 + 7 + 2

    // Flat 13 of field 7 for profession 1 is the last chapter-1 choice.
    ConstAppearanceFromFlat7(13, 1, &choice, &chapter);
    EXPECT_EQ(choice, 6u);
    EXPECT_EQ(chapter, 1u);
    // 32 and above count as 0.
    ConstAppearanceFromFlat7(40, 1, &choice, &chapter);
    EXPECT_EQ(choice, 0u);
    EXPECT_EQ(chapter, 0u);
    // A flat no choice produces: the index comes back, the chapter is left alone.
    chapter = 77;
    ConstAppearanceFromFlat1(30, 1, &choice, &chapter);
    EXPECT_EQ(choice, 30u);
    // 77 is the value set before the call. The caller has to initialise the chapter, since this
    // path does not write it.
    EXPECT_EQ(chapter, 77u);
}

// Professions 7 and 10 have no chapter 0 part in this field, so their flats begin with chapter 1
// or 2 and the choice equals the flat. The loops cover 7 and 16 flats.
TEST(ConstAppear, LateProfessionsBelongToTheirOwnChapter) {
    uint32_t choice = 0, chapter = 0;
    for (uint32_t flat = 0; flat < 7; ++flat) {
        ConstAppearanceFromFlat1(flat, 7, &choice, &chapter);
        EXPECT_EQ(chapter, 1u);
        EXPECT_EQ(choice, flat);
    }
    for (uint32_t flat = 0; flat < 16; ++flat) {
        ConstAppearanceFromFlat1(flat, 10, &choice, &chapter);
        EXPECT_EQ(chapter, 2u);
        EXPECT_EQ(choice, flat);
    }
}

// Every choice maps inside the flat size, the inverse of every produced flat maps
// back to the same flat, and every flat below the size is produced.
TEST(ConstAppear, MapsRoundTripAndFillTheirFlatRanges) {
    // Gives the three fields one signature so that a single loop can test them. The maps of fields
    // 1 and 7 take no sex, so lambdas without captures, which convert to function pointers, accept
    // it and drop it.
    struct Field {
        uint32_t field;
        uint32_t (*to)(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex);
        void (*from)(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter, uint32_t sex);
        uint32_t (*size)(uint32_t profession, uint32_t sex);
    };
    const Field fields[] = {
        {1, [](uint32_t c, uint32_t ch, uint32_t p, uint32_t) { return ConstAppearanceToFlat1(c, ch, p); },
         [](uint32_t f, uint32_t p, uint32_t* c, uint32_t* ch, uint32_t) { ConstAppearanceFromFlat1(f, p, c, ch); },
         [](uint32_t p, uint32_t) { return ConstAppearanceFlatSize1(p); }},
        {2, &ConstAppearanceToFlat2, &ConstAppearanceFromFlat2, &ConstAppearanceFlatSize2},
        {7, [](uint32_t c, uint32_t ch, uint32_t p, uint32_t) { return ConstAppearanceToFlat7(c, ch, p); },
         [](uint32_t f, uint32_t p, uint32_t* c, uint32_t* ch, uint32_t) { ConstAppearanceFromFlat7(f, p, c, ch); },
         [](uint32_t p, uint32_t) { return ConstAppearanceFlatSize7(p); }},
    };
    for (const Field& f : fields) {
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            for (uint32_t sex = 0; sex < 2; ++sex) {
                SCOPED_TRACE(testing::Message() << "field " << f.field << " profession " << profession << " sex " << sex);
                // A set, because choices that share a flat must count once. If it ends with as
                // many distinct values as the flat size, and each is below that size, no flat in
                // the range is missing.
                std::set<uint32_t> produced;
                for (uint32_t chapter = 0; chapter < 3; ++chapter) {
                    const uint32_t count = ConstCharGetAppearanceCount(f.field, chapter, profession, sex);
                    for (uint32_t choice = 0; choice < count; ++choice) {
                        const uint32_t flat = f.to(choice, chapter, profession, sex);
                        EXPECT_LT(flat, f.size(profession, sex));
                        produced.insert(flat);
                        // The inverse leaves the chapter alone for a flat that no choice produces,
                        // so a 99 that survives the call is caught by the check below.
                        uint32_t backChoice = 0, backChapter = 99;
                        f.from(flat, profession, &backChoice, &backChapter, sex);
                        ASSERT_LT(backChapter, 3u);
                        // Compares flats and not choices, because a shared flat may come back as
                        // another pair: for profession 2 in field 1, choice 4 of chapter 1 returns
                        // as choice 2 of chapter 0.
                        EXPECT_EQ(f.to(backChoice, backChapter, profession, sex), flat);
                    }
                }
                EXPECT_EQ(produced.size(), f.size(profession, sex));
            }
        }
    }
}

TEST(ConstAppear, BadArgumentsAreFatal) {
    uint32_t choice = 0, chapter = 0;
    // The first four calls each spoil one argument: field 8, profession 0, chapter 3 and sex 2.
    // The calls after them show that the maps, their inverses and the flat size check their
    // arguments too, with 11 as the first profession too high.
    EXPECT_FATAL(ConstCharGetAppearanceCount(8, 0, 1, 0), "");
    EXPECT_FATAL(ConstCharGetAppearanceCount(1, 0, 0, 0), "");
    EXPECT_FATAL(ConstCharGetAppearanceCount(1, 3, 1, 0), "");
    EXPECT_FATAL(ConstCharGetAppearanceCount(1, 0, 1, 2), "");
    EXPECT_FATAL(ConstAppearanceToFlat1(0, 1, 0), "");
    EXPECT_FATAL(ConstAppearanceToFlat2(0, 0, 1, 2), "");
    EXPECT_FATAL(ConstAppearanceFromFlat7(0, 0, &choice, &chapter), "");
    EXPECT_FATAL(ConstAppearanceFromFlat2(0, 1, &choice, &chapter, 2), "");
    EXPECT_FATAL(ConstAppearanceFlatSize1(11), "");
    EXPECT_FATAL(ConstAppearanceToFlat1(8, 1, 1), "");  // beyond the chapter's choices
}

}  // namespace
