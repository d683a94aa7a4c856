// The credits roll: 16 units a second, gone after its height plus the window's.
#include "ui/ctl/uicredits.h"

#include <gtest/gtest.h>

namespace {

TEST(UiCreditsRoll, MovesSixteenUnitsASecondAndEndsAfterBothHeights) {
    UiCreditsRoll roll;
    roll.lastMs = 5000;
    roll.endOffset = 296 + 100;  // list 296 high, window 100
    EXPECT_TRUE(UiCreditsRollStep(roll, 6000));
    EXPECT_FLOAT_EQ(roll.offset, 16);
    uint32_t now = 6000;
    while (UiCreditsRollStep(roll, now += 500)) ASSERT_LT(now, 40000u);
    // 396 units take 24.75 s: the first step past them (at 25 s) ends the roll.
    EXPECT_EQ(now, 5000u + 25000u);
    EXPECT_GT(roll.offset, 396);
}

}  // namespace
