/*
 * Answers lookups in small constant tables by row index, by category or by promotion code. Most
 * accessors read one table row. Others choose in code first: the observer categories join two
 * separate number ranges, and some promotion codes replace the text of the row. Where a text has
 * no entry the usual answer is kNone, but ConstPromoExtraText answers 0. Nothing here changes at
 * run time, so calls need no order.
 */
#include "text/catalog/constcatalog.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kNone = TextStringIdNone;
constexpr uint32_t kHeroFile = 157942;

// Every value below is given, except the text ids of heroes 2..37, which are ours
// (none written yet).
constexpr HeroRow kHeroes[ConstHeroCount] = {
    {0, 0, 0, kNone, kNone, kNone},
    {1, 3000, kHeroFile, 46817, 48891, 56411},
    {2, 6000, kHeroFile, kNone, kNone, kNone},
    {3, 6000, kHeroFile, kNone, kNone, kNone},
    {4, 6000, kHeroFile, kNone, kNone, kNone},
    {5, 3000, kHeroFile, kNone, kNone, kNone},
    {6, 3000, kHeroFile, kNone, kNone, kNone},
    {7, 3000, kHeroFile, kNone, kNone, kNone},
    {8, 3000, kHeroFile, kNone, kNone, kNone},
    {9, 3000, kHeroFile, kNone, kNone, kNone},
    {10, 6000, kHeroFile, kNone, kNone, kNone},
    {11, 3000, kHeroFile, kNone, kNone, kNone},
    {12, 6000, kHeroFile, kNone, kNone, kNone},
    {13, 3000, kHeroFile, kNone, kNone, kNone},
    {14, 3000, kHeroFile, kNone, kNone, kNone},
    {15, 6000, kHeroFile, kNone, kNone, kNone},
    {16, 999999, kHeroFile, kNone, kNone, kNone},
    {17, 7777, kHeroFile, kNone, kNone, kNone},
    {18, 3000, kHeroFile, kNone, kNone, kNone},
    {19, 3000, kHeroFile, kNone, kNone, kNone},
    {20, 3000, kHeroFile, kNone, kNone, kNone},
    {21, 3000, kHeroFile, kNone, kNone, kNone},
    {22, 3000, kHeroFile, kNone, kNone, kNone},
    {23, 3000, kHeroFile, kNone, kNone, kNone},
    {24, 3000, kHeroFile, kNone, kNone, kNone},
    {25, 3000, kHeroFile, kNone, kNone, kNone},
    {26, 3000, kHeroFile, kNone, kNone, kNone},
    {27, 3000, kHeroFile, kNone, kNone, kNone},
    {28, 3000, kHeroFile, kNone, kNone, kNone},
    {29, 3000, kHeroFile, kNone, kNone, kNone},
    {30, 3000, kHeroFile, kNone, kNone, kNone},
    {31, 3000, kHeroFile, kNone, kNone, kNone},
    {32, 3000, kHeroFile, kNone, kNone, kNone},
    {33, 3000, kHeroFile, kNone, kNone, kNone},
    {34, 3000, kHeroFile, kNone, kNone, kNone},
    {35, 3000, kHeroFile, kNone, kNone, kNone},
    {36, 6000, kHeroFile, kNone, kNone, kNone},
    {37, 10000, kHeroFile, kNone, kNone, kNone},
};
// Lets a hero id serve directly as the row index. The check also catches a missing row: the array
// would then end in a zero-filled row whose id 0 differs from 37, and the build would stop.
constexpr bool HeroIdsEqualRows() {
    for (uint32_t i = 0; i < ConstHeroCount; ++i)
        if (kHeroes[i].id != i) return false;
    return true;
}
static_assert(HeroIdsEqualRows());

// The first two ids stand alone; from index 2 on they run in sequence as 81892 + (index - 2), so
// index 31 gives 81921.
constexpr uint32_t kTournamentTexts[32] = {
    59135, 75506, 81892, 81893, 81894, 81895, 81896, 81897, 81898, 81899, 81900,
    81901, 81902, 81903, 81904, 81905, 81906, 81907, 81908, 81909, 81910, 81911,
    81912, 81913, 81914, 81915, 81916, 81917, 81918, 81919, 81920, 81921};
// Indexed by status, so the order matters: status 0 gives 73504 and status 4 gives 73497. A status
// from 5 on takes kTournamentStatusOther.
constexpr uint32_t kTournamentStatusTexts[] = {73504, 73499, 73500, 73501, 73497};
constexpr uint32_t kTournamentStatusOther = 73496;

constexpr uint32_t kObserveTexts[10] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
// Entry 0 belongs to category 1. The ids are not in one sequence, so they cannot be computed from
// the category.
constexpr uint32_t kObserveCategories[24] = {2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691,
                                             2692, 2693, 2694, 2695, 2696, 34457, 59961, 59960,
                                             59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
constexpr uint32_t kObserveCategoriesHigh[3] = {2697, 2698, 31743};  // categories 100..102

constexpr uint32_t kGuildPrices[15] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                       100000, 10000, 25000,  10000, 10000,  10000,  10000};

constexpr uint32_t kAccountFeatureLast = 130;

struct PromoRow {
    uint32_t title, number, body;
};
// Rows may repeat, since callers address them by position: rows 0, 3 and 4 are equal. Merging
// equal rows would shift the later ones.
constexpr PromoRow kPromos[ConstPromoCount] = {
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {91, 164429, 73491},
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {57877, 326477, 73491},
    {82798, 257830, 73491}, {82798, 257830, 73491},
};

// Each id equals its row, but unlike the hero table no assertion checks this, so keep the order
// when editing. Feats 9 and 10 share the same value and text.
constexpr FeatRow kFeats[ConstFeatCount] = {
    {0, 3, kNone, 10},     {1, 272, 32475, 50},  {2, 230, 32476, 50},   {3, 273, 32474, 50},
    {4, 234, 32477, 50},   {5, 274, 32473, 50},  {6, 545, 40966, 50},   {7, 554, 40968, 50},
    {8, 555, 40970, 50},   {9, 467, 58567, 100}, {10, 467, 58567, 100}, {11, 37, 62388, 50},
    {12, 868, 97484, 100},
};

}  // namespace

const HeroRow* ConstGetHero(uint32_t index) { return &CONST_ROW(kHeroes, index); }

uint32_t ConstGetTournamentText(uint32_t index) { return CONST_ROW(kTournamentTexts, index); }

const char16_t* ConstFormatTournamentStatus(const TournamentStatus& record) {
    // The bound comes from the table's own size, so a status added to the table needs no change
    // here. Status 1 gives 73499; status 7 is past the end and gives 73496.
    const uint32_t text = record.status < std::size(kTournamentStatusTexts) ? kTournamentStatusTexts[record.status]
                                                                           : kTournamentStatusOther;
    // The count fills the first number of the text and the second value fills the second; the
    // status only selects the text.
    return TextEncodeStringArgs(text, TextParamNum1, record.count, TextParamNum2, record.second);
}

uint32_t ConstGetObserveText(uint32_t index) { return CONST_ROW(kObserveTexts, index); }

uint32_t ConstGetObserveCategoryText(uint32_t category) {
    // The lower bound keeps category 0 out, for which category - 1 would wrap to a huge index.
    // Category 14 reads entry 13, which is 34457.
    if (category >= 1 && category <= std::size(kObserveCategories)) return kObserveCategories[category - 1];
    // The literals 100 and 102 must match the three entries of kObserveCategoriesHigh; category
    // 102 reads entry 2, which is 31743.
    if (category >= 100 && category <= 102) return kObserveCategoriesHigh[category - 100];
    return kNone;
}

void ConstGetGuildPrice(int32_t index, uint32_t* price, uint32_t* zero) {
    if (index >= static_cast<int32_t>(std::size(kGuildPrices))) EdAssert("", ED_FILE, __LINE__);
    *price = kGuildPrices[index];
    *zero = 0;
}

uint32_t ConstGetAccountFeatureName(uint32_t feature) {
    ED_ASSERT(feature <= kAccountFeatureLast);
    // Features 2 and 44 share a name, as do 3 and 45. The ids do not follow the feature numbers:
    // feature 4 gives 2077 and feature 5 gives 2076. A feature within the asserted range but
    // without a case gives kNone.
    switch (feature) {
        case 1: return 2073;
        case 2:
        case 44: return 2074;
        case 3:
        case 45: return 2075;
        case 4: return 2077;
        case 5: return 2076;
        case 36: return 78987;
        default: return kNone;
    }
}

uint32_t ConstPromoTitle(uint32_t row, uint32_t code) {
    // Code 79 has its own title and returns before the row is looked at; every other code takes
    // the title from the row.
    if (code == 79) return 82764;
    return CONST_ROW(kPromos, row).title;
}

uint32_t ConstPromoNumber(uint32_t row) { return CONST_ROW(kPromos, row).number; }

uint32_t ConstPromoBody(uint32_t row, uint32_t code) {
    // Only 79, 81 and 82 replace the row's body. Code 80 has an extra text in ConstPromoExtraText
    // but still uses the body of its row.
    switch (code) {
        case 79: return 82766;
        case 81: return 88083;
        case 82: return 88082;
        default: return CONST_ROW(kPromos, row).body;
    }
}

uint32_t ConstPromoCodeText(uint32_t code) {
    // Three groups: 78 alone, 79 to 97 together, and all other codes, so 98 gives 81955.
    if (code == 78) return 82404;
    if (code >= 79 && code <= 97) return 82405;
    return 81955;
}

// Only code 78 differs here. Codes 79 to 97 have their own text in ConstPromoCodeText but share
// the common title and subtitle.
uint32_t ConstPromoCodeTitle(uint32_t code) { return code == 78 ? 82799 : 81953; }
uint32_t ConstPromoCodeSubtitle(uint32_t code) { return code == 78 ? 82800 : 81954; }

uint32_t ConstPromoExtraText(uint32_t code) {
    switch (code) {
        case 79: return 345011;
        case 80: return 344388;
        case 81: return 359267;
        case 82: return 359265;
        default: return 0;
    }
}

const FeatRow* ConstGetFeat(uint32_t index) { return &CONST_ROW(kFeats, index); }
