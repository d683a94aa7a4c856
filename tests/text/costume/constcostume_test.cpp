// Costumes: auras, item positions and the lookups from an item back to its row.
#include <gtest/gtest.h>

#include "support/fatal.h"
#include "text/costume/constcostume.h"

namespace {

TEST(ConstCostume, Auras) {
    for (uint32_t set = 1; set <= 23; ++set) EXPECT_EQ(ConstCostumeAura(set), set <= 21 ? 44u : 0u) << set;
    for (uint32_t head = 1; head <= 59; ++head) {
        const uint32_t want = head == 12 ? 41 : head == 49 ? 43 : head == 50 ? 42 : 44;
        EXPECT_EQ(ConstCostumeHeadAura(head), want) << head;
    }
    EXPECT_FATAL(ConstCostumeAura(0), "");
    EXPECT_FATAL(ConstCostumeAura(24), "");
    EXPECT_FATAL(ConstCostumeHeadAura(0), "");
    EXPECT_FATAL(ConstCostumeHeadAura(60), "");
}

TEST(ConstCostume, FindReturnsTheLowestRowOrZero) {
    for (uint32_t set = 1; set <= 23; ++set) {
        for (uint32_t column = 0; column < 10; ++column) {
            EXPECT_EQ(ConstCostumeFindSet(ConstCostumeItem(set, 3, column), column), set);
        }
    }
    // Only part 3 identifies a set.
    EXPECT_EQ(ConstCostumeFindSet(ConstCostumeItem(5, 0, 2), 2), 0u);
    // An item of another column is not found in this one.
    EXPECT_EQ(ConstCostumeFindSet(ConstCostumeItem(5, 3, 2), 3), 0u);
    for (uint32_t head = 1; head <= 58; ++head) {
        for (uint32_t column = 0; column < 10; ++column) {
            EXPECT_EQ(ConstCostumeFind(ConstCostumeHeadItem(head, column), column), head);
        }
    }
    // Head 59 offers head 58's items again: the lower row is found.
    EXPECT_EQ(ConstCostumeHeadItem(59, 4), ConstCostumeHeadItem(58, 4));
    EXPECT_EQ(ConstCostumeFind(ConstCostumeHeadItem(59, 4), 4), 58u);
    EXPECT_EQ(ConstCostumeFind(1, 0), 0u);
    EXPECT_EQ(ConstCostumeFindSet(1, 9), 0u);
}

TEST(ConstCostume, BadIndexesAreFatal) {
    EXPECT_FATAL(ConstCostumeItem(1, 4, 0), "");
    EXPECT_FATAL(ConstCostumeItem(1, 0, 10), "");
    EXPECT_FATAL(ConstCostumeItem(0, 0, 0), "");
    EXPECT_FATAL(ConstCostumeFind(1, 10), "");
    EXPECT_FATAL(ConstCostumeFindSet(1, 10), "");
    EXPECT_FATAL(ConstCostumeHeadItem(1, 10), "");
}

}  // namespace
