/*
 * Checks which regions a territory allows and which languages a region offers, using plain lookups
 * that answer 0 or language 0 where nothing matches.
 */
#include "text/rules/district.h"

#include <gtest/gtest.h>

namespace {

TEST(District, RegionsPerTerritory) {
    // Rows are territories 0..7, columns regions -3..7; -2 is the international region.
    const char* expect[8] = {
        //  -3-2-1 0 1 2 3 4 5 6 7
        "0 1 0 1 1 1 1 1 0 0 0",
        "0 1 0 1 1 1 1 1 0 0 0",
        "0 1 0 1 1 1 1 1 0 0 0",
        "0 1 0 1 1 1 1 1 0 0 0",
        "0 1 0 1 1 1 1 1 0 0 0",
        "0 0 0 0 0 0 0 0 1 0 0",
        "0 0 0 0 0 0 0 0 0 1 0",
        "0 0 0 0 0 0 0 0 0 0 0",
    };
    // Each digit is followed by a space, so region r sits at offset 2 * (r + 3): region -3 at 0,
    // region 5 at 16.
    for (int32_t t = 0; t < 8; ++t)
        for (int32_t r = -3; r <= 7; ++r)
            EXPECT_EQ(DistrictRegionAllowed(t, r), uint32_t(expect[t][2 * (r + 3)] - '0'))
                << "territory " << t << " region " << r;
    // A negative territory allows nothing, even region 0.
    EXPECT_EQ(DistrictRegionAllowed(-1, 0), 0u);
}

TEST(District, Languages) {
    uint32_t count = 0;
    const uint32_t* list = DistrictLanguageList(2, &count);
    ASSERT_EQ(count, 7u);
    const uint32_t region2[7] = {0, 2, 3, 4, 5, 9, 10};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(list[i], region2[i]);
    for (int32_t region : {-2, 0, 1, 3, 6}) {
        list = DistrictLanguageList2(region, &count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(list[0], 0u);
    }
    // A language in the region's list comes back unchanged. Others become 0, such as 1 and 6,
    // which region 2 lacks.
    for (uint32_t l : region2) EXPECT_EQ(DistrictLanguageFilter(2, l), l);
    EXPECT_EQ(DistrictLanguageFilter(2, 1), 0u);
    EXPECT_EQ(DistrictLanguageFilter(2, 6), 0u);
    EXPECT_EQ(DistrictLanguageFilter(1, 3), 0u);
    EXPECT_EQ(DistrictLanguageFilter(-2, 2), 0u);
}

}  // namespace
