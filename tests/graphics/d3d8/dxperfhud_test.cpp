// The performance overlay on the Direct3D 8 back end (recording layer): the shared
// overlay drawn with this back end's steps, its vertex formats set as shader handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9perfhud.h"
#include "graphics/d3d9/dx9testenv.h"

namespace {

char16_t g_hudSeries[] = u"frame";
char16_t* g_hudNames[] = {g_hudSeries};
const uint32_t kHudColours[] = {0xFFFF0000};

void HudInfo(uint32_t, const char16_t** name, uint32_t* count, char16_t* const** names, const uint32_t** colours,
             float range[2], uint32_t* toggles, char16_t* const** toggleNames, uint32_t* bits) {
    *name = u"Frame Time (ms)";
    *count = 1;
    *names = g_hudNames;
    *colours = kHudColours;
    range[0] = 0;
    range[1] = 100;
    *toggles = 0;
    *toggleNames = nullptr;
    *bits = 0;
}

class DxPerfHud : public Dx8Test {};

TEST_F(DxPerfHud, DrawsThroughTheFixedPipelineCodes) {
    callbacks.DdiGetPerfGraphInfo = &HudInfo;
    Dx9Device* dev = Create();
    ASSERT_EQ(Dx9PerfHudShow(dev, true), DdiOk);
    float value = 10;
    DdiPerfGraphCmd cmd{{sizeof cmd, DdiCmdPerfGraph}, 1, {}};
    DdiPtrSet(&cmd.values, &value);
    ASSERT_EQ(Run(0, Bytes(cmd)), DdiOk);
    ClearCalls();
    Dx9PerfHudDraw(dev);
    // Lines, one strip, labels, header and names.
    EXPECT_EQ(CallCount("DrawPrimitiveUP("), 5u);
    EXPECT_EQ(CallCount("SetVertexShader8(0x44)"), 1u);
    EXPECT_EQ(CallCount("SetVertexShader8(0x144)"), 1u);
    EXPECT_EQ(CallCount("SetFVF("), 0u);
    // Drawn again, the format shadow sends only the changes.
    ClearCalls();
    Dx9PerfHudDraw(dev);
    EXPECT_EQ(CallCount("SetVertexShader8("), 2u);
}

}  // namespace
