// The account feature kinds: names, the kind of each feature, and the counts still
// available summed over a kind's features as the game server gave them.
#include "ui/ctl/uiacctfeature.h"

#include <gtest/gtest.h>

#include "game/account/accttest.h"
#include "support/fatal.h"

namespace {

CatWire FeatureWire(uint32_t id, uint32_t total, uint32_t used) { return CatWire(16).U16(id).U16(total).U16(used); }

class UiAcctFeatureTest : public accttest::AcctTest {};

TEST_F(UiAcctFeatureTest, KindThreeAddsFeatures44And2) {
    Send(FeatureWire(44, 5, 2));
    Send(FeatureWire(2, 4, 1));
    Send(FeatureWire(45, 9, 9));
    Send(FeatureWire(3, 2, 0));
    Send(FeatureWire(5, 1, 0));
    EXPECT_EQ(UiAccountFeatureGetRemaining(3), 3u + 3u);
    EXPECT_EQ(UiAccountFeatureGetRemaining(4), 0u + 2u);
    EXPECT_EQ(UiAccountFeatureGetRemaining(0), 1u);
    EXPECT_EQ(UiAccountFeatureGetRemaining(1), 0u);  // never sent
    EXPECT_FATAL(UiAccountFeatureGetRemaining(5), nullptr);
}

TEST(UiAcctFeatureRules, NamesAndKinds) {
    const uint32_t names[5] = {2076, 78987, 2077, 2074, 2075};
    for (uint32_t kind = 0; kind < 5; ++kind) EXPECT_EQ(UiAccountFeatureGetName(kind), names[kind]);
    EXPECT_FATAL(UiAccountFeatureGetName(5), nullptr);
    const std::pair<uint32_t, uint32_t> kinds[] = {{5, 0}, {36, 1}, {4, 2}, {2, 3}, {44, 3},
                                                   {3, 4}, {45, 4}, {1, 5}, {0, 5}, {130, 5}};
    for (auto [feature, kind] : kinds) EXPECT_EQ(UiAccountFeatureKindOf(feature), kind) << feature;
}

}  // namespace
