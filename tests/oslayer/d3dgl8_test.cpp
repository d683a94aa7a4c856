// The Direct3D 8 shape of the GL layer: the fixed vertex pipeline against the Direct3D
// formulas (lights, fog, generated coordinates, indexed blending), vertex shaders by
// handle, and the stage validation, drawn headless and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3dgl_test_util.h"

namespace {

uint32_t Argb(float r, float g, float b) { return ToArgb({r, g, b, 1}); }

class Gl8 : public GlDeviceTestOf<CD3d8Device> {
protected:
    void SetUp() override {
        GlDeviceTestOf<CD3d8Device>::SetUp();
        if (HasFatalFailure()) return;
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3dRsCullMode, D3dCullNone);
        device->SetRenderState(D3dRsZEnable, 0);
        device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
        device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
        device->SetTextureStageState(0, D3dTssAlphaOp, D3dTopSelectArg1);
        device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    }
    uint32_t At(int x, int y) { return GlReadBack(device)[y * 16 + x]; }
};

struct NormalVertex {
    float x, y, z, nx, ny, nz;
};

// A whole-target quad at depth 0.5 (identity transforms put positions in clip space).
void NormalQuad(CD3d8Device* d, float nx, float ny, float nz) {
    const NormalVertex q[4] = {{-1, 1, 0.5f, nx, ny, nz}, {1, 1, 0.5f, nx, ny, nz}, {-1, -1, 0.5f, nx, ny, nz},
                               {1, -1, 0.5f, nx, ny, nz}};
    ASSERT_EQ(d->SetVertexShader8(D3dFvfXyz | D3dFvfNormal), D3dOk);
    ASSERT_EQ(d->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(NormalVertex)), D3dOk);
}

// Ambient + light ambient + N.L times the light's diffuse, white material; a longer
// normal gives the same colour once normals are normalised.
TEST_F(Gl8, OneDirectionalLightMatchesTheFormula) {
    D3dLight8 light{};
    light.type = D3dLightDirectional;
    const float diffuse[4] = {0.5f, 0.75f, 1.0f, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    memcpy(light.diffuse, diffuse, 16);
    memcpy(light.ambient, ambient, 16);
    light.direction[0] = 0.6f;
    light.direction[2] = 0.8f;
    ASSERT_EQ(device->SetLight(0, &light), D3dOk);
    ASSERT_EQ(device->LightEnable(0, true), D3dOk);
    device->SetRenderState(D3dRsAmbient, 0x00202020);
    const float nl = 0.8f;  // N = (0, 0, -1), L = -direction
    const uint32_t want = Argb(32 / 255.0f + 0.1f + nl * 0.5f, 32 / 255.0f + 0.1f + nl * 0.75f, 1.0f);
    NormalQuad(device, 0, 0, -1);
    EXPECT_TRUE(GlNear(At(4, 4), want, 2)) << std::hex << At(4, 4) << " " << want;
    device->SetRenderState(D3dRsNormalizeNormals, 1);
    NormalQuad(device, 0, 0, -2);
    EXPECT_TRUE(GlNear(At(4, 4), want, 2)) << std::hex << At(4, 4) << " " << want;
    // Lighting off: the vertex has no colour, so white.
    device->SetRenderState(D3dRsLighting, 0);
    NormalQuad(device, 0, 0, -1);
    EXPECT_EQ(At(4, 4), 0xFFFFFFFFu);
    device->LightEnable(0, false);
}

// Attenuation (0, 32 / range, 0) as the back end sets it, and nothing past the range.
// Triangle corners on a circle around the light's axis light alike.
TEST_F(Gl8, PointLightAttenuatesAndStopsAtItsRange) {
    D3dLight8 light{};
    light.type = D3dLightPoint;
    const float diffuse[4] = {4, 8, 16, 1};
    memcpy(light.diffuse, diffuse, 16);
    light.position[2] = -1;
    struct Case {
        float range;
        float radius;
    };
    for (const Case& c : {Case{4, 0.9f}, Case{4, 0.5f}, Case{1.5f, 0.9f}}) {
        light.range = c.range;
        light.attenuation1 = 32 / c.range;
        ASSERT_EQ(device->SetLight(1, &light), D3dOk);
        ASSERT_EQ(device->LightEnable(1, true), D3dOk);
        NormalVertex t[3];
        for (int i = 0; i < 3; ++i) {
            const float a = 2.0944f * float(i);
            t[i] = {c.radius * std::sin(a), c.radius * std::cos(a), 0.5f, 0, 0, -1};
        }
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyz | D3dFvfNormal), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, 1, t, sizeof(NormalVertex)), D3dOk);
        const float d = std::sqrt(c.radius * c.radius + 1.5f * 1.5f);
        const float att = d <= c.range ? 1 / (light.attenuation1 * d) : 0;
        const float nl = 1.5f / d;
        const uint32_t want = Argb(4 * nl * att, 8 * nl * att, 16 * nl * att);
        EXPECT_TRUE(GlNear(At(8, 8), want, 2)) << c.range << " " << c.radius << std::hex << " " << At(8, 8) << " "
                                               << want;
    }
    device->LightEnable(1, false);
}

// Spot lights: full inside theta, nothing outside phi, the falloff power between.
TEST_F(Gl8, SpotLightConesCutAndFade) {
    D3dLight8 light{};
    light.type = D3dLightSpot;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 1;
    light.position[2] = -1;
    light.direction[2] = 1;
    light.range = 10;
    light.attenuation0 = 1;
    light.falloff = 1;
    struct Case {
        float radius, theta, phi;
    };
    const float degree = 3.14159265f / 180;
    for (const Case& c : {Case{0.5f, 60, 90}, Case{0.9f, 40, 80}, Case{0.9f, 40, 50}}) {
        light.theta = c.theta * degree;
        light.phi = c.phi * degree;
        ASSERT_EQ(device->SetLight(2, &light), D3dOk);
        ASSERT_EQ(device->LightEnable(2, true), D3dOk);
        NormalVertex t[3];
        for (int i = 0; i < 3; ++i) {
            const float a = 2.0944f * float(i);
            t[i] = {c.radius * std::sin(a), c.radius * std::cos(a), 0.5f, 0, 0, -1};
        }
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyz | D3dFvfNormal), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, 1, t, sizeof(NormalVertex)), D3dOk);
        const float d = std::sqrt(c.radius * c.radius + 1.5f * 1.5f), rho = 1.5f / d;
        const float inner = std::cos(light.theta / 2), outer = std::cos(light.phi / 2);
        const float spot = rho > inner ? 1 : rho <= outer ? 0 : (rho - outer) / (inner - outer);
        const float v = rho * spot;  // N.L equals rho here
        EXPECT_TRUE(GlNear(At(8, 8), Argb(v, v, v), 2)) << c.radius << " " << c.phi << std::hex << " " << At(8, 8);
    }
    device->LightEnable(2, false);
}

// f = (end - z) / (end - start) from view depth; the colour moves toward the fog colour.
TEST_F(Gl8, LinearVertexFogFollowsViewDepth) {
    struct Vertex {
        float x, y, z;
        uint32_t diffuse;
    };
    device->SetRenderState(D3dRsLighting, 0);
    device->SetRenderState(D3dRsFogEnable, 1);
    device->SetRenderState(D3dRsFogVertexMode, D3dFogLinear);
    device->SetRenderState(D3dRsFogColor, 0xFF0000FF);
    device->SetRenderState(D3dRsFogStart, FloatBits(0.25f));
    device->SetRenderState(D3dRsFogEnd, FloatBits(0.75f));
    for (float z : {0.3f, 0.5f, 0.7f}) {
        const Vertex q[4] = {{-1, 1, z, 0xFFFF0000}, {1, 1, z, 0xFFFF0000}, {-1, -1, z, 0xFFFF0000},
                             {1, -1, z, 0xFFFF0000}};
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyz | D3dFvfDiffuse), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(Vertex)), D3dOk);
        const float f = (0.75f - z) / 0.5f;
        EXPECT_TRUE(GlNear(At(4, 4), Argb(f, 0, 1 - f), 2)) << z << std::hex << " " << At(4, 4);
    }
    device->SetRenderState(D3dRsFogEnable, 0);
    device->SetRenderState(D3dRsFogVertexMode, 0);
}

// Each camera-space coordinate mode through a COUNT2 transform picks the texel of a
// 256-wide ramp its formula names: u = a . v + b, v = 0.5.
TEST_F(Gl8, GeneratedCoordinatesWithATwoComponentTransform) {
    CD3d9Texture* ramp = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &ramp), D3dOk);
    D3dLockedRect locked;
    ramp->LockRect(0, &locked, nullptr, 0);
    for (uint32_t i = 0; i < 256; ++i) static_cast<uint32_t*>(locked.bits)[i] = 0xFF000000u | i << 16;
    ramp->UnlockRect(0);
    device->SetTexture(0, ramp);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTexture);
    device->SetRenderState(D3dRsLighting, 0);
    struct Case {
        uint32_t mode;
        float a[3], b;
        float nx, nz;
        int x;
        float u;  // at pixel x (any row)
    };
    const Case cases[] = {
        // Normal (0.6, 0, -0.8): u = 0.5 + 0.25 * 0.6.
        {D3dTssTciCameraSpaceNormal, {0.25f, 0, 0}, 0.5f, 0.6f, -0.8f, 4, 0.65f},
        // Position: x at pixel 4 is -0.5, at pixel 12 0.5.
        {D3dTssTciCameraSpacePosition, {0.25f, 0, 0}, 0.3f, 0, -1, 4, 0.175f},
        {D3dTssTciCameraSpacePosition, {0.25f, 0, 0}, 0.3f, 0, -1, 12, 0.425f},
        // Reflection of the eye vector about (0, 0, -1): every corner has z = -1/3.
        {D3dTssTciCameraSpaceReflection, {0, 0, 0.75f}, 0.6f, 0, -1, 4, 0.35f},
    };
    for (const Case& c : cases) {
        const float m[16] = {c.a[0], 0, 0, 0, c.a[1], 0, 0, 0, c.a[2], 0, 0, 0, c.b, 0.5f, 0, 1};
        ASSERT_EQ(device->SetTransform(D3dTsTexture0, m), D3dOk);
        device->SetTextureStageState(0, D3dTssTexCoordIndex, c.mode);
        device->SetTextureStageState(0, D3dTssTextureTransformFlags, D3dTtffCount2);
        NormalQuad(device, c.nx, 0, c.nz);
        const uint32_t got = (At(c.x, 4) >> 16) & 0xFF;
        const int want = int(std::floor(c.u * 256));
        EXPECT_LE(std::abs(int(got) - want), 2) << c.mode << " at " << c.x << ": " << got << " want " << want;
    }
    device->SetTextureStageState(0, D3dTssTexCoordIndex, 0);
    device->SetTextureStageState(0, D3dTssTextureTransformFlags, 0);
    device->SetTexture(0, nullptr);
    ramp->Release();
}

// VERTEXBLEND 0 weights with indexed blending: a vertex's UBYTE4 index picks
// WORLDMATRIX(index).
TEST_F(Gl8, IndexedBlendingPicksTheNamedWorldMatrix) {
    struct Vertex {
        float x, y, z;
        uint8_t index[4];
        uint32_t diffuse;
    };
    device->SetRenderState(D3dRsLighting, 0);
    device->SetRenderState(D3dRsVertexBlend, D3dVbf0Weights);
    device->SetRenderState(D3dRsIndexedVertexBlendEnable, 1);
    std::vector<Vertex> v;
    const float h = 0.3f * 2 / 16;
    for (uint8_t i = 0; i < 8; ++i) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m[12] = 2.0f * float(2 * i) / 16 - 1;
        m[13] = 1 - 2.0f * float(i) / 16;
        ASSERT_EQ(device->SetTransform(D3dTsWorldMatrix + i, m), D3dOk);
        for (auto [x, y] : {std::pair{-h, -h}, {h, -h}, {-h, h}})
            v.push_back({x, y, 0.5f, {i, 0, 0, 0}, 0xFF000000u | uint32_t(i + 1) * 20});
        for (auto [x, y] : {std::pair{h, -h}, {h, h}, {-h, h}})
            v.push_back({x, y, 0.5f, {i, 0, 0, 0}, 0xFF000000u | uint32_t(i + 1) * 20});
    }
    // The index is the vertex's first blend byte, as UBYTE4 or as a D3DCOLOR.
    std::vector<uint32_t> frame;
    for (uint32_t fvf : {D3dFvfLastBetaUByte4, D3dFvfLastBetaD3dColor}) {
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyzB1 | fvf | D3dFvfDiffuse), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex)),
                  D3dOk);
        frame = GlReadBack(device);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(frame[i * 16 + 2 * i], 0xFF000000u | (i + 1) * 20) << "index " << i << " fvf " << fvf;
    }
    // Without indexed blending every vertex takes world matrix 0.
    device->SetRenderState(D3dRsIndexedVertexBlendEnable, 0);
    device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, uint32_t(v.size() / 3), v.data(), sizeof(Vertex)), D3dOk);
    frame = GlReadBack(device);
    EXPECT_EQ(frame[0], 0xFF000000u | 160u);
    EXPECT_EQ(frame[1 * 16 + 2], 0xFF000000u);
    device->SetRenderState(D3dRsVertexBlend, 0);
    for (uint32_t i = 0; i < 8; ++i) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetTransform(D3dTsWorldMatrix + i, identity);
    }
}

// A declaration binds registers; the vs.1.1 function reads them by number. A handle
// runs it, an FVF code returns to the fixed pipeline, and bad tokens are refused.
TEST_F(Gl8, VertexShaderHandlesBindInputsByRegister) {
    std::vector<uint32_t> function;
    std::string error;
    ASSERT_TRUE(D3dShaderAssemble("vs.1.1\nmov oPos, v0\nmov oD0, v5.zyxw\n", &function, &error)) << error;
    const uint32_t decl[] = {0x20000000u, 0x40020000u, 0x40040005u, 0xFFFFFFFFu};
    uint32_t handle = 0;
    ASSERT_EQ(device->CreateVertexShader8(decl, function.data(), uint32_t(function.size()), &handle), D3dOk);
    EXPECT_EQ(handle & 1, 1u);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    const Vertex q[4] = {{-1, 1, 0.5f, 0xFF102030}, {1, 1, 0.5f, 0xFF102030}, {-1, -1, 0.5f, 0xFF102030},
                         {1, -1, 0.5f, 0xFF102030}};
    ASSERT_EQ(device->SetVertexShader8(handle), D3dOk);
    ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(Vertex)), D3dOk);
    EXPECT_EQ(At(3, 3), 0xFF302010u);
    // The same declaration without a function: the fixed pipeline (lighting off) on it.
    uint32_t fixed = 0;
    ASSERT_EQ(device->CreateVertexShader8(decl, nullptr, 0, &fixed), D3dOk);
    device->SetRenderState(D3dRsLighting, 0);
    ASSERT_EQ(device->SetVertexShader8(fixed), D3dOk);
    ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(Vertex)), D3dOk);
    EXPECT_EQ(At(3, 3), 0xFF102030u);
    EXPECT_EQ(device->DeleteVertexShader8(handle), D3dOk);
    EXPECT_EQ(device->DeleteVertexShader8(handle), D3dErrInvalidCall);
    EXPECT_EQ(device->SetVertexShader8(handle), D3dErrInvalidCall);
    EXPECT_EQ(device->DeleteVertexShader8(fixed), D3dOk);
    const uint32_t refused[][4] = {
        {0x40020000u, 0xFFFFFFFFu, 0, 0},                 // a register before the stream
        {0x20000000u, 0x40020000u, 0x40030000u, 0xFFFFFFFFu},  // register 0 twice
        {0x20000000u, 0x40090000u, 0xFFFFFFFFu, 0},      // type 9
        {0x20000000u, 0x80000000u, 0xFFFFFFFFu, 0},      // constants
    };
    for (const auto& r : refused) EXPECT_EQ(device->CreateVertexShader8(r, nullptr, 0, &handle), D3dErrInvalidCall);
    std::vector<uint32_t> unended(70, 0u);
    EXPECT_EQ(device->CreateVertexShader8(unended.data(), nullptr, 0, &handle), D3dErrInvalidCall);
    device->SetVertexShader8(D3dFvfXyz | D3dFvfDiffuse);
}

// One pass when the combiner has every stage's operations; stage states 13 to 21 sample.
TEST_F(Gl8, ValidateDeviceAndSamplingStageStates) {
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), D3dOk);
    EXPECT_EQ(passes, 1u);
    device->SetTextureStageState(1, D3dTssColorOp, 24);  // a dot product the combiner lacks
    EXPECT_EQ(device->ValidateDevice(&passes), D3dErrNotAvailable);
    EXPECT_EQ(passes, 0u);
    device->SetTextureStageState(1, D3dTssColorOp, D3dTopDisable);
    // A 2 x 1 texture drawn across 4 pixels from u = 0.25 to 1.25: clamped, the last
    // pixels stay on the second texel; wrapped they return to the first.
    CD3d9Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
    D3dLockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.bits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(locked.bits)[1] = 0xFF00FF00;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTexture);
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const Vertex q[4] = {{-0.5f, -0.5f, 0, 1, 0.25f, 0}, {7.5f, -0.5f, 0, 1, 2.25f, 0},
                         {-0.5f, 1.5f, 0, 1, 0.25f, 0}, {7.5f, 1.5f, 0, 1, 2.25f, 0}};
    for (uint32_t address : {D3dTaddressClamp, D3dTaddressWrap}) {
        EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3dTextureStageState>(D3dTss8AddressU), address),
                  D3dOk);
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyzRhw | (1u << D3dFvfTexCountShift)), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(Vertex)), D3dOk);
        // Pixel 4 has u = 0.25 + 4.5 / 4 = 1.375.
        EXPECT_EQ(At(4, 0), address == D3dTaddressClamp ? 0xFF00FF00u : 0xFFFF0000u) << address;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

// The filter states 16 to 18 reach the magnification, minification and mip filters
// they name: a black and white 2 x 1 texture magnified to 8 pixels, and a 4 x 1 one of
// alternating black and white texels (its second level blue) minified to 2 pixels,
// shifted by a quarter texel so that no pixel samples on a texel edge.
TEST_F(Gl8, FilterStageStatesReachTheirSamplerStates) {
    CD3d9Texture* wide = nullptr;
    CD3d9Texture* stripes = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &wide), D3dOk);
    ASSERT_EQ(device->CreateTexture(4, 1, 2, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &stripes), D3dOk);
    D3dLockedRect locked;
    wide->LockRect(0, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.bits)[0] = 0xFF000000;
    static_cast<uint32_t*>(locked.bits)[1] = 0xFFFFFFFF;
    wide->UnlockRect(0);
    stripes->LockRect(0, &locked, nullptr, 0);
    for (uint32_t i = 0; i < 4; ++i) static_cast<uint32_t*>(locked.bits)[i] = i % 2 ? 0xFFFFFFFF : 0xFF000000;
    stripes->UnlockRect(0);
    stripes->LockRect(1, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.bits)[0] = static_cast<uint32_t*>(locked.bits)[1] = 0xFF0000FF;
    stripes->UnlockRect(1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTexture);
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    auto draw = [&](CD3d9Texture* texture, float width, float u0) {
        const Vertex q[4] = {{-0.5f, -0.5f, 0, 1, u0, 0}, {width - 0.5f, -0.5f, 0, 1, u0 + 1, 0},
                             {-0.5f, 1.5f, 0, 1, u0, 1}, {width - 0.5f, 1.5f, 0, 1, u0 + 1, 1}};
        device->SetTexture(0, texture);
        ASSERT_EQ(device->SetVertexShader8(D3dFvfXyzRhw | (1u << D3dFvfTexCountShift)), D3dOk);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(Vertex)), D3dOk);
    };
    auto set = [&](uint32_t state, uint32_t value) {
        EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3dTextureStageState>(state), value), D3dOk);
    };
    struct Case {
        uint32_t mag, min, mip;
        bool magnified;
        uint32_t want;  // pixel 3 of the magnified texture (u 0.4375), pixel 0 of the minified one (u 0.3125)
    } cases[] = {
        {D3dTexfPoint, D3dTexfLinear, D3dTexfNone, true, 0xFF000000},
        {D3dTexfLinear, D3dTexfPoint, D3dTexfNone, true, 0xFF606060},  // 3/8 of the way to white
        {D3dTexfLinear, D3dTexfPoint, D3dTexfNone, false, 0xFFFFFFFF},
        {D3dTexfPoint, D3dTexfLinear, D3dTexfNone, false, 0xFFBFBFBF},
        {D3dTexfPoint, D3dTexfLinear, D3dTexfPoint, false, 0xFF0000FF},  // the second level
    };
    for (const Case& c : cases) {
        set(D3dTss8MagFilter, c.mag);
        set(D3dTss8MinFilter, c.min);
        set(D3dTss8MipFilter, c.mip);
        if (c.magnified)
            draw(wide, 8, 0);
        else
            draw(stripes, 2, 1.0f / 16);
        const uint32_t got = At(c.magnified ? 3 : 0, 0);
        EXPECT_TRUE(GlNear(got, c.want, 3)) << std::hex << got << " mag " << c.mag << " min " << c.min << " mip "
                                            << c.mip;
    }
    set(D3dTss8MagFilter, D3dTexfPoint);
    set(D3dTss8MinFilter, D3dTexfPoint);
    set(D3dTss8MipFilter, D3dTexfNone);
    device->SetTexture(0, nullptr);
    wide->Release();
    stripes->Release();
}

// CopyRects moves each rectangle to its point; image surfaces are system memory.
TEST_F(Gl8, CopyRectsPlacesEachRectangleAtItsPoint) {
    GlQuad(device, 2, 2, 6, 6, 0.5f, 0xFF00FF00);
    CD3d9Surface* back = nullptr;
    CD3d9Surface* target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(&back), D3dOk);
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3dFmtA8R8G8B8, D3dMultiSampleNone, 0, true, &target), D3dOk);
    const D3dRect rect = {2, 2, 6, 6};
    const D3dPoint at = {9, 1};
    ASSERT_EQ(device->CopyRects(back, &rect, 1, target, &at), D3dOk);
    std::vector<uint32_t> copied = GlRead(device, target);
    EXPECT_EQ(copied[1 * 16 + 9], 0xFF00FF00u);
    EXPECT_EQ(copied[4 * 16 + 12], 0xFF00FF00u);
    EXPECT_NE(copied[5 * 16 + 13], 0xFF00FF00u);
    EXPECT_NE(copied[2 * 16 + 2], 0xFF00FF00u);
    // Into an image surface: the pixels read back, placed at the point.
    CD3d9Surface* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3dFmtA8R8G8B8, &image), D3dOk);
    D3dSurfaceDesc desc;
    image->GetDesc(&desc);
    EXPECT_EQ(desc.pool, D3dPoolSystemMem);
    const D3dRect corner = {4, 4, 7, 7};
    const D3dPoint origin = {1, 1};
    ASSERT_EQ(device->CopyRects(back, &corner, 1, image, &origin), D3dOk);
    D3dLockedRect locked;
    ASSERT_EQ(image->LockRect(&locked, nullptr, D3dLockReadOnly), D3dOk);
    auto pixel = [&locked](int x, int y) {
        return static_cast<const uint32_t*>(locked.bits)[y * locked.pitch / 4 + x] | 0xFF000000u;
    };
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(2, 2), 0xFF00FF00u);
    EXPECT_NE(pixel(3, 3), 0xFF00FF00u);  // pixel 6, 6 lies outside the quad
    image->UnlockRect();
    // A rectangle past either side is refused.
    const D3dRect past = {14, 14, 17, 17};
    EXPECT_EQ(device->CopyRects(back, &past, 1, image, nullptr), D3dErrInvalidCall);
    const D3dPoint outside = {2, 2};
    EXPECT_EQ(device->CopyRects(back, &corner, 1, image, &outside), D3dErrInvalidCall);
    image->Release();
    target->Release();
    back->Release();
}

// The target and its depth surface in one call; a depth surface smaller than the
// target is refused and leaves both as they were.
TEST_F(Gl8, RenderTargetAndDepthSetTogether) {
    CD3d9Surface* back = nullptr;
    CD3d9Surface* depth = nullptr;
    CD3d9Surface* target = nullptr;
    CD3d9Surface* small = nullptr;
    ASSERT_EQ(device->GetBackBuffer(&back), D3dOk);
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3dOk);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3dFmtA8R8G8B8, D3dMultiSampleNone, 0, false, &target), D3dOk);
    ASSERT_EQ(device->CreateDepthStencilSurface(4, 4, D3dFmtD24S8, D3dMultiSampleNone, 0, false, &small), D3dOk);
    EXPECT_EQ(device->SetRenderTarget8(target, small), D3dErrInvalidCall);
    CD3d9Surface* now = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &now), D3dOk);
    EXPECT_EQ(now, back);
    now->Release();
    EXPECT_EQ(device->SetRenderTarget8(target, depth), D3dOk);
    ASSERT_EQ(device->GetRenderTarget(0, &now), D3dOk);
    EXPECT_EQ(now, target);
    now->Release();
    // Drawn with its depth: a nearer quad stays, a farther one behind it does not show.
    device->Clear(0, nullptr, D3dClearTarget | D3dClearZBuffer, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3dRsZEnable, 1);
    GlQuad(device, 0, 0, 8, 8, 0.25f, 0xFF00FF00);
    GlQuad(device, 0, 0, 8, 8, 0.75f, 0xFFFF0000);
    device->SetRenderState(D3dRsZEnable, 0);
    EXPECT_EQ(GlRead(device, target)[3 * 8 + 3], 0xFF00FF00u);
    EXPECT_EQ(device->SetRenderTarget8(nullptr, depth), D3dErrInvalidCall);
    EXPECT_EQ(device->SetRenderTarget8(back, depth), D3dOk);
    small->Release();
    target->Release();
    depth->Release();
    back->Release();
}

}  // namespace
