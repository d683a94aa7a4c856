/*
 * Converts between an appearance choice as one chapter numbers it and a flat index shared by all
 * chapters of a profession. Count tables say how many choices a chapter offers, and map tables say
 * where each one lands in the flat range. Chapter 0 maps to itself, so maps exist only for
 * chapters 1 and 2; field 0 needs none, as its offsets are summed from the counts. ToFlat and
 * FromFlat do the work for all four fields, and the public functions pick the field. Counts, maps
 * and flat sizes describe the same data and must be changed together.
 */
#include "text/char/constappear.h"

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

constexpr uint32_t kProfessions = 10;  // 1..10, stored from index 0
constexpr uint32_t kChapters = 3;
// Flat indices run from 0 to 31. The static assertion below holds the maps to this, and FromFlat
// replaces anything larger by 0.
constexpr uint32_t kFlatLimit = 32;

// Counts by [chapter][sex][profession - 1]; every value given. Fields 1 and 7 do not
// depend on sex, so both sexes repeat one row.
using CountTable = uint8_t[kChapters][2][kProfessions];
// A zero count means that the chapter does not offer the profession. In all four tables chapter 0
// serves professions 1 to 6, chapter 1 serves 1 to 8, and chapter 2 serves 1 to 6, 9 and 10.
constexpr CountTable kCount0 = {
    {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
    {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
    {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
};
constexpr CountTable kCount1 = {
    {{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
    {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
    {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}},
};
constexpr CountTable kCount2 = {
    {{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
    {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
    {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
};
constexpr CountTable kCount7 = {
    {{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
    {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
    {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
};

// How one chapter's choices map to flat indices: through a list, or choice + offset.
struct ChapterMap {
    // When set, the flat index is list[choice] and the offset is ignored. The list carries no
    // length; the matching count table gives it.
    const uint8_t* list;
    uint8_t offset;
};
constexpr ChapterMap Off(uint8_t offset) { return {nullptr, offset}; }
constexpr ChapterMap kSame = {nullptr, 0};
// Holds the same values as kSame. Only the zero count keeps it from being used as an identity map.
constexpr ChapterMap kNone = {nullptr, 0};  // the chapter offers the profession nothing

// Maps by [chapter - 1][sex][profession - 1]; every value given.
using MapTable = ChapterMap[2][2][kProfessions];

// A list is needed where a chapter reuses flat indices of chapter 0. Here all eight values lie
// below the chapter 0 count of 8, so chapter 1 only reorders them. For profession 2 chapter 0 has
// 7 choices, so entries 7 to 10 are new and the others are shared.
constexpr uint8_t kHair1P1[] = {5, 2, 0, 6, 3, 1, 4, 7};
constexpr uint8_t kHair1P2[] = {7, 8, 4, 0, 2, 3, 9, 10};
constexpr uint8_t kHair1P3[] = {5, 6, 3, 7, 1};
constexpr uint8_t kHair1P4[] = {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9};
constexpr uint8_t kHair1P5[] = {8, 7, 9, 10, 5, 11, 12, 13};
constexpr uint8_t kHair1P6[] = {10, 0, 4, 2, 11, 12, 1, 13, 6, 5};
constexpr ChapterMap kHair1[kProfessions] = {{kHair1P1, 0}, {kHair1P2, 0}, {kHair1P3, 0}, {kHair1P4, 0},
                                             {kHair1P5, 0}, {kHair1P6, 0}, kSame, kSame, kNone, kNone};
// Each offset is the first flat index that chapters 0 and 1 leave free. For profession 3 chapter 0
// uses 0 to 4 and the chapter 1 list reaches 7, so chapter 2 starts at 8.
constexpr ChapterMap kHair2[kProfessions] = {Off(8), Off(11), Off(8), Off(12), Off(14),
                                             Off(14), kNone, kNone, kSame, kSame};
// Both sexes hold the same rows, which lets the functions for field 1 pass sex 0.
constexpr MapTable kMap1 = {{{kHair1[0], kHair1[1], kHair1[2], kHair1[3], kHair1[4], kHair1[5], kHair1[6],
                              kHair1[7], kHair1[8], kHair1[9]},
                             {kHair1[0], kHair1[1], kHair1[2], kHair1[3], kHair1[4], kHair1[5], kHair1[6],
                              kHair1[7], kHair1[8], kHair1[9]}},
                            {{kHair2[0], kHair2[1], kHair2[2], kHair2[3], kHair2[4], kHair2[5], kHair2[6],
                              kHair2[7], kHair2[8], kHair2[9]},
                             {kHair2[0], kHair2[1], kHair2[2], kHair2[3], kHair2[4], kHair2[5], kHair2[6],
                              kHair2[7], kHair2[8], kHair2[9]}}};

// Choice 0 shares flat index 0 with chapter 0; the rest continue at 12, just after the 12 choices
// chapter 0 offers this profession and sex.
constexpr uint8_t kLook1S0P3[] = {0, 12, 13, 14, 15, 16, 17, 18};
constexpr uint8_t kLook1S1P3[] = {10, 11, 12, 13, 14, 15, 4, 16, 17, 18};
constexpr uint8_t kLook2S0P1[] = {18, 0, 19, 20, 21, 22, 23, 24, 25};
constexpr uint8_t kLook2S0P3[] = {0, 19, 20, 21, 22, 23, 24, 25, 26, 27};
constexpr uint8_t kLook2S1P3[] = {19, 20, 21, 4, 22, 23, 24, 25};
// Unlike the other two map tables this one differs by sex. For profession 1 and sex 0, chapter 1
// takes 9 to 17 and the chapter 2 list goes on from 18; for sex 1 the first two chapters have 10
// choices each, so chapter 2 starts at 20.
constexpr MapTable kMap2 = {
    {{Off(9), Off(10), {kLook1S0P3, 0}, Off(9), Off(8), Off(9), kSame, kSame, kNone, kNone},
     {Off(10), Off(10), {kLook1S1P3, 0}, Off(11), Off(10), Off(9), kSame, kSame, kNone, kNone}},
    {{{kLook2S0P1, 0}, Off(18), {kLook2S0P3, 0}, Off(17), Off(16), Off(18), kNone, kNone, kSame, kSame},
     {Off(20), Off(20), {kLook2S1P3, 0}, Off(21), Off(20), Off(19), kNone, kNone, kSame, kSame}},
};

constexpr uint8_t kSkin1P1[] = {8, 9, 10, 11, 12, 0, 13};
constexpr uint8_t kSkin1P2[] = {7, 8, 9, 10, 11, 0, 12};
// Used for professions 3 and 4, which have equal counts in chapters 0 and 1. A change for one of
// them needs a separate list.
constexpr uint8_t kSkin1P34[] = {7, 8, 9, 10, 11, 0};
constexpr uint8_t kSkin1P5[] = {6, 7, 8, 9, 10, 0};
constexpr uint8_t kSkin1P6[] = {9, 10, 11, 12, 13, 0};
// The last choice returns to 6, which is also choice 0 of the chapter 1 list for this profession,
// so two later chapters can share an index as well.
constexpr uint8_t kSkin2P5[] = {11, 12, 13, 14, 15, 16, 17, 6};
constexpr ChapterMap kSkin1[kProfessions] = {{kSkin1P1, 0}, {kSkin1P2, 0}, {kSkin1P34, 0}, {kSkin1P34, 0},
                                             {kSkin1P5, 0}, {kSkin1P6, 0}, kSame, kSame, kNone, kNone};
constexpr ChapterMap kSkin2[kProfessions] = {Off(14), Off(13), Off(12), Off(12), {kSkin2P5, 0},
                                             Off(14), kNone, kNone, kSame, kSame};
constexpr MapTable kMap7 = {{{kSkin1[0], kSkin1[1], kSkin1[2], kSkin1[3], kSkin1[4], kSkin1[5], kSkin1[6],
                              kSkin1[7], kSkin1[8], kSkin1[9]},
                             {kSkin1[0], kSkin1[1], kSkin1[2], kSkin1[3], kSkin1[4], kSkin1[5], kSkin1[6],
                              kSkin1[7], kSkin1[8], kSkin1[9]}},
                            {{kSkin2[0], kSkin2[1], kSkin2[2], kSkin2[3], kSkin2[4], kSkin2[5], kSkin2[6],
                              kSkin2[7], kSkin2[8], kSkin2[9]},
                             {kSkin2[0], kSkin2[1], kSkin2[2], kSkin2[3], kSkin2[4], kSkin2[5], kSkin2[6],
                              kSkin2[7], kSkin2[8], kSkin2[9]}}};

// Each size is one more than the highest flat index any chapter reaches: for profession 1, chapter
// 2 starts at 8 and has 16 choices, giving 24. No assertion compares these sizes with the counts
// and maps, so update them by hand.
constexpr uint8_t kFlatSize1[kProfessions] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
constexpr uint8_t kFlatSize2[2][kProfessions] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                                 {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
constexpr uint8_t kFlatSize7[kProfessions] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};

// Field 0 lays the chapters end to end.
constexpr ChapterMap EndToEnd(uint32_t chapter, uint32_t sex, uint32_t p) {
    // For profession 1 and sex 0 the offset is 0 for chapter 0, 9 for chapter 1 and 9 + 7 = 16 for
    // chapter 2. Changing an earlier count therefore moves the flat indices of all later chapters.
    uint32_t offset = 0;
    for (uint32_t c = 0; c < chapter; ++c) offset += kCount0[c][sex][p];
    return Off(static_cast<uint8_t>(offset));
}

struct Field {
    const CountTable* counts;
    const MapTable* maps;  // null for field 0
};
// The position here is not the field number: field 7 stands at position 3.
constexpr Field kFields[4] = {{&kCount0, nullptr}, {&kCount1, &kMap1}, {&kCount2, &kMap2}, {&kCount7, &kMap7}};

// Every choice a chapter offers maps below the field's flat limit.
constexpr bool MapsStayBelowTheLimit() {
    for (const Field& field : kFields) {
        for (uint32_t c = 1; c < kChapters; ++c)
            for (uint32_t s = 0; s < 2; ++s)
                for (uint32_t p = 0; p < kProfessions; ++p) {
                    const ChapterMap m = field.maps ? (*field.maps)[c - 1][s][p] : EndToEnd(c, s, p);
                    const uint32_t count = (*field.counts)[c][s][p];
                    // Since this runs at compile time, a count larger than its list also stops the
                    // build, because reading past the end of an array is not allowed in a constant
                    // expression.
                    for (uint32_t i = 0; i < count; ++i)
                        if ((m.list ? m.list[i] : i + m.offset) >= kFlatLimit) return false;
                }
    }
    return true;
}
static_assert(MapsStayBelowTheLimit());

// Asserts the ranges shared by the lookups and turns the profession, counted from 1, into a table
// index counted from 0.
uint32_t Check(uint32_t chapter, uint32_t profession, uint32_t sex) {
    ED_ASSERT(chapter < kChapters);
    ED_ASSERT(profession >= 1 && profession <= kProfessions);
    ED_ASSERT(sex < 2);
    return profession - 1;
}

ChapterMap MapOf(const Field& field, uint32_t chapter, uint32_t sex, uint32_t p) {
    // The maps have no row for chapter 0, so the chapter must be at least 1 when the field has
    // maps. ToFlat returns before this for chapter 0, and FromFlat starts its search at 1.
    return field.maps ? (*field.maps)[chapter - 1][sex][p] : EndToEnd(chapter, sex, p);
}

uint32_t ToFlat(const Field& field, uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex) {
    const uint32_t p = Check(chapter, profession, sex);
    // Chapter 0 choices are already flat indices, so they are returned as they are; the count
    // assertion below covers only the later chapters.
    if (chapter == 0) return choice;
    ED_ASSERT(choice < (*field.counts)[chapter][sex][p]);
    const ChapterMap m = MapOf(field, chapter, sex, p);
    // With field 1 and profession 2, choice 0 of chapter 1 gives list entry 7, while choice 3 of
    // chapter 2 gives 3 + 11 = 14.
    return m.list ? m.list[choice] : choice + m.offset;
}

// Searches the chapters in order and takes the first match, so a shared index goes to the earliest
// chapter. A round trip can change the pair: for field 1 and profession 1, choice 0 of chapter 1
// becomes flat 5 and comes back as choice 5 of chapter 0.
void FromFlat(const Field& field, uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter,
              uint32_t sex) {
    // The chapter is the result being looked for, so 0 is passed only to satisfy the range check.
    const uint32_t p = Check(0, profession, sex);
    ED_ASSERT(choice && chapter);
    if (flat >= kFlatLimit) flat = 0;
    *choice = flat;
    // For professions 7 to 10 this count is 0, so even flat index 0 goes on to the search below.
    if (flat < (*field.counts)[0][sex][p]) {
        *chapter = 0;
        return;
    }
    // For field 7 and profession 5, flat 6 is found as choice 0 of chapter 1 before the last
    // choice of chapter 2 is reached. If no chapter matches, the choice keeps the flat index and
    // the chapter is not written.
    for (uint32_t c = 1; c < kChapters; ++c) {
        const ChapterMap m = MapOf(field, c, sex, p);
        const uint32_t count = (*field.counts)[c][sex][p];
        for (uint32_t i = 0; i < count; ++i) {
            if ((m.list ? m.list[i] : i + m.offset) == flat) {
                *choice = i;
                *chapter = c;
                return;
            }
        }
    }
}

}  // namespace

uint32_t ConstCharGetAppearanceCount(uint32_t field, uint32_t chapter, uint32_t profession, uint32_t sex) {
    ED_ASSERT(field <= 7);
    const uint32_t p = Check(chapter, profession, sex);
    // Fields 3 to 6 pass the assertion but have no count table here, so they give 0.
    switch (field) {
        case 0: return kCount0[chapter][sex][p];
        case 1: return kCount1[chapter][sex][p];
        case 2: return kCount2[chapter][sex][p];
        case 7: return kCount7[chapter][sex][p];
        default: return 0;
    }
}

uint32_t ConstAppearanceToFlat0(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex) {
    return ToFlat(kFields[0], choice, chapter, profession, sex);
}
// Takes no sex because the rows of field 1 are equal for both; if they ever differ, the fixed 0
// here and in ConstAppearanceFromFlat1 must go. Field 7 works the same way.
uint32_t ConstAppearanceToFlat1(uint32_t choice, uint32_t chapter, uint32_t profession) {
    return ToFlat(kFields[1], choice, chapter, profession, 0);
}
uint32_t ConstAppearanceToFlat2(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex) {
    return ToFlat(kFields[2], choice, chapter, profession, sex);
}
uint32_t ConstAppearanceToFlat7(uint32_t choice, uint32_t chapter, uint32_t profession) {
    return ToFlat(kFields[3], choice, chapter, profession, 0);
}

void ConstAppearanceFromFlat0(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter, uint32_t sex) {
    FromFlat(kFields[0], flat, profession, choice, chapter, sex);
}
void ConstAppearanceFromFlat1(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter) {
    FromFlat(kFields[1], flat, profession, choice, chapter, 0);
}
void ConstAppearanceFromFlat2(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter, uint32_t sex) {
    FromFlat(kFields[2], flat, profession, choice, chapter, sex);
}
void ConstAppearanceFromFlat7(uint32_t flat, uint32_t profession, uint32_t* choice, uint32_t* chapter) {
    FromFlat(kFields[3], flat, profession, choice, chapter, 0);
}

uint32_t ConstAppearanceFlatSize1(uint32_t profession) {
    ED_ASSERT(profession >= 1 && profession <= kProfessions);
    return kFlatSize1[profession - 1];
}
// Only field 2 needs the sex here: profession 4 has 27 flat indices for sex 0 and 32 for sex 1,
// which fills the whole flat range.
uint32_t ConstAppearanceFlatSize2(uint32_t profession, uint32_t sex) {
    ED_ASSERT(profession >= 1 && profession <= kProfessions);
    ED_ASSERT(sex < 2);
    return kFlatSize2[sex][profession - 1];
}
uint32_t ConstAppearanceFlatSize7(uint32_t profession) {
    ED_ASSERT(profession >= 1 && profession <= kProfessions);
    return kFlatSize7[profession - 1];
}
