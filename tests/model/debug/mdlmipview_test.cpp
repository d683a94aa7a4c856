// The mip-level and complexity render modes: level tints of block images, the
// colours by part count, and instances switching modes.
#include "model/debug/mdlmipview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/debug/mdlrendermode.h"
#include "model/modeltest.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

uint16_t End(const std::vector<uint8_t>& level, uint32_t block, uint32_t size, uint32_t at, uint32_t which) {
    uint16_t c;
    std::memcpy(&c, level.data() + block * size + at + 2 * which, 2);
    return c;
}

TEST(ModelMipView, LevelsOfA256Dxt1AreTinted) {
    const ImgSize size{256, 256};
    std::vector<std::vector<uint8_t>> levels;
    std::vector<ImgImage> pointers;
    for (uint32_t side = 256; side >= 1; side /= 2) {
        const uint32_t blocks = std::max(1u, side / 4) * std::max(1u, side / 4);
        std::vector<uint8_t> l(blocks * 8, 0);
        for (uint32_t b = 0; b < blocks; ++b) {
            // Alternate four-colour (first end larger) and three-colour blocks.
            const uint16_t c0 = b % 2 ? 0x1000 : 0x2000, c1 = 0x1800;
            std::memcpy(&l[b * 8], &c0, 2);
            std::memcpy(&l[b * 8 + 2], &c1, 2);
        }
        levels.push_back(l);
    }
    for (auto& l : levels) pointers.push_back(l.data());
    const auto top = levels[0], small = levels[7], smallest = levels[8];
    EXPECT_EQ(ModelMipRecolour(ImgFormatDxt1, size, 9, pointers.data()), 9u);
    EXPECT_EQ(levels[0], top);
    const uint16_t want[][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    for (uint32_t level = 1; level <= 6; ++level) {
        const uint16_t* pair = want[std::min(level, 3u) - 1];
        EXPECT_EQ(End(levels[level], 0, 8, 0, 0), pair[0]) << level;  // four-colour block
        EXPECT_EQ(End(levels[level], 0, 8, 0, 1), pair[1]) << level;
        if (level == 6) continue;  // 4 x 4: one block
        EXPECT_EQ(End(levels[level], 1, 8, 0, 0), pair[1]) << level;  // three-colour block stays so
        EXPECT_EQ(End(levels[level], 1, 8, 0, 1), pair[0]) << level;
    }
    EXPECT_EQ(levels[7], small);  // 2 x 2 and 1 x 1: no whole block
    EXPECT_EQ(levels[8], smallest);
    // DXT5 takes the colour pair at byte 8; other formats are left alone.
    std::vector<uint8_t> top5(16 * 4, 0), next5(16, 0);
    ImgImage dxt5[2] = {top5.data(), next5.data()};
    EXPECT_EQ(ModelMipRecolour(ImgFormatDxt5, ImgSize{8, 8}, 2, dxt5), 2u);
    EXPECT_EQ(End(next5, 0, 16, 8, 0), 0xF800);
    EXPECT_EQ(ModelMipRecolour(ImgFormatArgb8888, ImgSize{8, 8}, 2, dxt5), 0u);
}

TEST(ModelMipView, ComplexityColours) {
    const uint32_t cases[][2] = {{0, 0xFFFFFFFF}, {5, 0xFF00FF00}, {7, 0xFF66FF00},
                                 {10, 0xFFFFFF00}, {12, 0xFFFF9900}, {15, 0xFFFF0000}, {40, 0xFFFF0000}};
    for (const auto& c : cases) EXPECT_EQ(ModelComplexityColour(c[0]), c[1]) << c[0];
}

TEST(ModelMipView, RenderModes) {
    TestInstance m(WriteModel(MdlSampleArm()));
    LogLines log(2);
    ModelSetRenderMode(m.h, 1);
    EXPECT_EQ(m->mainSet->key, ModelKeyMipView);
    // The arm's texture is not in the archive: the load is logged and white stands in.
    EXPECT_EQ(log.Count("MdlTex: can't load texture"), 1);
    ASSERT_EQ(m->geom->mipViewTextures.size(), 1u);
    EXPECT_NE(m->geom->mipViewTextures[0], nullptr);
    ModelSetRenderMode(m.h, 2);
    EXPECT_EQ(m->mainSet->key, ModelKeyFlatView);
    EXPECT_TRUE(m->flags & ModelFlagKeepMainSet);
    ModelSetRenderMode(m.h, 0);
    EXPECT_EQ(m->mainSet->key, 0u);
    EXPECT_TRUE(m->flags & ModelFlagKeepMainSet);  // leaving mode 2 keeps it
    EXPECT_EQ(log.Count("no effect found"), 0);
}

}  // namespace
