// The recharge sweep: the fan over the part of the rectangle whose time has not run,
// from the middle of the y1 side turning toward x1, nothing at the total.
#include "ui/ctl/gmclock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fatal.h"

namespace {

float ClkArea(const float (*fan)[6], uint32_t n) {
    float area = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float* t = fan[i];
        area += std::fabs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) / 2;
    }
    return area;
}

std::vector<float> ClkOuter(const float (*fan)[6], uint32_t n) {
    // The fan's rim: the first triangle's first outer point, then every second one.
    std::vector<float> rim{fan[0][2], fan[0][3]};
    for (uint32_t i = 0; i < n; ++i) rim.insert(rim.end(), {fan[i][4], fan[i][5]});
    return rim;
}

}  // namespace

TEST(GmClockTest, FanCoversTheTimeLeft) {
    const float square[4] = {10, 20, 50, 60};
    float fan[5][6];
    // At 0: five triangles over the whole square, through its corners.
    ASSERT_EQ(GmClockFan(square, 0, 8, fan), 5u);
    EXPECT_NEAR(ClkArea(fan, 5), 1600, 1e-3f);
    EXPECT_EQ(ClkOuter(fan, 5), (std::vector<float>{30, 60, 50, 60, 50, 20, 10, 20, 10, 60, 30, 60}));
    for (const auto& t : fan) {
        EXPECT_FLOAT_EQ(t[0], 30);
        EXPECT_FLOAT_EQ(t[1], 40);
    }
    // Half time: from the middle of the y0 side through the x0 side back to the top.
    ASSERT_EQ(GmClockFan(square, 4, 8, fan), 3u);
    EXPECT_NEAR(ClkArea(fan, 3), 800, 1e-2f);
    const std::vector<float> rim = ClkOuter(fan, 3);
    ASSERT_EQ(rim.size(), 8u);
    EXPECT_NEAR(rim[0], 30, 1e-4f);
    EXPECT_NEAR(rim[1], 20, 1e-4f);
    EXPECT_EQ(std::vector<float>(rim.begin() + 2, rim.end()), (std::vector<float>{10, 20, 10, 60, 30, 60}));
    // A quarter gone: three quarters left, starting at the middle of the x1 side.
    const uint32_t n = GmClockFan(square, 2, 8, fan);
    EXPECT_NEAR(ClkArea(fan, n), 1200, 1e-2f);
    EXPECT_NEAR(fan[0][2], 50, 1e-4f);
    EXPECT_NEAR(fan[0][3], 40, 1e-3f);
    // At the total nothing, nor with no total.
    EXPECT_EQ(GmClockFan(square, 8, 8, fan), 0u);
    EXPECT_EQ(GmClockFan(square, 1, 0, fan), 0u);
}
