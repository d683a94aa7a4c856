// Assorted game controls drawn on the headless GL device over the generated art and read
// back against a picture composed from their geometry: a colour pick grid of five cape
// colours in two rows, its first swatch showing only its frame. Each idle swatch is its
// square shrunk to 0.85, the tinted base picture inside the frame's ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "drawn/drawn.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "image/adjust/imgadjust.h"
#include "image/adjust/imgcolormatrix.h"
#include "text/color/constcolor.h"
#include "ui/ctl/gmcolorpick.h"
#include "ui/ctl/gmctlcolorpick.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uictlartlist.h"

namespace {

constexpr uint32_t kAcdClear = 0xFF183028;

// The base swatch's fill as the cape colour's tint leaves it (the texture layer's
// adjustment through the image library).
uint32_t AcdTinted(uint32_t capeByte) {
    TintRecord tint{};
    ConstTabardTintFromByte(capeByte, &tint);
    ColorMatrix m;
    ColorMatrixIdentity(&m);
    if (tint.offset != 0 || tint.scale != 1) ColorMatrixBrightnessContrast(&m, tint.offset, tint.scale);
    if (tint.hue != 0 || tint.saturation != 1 || tint.lightness != 1)
        ColorMatrixHueSaturation(&m, tint.hue, tint.saturation, tint.lightness);
    uint32_t pixel = UiCtlArtFill(GmColorSwatchArt, GmSwatchCellBase);
    void* levels[1] = {&pixel};
    const ImgSize one{1, 1};
    ImgAdjustColor(levels, ImgFormatArgb8888, &one, 1, &m);
    return pixel | 0xFF000000u;
}

class AssortedControlsDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameDrawnTest::SetUp();
    }
    void TearDown() override {
        FrameDrawnTest::TearDown();
        iconsart::Remove();
    }
};

}  // namespace

TEST_F(AssortedControlsDrawn, ColourPickGridMatchesItsGeometry) {
    const uint32_t capes[5] = {0, 3, 7, 12, 20};
    GmColorPickInit init{capes, 1, 1, 5, 2, -1};
    const FrameId grid = FrameCreate(0, 0, 1, &GmCtlColorPickProc, &init, nullptr);
    FrameSetRect(grid, 200, 300, 300, 200);
    for (int i = 0; i < 3; ++i) FrProcessPositionQueue();

    const std::vector<uint32_t> frame = Draw(kAcdClear);
    FrCanvas want(kAcdClear);
    for (uint32_t i = 0; i < 5; ++i) {
        const FrameId swatch = FrameGetChild(grid, i);
        ASSERT_NE(swatch, 0u) << i;
        float c[4];
        FrameGetClientRect(c, swatch);
        const float w = c[2] - c[0], h = c[3] - c[1];
        const float dx = w * (1 - GmSwatchIdleScale) / 2, dy = h * (1 - GmSwatchIdleScale) / 2;
        const float square[4] = {c[0] + dx, c[1] + dy, c[2] - dx, c[3] - dy};
        // The hidden first swatch leaves the clear colour inside its ring.
        if (i != 0) want.Fill(square, AcdTinted(capes[i]));
        // One texel of the 32-texel cells, blended by the filter.
        want.FreeEdges(square, (square[2] - square[0]) / 32 + 2);
    }

    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("assorted_controls_drawn", frame);

    // Two rows: three swatches over two.
    float first[4], fourth[4];
    FrameGetOuterRect(first, FrameGetChild(grid, 0));
    FrameGetOuterRect(fourth, FrameGetChild(grid, 3));
    EXPECT_GT(first[1], fourth[1]);
}
