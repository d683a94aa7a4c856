// The selection rings' generated textures: both under their file ids at 64 x 64, an
// opaque white band near the rim, transparent black inside and outside (the rings
// blend by alpha), and the target ring's notches where its band crosses the axes.
#include "agentview/select/avringart.h"

#include <gtest/gtest.h>

#include <vector>

#include "agentview/select/avselect.h"
#include "image/dds/imgdds.h"

namespace {

std::vector<uint32_t> RaDecode(const std::vector<uint8_t>& file, uint32_t* side) {
    ImgFormat format{};
    ImgSize size{};
    uint32_t levels = 0;
    uint32_t kind = 0;
    EXPECT_NE(ImgDdsProbe(file.data(), uint32_t(file.size()), &format, &size, &levels, &kind), 0u);
    EXPECT_EQ(format, ImgFormatArgb8888);
    EXPECT_EQ(levels, 1u);
    *side = size.width;
    std::vector<uint32_t> pixels(size_t{size.width} * size.height);
    ImgImage image[1] = {pixels.data()};
    EXPECT_TRUE(ImgDdsRead(file.data(), uint32_t(file.size()), format, &size, 1, image, nullptr));
    return pixels;
}

TEST(RingArt, BandsNearTheRimOnBlackAndTheTargetsNotches) {
    const auto files = AvRingArtFiles();
    ASSERT_EQ(files.size(), 2u);
    struct Case {
        uint32_t file;
        bool notched;
    } cases[] = {{AvRingTextureA, false}, {AvRingTextureB, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t side = 0;
        const std::vector<uint32_t> p = RaDecode(files.at(c.file), &side);
        ASSERT_EQ(side, 64u);
        ASSERT_EQ(p.size(), 64u * 64u);
        auto at = [&](uint32_t x, uint32_t y) { return p[size_t{y} * 64 + x]; };
        EXPECT_EQ(at(32, 32), 0u);  // the middle shows the ground
        EXPECT_EQ(at(0, 0), 0u);    // so do the corners
        EXPECT_EQ(at(63, 63), 0u);
        // On the band (0.86 of the half side out), away from the axes: opaque white.
        EXPECT_EQ(at(51, 51), 0xFFFFFFFFu);
        EXPECT_EQ(at(12, 12), 0xFFFFFFFFu);
        // Where the band crosses an axis.
        EXPECT_EQ(at(32, 59) == 0u, c.notched);
        EXPECT_EQ(at(59, 31) == 0u, c.notched);
    }
}

}  // namespace
