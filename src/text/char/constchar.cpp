/*
 * Serves constant character data, mostly text ids, from small tables indexed by profession,
 * chapter, title or a plain index. Most accessors are a single row lookup through CONST_ROW. The
 * chapter accessors take a signed number and share ChapterIndex for their bound, and the quest and
 * roster accessors add a check of their own. Nothing is written after compile time, so calls may
 * come in any order.
 */
#include "text/char/constchar.h"

#include "text/const/consttable.h"

namespace {

#include "constgen/title.inc"

// Every value below is given.
constexpr uint32_t kProfessionNames[ConstProfessionCount] = {2040, 2041, 2042, 2043, 2044, 2045,
                                                             2046, 2047, 2048, 31548, 31549};
constexpr uint32_t kProfessionAbbrevs[ConstProfessionCount] = {2049, 2050, 2051, 2052, 2053, 2054,
                                                               2055, 2056, 2057, 31553, 31554};
constexpr uint32_t kProfessionTexts3[ConstProfessionCount] = {2058, 2059, 2060, 2061, 2062, 2063,
                                                              2064, 2065, 2066, 31556, 34524};
// Professions 0 to 6 give 0, 7 and 8 give 2, and 9 and 10 give 3; the value 1 does not occur.
constexpr uint32_t kProfessionChapters[ConstProfessionCount] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

constexpr uint32_t kChapterTextA[ConstChapterTextCount] = {41844, 41845, 41846, 41847, 57896, 72577};
constexpr uint32_t kChapterTextB[ConstChapterTextCount] = {2153, 2155, 40924, 40926, 57897, 72578};
constexpr uint32_t kChapterNames[ConstChapterTextCount] = {2154, 40923, 40925, 40927, 57898, 72579};

constexpr uint32_t kText9[] = {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984};
// The ids are not in numeric order and 2009 stands at both 7 and 13, so an id can't be computed
// from the index, nor a single index found from an id. Each entry of kTextB14 is the entry here
// plus 13, so both tables must keep the same order.
constexpr uint32_t kTextA14[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008, 2009, 2010, 2012, 2013, 2005, 2011, 2009};
constexpr uint32_t kTextB14[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021, 2022, 2023, 2025, 2026, 2018, 2024, 2022};
// The order matters here too: each entry of kTextB12 is the entry at the same index plus 369, as
// 2039 and 2408 at index 0.
constexpr uint32_t kTextA12[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
constexpr uint32_t kTextB12[] = {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403};
constexpr uint32_t kSideTexts[] = {27709, 27710, 27711, 95122};
constexpr uint32_t kQuestTexts[] = {0, 33633, 33635, 33634};  // index 0 is never read

constexpr uint32_t kFirstRosterPlayer = 28;
constexpr uint32_t kNonTeamCodes[] = {0x6E6F6E63, 0x6E6F6E6E};

// Takes the file and line of the calling accessor, so a failed check reports that accessor and not
// this helper. Chapter 5 is the last to pass.
uint32_t ChapterIndex(int32_t chapter, const char* file, int line) {
    if (chapter >= static_cast<int32_t>(ConstChapterTextCount)) EdAssert("", file, line);
    return static_cast<uint32_t>(chapter);
}

}  // namespace

uint32_t ConstGetProfessionName(ProfessionId profession) { return CONST_ROW(kProfessionNames, profession); }
uint32_t ConstGetProfessionAbbrev(ProfessionId profession) { return CONST_ROW(kProfessionAbbrevs, profession); }
uint32_t ConstGetProfessionText3(ProfessionId profession) { return CONST_ROW(kProfessionTexts3, profession); }
uint32_t ConstGetProfessionChapter(ProfessionId profession) {
    return CONST_ROW(kProfessionChapters, profession);
}

uint32_t ConstGetChapterTextA(int32_t chapter) { return kChapterTextA[ChapterIndex(chapter, ED_FILE, __LINE__)]; }
uint32_t ConstGetChapterTextB(int32_t chapter) { return kChapterTextB[ChapterIndex(chapter, ED_FILE, __LINE__)]; }
uint32_t ConstGetChapterName(int32_t chapter) { return kChapterNames[ChapterIndex(chapter, ED_FILE, __LINE__)]; }

// The pointer leads into the constant table, so the caller must not free it.
const TitleRow* ConstGetTitle(uint32_t title) { return &CONST_ROW(kTitleRows, title); }

uint32_t ConstGetCharText9(uint32_t index) { return CONST_ROW(kText9, index); }
uint32_t ConstGetCharTextA14(uint32_t index) { return CONST_ROW(kTextA14, index); }
uint32_t ConstGetCharTextB14(uint32_t index) { return CONST_ROW(kTextB14, index); }
uint32_t ConstGetCharTextA12(uint32_t index) { return CONST_ROW(kTextA12, index); }
uint32_t ConstGetCharTextB12(uint32_t index) { return CONST_ROW(kTextB12, index); }
uint32_t ConstGetSideText(uint32_t index) { return CONST_ROW(kSideTexts, index); }

// Index 0 has a placeholder entry, which lets indices 1 to 3 be used without subtracting 1. It
// lies inside the table, so a bounds check alone would let it through.
uint32_t ConstGetQuestText(uint32_t index) {
    ED_ASSERT(index != 0);
    return CONST_ROW(kQuestTexts, index);
}

// The number is computed and no table stands behind it, so this assertion is the only limit: slot
// 7 gives 35, and slot 8 fails.
uint32_t ConstGetRosterPlayer(uint32_t slot) {
    ED_ASSERT(slot < ConstRosterSlots);
    return kFirstRosterPlayer + slot;
}

bool ConstIsNonTeamCode(uint32_t code) { return code == kNonTeamCodes[0] || code == kNonTeamCodes[1]; }
