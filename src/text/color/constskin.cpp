/*
 * Finds the skin and hair colours offered for a chapter and profession. The generated source rows
 * lie in one long list per kind, ordered by chapter and then profession, and the count tables are
 * summed at compile time into the start and length of each range. Each source row holds two colour
 * variants, which are split into separate arrays so that a caller gets a plain run of records. An
 * index into the list therefore means the same row in the source, in both variants and in the
 * value getters.
 */
#include "text/color/constskin.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/haircolor.inc"
#include "constgen/skincolor.inc"

constexpr uint32_t kChapters = 4;
constexpr uint32_t kProfessions = 11;
using Counts = uint8_t[kChapters][kProfessions];

// Records per chapter and profession; every count is given.
constexpr Counts kSkinCounts = {
    {0, 8, 7, 7, 7, 6, 9, 0, 0, 0, 0},
    {0, 7, 7, 6, 6, 6, 6, 6, 7, 0, 0},
    {0, 8, 8, 8, 8, 8, 8, 0, 0, 8, 8},
    {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr Counts kHairCounts = {
    {0, 8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
    {0, 8, 8, 5, 11, 8, 10, 7, 7, 0, 0},
    {0, 16, 16, 16, 16, 16, 16, 0, 0, 16, 16},
    {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// A run of rows in the source list; count is 0 where a combination has no colours.
struct Range {
    uint16_t first;
    uint16_t count;
};
struct Ranges {
    Range rows[kChapters][kProfessions];
};

// Ranges follow each other in row order.
constexpr Ranges BuildRanges(const Counts& counts) {
    Ranges ranges{};
    uint16_t next = 0;
    for (uint32_t c = 0; c < kChapters; ++c)
        for (uint32_t p = 0; p < kProfessions; ++p) {
            // For skin, chapter 0 takes 44 rows, so chapter 1 starts at 44; its profession 1 has
            // 7, and profession 2 starts at 51.
            ranges.rows[c][p] = {next, counts[c][p]};
            next = static_cast<uint16_t>(next + counts[c][p]);
        }
    return ranges;
}

template <size_t N>
struct Variants {
    // The first index is the variant, the second the source row.
    ColorRecord records[2][N];
};

template <size_t N>
constexpr Variants<N> SplitVariants(const ColorRangeSource (&rows)[N]) {
    Variants<N> out{};
    for (size_t i = 0; i < N; ++i) {
        const ColorRangeSource& r = rows[i];
        out.records[0][i] = {r.offset, r.scale, r.hue, r.saturation, r.lightness};
        out.records[1][i] = {r.offset2, r.scale2, r.hue2, r.saturation2, r.lightness2};
    }
    return out;
}

constexpr Ranges kSkinRanges = BuildRanges(kSkinCounts);
constexpr Ranges kHairRanges = BuildRanges(kHairCounts);
// Pins the start of the last chapter, which catches a count changed in an earlier chapter even if
// another change keeps the total right.
static_assert(kSkinRanges.rows[3][1].first == 159 && kHairRanges.rows[3][1].first == 241);
// The counts must add up to the number of generated rows, or ranges would point at the wrong
// colours or past the end.
static_assert(kSkinRanges.rows[3][10].first + kSkinCounts[3][10] == ConstSkinColorCount && std::size(kSkincolorSources) == ConstSkinColorCount);
static_assert(kHairRanges.rows[3][10].first + kHairCounts[3][10] == ConstHairColorCount && std::size(kHaircolorSources) == ConstHairColorCount);

constexpr auto kSkinRecords = SplitVariants(kSkincolorSources);
constexpr auto kHairRecords = SplitVariants(kHaircolorSources);

// Any non-zero flag selects the second variant; the range is the same for both. The caller may
// read only *count records from the returned pointer.
template <size_t N>
const ColorRecord* Colors(const Ranges& ranges, const Variants<N>& variants,
                          uint32_t chapter, uint32_t flag, uint32_t profession, uint32_t* count) {
    const Range& range = CONST_ROW(CONST_ROW(ranges.rows, chapter), profession);
    *count = range.count;
    // A range may be empty at the end of the table: hand out its position, not a record.
    return variants.records[flag ? 1 : 0] + range.first;
}

}  // namespace

const ColorRecord* ConstSkinColors(uint32_t chapter, uint32_t flag, uint32_t profession, uint32_t* count) {
    return Colors(kSkinRanges, kSkinRecords, chapter, flag, profession, count);
}
const ColorRecord* ConstHairColors(uint32_t chapter, uint32_t flag, uint32_t profession, uint32_t* count) {
    return Colors(kHairRanges, kHairRecords, chapter, flag, profession, count);
}
// Takes an index into the whole list, not into a range: for the i-th colour of ConstSkinColors,
// add i to ConstSkinColorFirst.
uint32_t ConstSkinColorValue(uint32_t index) { return CONST_ROW(kSkincolorSources, index).value; }
uint32_t ConstHairColorValue(uint32_t index) { return CONST_ROW(kHaircolorSources, index).value; }
// An empty range also has a start, which belongs to the next filled range or is the list's end:
// chapter 3, profession 10 gives 161, the number of skin rows. Check the count before using it as
// an index.
uint32_t ConstSkinColorFirst(uint32_t chapter, uint32_t profession) {
    return CONST_ROW(CONST_ROW(kSkinRanges.rows, chapter), profession).first;
}
uint32_t ConstHairColorFirst(uint32_t chapter, uint32_t profession) {
    return CONST_ROW(CONST_ROW(kHairRanges.rows, chapter), profession).first;
}
