// The ground marks' generated textures: sizes, the plain atlas's dark soles, and the
// lit atlas's relief normals (unit length, flat around the soles, walls facing in).
#include "agentview/footprint/avgroundart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "agentview/footprint/avfootprint.h"
#include "agentview/shadow/avshadow.h"
#include "image/bmp/imgbmp.h"

namespace {

struct GaImage {
    uint32_t side = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t{y} * side + x] & 0xFFFFFF; }
};

GaImage GaDecode(const std::vector<uint8_t>& file) {
    GaImage out;
    ImgFormat format{};
    ImgSize size{};
    uint32_t levels = 0;
    EXPECT_NE(ImgBmpProbe(file.data(), uint32_t(file.size()), &format, &size, &levels), 0u);
    EXPECT_EQ(format, ImgFormatXrgb8888);
    EXPECT_EQ(size.width, size.height);
    out.side = size.width;
    out.pixels.resize(size_t{size.width} * size.height);
    ImgImage image[1] = {out.pixels.data()};
    EXPECT_TRUE(ImgBmpRead(file.data(), uint32_t(file.size()), format, &size, 1, image, nullptr));
    return out;
}

int GaChannel(uint32_t p, int shift) { return int(p >> shift & 0xFF); }

TEST(GroundArt, TheFilesAreTheirIdsAtTheirSizes) {
    const auto files = AvGroundArtFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(GaDecode(files.at(AvShadowBlobFileId)).side, 64u);
    EXPECT_EQ(GaDecode(files.at(AvFootprintPlainTextureId)).side, 128u);
    EXPECT_EQ(GaDecode(files.at(AvFootprintLitTextureId)).side, 128u);
    const GaImage blob = GaDecode(AvGroundArtBlob());
    EXPECT_EQ(blob.At(32, 32), 0xFFFFFFu);
    EXPECT_EQ(blob.At(0, 0), 0u);
}

TEST(GroundArt, EveryAtlasCellHoldsOneSole) {
    const GaImage plain = GaDecode(AvGroundArtPlainPrints());
    const GaImage lit = GaDecode(AvGroundArtLitPrints());
    for (uint32_t cell = 0; cell < 8; ++cell) {
        SCOPED_TRACE(cell);
        const uint32_t x0 = 32 * (cell % 4), y0 = 64 * (cell / 4);
        EXPECT_EQ(plain.At(x0 + 16, y0 + 32), 0x303030u);
        EXPECT_EQ(plain.At(x0, y0), 0x808080u);  // neutral under the doubled product
        // Flat ground around the sole: straight up.
        EXPECT_EQ(lit.At(x0 + 1, y0 + 1), 0x8080FFu);
        // The walls face into the dent: the toe's (smaller v) towards the heel, the
        // heel's towards the toe, the small-u wall towards larger u.
        EXPECT_LT(GaChannel(lit.At(x0 + 16, y0 + 14), 16), 118);
        EXPECT_GT(GaChannel(lit.At(x0 + 16, y0 + 50), 16), 138);
        EXPECT_GT(GaChannel(lit.At(x0 + 10, y0 + 32), 8), 138);
        EXPECT_LT(GaChannel(lit.At(x0 + 22, y0 + 32), 8), 118);
    }
    for (uint32_t p : lit.pixels) {
        const float x = float(GaChannel(p, 16)) / 127.5f - 1, y = float(GaChannel(p, 8)) / 127.5f - 1,
                    z = float(GaChannel(p, 0)) / 127.5f - 1;
        ASSERT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 0.02f);
        ASSERT_GT(z, 0.4f);  // walls no steeper than about 66 degrees
    }
}

}  // namespace
