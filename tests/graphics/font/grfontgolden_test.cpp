// A text model drawn: "Velmora" in the built-in font over the clear colour, through
// the engine, the Direct3D 9 back end and the GL layer, against its golden image.
#include <gtest/gtest.h>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/font/grfont.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/render/grsample.h"
#include "graphics/xform/grtrans.h"

namespace {

using GrFontGolden = Dx9GoldenTest;

// One pixel a unit, y up, the text's cell twice the built-in height.
void DrawText(HGrDevice device, HGrModel model) {
    const uint32_t colour = GrSampleClearColour;
    GrDevClear(device, 3, &colour);
    const float screen[4] = {0, 0, float(Dx9GoldenSide), float(Dx9GoldenSide)};
    GrTransLoadIdentity(GrTransProjection);
    GrTransOrtho(GrTransProjection, screen, 1);
    GrTransLoadIdentity(GrTransView);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
    GrDevRenderModels(device, 1, &model, 0);
}

TEST_F(GrFontGolden, VelmoraOverTheClearColourMatchesItsGolden) {
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    HGrFont font = GrFontCreateDefault();
    const FntVec3 at{40, 110, 0.5f};
    const FntRectF noClip{-1e6f, -1e6f, 1e6f, 1e6f};
    HGrModel model = GrFontBuildModel(font, u"Velmora", 7, 42, &at, &noClip, 0xFFFFFFFF, 0);
    ASSERT_NE(model, nullptr);
    const auto frame = Frames(device, [&] { DrawText(device, model); });
    HandleClose(model);
    HandleClose(font);
    HandleClose(device);

    ExpectGolden("velmora", frame);
    // Outside the text the clear colour; on its line bright glyph pixels.
    EXPECT_EQ(frame[0], GrSampleClearColour & 0xFFFFFF);
    uint32_t bright = 0;
    for (uint32_t p : frame) bright += (p & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p >> 16) > 0xC0;
    EXPECT_GT(bright, 100u);
}

}  // namespace
