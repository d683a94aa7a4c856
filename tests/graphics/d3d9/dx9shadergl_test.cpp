// The generator's shaders on the GL layer, headless: every key of a table is taken
// (lowered where vs_1_1 limits are passed), and a lit quad draws the lighting formula.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9shadercache.h"
#include "graphics/d3d9/dx9shadergen.h"
#include "oslayer/d3dgl_test_util.h"
#include "support/loglines.h"

namespace {

using Dx9ShaderGl = GlDeviceTest;

// Codes of every kind (0-13) and space (0-3), each with one of the code flags.
std::vector<uint32_t> AllCodes() {
    const uint32_t flags[] = {0, 0x100, 0x200, 0x400, 0x2000, 0x8000, 0x10000, 0x20000, 0x60000, 0x8100, 0x10100};
    std::vector<uint32_t> codes;
    uint32_t f = 0;
    for (uint32_t kind = 0; kind <= 13; ++kind)
        for (uint32_t space = 0; space < 4; ++space) codes.push_back(kind | space << 4 | flags[f++ % 11]);
    codes.push_back(0xFFFFFFFFu);
    return codes;
}

TEST_F(Dx9ShaderGl, EveryKeyOfTheTableIsTaken) {
    Dx9Device dev;  // the cache needs only the layer's device
    dev.device = device;
    Dx9ShaderCache* cache = Dx9ShaderCacheNew(&dev);
    const uint32_t lights[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {3, 2}, {7, 0}, {0, 7}, {7, 7}};
    const uint32_t layouts[] = {0x212, 0x40202, 0x216, 0x40206, 0x252, 0x202};  // rigid and skinned
    const uint32_t flags[] = {0x100, 0x300, 0x500, 0x900, 0x1100, 0x1300, 0x200, 0x700, 0x0};
    const std::vector<uint32_t> codes = AllCodes();
    LogLines log(2);
    uint32_t n = 0, lowered = 0;
    std::vector<bool> used(codes.size());
    for (const auto& l : lights)
        for (uint32_t fog = 0; fog < 3; ++fog)
            for (uint32_t layout : layouts) {
                const uint32_t key = flags[n % 9] | fog << 6 | l[1] << 3 | l[0];
                // Up to three codes a key: a shader holds its named vectors to the end,
                // and vs_1_1 has 12 temporaries.
                const uint32_t first = (n * 2) % uint32_t(codes.size() - 2);
                const uint32_t count = n % 4 == 3 ? 0 : 1 + n % 3;
                for (uint32_t c = 0; c < count; ++c) used[first + c] = true;
                ++n;
                std::vector<uint32_t> tokens, constants;
                const bool fits = Dx9ShaderGenRun(&tokens, &constants, key, layout, count, &codes[first], 14);
                CD3d9VertexShader* raw = nullptr;
                if (fits && device->CreateVertexShader(tokens.data(), uint32_t(tokens.size()), &raw) == D3dOk)
                    raw->Release();
                else
                    ++lowered;
                Dx9ConstList list;
                EXPECT_NE(Dx9ShaderCacheCreate(cache, -1, key, layout, count, &codes[first], 14, &list), nullptr)
                    << std::hex << "key 0x" << key << " layout 0x" << layout;
            }
    log.Take();
    for (size_t c = 0; c < codes.size(); ++c) EXPECT_TRUE(used[c]) << "code " << std::hex << codes[c];
    // Most keys fit vs_1_1 as they are; the big lit ones are lowered.
    EXPECT_LT(lowered, n / 2);
    Dx9ShaderCacheDelete(cache);
}

struct LitVertex {
    float x, y, z, nx, ny, nz;
};

TEST_F(Dx9ShaderGl, LitQuadDrawsTheLightingFormula) {
    const uint32_t key = 0x100 | 0x80 | (1 << 3) | 1;  // oD0, no fog, one point, one directional
    const uint32_t layout = D3dFvfXyz | D3dFvfNormal;
    std::vector<uint32_t> tokens, constants;
    ASSERT_TRUE(Dx9ShaderGenRun(&tokens, &constants, key, layout, 0, nullptr, 14));
    CD3d9VertexShader* vs = nullptr;
    ASSERT_EQ(device->CreateVertexShader(tokens.data(), uint32_t(tokens.size()), &vs), D3dOk);

    const float ambient[4] = {0.1f, 0.1f, 0.1f, 0}, dirDir[4] = {0, 0, -1, 0}, dirDiffuse[4] = {0.3f, 0.1f, 0, 0};
    const float ptPos[4] = {0, 0, 2, 1.5f}, ptDiffuse[4] = {0.2f, 0.4f, 0.6f, 10};
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (size_t i = 0; i < constants.size(); i += 2) {
        const uint32_t id = constants[i], reg = constants[i + 1] & 0xFFFF, count = constants[i + 1] >> 16;
        const float* value = id == 3 || id == 5 ? &identity[0][0]
                             : id == 6         ? ambient
                             : id == 7         ? dirDiffuse
                             : id == 15        ? dirDir
                             : id == 23        ? ptDiffuse
                             : id == 31        ? ptPos
                                               : nullptr;
        ASSERT_NE(value, nullptr) << "constant " << id;
        ASSERT_EQ(device->SetVertexShaderConstantF(reg, value, count), D3dOk);
    }
    device->SetRenderState(D3dRsCullMode, D3dCullNone);
    device->SetRenderState(D3dRsZEnable, 0);
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    device->SetTextureStageState(0, D3dTssAlphaOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    ASSERT_EQ(device->SetFVF(layout), D3dOk);
    ASSERT_EQ(device->SetVertexShader(vs), D3dOk);
    // The point light stands over the middle: every corner sees it alike.
    const LitVertex quad[4] = {{-1, 1, 0.5f, 0, 0, 1}, {1, 1, 0.5f, 0, 0, 1}, {-1, -1, 0.5f, 0, 0, 1},
                               {1, -1, 0.5f, 0, 0, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, quad, sizeof(LitVertex)), D3dOk);
    const std::vector<uint32_t> frame = GlReadBack(device);
    device->SetVertexShader(nullptr);
    vs->Release();

    // The formula at a corner: ambient + N.(-L) x diffuse + the point term.
    const float l[3] = {0 - 1.0f, 0 - 1.0f, 2 - 0.5f};
    const float d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const float point = std::max(l[2] / d, 0.0f) / d * ptPos[3] * (d < ptDiffuse[3] ? 1.0f : 0.0f);
    Rgba want{};
    want.r = ambient[0] + dirDiffuse[0] + point * ptDiffuse[0];
    want.g = ambient[1] + dirDiffuse[1] + point * ptDiffuse[1];
    want.b = ambient[2] + dirDiffuse[2] + point * ptDiffuse[2];
    want.a = 1;
    const uint32_t expected = ToArgb(want);
    uint32_t wrong = 0;
    for (uint32_t p : frame) wrong += !GlNear(p, expected, 2);
    EXPECT_EQ(wrong, 0u) << std::hex << frame[0] << " want " << expected;
}

}  // namespace
