/*
 * Serves countries, states, credits and tabard pictures from tables fixed at compile time. Country
 * and state name ids are computed from number ranges into full arrays, so the accessors can hand
 * out pointers to single entries. Static assertions hold what the lookups depend on, such as the
 * order of the credits and the gapless country blocks. Country and state lookups answer null past
 * the end, while the tabard lookups fall back to entry 0. Walking the credits keeps its place in
 * the caller's position, so no state is held here.
 */
#include "text/catalog/constregion.h"

#include <algorithm>
#include <iterator>

#include "base/core/edassert.h"

namespace {

struct FileIdRow {
    uint32_t file;
};

#include "constgen/credit.inc"
#include "constgen/emblem.inc"

// ConstNextCredit finds a category by binary search and stops at the first row of another
// category, so the rows of one category must lie together and the categories must rise. Equal
// neighbours are allowed.
constexpr bool CreditsSortedByCategory() {
    for (uint32_t i = 1; i < ConstCreditCount; ++i)
        if (kCreditRows[i - 1].category > kCreditRows[i].category) return false;
    return true;
}
// The size is checked too because ConstNextCredit bounds its position by ConstCreditCount, not by
// the array itself.
static_assert(std::size(kCreditRows) == ConstCreditCount && CreditsSortedByCategory());

// The comparison is strict, so a repeated file id fails the build as well as one out of order.
constexpr bool EmblemsRise() {
    for (uint32_t i = 1; i < std::size(kEmblemFiles); ++i)
        if (kEmblemFiles[i - 1].file >= kEmblemFiles[i].file) return false;
    return true;
}
static_assert(std::size(kEmblemFiles) == 174 && kEmblemFiles[0].file == 64335 && EmblemsRise());

// Every value below is given.
constexpr const char16_t* kCountryCodes[ConstCountryCount] = {
    u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY", u"BE", u"BA", u"BR", u"BG",
    u"CA", u"CL", u"CN", u"CO", u"CR", u"HR", u"CY", u"CZ", u"DK", u"EC", u"EG", u"SV",
    u"EE", u"FO", u"FI", u"FR", u"DE", u"GI", u"GR", u"GL", u"HK", u"HU", u"IS", u"IN",
    u"ID", u"IE", u"IL", u"IT", u"JP", u"JO", u"KP", u"KR", u"LV", u"LB", u"LI", u"LT",
    u"LU", u"MK", u"MY", u"MT", u"MX", u"MD", u"MC", u"MA", u"NL", u"NZ", u"NO", u"PK",
    u"PE", u"PH", u"PL", u"PT", u"PR", u"RO", u"RU", u"SM", u"SA", u"RS", u"SG", u"SK",
    u"SI", u"ZA", u"ES", u"SE", u"CH", u"TW", u"TH", u"TR", u"UM", u"UA", u"AE", u"GB",
    u"US", u"VA", u"VE", u"ME", u"AO", u"AG", u"AM", u"AW", u"AZ", u"BS", u"BH", u"BD",
    u"BB", u"BZ", u"BJ", u"BM", u"BO", u"BW", u"BN", u"BF", u"BI", u"KH", u"CM", u"CV",
    u"KY", u"TD", u"CG", u"CU", u"DJ", u"DM", u"DO", u"ET", u"FK", u"FJ", u"GF", u"PF",
    u"GA", u"GM", u"GH", u"GD", u"GP", u"GT", u"GN", u"GY", u"HT", u"AN", u"HN", u"IR",
    u"IQ", u"CI", u"JM", u"KZ", u"KE", u"KW", u"KG", u"LA", u"LS", u"LY", u"MO", u"MG",
    u"MW", u"MV", u"MQ", u"MR", u"MU", u"YT", u"MN", u"MZ", u"MM", u"NA", u"NP", u"AN",
    u"NC", u"NI", u"NE", u"NG", u"OM", u"PA", u"PG", u"PY", u"QA", u"RW", u"LC", u"SV",
    u"SN", u"SC", u"SK", u"SO", u"LK", u"KN", u"LC", u"VC", u"SD", u"SR", u"PF", u"TJ",
    u"TZ", u"AU", u"TG", u"TO", u"TT", u"TN", u"TM", u"TV", u"UG", u"UY", u"UZ", u"VU",
    u"VN", u"YE", u"ZM", u"ZW",
};

// A row's position also fixes its name id, which is 40400 plus the row. Inserting a code in the
// middle shifts the names of all later rows.
constexpr const char16_t* kStateCodes[ConstStateCount] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL",
    u"GA", u"GU", u"HI", u"ID", u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP",
    u"MD", u"MA", u"MI", u"MN", u"MS", u"MO", u"MT", u"NE", u"NV", u"NH", u"NJ", u"NM",
    u"NY", u"NC", u"ND", u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN",
    u"TX", u"UT", u"VT", u"VI", u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP",
    u"Ot",
};

// Country names run in consecutive blocks of text ids.
struct NameBlock {
    // Both row bounds are inclusive; a block with equal bounds, such as 128 to 128, covers one
    // country.
    uint32_t firstRow, lastRow, firstText;
};
// Row 60 lies in the block 59 to 87, so its name is 263 + (60 - 59) = 264. The blocks must stay in
// row order without gaps, as BuildCountryNames checks.
constexpr NameBlock kCountryNameBlocks[] = {
    {0, 58, 203},      {59, 87, 263},     {88, 96, 33913},   {97, 98, 33930},   {99, 107, 33934},
    {108, 127, 35592}, {128, 128, 36239}, {129, 130, 36598}, {131, 132, 36602}, {133, 133, 37004},
    {134, 135, 37139}, {136, 136, 38652}, {137, 146, 38934}, {147, 195, 40158},
};

struct Names {
    uint32_t ids[ConstCountryCount];
    // True when the blocks cover rows 0 to 195 exactly once; read only by the static assertion.
    bool tiled;
};
constexpr Names BuildCountryNames() {
    Names names{};
    uint32_t next = 0;
    names.tiled = true;
    for (const NameBlock& b : kCountryNameBlocks) {
        // Each block must start where the one before it ended. That rules out gaps, overlaps and
        // blocks out of order with one comparison.
        if (b.firstRow != next || b.lastRow < b.firstRow || b.lastRow >= ConstCountryCount) names.tiled = false;
        // The second bound keeps a faulty block from writing past the array, so the build stops at
        // the assertion with its message instead of inside this loop.
        for (uint32_t r = b.firstRow; r <= b.lastRow && r < ConstCountryCount; ++r)
            names.ids[r] = b.firstText + (r - b.firstRow);
        next = b.lastRow + 1;
    }
    // Catches blocks that end too early: if the last one stopped at row 194, next would be 195 and
    // not 196.
    names.tiled = names.tiled && next == ConstCountryCount;
    return names;
}
constexpr Names kCountryNames = BuildCountryNames();
static_assert(kCountryNames.tiled, "the name blocks must cover every country once, in order");

constexpr uint32_t kFirstStateName = 40400;
struct StateNames {
    uint32_t ids[ConstStateCount];
};
constexpr StateNames BuildStateNames() {
    StateNames names{};
    // State names form a single run, so no blocks are needed: row 60 gets 40460.
    for (uint32_t i = 0; i < ConstStateCount; ++i) names.ids[i] = kFirstStateName + i;
    return names;
}
constexpr StateNames kStateNames = BuildStateNames();

constexpr TabardShape kShapes[] = {
    {90043, 170907}, {90045, 170909}, {90047, 170911}, {90049, 170913}, {90051, 170915},
    {90053, 170917}, {91634, 170919}, {91636, 170921}, {91638, 170923},
};
constexpr uint32_t kPatterns[] = {64405, 64407, 65794, 64411, 91468, 91469, 65835, 91470, 91471, 91472, 64425,
                                  91473, 91474, 91475, 64433, 65839, 91476, 91477, 64441, 91478, 91479, 64447,
                                  91480, 91481, 64453, 64455, 91482, 91640, 91642, 91644, 91646, 91648};
static_assert(std::size(kShapes) == 9 && std::size(kPatterns) == 32);

}  // namespace

const char16_t* ConstGetCountryCode(uint32_t index) { return index < ConstCountryCount ? kCountryCodes[index] : nullptr; }
// The pointer refers to a constant table with static storage, so it stays valid for the whole run
// and the caller must not free it.
const uint32_t* ConstGetCountryName(uint32_t index) {
    return index < ConstCountryCount ? &kCountryNames.ids[index] : nullptr;
}
const char16_t* ConstGetStateCode(uint32_t index) { return index < ConstStateCount ? kStateCodes[index] : nullptr; }
const uint32_t* ConstGetStateName(uint32_t index) { return index < ConstStateCount ? &kStateNames.ids[index] : nullptr; }

const CreditRow* ConstNextCredit(uint32_t category, uint32_t* position) {
    ED_ASSERT(position);
    // Position 0 means the search has not started. After a row is returned the position is at
    // least 1, so even a category that begins at row 0 does not start over.
    if (*position == 0) {
        const CreditRow* first = std::lower_bound(
            std::begin(kCreditRows), std::end(kCreditRows), category,
            [](const CreditRow& row, uint32_t key) { return row.category < key; });
        *position = static_cast<uint32_t>(first - kCreditRows);
    }
    // The position moves on only when a row is returned; at the end of the category it stays put
    // and further calls give null again. An unknown category fails here at once. Keep the same
    // category through one walk, and set the position back to 0 for another.
    if (*position < ConstCreditCount && kCreditRows[*position].category == category) return &kCreditRows[(*position)++];
    return nullptr;
}

// Entry 0 is also the answer for a bad index, so changing the first emblem, shape or pattern
// changes that fallback too.
uint32_t ConstGetEmblemFileId(uint32_t index) {
    return kEmblemFiles[index < std::size(kEmblemFiles) ? index : 0].file;
}
uint32_t ConstTabardEmblemCount() { return std::size(kEmblemFiles); }
TabardShape ConstGetTabardShape(uint32_t index) { return kShapes[index < std::size(kShapes) ? index : 0]; }
uint32_t ConstTabardShapeCount() { return std::size(kShapes); }
uint32_t ConstGetTabardPattern(uint32_t index) { return kPatterns[index < std::size(kPatterns) ? index : 0]; }
uint32_t ConstTabardPatternCount() { return std::size(kPatterns); }
