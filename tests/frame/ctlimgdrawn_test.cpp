// The image control's texture-coordinate transforms on the headless GL device: a texture
// of four vertical stripes, stretched over the control, is read back moved or scaled as
// its transform says, against the stripes the test paints column by column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/rect/frrect.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "drawn/drawn.h"

namespace {

constexpr uint32_t kImgDrawnClear = 0xFF102030;
constexpr uint32_t kImgStripes[4] = {0xFFE02020, 0xFF20C040, 0xFF3040E0, 0xFFF0F0F0};
constexpr uint32_t kImgTexels = 64;   // across; 16 to a stripe
constexpr float kImgRect[4] = {100, 100, 356, 164};

struct ImgDrawnCase {
    const char* name;
    float scale, offset;   // u' = scale u + offset, in the transform's first row
};

class CtlImgDrawn : public FrameDrawnTest, public ::testing::WithParamInterface<ImgDrawnCase> {
protected:
    void SetUp() override {
        FrameDrawnTest::SetUp();
        const ImgSize size{kImgTexels, 4};
        ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
        auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
        for (uint32_t y = 0; y < size.height; ++y)
            for (uint32_t x = 0; x < kImgTexels; ++x) pixels[y * kImgTexels + x] = kImgStripes[x / 16];
        const HGrTexture texture = GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
        ASSERT_NE(texture, nullptr);
        // One textured stage whose coordinates go through the model's texture transform 0.
        const uint32_t op = 7, flags = 0x12 | 0x800;
        const int32_t transform = 0;
        material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, 0x3E0, 0);
        HandleClose(texture);
        ASSERT_NE(material, nullptr);
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        HandleCloseSafe(material);
    }
    HGrMaterial material = nullptr;
};

// The stripe a transformed u falls in, repeating outside 0..1.
uint32_t ImgStripeAt(float u) {
    const float f = u - std::floor(u);
    return std::min(3u, uint32_t(f * 4));
}

TEST_P(CtlImgDrawn, TransformMovesTheTexels) {
    const ImgDrawnCase& c = GetParam();
    const FrameId frame = FrameCreate(0, 0, 1, &CtlImgProc, nullptr, nullptr);
    FrameSetRect(frame, kImgRect[0], kImgRect[1], kImgRect[2] - kImgRect[0], kImgRect[3] - kImgRect[1]);
    const float natural[2] = {kImgRect[2] - kImgRect[0], kImgRect[3] - kImgRect[1]}, one[2] = {1, 1}, zero[2] = {0, 0};
    CtlImgSetImage(frame, material, natural, one, zero);
    const CtlImgTransform record{0, {{c.scale, 0, 0, c.offset}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const CtlImgTransforms transforms{1, &record};
    FrameSendMsg(frame, CtlMsgImgTransforms, const_cast<CtlImgTransforms*>(&transforms), nullptr);
    FrProcessPositionQueue();
    const std::vector<uint32_t> frameShot = Draw(kImgDrawnClear);

    // Column by column: the stripe under the column's centre; within a texel and a half of
    // a stripe's edge the filtering may blend it with its neighbour.
    FrCanvas want(kImgDrawnClear);
    const float width = kImgRect[2] - kImgRect[0];
    for (float x = kImgRect[0]; x < kImgRect[2]; ++x) {
        const float u = c.scale * ((x + 0.5f - kImgRect[0]) / width) + c.offset;
        const float column[4] = {x, kImgRect[1], x + 1, kImgRect[3]};
        want.Fill(column, kImgStripes[ImgStripeAt(u)]);
        const float edge = std::round(u * 4) / 4, reach = 1.5f / kImgTexels;
        if (std::fabs(u - edge) < reach)
            want.Loosen(column, kImgStripes[ImgStripeAt(edge - reach)], kImgStripes[ImgStripeAt(edge + reach)]);
    }
    std::string where;
    const uint32_t bad = want.Mismatches(frameShot, 2, &where);
    EXPECT_EQ(bad, 0u) << c.name << where;
    if (bad) want.WriteBoth(c.name, frameShot);
}

INSTANTIATE_TEST_SUITE_P(Transforms, CtlImgDrawn,
                         ::testing::Values(ImgDrawnCase{"ctlimg_identity", 1, 0},
                                           ImgDrawnCase{"ctlimg_moved", 1, 0.25f},
                                           ImgDrawnCase{"ctlimg_scaled", 0.5f, 0},
                                           ImgDrawnCase{"ctlimg_mirrored", -1, 0}),
                         [](const ::testing::TestParamInfo<ImgDrawnCase>& info) {
                             return std::string(info.param.name + 7);
                         });

}  // namespace
