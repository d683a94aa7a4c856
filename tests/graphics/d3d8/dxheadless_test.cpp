// The Direct3D 8 back end through the whole engine on the GL layer, headless: a
// device on API 2 made by validation over the layer's Direct3D 8 shape, a clear, a
// present and a capture of the back buffer read back as "XRGB 8888", render targets
// read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/time/handle.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxkey.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "oslayer/d3dgl_test_util.h"

namespace {

CD3d9* CreateOffscreenGl8(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate8(&settings);
}

class DxHeadless : public Dx8Test {
protected:
    void SetUp() override {
        Dx8Test::SetUp();
        static const Dx9LayerOps gl8 = {&CreateOffscreenGl8, nullptr, "offscreen", true};
        Dx9SetLayer(&gl8);
        DxInstall();
        GrDevForgetApi();
    }
    void TearDown() override {
        DxUninstall();
        GrDevForgetApi();
        Dx8Test::TearDown();
    }
};

TEST_F(DxHeadless, EngineClearsPresentsAndCaptures) {
    HGrDevice device = Dx9EngineDevice(2, 64, 48);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(GrDevGetCap(device, 19) & 0x200);  // the Direct3D 8 capability
    const std::vector<uint32_t> pixels = Dx9EngineClearedFrame(device, 0xFF204080);
    EXPECT_EQ(Dx9PixelsOff(pixels, 0x204080), 0u) << std::hex << pixels[0];
    HandleClose(device);
    EXPECT_EQ(DxDdiSlotCount(), 0u);
}

// Render targets set with their depth in one call, read back by rectangle copies into
// system memory, and the back buffer copied into a target without stretching.
TEST_F(DxHeadless, RenderTargetsReadBack) { Dx9ExpectTargetsReadBack(2); }

// A triangle through a generated shader (one directional light, no fog): the layer
// takes its tokens and declaration, and the light lands on the constants' registers.
TEST_F(DxHeadless, GeneratedShaderLightsATriangle) {
    HGrDevice device = Dx9EngineDevice(2, 32, 32);
    ASSERT_NE(device, nullptr);
    DxDevice* dev = nullptr;
    for (uint32_t i = 0; i < DxDdiSlotCount() && !dev; ++i) dev = DxDdiDevice(i);
    ASSERT_TRUE(dev && dev->device);
    CD3d8Device* d = DxDevice8(dev);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    DxShadSetConstants4(dev, 0, identity);  // world x view x projection
    DxShadSetConstants3(dev, 4, identity);  // world
    const float direction[4] = {0, 0, 1, 0}, diffuse[4] = {1, 0.5f, 0.25f, 1}, ambient[4] = {0, 0, 0, 1};
    DxShadSetConstant(dev, DxConstLightDir, direction);
    DxShadSetConstant(dev, DxConstLightDirColour, diffuse);
    DxShadSetConstant(dev, DxConstAmbient, ambient);
    const DxShadEntry* entry = DxShadCreate(dev, DxTestKey(0x12, 1, 0, 2), false);
    ASSERT_NE(entry, nullptr);
    DxShadUploadVertexConstants(dev, *entry, DxConstSource{nullptr, nullptr});

    // Position and normal facing the light, covering the whole target.
    const float vertices[18] = {-1, -1, 0.5f, 0, 0, -1, 3, -1, 0.5f, 0, 0, -1, -1, 3, 0.5f, 0, 0, -1};
    CD3d9VertexBuffer* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof vertices, 0, 0x12, D3dPoolManaged, &vb), D3dOk);
    void* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof vertices, &bytes, 0), D3dOk);
    memcpy(bytes, vertices, sizeof vertices);
    vb->Unlock();
    ASSERT_EQ(d->BeginScene(), D3dOk);
    ASSERT_EQ(d->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0), D3dOk);
    d->SetRenderState(D3dRsCullMode, D3dCullNone);
    d->SetRenderState(D3dRsZEnable, 0);
    d->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    d->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    d->SetTextureStageState(0, D3dTssAlphaOp, D3dTopSelectArg1);
    d->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    ASSERT_EQ(d->SetStreamSource(0, vb, 0, 24), D3dOk);
    ASSERT_EQ(d->DrawPrimitive(D3dPtTriangleList, 0, 1), D3dOk);
    ASSERT_EQ(d->EndScene(), D3dOk);
    const std::vector<uint32_t> pixels = GlReadBack(d);
    EXPECT_TRUE(GlNear(pixels[16 * 32 + 16] & 0xFFFFFF, 0xFF8040, 1)) << std::hex << pixels[16 * 32 + 16];
    vb->Release();
    HandleClose(device);
}

}  // namespace
