// Professions, chapters, titles and the small text tables: the given values, the
// bounds and the index-0 and signed-index rules.
#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.h"
#include "text/char/constattrib.h"
#include "text/char/constchar.h"

namespace {

// Pins the constant text and attribute tables to literal values, so that a shifted or reordered
// row shows up as a mismatch. Column calls a getter on consecutive indices and keeps the results
// in order, which lets one comparison cover a run of a table: first 1 and count 3 read indices 1,
// 2 and 3. Indices just past a table are tried on their own, because those getters end in a fatal
// check instead of returning a value. The attribute tests walk a caller-held cursor and check what
// it yields against the reverse lookup.
template <class F>
std::vector<uint32_t> Column(F fn, uint32_t first, uint32_t count) {
    std::vector<uint32_t> values;
    for (uint32_t i = first; i < first + count; ++i) values.push_back(fn(i));
    return values;
}

using V = std::vector<uint32_t>;

TEST(ConstChar, ProfessionTables) {
    EXPECT_EQ(Column(ConstGetProfessionName, 0, 11), (V{2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549}));
    EXPECT_EQ(Column(ConstGetProfessionAbbrev, 0, 11), (V{2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554}));
    EXPECT_EQ(Column(ConstGetProfessionText3, 0, 11), (V{2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524}));
    EXPECT_EQ(Column(ConstGetProfessionChapter, 0, 11), (V{0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3}));
    EXPECT_FATAL(ConstGetProfessionName(11), "");
    // The cast turns -1 into 0xFFFFFFFF, the far end of the index range; the line above tries the
    // first index past its table.
    EXPECT_FATAL(ConstGetProfessionChapter(static_cast<uint32_t>(-1)), "");
}

TEST(ConstChar, ChapterTables) {
    // These getters are handed an int32_t, so each is wrapped to convert Column's unsigned index
    // explicitly.
    auto a = [](uint32_t c) { return ConstGetChapterTextA(int32_t(c)); };
    auto b = [](uint32_t c) { return ConstGetChapterTextB(int32_t(c)); };
    auto n = [](uint32_t c) { return ConstGetChapterName(int32_t(c)); };
    EXPECT_EQ(Column(a, 0, 6), (V{41844, 41845, 41846, 41847, 57896, 72577}));
    EXPECT_EQ(Column(b, 0, 6), (V{2153, 2155, 40924, 40926, 57897, 72578}));
    EXPECT_EQ(Column(n, 0, 6), (V{2154, 40923, 40925, 40927, 57898, 72579}));
    EXPECT_FATAL(ConstGetChapterName(6), "");
}

TEST(ConstChar, TitlesKeepTheirIds) {
    // The loop runs to ConstTitleCount but the bound below is the literal 48, so adding a title
    // means changing that literal too.
    for (uint32_t t = 0; t < ConstTitleCount; ++t) EXPECT_EQ(ConstGetTitle(t)->id, t);
    EXPECT_FATAL(ConstGetTitle(48), "");
}

TEST(ConstChar, SmallTextTables) {
    EXPECT_EQ(Column(ConstGetCharText9, 0, 9), (V{24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984}));
    // Indices 7 and 13 share the text 2009, so a text does not identify its index.
    EXPECT_EQ(Column(ConstGetCharTextA14, 0, 14),
              (V{2001, 2002, 2003, 2004, 2006, 2007, 2008, 2009, 2010, 2012, 2013, 2005, 2011, 2009}));
    // Each value is the A14 value at the same index plus 13, including the repeat at 7 and 13
    // (2009 + 13 = 2022).
    EXPECT_EQ(Column(ConstGetCharTextB14, 0, 14),
              (V{2014, 2015, 2016, 2017, 2019, 2020, 2021, 2022, 2023, 2025, 2026, 2018, 2024, 2022}));
    EXPECT_EQ(Column(ConstGetCharTextA12, 0, 12),
              (V{2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034}));
    // Runs parallel to A12 at a distance of 369, e.g. 2039 + 369 = 2408 at index 0.
    EXPECT_EQ(Column(ConstGetCharTextB12, 0, 12),
              (V{2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403}));
    EXPECT_EQ(Column(ConstGetSideText, 0, 4), (V{27709, 27710, 27711, 95122}));
    // Valid indices are 1 to 3; index 0 is fatal here, unlike in the tables above.
    EXPECT_EQ(Column(ConstGetQuestText, 1, 3), (V{33633, 33635, 33634}));
    EXPECT_FATAL(ConstGetQuestText(0), "");
    EXPECT_FATAL(ConstGetQuestText(4), "");
    EXPECT_FATAL(ConstGetCharText9(9), "");
    EXPECT_FATAL(ConstGetCharTextB12(12), "");
}

TEST(ConstChar, RosterAndTeamCodes) {
    EXPECT_EQ(Column(ConstGetRosterPlayer, 0, 8), (V{28, 29, 30, 31, 32, 33, 34, 35}));
    EXPECT_FATAL(ConstGetRosterPlayer(8), "");
    EXPECT_TRUE(ConstIsNonTeamCode(0x6E6F6E63));
    EXPECT_TRUE(ConstIsNonTeamCode(0x6E6F6E6E));
    // Differs from an accepted code only in the last byte, so comparing just the upper bytes would
    // wrongly accept it.
    EXPECT_FALSE(ConstIsNonTeamCode(0x6E6F6E64));
    EXPECT_FALSE(ConstIsNonTeamCode(0));
}

TEST(ConstAttrib, IterationOrderByProfession) {
    // Together the rows hold each attribute from 0 to 50 exactly once; the order inside a row is
    // the iteration order, not the numeric one.
    const V order[12] = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
    };
    for (uint32_t profession = 0; profession < 12; ++profession) {
        SCOPED_TRACE(profession);
        // The cursor has to start at 0 for each profession and is advanced by the calls
        // themselves.
        uint32_t position = 0;
        V got;
        for (uint32_t a; (a = ConstNextAttributeOfProfession(profession, &position)) != ConstAttributeNone;) {
            got.push_back(a);
            // Stops the loop if the cursor fails to advance, since there are 51 attributes in
            // total.
            ASSERT_LE(got.size(), 51u);
        }
        EXPECT_EQ(got, order[profession]);
        // Exhausted stays exhausted.
        EXPECT_EQ(ConstNextAttributeOfProfession(profession, &position), ConstAttributeNone);
        for (uint32_t a : got) EXPECT_EQ(ConstGetAttributeProfession(a), profession);
    }
    // An unknown profession gives an empty iteration, not a fatal check.
    uint32_t position = 0;
    EXPECT_EQ(ConstNextAttributeOfProfession(12, &position), ConstAttributeNone);
}

TEST(ConstAttrib, PrimariesAndNames) {
    // One attribute from each of the rows 1 to 10 above; rows 0 and 11 have none.
    const V primaries = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
    for (uint32_t a = 0; a < ConstAttributeCount; ++a) {
        const bool primary = std::find(primaries.begin(), primaries.end(), a) != primaries.end();
        EXPECT_EQ(ConstGetAttributePrimary(a), primary ? 1u : 0u) << a;
        // Only attributes up to 36 follow this formula, which ends at 2078 + 72 = 2150.
        if (a <= 36) {
            EXPECT_EQ(ConstGetAttributeName(a), 2078 + 2 * a) << a;
        }
    }
    EXPECT_FATAL(ConstGetAttributeName(51), "");
    EXPECT_FATAL(ConstGetAttributeDescription(51), "");
}

}  // namespace
