/*
 * Answers lookups of single attribute fields and walks through the attributes of one profession.
 * The lookups index the generated rows by attribute id, while the walk goes through kByProfession,
 * where the attributes of a profession stand next to each other. The walk finds its group by
 * binary search, so a compile-time check holds the list to the professions in the rows. Nothing is
 * remembered between calls: the caller's position carries the walk.
 */
#include "text/char/constattrib.h"

#include <algorithm>
#include <iterator>

#include "text/const/consttable.h"

namespace {

#include "constgen/attribute.inc"

// The attributes ordered by profession, in the order given for each profession.
// Sorted in the data rather than at start-up; checked below.
constexpr uint32_t kByProfession[ConstAttributeCount] = {
    20, 21, 17, 19, 18,                  // 1
    25, 22, 23, 24,                      // 2
    16, 15, 13, 14,                      // 3
    6, 7, 5, 4,                          // 4
    0, 3, 1, 2,                          // 5
    11, 8, 10, 9, 12,                    // 6
    31, 35, 29, 30,                      // 7
    36, 32, 34, 33,                      // 8
    37, 39, 40, 38,                      // 9
    44, 41, 43, 42,                      // 10
    27, 26, 28, 45, 46, 47, 48, 49, 50,  // no profession
};

// With 51 places, values below 51 and no repeats, no attribute can be missing. The profession may
// not fall from one place to the next, or the binary search in ConstNextAttributeOfProfession
// could miss a group.
constexpr bool OrderIsSortedPermutation() {
    bool seen[ConstAttributeCount] = {};
    for (uint32_t i = 0; i < ConstAttributeCount; ++i) {
        const uint32_t a = kByProfession[i];
        // The range test comes first so that seen is not indexed past its end.
        if (a >= ConstAttributeCount || seen[a]) return false;
        seen[a] = true;
        if (i && kAttributeRows[kByProfession[i - 1]].profession > kAttributeRows[a].profession) return false;
    }
    return true;
}
static_assert(OrderIsSortedPermutation(), "attribute.csv: professions disagree with the attribute order");

constexpr bool OnePrimaryPerProfession() {
    for (uint32_t profession = 1; profession <= 10; ++profession) {
        uint32_t primaries = 0;
        for (const AttributeRow& row : kAttributeRows)
            if (row.profession == profession && row.primary) ++primaries;
        if (primaries != 1) return false;
    }
    // The loop above looks at professions 1 to 10 only, so the rows of no profession need their
    // own pass.
    for (const AttributeRow& row : kAttributeRows)
        if (row.profession == ConstAttributeNoProfession && row.primary) return false;
    return true;
}
static_assert(OnePrimaryPerProfession(), "attribute.csv: each profession has exactly one primary attribute");

}  // namespace

uint32_t ConstGetAttributeProfession(uint32_t attribute) { return CONST_ROW(kAttributeRows, attribute).profession; }
uint32_t ConstGetAttributeName(uint32_t attribute) { return CONST_ROW(kAttributeRows, attribute).name; }
uint32_t ConstGetAttributeDescription(uint32_t attribute) {
    return CONST_ROW(kAttributeRows, attribute).description;
}
uint32_t ConstGetAttributePrimary(uint32_t attribute) { return CONST_ROW(kAttributeRows, attribute).primary; }

uint32_t ConstNextAttributeOfProfession(uint32_t profession, uint32_t* position) {
    ED_ASSERT(position);
    // Position 0 means the walk has not started. A found attribute leaves the position at 1 or
    // more, so even a group that begins at place 0 is searched for once. For profession 4 the
    // search lands on place 13 and the calls return 6, 7, 5 and 4.
    if (*position == 0) {
        const uint32_t* first = std::lower_bound(
            std::begin(kByProfession), std::end(kByProfession), profession,
            [](uint32_t attribute, uint32_t key) { return kAttributeRows[attribute].profession < key; });
        *position = static_cast<uint32_t>(first - std::begin(kByProfession));
    }
    if (*position < ConstAttributeCount) {
        const uint32_t attribute = kByProfession[*position];
        // The first place of another profession ends the walk. The position stays there, so
        // further calls also return ConstAttributeNone.
        if (kAttributeRows[attribute].profession == profession) {
            ++*position;
            return attribute;
        }
    }
    return ConstAttributeNone;
}
