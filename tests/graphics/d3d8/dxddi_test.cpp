/*
 * Drives the Direct3D 8 command handlers with hand-built command records and checks three things:
 * the result code, the call lines the recording layer kept, and fields of the device. Most tests
 * create a device, clear the recorded calls, send one record through Run and compare what was
 * added. Constants are read back from the device's shadow copy through DxShadConstant. The copy
 * test calls Dx9DevCommand directly instead, because the entry behind Run hides some result codes.
 * Tests that change device state by hand put it back before they end.
 */
#include "graphics/d3d8/dxddi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dx9testenv.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

class DxDdi : public Dx8Test {
protected:
    DxDevice* Make() { return DxDev(Create()); }
    // Matches from the start of a recorded line, so callers keep the opening bracket:
    // "CreateDevice(" does not match a "CreateDevice8(" line.
    bool Called(const std::string& prefix) const { return CallCount(prefix) > 0; }
};

// Builds a 60-byte light record by offset: size, code, slot and type at 0 to 15, six colour floats
// at 16, the vector at 40, the near range at 52 and the range at 56. The vector is a position for
// type 1 and a direction for type 0.
std::vector<uint8_t> Light(uint32_t slot, uint32_t type, const float vector[3], float nearRange, float range) {
    std::vector<uint8_t> cmd(60, 0);
    const uint32_t head[4] = {60, DdiCmdSetLight, slot, type};
    memcpy(cmd.data(), head, sizeof head);
    const float colours[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};  // diffuse b, g, r, ambient b, g, r
    memcpy(cmd.data() + 16, colours, sizeof colours);
    memcpy(cmd.data() + 40, vector, 12);
    memcpy(cmd.data() + 52, &nearRange, 4);
    memcpy(cmd.data() + 56, &range, 4);
    return cmd;
}

TEST_F(DxDdi, DeviceIsMadeThroughTheDirect3d8Shape) {
    DxDevice* dev = Make();
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(Called("CreateDevice8("));
    EXPECT_FALSE(Called("CreateDevice("));
    EXPECT_TRUE(dev->adapter.caps & GrCapDirect3d8);
    // The state reset preset the constant table.
    const float* one = DxShadConstant(dev, DxConstOne);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 1.0f);
}

TEST_F(DxDdi, UnknownCodesAreFatal) {
    Make();
    for (uint32_t code : {19u, 25u, 31u, 35u}) {
        EXPECT_FATAL(Run(0, Header(code)), "unknown command code");
    }
}

TEST_F(DxDdi, ReleaseRoutesProgramsAndRefusesType6) {
    Make();
    for (uint32_t type : {9u, 10u, 4u, 11u}) {
        DdiReleaseResourceCmd release{{sizeof release, DdiCmdReleaseResource}, type, 3};
        EXPECT_EQ(Run(0, Bytes(release)), DdiOk) << type;
    }
    DdiReleaseResourceCmd release{{sizeof release, DdiCmdReleaseResource}, 6, 1};
    EXPECT_FATAL(Run(0, Bytes(release)), "");
}

TEST_F(DxDdi, DrawBatchIsCheckedAgainstTheBlock) {
    DxDevice* dev = Make();
    // The record is 16 bytes long, so a claimed batch of 24 runs past the block, while 16 is a
    // batch that holds its head and no draws.
    DdiDrawBatchCmd batch{{8, DdiCmdDrawBatch}, 0, 24};
    EXPECT_FATAL(Run(0, Bytes(batch)), "draw batch past the end of the block");
    batch.batchBytes = 16;
    EXPECT_EQ(Run(0, Bytes(batch)), DdiOk);
    dev->driverErrorPending = true;  // skipped with no scene open as well
    EXPECT_EQ(Run(0, Bytes(batch)), DdiOk);
    dev->driverErrorPending = false;
}

// The first five fields go into the record; the last three are what the Direct3D light must then
// hold.
struct LightCase {
    const char* name;
    uint32_t type;
    float vector[3];
    float nearRange, range;
    D3dLightType d3dType;
    float attenuation[3];
    float d3dRange;
};

TEST_F(DxDdi, SetLightMakesARealLight) {
    // A point light with a usable near range gets linear attenuation 32 / range: 32 / 100 = 0.32.
    // A near range of 1e19 gives constant attenuation 1 instead. A range of 1e30 is cut to 1e19 in
    // the light, but the attenuation is still worked out from the uncut 1e30. A directional light
    // ignores both ranges.
    const LightCase cases[] = {
        {"point light without a near range", 1, {1, 2, 3}, 1e19f, 50, D3dLightPoint, {1, 0, 0}, 1e19f},
        {"point light with a range", 1, {1, 2, 3}, 10, 100, D3dLightPoint, {0, 0.32f, 0}, 100},
        {"point light past the largest range", 1, {1, 2, 3}, 10, 1e30f, D3dLightPoint, {0, 32 / 1e30f, 0}, 1e19f},
        {"directional light", 0, {0, 0, -1}, 10, 100, D3dLightDirectional, {1, 0, 0}, 1e19f},
    };
    DxDevice* dev = Make();
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start with all eight bits set, so that losing just bit 2 shows: 0xFF without 0x04 is
        // 0xFB.
        dev->enabledLights = 0xFF;
        ClearCalls();
        EXPECT_EQ(Run(0, Light(2, c.type, c.vector, c.nearRange, c.range)), DdiOk);
        EXPECT_EQ(Calls(), std::vector<std::string>{"SetLight(2, " + std::to_string(c.d3dType) + ")"});
        const D3dLight8& l = dev->lights8[2];
        EXPECT_EQ(l.type, c.d3dType);
        EXPECT_FLOAT_EQ(l.attenuation0, c.attenuation[0]);
        EXPECT_FLOAT_EQ(l.attenuation1, c.attenuation[1]);
        EXPECT_FLOAT_EQ(l.attenuation2, c.attenuation[2]);
        EXPECT_FLOAT_EQ(l.range, c.d3dRange);
        const float* v = c.type == 1 ? l.position : l.direction;
        EXPECT_EQ(v[2], c.vector[2]);
        // The record stores blue first and the light stores red first, so diffuse red is the third
        // float (0.3) and ambient blue the fourth (0.4).
        EXPECT_FLOAT_EQ(l.diffuse[0], 0.3f);
        EXPECT_FLOAT_EQ(l.ambient[2], 0.4f);
        EXPECT_EQ(l.diffuse[3], 0.0f);
        EXPECT_EQ(l.specular[0], 0.0f);
        EXPECT_EQ(dev->enabledLights, 0xFBu);  // the draw code enables it again
    }
}

TEST_F(DxDdi, DirectionalLightWithoutDirectionIsRefused) {
    Make();
    const float zero[3] = {0, 0, 0};
    LogLines log(2);
    EXPECT_EQ(Run(0, Light(1, 0, zero, 1, 1)), DdiFailed);
    EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(DxDdi, SetLightWithoutOrWithALostDevice) {
    const float v[3] = {0, 0, 1};
    Create(0, false);  // no layer device before the first settings
    EXPECT_EQ(Run(0, Light(1, 0, v, 1, 1)), DdiNoDevice);
    Apply(0, 0xFFFFFFFF);
    DxDdiDevice(0)->lost = true;
    EXPECT_EQ(Run(0, Light(1, 0, v, 1, 1)), DdiOk);  // 2 becomes 0 at the entry
    // The result is DdiOk whether or not the light was sent, so only the missing call shows that a
    // lost device is left alone.
    EXPECT_FALSE(Called("SetLight("));
    DxDdiDevice(0)->lost = false;
}

TEST_F(DxDdi, FogIsAppliedByTheBackEnd) {
    DxDevice* dev = Make();
    ClearCalls();
    DdiSetFogCmd fog{{sizeof fog, DdiCmdSetFog}, 0x00336699, 10, 50, 1};
    EXPECT_EQ(Run(0, Bytes(fog)), DdiOk);
    float start = 10, end = 50;
    // Render states take 32-bit words, so the distances travel as float bit patterns: 10.0f is
    // recorded as 0x41200000 and 50.0f as 0x42480000.
    uint32_t s, e;
    memcpy(&s, &start, 4);
    memcpy(&e, &end, 4);
    char line[64];
    std::vector<std::string> want = {"SetRenderState(140, 0x3)"};
    snprintf(line, sizeof line, "SetRenderState(36, 0x%x)", s);
    want.push_back(line);
    snprintf(line, sizeof line, "SetRenderState(37, 0x%x)", e);
    want.push_back(line);
    // The whole list is compared, so the order is fixed and an additional render state would fail
    // the test.
    EXPECT_EQ(Calls(), want);
    const float* colour = DxShadConstant(dev, DxConstFogColour);
    EXPECT_FLOAT_EQ(colour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 0x99 / 255.0f);
    EXPECT_EQ(colour[3], 1.0f);
    // The last two values are 1 / (end - start) and end / (end - start), here 0.025 and 1.25.
    // Linear fog at distance d is then 1.25 - 0.025 * d, which is 1 at 10 and 0 at 50.
    const float* params = DxShadConstant(dev, DxConstFogParams);
    EXPECT_EQ(params[0], 10.0f);
    EXPECT_EQ(params[1], 50.0f);
    EXPECT_FLOAT_EQ(params[2], 1 / 40.0f);
    EXPECT_FLOAT_EQ(params[3], 50 / 40.0f);
    // The same fog again changes nothing on the device; off sets the vertex mode only.
    ClearCalls();
    EXPECT_EQ(Run(0, Bytes(fog)), DdiOk);
    EXPECT_TRUE(Calls().empty());
    DdiSetFogCmd off{{sizeof off, DdiCmdSetFog}, 0, 0, 0, 1};
    EXPECT_EQ(Run(0, Bytes(off)), DdiOk);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetRenderState(140, 0x0)"});
}

TEST_F(DxDdi, HazeNeedsVertexShaders) {
    // These must be set before Make, since the capability bit checked below comes from creating
    // the device. Both words are Direct3D version codes for shader model 1.1.
    config.caps.vertexShaderVersion = 0xFFFE0101u;
    config.caps.pixelShaderVersion = 0xFFFF0101u;
    DxDevice* dev = Make();
    ASSERT_TRUE(dev->adapter.caps & GrCapVs11);
    DdiSetFogCmd fog{{sizeof fog, DdiCmdSetFog}, 0, 10, 50, 0};
    Run(0, Bytes(fog));
    DdiSetHazeCmd haze{{sizeof haze, DdiCmdSetHaze}, 2, 6, 1};
    EXPECT_EQ(Run(0, Bytes(haze)), DdiOk);
    // With 2 and 6 in the command the span is 4, which gives 1 / 4 in the third value and 6 / 4 in
    // the fourth.
    const float* h = DxShadConstant(dev, DxConstHaze);
    EXPECT_EQ(h[0], 2.0f);
    EXPECT_FLOAT_EQ(h[1], 1 / 8.0f);
    EXPECT_FLOAT_EQ(h[2], 1 / 4.0f);
    EXPECT_FLOAT_EQ(h[3], 6 / 4.0f);
}

TEST_F(DxDdi, ConstantSettersKeepShadows) {
    DxDevice* dev = Make();
    ClearCalls();
    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DxDevSetVertexConstants(dev, 73, 2, a);
    DxDevSetVertexConstants(dev, 73, 2, a);  // unchanged: not sent
    DxDevSetPixelConstant(dev, 7, a);
    DxDevSetPixelConstant(dev, 7, a);
    // A recorded line shows just the first four floats, followed by the register count, so the run
    // of two registers still prints 1 2 3 4.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexShaderConstantF(73, 1 2 3 4, 2)",
                                                 "SetPixelShaderConstantF(7, 1 2 3 4, 1)"}));
    // Bones at 75 go by the direct call: a changed run starting there is fatal, an
    // unchanged one is not.
    const float zeros[4] = {};
    EXPECT_FATAL(DxDevSetVertexConstants(dev, 75, 1, a), "constant run past the fixed registers");
    DxDevForgetConstants(dev);
    DxDevSetVertexConstants(dev, 0, 1, zeros);
    // Two registers from 95 would reach 96, one past the last of the 96 vertex constants; pixel
    // constants likewise end at 7.
    EXPECT_FATAL(DxDevSetVertexConstants(dev, 95, 2, a), "");
    EXPECT_FATAL(DxDevSetPixelConstant(dev, 8, a), "");
}

TEST_F(DxDdi, ResetDeviceDoesNotEndTheSceneFirst) {
    DxDevice* dev = Make();
    dev->sceneOpen = true;
    ClearCalls();
    DdiCmdHeader reset{sizeof reset, DdiCmdResetDevice};
    EXPECT_EQ(Run(0, Bytes(reset)), DdiOk);
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_FALSE(Called("EndScene"));
    EXPECT_TRUE(Called("Reset("));
    // Fog state is applied again after the reset.
    EXPECT_TRUE(Called("SetRenderState(140, "));
    dev->sceneOpen = false;
}

// Global because TargetSurface is a plain function pointer and can't carry test state. It holds
// the reference from GetSurfaceLevel until the copy test releases it.
CD3d9Surface* g_copyTarget = nullptr;
// Answers any texture id with g_copyTarget and reports the back buffer's size, so source and
// target match. The caller receives a reference of its own.
uint32_t TargetSurface(Dx9Device* dev, uint32_t, uint32_t, CD3d9Surface** surface, uint32_t* w, uint32_t* h, uint32_t* f) {
    g_copyTarget->AddRef();
    *surface = g_copyTarget;
    *w = dev->backBufferDesc.width;
    *h = dev->backBufferDesc.height;
    *f = 0;
    return DdiOk;
}

TEST_F(DxDdi, CopyToTextureCopiesWithoutStretching) {
    DxDevice* dev = Make();
    CD3d9Texture* texture = nullptr;
    ASSERT_EQ(dev->device->CreateTexture(dev->backBufferDesc.width, dev->backBufferDesc.height, 1,
                                         D3dUsageRenderTarget, D3dFmtA8R8G8B8, D3dPoolDefault, &texture),
              D3dOk);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &g_copyTarget), D3dOk);
    // Copy the device's table and replace one entry, so the other operations stay as they were and
    // the shared table is not changed.
    static Dx9LaterOps later;
    later = *dev->variant->later;
    later.textureSurface = &TargetSurface;
    DxDevVariant variant = *dev->variant;
    variant.later = &later;
    dev->variant = &variant;
    DdiCopyToTextureCmd copy{};
    copy.header = {sizeof copy, DdiCmdCopyToTexture};
    copy.textureId = 3;
    struct Case {
        D3dResult injected;
        uint32_t result;  // as the handler answers (the entry turns 2 and 3 into 0)
        bool lost, driverError, logged;
    };
    const Case cases[] = {
        {D3dOk, DdiOk, false, false, false},
        {D3dErrDeviceLost, DdiDeviceLost, true, false, false},
        {D3dErrDriverInternalError, DdiDriverError, false, true, false},
        {D3dErrInvalidCall, DdiFailed, false, false, true},
    };
    for (const Case& c : cases) {
        // An earlier case leaves one of these flags set, which would spoil the checks of the next.
        dev->lost = dev->driverErrorPending = false;
        if (c.injected != D3dOk) D3dRecInject(Layer(), "CopyRects", c.injected);
        ClearCalls();
        LogLines log(2);
        EXPECT_EQ(Dx9DevCommand(dev, &copy.header), c.result);
        EXPECT_EQ(CallCount("CopyRects("), 1u);
        EXPECT_EQ(CallCount("StretchRect("), 0u);
        EXPECT_EQ(dev->lost, c.lost);
        EXPECT_EQ(dev->driverErrorPending, c.driverError);
        EXPECT_EQ(!log.Take().empty(), c.logged);
    }
    dev->lost = dev->driverErrorPending = false;
    // The variant set above is a local, so the device must stop pointing to it before the test
    // body returns and the fixture is torn down.
    dev->variant = &DxDevVariant8();
    g_copyTarget->Release();
    texture->Release();
}

}  // namespace
