// Vertex and pixel programs on the GL device: created from checked tokens, translated,
// drawn headless and read back against the Direct3D formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "oslayer/d3d/d3dshader.h"
#include "oslayer/d3dgl_test_util.h"

namespace {

// Assembles shader text into the token words the device takes. Most tests below turn such tokens
// into shader objects, draw into the shared 16 x 16 target and compare the pixels read back with
// values worked out on the CPU; the rest check which token streams creation accepts or refuses. An
// assembly error is reported together with the source text, but the function still returns
// whatever tokens it has, because ASSERT cannot be used in a function that returns a value.
std::vector<uint32_t> Asm(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error << "\n" << text;
    return tokens;
}

// Vs and Ps hand the caller a reference it must release, and Checker does the same for its
// texture. The device outlives the single test, so anything left bound would meet the next one.
class GlShaders : public GlDeviceTest {
protected:
    // GoogleTest runs this even when SetUp or the test body stopped at a failed ASSERT, so the
    // device may be null here, and a test that ended early may still have its shaders bound.
    void TearDown() override {
        if (!device) return;
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }
    // The size passed to creation counts 32-bit tokens, not bytes. A failure is recorded without
    // stopping the test, so callers check the pointer for null before drawing with it.
    CD3d9VertexShader* Vs(const std::string& text) {
        std::vector<uint32_t> t = Asm(text);
        CD3d9VertexShader* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(t.data(), uint32_t(t.size()), &s), D3dOk) << text;
        return s;
    }
    CD3d9PixelShader* Ps(const std::string& text) {
        std::vector<uint32_t> t = Asm(text);
        CD3d9PixelShader* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(t.data(), uint32_t(t.size()), &s), D3dOk) << text;
        return s;
    }
    // A 2 x 2 texture: red, green over blue, white (alpha varies).
    CD3d9Texture* Checker() {
        CD3d9Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
        D3dLockedRect locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // The two rows are copied separately because the pitch of a locked texture may be larger
        // than the 8 bytes that two texels take.
        auto* rows = static_cast<uint8_t*>(locked.bits);
        // These words must stay equal to kTexels below, which the tests use as the expected
        // colours.
        const uint32_t texels[4] = {0xFFFF0000, 0xC000FF00, 0x800000FF, 0x40FFFFFF};
        memcpy(rows, texels, 8);
        memcpy(rows + locked.pitch, texels + 2, 8);
        texture->UnlockRect(0);
        return texture;
    }
    // Row by row from the top: index y * 2 + x, so 2 is the lower left texel and 3 the lower
    // right. The four alphas differ too, which lets a comparison catch a wrong alpha as well as a
    // wrong colour.
    static constexpr uint32_t kTexels[4] = {0xFFFF0000, 0xC000FF00, 0x800000FF, 0x40FFFFFF};
};

// Blend index i read as i/255 and scaled by 768 addresses c[53 + 3i]: every index the
// generator makes lands where its bone puts it; a read past the constants reads zero.
TEST_F(GlShaders, SkinnedVerticesLandWhereTheirBonePutsThem) {
    // The scale is 768/255, about 3.012 per index, so the address register must round down: index
    // 66 gives 198.78 and has to become 198 = 3 * 66, where rounding to nearest would give 199 and
    // read the wrong row. The product stays below 3i + 1 up to index 84, which covers the 70 used
    // here. The position has three floats, so its w reads as 1 and the fourth column of the rows
    // acts as a translation.
    CD3d9VertexShader* vs = Vs(
        "vs_1_1\ndef c0, 768, 1, 0, 0.5\ndcl_position v0\ndcl_blendindices v1\n"
        "mul r0.x, v1.z, c0.x\nmov a0.x, r0.x\nm4x3 r1.xyz, v0, c[a0.x + 53]\nadd r1.xy, r1, v0\n"
        "mov r1.z, c0.w\nmov r1.w, c0.y\nmov oPos, r1\nmov oD0, v1\n");
    ASSERT_NE(vs, nullptr);
    static float bones[67 * 3][4];
    for (int i = 0; i < 67; ++i) {
        // Gives bone i the clip position of pixel (i % 16, i / 16), whose centre is on integers in
        // Direct3D 9. Bone 18 gets x = -0.75 and y = 0.875, which the 16 pixel viewport maps to
        // column 2, row 1.
        const float x = 2.0f * float(i % 16) / 16 - 1, y = 1 - 2.0f * float(i / 16) / 16;
        const float rows[3][4] = {{0, 0, 0, x}, {0, 0, 0, y}, {0, 0, 0, 0}};
        // One copy fills three consecutive rows of bones, the three registers that m4x3 reads for
        // this bone.
        memcpy(bones[3 * i], rows, sizeof rows);
    }
    // 67 bones of three registers fill c53 to c253. The call after this clears c254 and c255, the
    // last two of the 256, so no value from elsewhere stays behind the bones.
    ASSERT_EQ(device->SetVertexShaderConstantF(53, &bones[0][0], 67 * 3), D3dOk);
    const float zero[3][4] = {};
    ASSERT_EQ(device->SetVertexShaderConstantF(254, &zero[0][0], 2), D3dOk);
    struct Vertex {
        float x, y, z;
        uint32_t index;
    };
    std::vector<Vertex> vertices;
    // Bones move; the vertex adds its own offset. Two triangles of 0.6 pixels around the
    // origin per index; index 70 reads c[263..265] as zero and stays at the origin.
    const float h = 0.3f * 2 / 16;
    // Each index gets a square reaching 0.3 pixels to either side of its bone, so it covers one
    // pixel centre and no neighbour's. That centre lies on the diagonal shared by the two
    // triangles, where the fill rule gives it to one of them. The index goes in the low byte under
    // a full alpha.
    for (uint32_t i : [] { std::vector<uint32_t> v; for (uint32_t i = 0; i < 67; ++i) v.push_back(i); v.push_back(70); return v; }())
        for (auto [x, y] : {std::pair{-h, -h}, {h, -h}, {-h, h}, {h, -h}, {h, h}, {-h, h}})
            vertices.push_back({x, y, 0, 0xFF000000u | i});
    // A D3DCOLOR element reaches the shader as red, green, blue, alpha, so v1.z is the low byte of
    // the word: 0xFF000005 reads as 5/255 in z and 1 in w.
    const D3dVertexElement elements[] = {{0, 0, D3dDeclFloat3, 0, D3dDeclUsagePosition, 0},
                                         {0, 12, D3dDeclD3dColor, 0, D3dDeclUsageBlendIndices, 0},
                                         D3dDeclEnd};
    CD3d9VertexDecl* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3dOk);
    device->SetVertexDeclaration(decl);
    // Both triangles of a square wind counterclockwise, which the default cull mode would drop.
    device->SetRenderState(D3dRsCullMode, D3dCullNone);
    device->SetRenderState(D3dRsZEnable, 0);
    // With no pixel shader bound, stage 0 decides the colour. Passing the diffuse straight through
    // makes the pixel equal to the vertex's index word, so the frame shows which index landed
    // where.
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    device->Clear(0, nullptr, D3dClearTarget, 0xFF808080, 1, 0);
    ASSERT_EQ(device->SetVertexShader(vs), D3dOk);
    ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, uint32_t(vertices.size() / 3), vertices.data(),
                                      sizeof(Vertex)),
              D3dOk);
    std::vector<uint32_t> frame = GlReadBack(device);
    // Pixels that no bone covers must keep the grey of the clear, so a misplaced square shows up
    // twice: once where it is absent and once where it landed.
    std::vector<uint32_t> expected(256, 0xFF808080);
    for (uint32_t i = 0; i < 67; ++i) expected[i] = 0xFF000000u | i;
    // A zero matrix leaves only the vertex offsets around clip (0, 0), which is pixel (8, 8).
    // Bones 0 to 66 end in row 4, so none of them shares that pixel.
    expected[8 * 16 + 8] = 0xFF000000u | 70;
    for (uint32_t p = 0; p < 256; ++p)
        EXPECT_EQ(frame[p], expected[p]) << "pixel " << p % 16 << ", " << p / 16;
    device->SetVertexShader(nullptr);
    vs->Release();
    decl->Release();
}

// One table for the ps_1_x source and result modifiers, co-issue and constant clamping:
// diffuse d, texture t, constants k0 and k1.
TEST_F(GlShaders, PixelProgramModifiersAndCoIssueMatchTheFormulas) {
    // The same two words are used again for the quad's diffuse and the solid texture below; they
    // have to change together or the formulas no longer describe what is drawn.
    const Rgba d = FromArgb(0x6030C090), t = FromArgb(0xA0F05020);
    // The negative green of k0 makes the cmp case take v0 in that channel and the texture in the
    // others. Its alpha of 0.75 lies above the 0.5 that cnd compares with, so that case picks the
    // texture throughout.
    const float k0[4] = {0.1f, -0.2f, 0.3f, 0.75f}, k1[4] = {0.25f, 0.5f, 0.125f, 0.5f};
    // Out of range on purpose: clamped and multiplied by k1, red is 1 * 0.25 = 0.25 and alpha 1 *
    // 0.5 = 0.5, where unclamped constants would give 0.5 and 0.75.
    const float big[4] = {2.0f, -3.0f, 0.5f, 1.5f};
    using F = std::function<float(int)>;  // channel 0 r .. 3 a
    // Indexes the fields of Rgba as an array, so the formulas depend on their order r, g, b, a.
    auto D = [&](int c) { return (&d.r)[c]; };
    auto T = [&](int c) { return (&t.r)[c]; };
    auto C = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    // A null c0 means the case runs with k0 in constant register 0.
    struct Case {
        const char* text;
        F formula;
        const float* c0 = nullptr;
    };
    // The formulas may leave [0, 1], since ToArgb clamps them just as the render target does. For
    // v0_bx2 the green 0xC0 gives 2 * 192/255 - 1 = 129/255, while red 0x30 turns negative and is
    // stored as 0.
    const Case cases[] = {
        {"ps_1_1\nmov r0, v0_bx2\n", [&](int c) { return 2 * D(c) - 1; }},
        {"ps_1_1\nmov r0, -v0_bx2\n", [&](int c) { return 1 - 2 * D(c); }},
        {"ps_1_1\nadd r0, v0_bias, c1\n", [&](int c) { return D(c) - 0.5f + k1[c]; }},
        {"ps_1_1\nadd r0, -v0_bias, c1\n", [&](int c) { return 0.5f - D(c) + k1[c]; }},
        {"ps_1_1\nmov r0, 1-v0\n", [&](int c) { return 1 - D(c); }},
        {"ps_1_1\ntex t0\nadd r0, t0, -v0\n", [&](int c) { return T(c) - D(c); }},
        {"ps_1_1\ntex t0\nmul_x2 r0, t0, v0\n", [&](int c) { return C(2 * T(c) * D(c)); }},
        {"ps_1_1\ntex t0\nmul_x4 r0, t0, v0\n", [&](int c) { return C(4 * T(c) * D(c)); }},
        {"ps_1_1\ntex t0\nadd_d2 r0, t0, v0\n", [&](int c) { return (T(c) + D(c)) / 2; }},
        {"ps_1_1\ntex t0\nadd_sat r0, t0, v0\n", [&](int c) { return std::min(T(c) + D(c), 1.0f); }},
        {"ps_1_1\ntex t0\nmad r0, t0, v0, c0\n", [&](int c) { return T(c) * D(c) + k0[c]; }},
        {"ps_1_1\ntex t0\nlrp r0, c1, t0, v0\n", [&](int c) { return k1[c] * T(c) + (1 - k1[c]) * D(c); }},
        {"ps_1_1\ntex t0\ndp3 r0, t0_bx2, v0_bx2\n",
         [&](int) { float s = 0; for (int c = 0; c < 3; ++c) s += (2 * T(c) - 1) * (2 * D(c) - 1); return C(s); }},
        {"ps_1_1\ntex t0\nmov r0, c0\ncnd r0, r0.a, t0, v0\n", [&](int c) { return T(c); }},
        {"ps_1_4\ntexld r0, t0\ncmp r0, c0, r0, v0\n", [&](int c) { return k0[c] >= 0 ? T(c) : D(c); }},
        {"ps_1_4\nmul_x8 r0, v0, c1\n", [&](int c) { return 8 * D(c) * k1[c]; }},
        // Co-issued halves run together: the alpha half reads r0 as it was before.
        {"ps_1_1\ntex t0\nmul r0.rgb, t0, v0\n+add r0.a, t0, v0\n",
         [&](int c) { return c < 3 ? T(c) * D(c) : std::min(T(3) + D(3), 1.0f); }},
        {"ps_1_1\nmov r0, c0\nmov r0.rgb, v0\n+mov r0.a, r0.b\n", [&](int c) { return c < 3 ? D(c) : k0[2]; }},
        // Constants reach ps_1_x programs clamped to [-1, 1].
        {"ps_1_1\nmul r0, c0, c1\n", [&](int c) { return C(big[c]) * k1[c]; }, big},
        {"ps_2_0\ndcl v0\nmul r0, v0, c1\nmov oC0, r0\n", [&](int c) { return D(c) * k1[c]; }},
    };
    // A single texel gives the same colour at whatever coordinates the quad carries.
    CD3d9Texture* texture = GlSolidTexture(device, 0xA0F05020);
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    for (const Case& c : cases) {
        CD3d9PixelShader* ps = Ps(c.text);
        ASSERT_NE(ps, nullptr);
        device->SetPixelShaderConstantF(0, c.c0 ? c.c0 : k0, 1);
        device->SetPixelShaderConstantF(1, k1, 1);
        ASSERT_EQ(device->SetPixelShader(ps), D3dOk);
        // The cases draw over each other without a clear between them. Their depth is the same
        // 0.5, which passes the default less-or-equal test, so the pixel read next belongs to the
        // current case.
        GlQuad(device, 0, 0, 4, 4, 0.5f, 0x6030C090);
        const Rgba want = {c.formula(0), c.formula(1), c.formula(2), c.formula(3)};
        const uint32_t got = GlReadBack(device)[1 * 16 + 1];
        // One step of difference per channel is allowed for rounding between the GL result and the
        // CPU formula.
        EXPECT_TRUE(GlNear(got, ToArgb(want))) << c.text << std::hex << " got " << got << " want " << ToArgb(want);
        device->SetPixelShader(nullptr);
        ps->Release();
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

// tex t0 / mul r0, t0, v0 and a ps_2_0 texld sample by their stage's coordinates.
TEST_F(GlShaders, TexturingProgramsRenderTheTexelsTheyAddress) {
    CD3d9Texture* texture = Checker();
    device->SetTexture(0, texture);
    const uint32_t diffuse = 0xFF80FF40;
    struct Case {
        const char* text;
        bool modulate;
    };
    // The first program multiplies by the diffuse; the second ignores it and must return the bare
    // texel, alpha included.
    for (const Case& c : {Case{"ps_1_1\ntex t0\nmul r0, t0, v0\n", true},
                          Case{"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", false}}) {
        CD3d9PixelShader* ps = Ps(c.text);
        ASSERT_NE(ps, nullptr);
        device->SetPixelShader(ps);
        // Eight pixels over two texels give each texel a 4 x 4 block. Pixel 1 samples at 1.5/8 =
        // 0.1875 and pixel 6 at 6.5/8 = 0.8125, so the points tested below fall well inside texels
        // 0 and 1 in both directions.
        GlQuad(device, 0, 0, 8, 8, 0.5f, diffuse);
        std::vector<uint32_t> frame = GlReadBack(device);
        // Pixels as x, y in the order of kTexels, so that i names both the sample point and its
        // expected texel.
        const int at[4][2] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
        for (int i = 0; i < 4; ++i) {
            Rgba want = FromArgb(kTexels[i]);
            if (c.modulate) {
                const Rgba d = FromArgb(diffuse);
                want = {want.r * d.r, want.g * d.g, want.b * d.b, want.a * d.a};
            }
            const uint32_t got = frame[at[i][1] * 16 + at[i][0]];
            EXPECT_TRUE(GlNear(got, ToArgb(want))) << c.text << " texel " << i << std::hex << " got " << got;
        }
        device->SetPixelShader(nullptr);
        ps->Release();
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A vertex program's fixed outputs feed a pixel program and the stage combiner alike;
// fog and the alpha test still follow the render states.
TEST_F(GlShaders, VertexProgramOutputsReachPixelProgramsFogAndAlphaTest) {
    // Position and texture coordinates come from the vertices, while the colour and the fog factor
    // come from c0 and c1.x, constant over the draw. The coordinates enter as set 0 but leave as
    // oT1, so the pixel program has to read t1.
    CD3d9VertexShader* vs = Vs(
        "vs_1_1\ndcl_position v0\ndcl_texcoord0 v7\nmov oPos, v0\nmov oD0, c0\nmov oT1, v7\nmov oFog, c1.x\n");
    CD3d9PixelShader* ps = Ps("ps_2_0\ndcl t1\ndcl v0\nadd r0, t1, v0\nmov oC0, r0\n");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    struct Vertex {
        float x, y, z, u, v, s, q;
    };
    // Clip space covering the whole target; texture coordinates constant per draw.
    const Vertex quad[4] = {{-1, 1, 0.5f, 0.25f, 0.5f, 0, 1}, {1, 1, 0.5f, 0.25f, 0.5f, 0, 1},
                            {-1, -1, 0.5f, 0.25f, 0.5f, 0, 1}, {1, -1, 0.5f, 0.25f, 0.5f, 0, 1}};
    // The float4 at offset 12 covers u, v, s and q of the vertex. The position has only three
    // floats, and its w is filled with 1, so oPos needs no division.
    const D3dVertexElement elements[] = {{0, 0, D3dDeclFloat3, 0, D3dDeclUsagePosition, 0},
                                         {0, 12, D3dDeclFloat4, 0, D3dDeclUsageTexCoord, 0},
                                         D3dDeclEnd};
    CD3d9VertexDecl* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3dOk);
    const float colour[4] = {0.5f, 0.25f, 0.0f, 0.5f}, fog[4] = {0.25f, 0, 0, 0};
    device->SetVertexShaderConstantF(0, colour, 1);
    device->SetVertexShaderConstantF(1, fog, 1);
    device->SetVertexDeclaration(decl);
    device->SetRenderState(D3dRsCullMode, D3dCullNone);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    // Draws with whatever shaders and states are set at the time of the call and returns pixel (5,
    // 5). Clearing to opaque black first makes a pixel that was rejected distinguishable from one
    // left by the previous draw.
    auto draw = [&] {
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, quad, sizeof(Vertex)), D3dOk);
        return GlReadBack(device)[5 * 16 + 5];
    };
    // t1 + d = (0.75, 0.75, 0, 1.5).
    EXPECT_TRUE(GlNear(draw(), ToArgb({0.75f, 0.75f, 0.0f, 1.0f})));
    // Fog factor 0.25 mixes in three quarters of the fog colour.
    device->SetRenderState(D3dRsFogEnable, 1);
    device->SetRenderState(D3dRsFogColor, 0xFF0000FF);
    // Red and green are 0.75 * 0.25 = 0.1875 and blue is the fog's 1 * 0.75. Fog leaves alpha
    // alone, so it stays at the clamped 1.
    EXPECT_TRUE(GlNear(draw(), ToArgb({0.1875f, 0.1875f, 0.75f, 1.0f})));
    device->SetRenderState(D3dRsFogEnable, 0);
    // The stage combiner reads the same varyings: diffuse alone.
    device->SetPixelShader(nullptr);
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    EXPECT_TRUE(GlNear(draw(), ToArgb({0.5f, 0.25f, 0.0f, 0.5f})));
    // The alpha test drops alpha 128 below a reference of 129.
    device->SetRenderState(D3dRsAlphaTestEnable, 1);
    device->SetRenderState(D3dRsAlphaFunc, D3dCmpGreaterEqual);
    device->SetRenderState(D3dRsAlphaRef, 129);
    // Compared exactly, because a rejected pixel keeps the clear colour with no arithmetic done on
    // it.
    EXPECT_EQ(draw(), 0xFF000000u);
    device->SetRenderState(D3dRsAlphaTestEnable, 0);
    // A shader released while set leaves the fixed vertex program in force.
    device->SetVertexShader(nullptr);
    // Both shader slots have been emptied by now, the pixel one before the stage combiner draws,
    // so these releases drop the test's own references to unbound objects.
    vs->Release();
    ps->Release();
    decl->Release();
    // GlQuad sets its own vertex format in place of the declaration used above. Stage 0 still
    // passes the diffuse through and the alpha test is off, so the green must come back unchanged.
    GlQuad(device, 0, 0, 2, 2, 0.5f, 0xFF00FF00);
    EXPECT_EQ(GlReadBack(device)[0], 0xFF00FF00u);
}

// texbem on a projected stage divides the coordinates by w first, then moves them by
// the bump offsets: (0.125, 0.375) over w 0.5 reads texel (0, 1); an offset of one
// half in u moves that to texel (1, 1).
TEST_F(GlShaders, ProjectedTexbemDividesBeforeTheOffsets) {
    CD3d9VertexShader* vs = Vs("vs_1_1\ndcl_position v0\nmov oPos, v0\nmov oT0, c0\nmov oT1, c1\n");
    CD3d9PixelShader* ps = Ps("ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1\n");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    CD3d9Texture* checker = Checker();
    CD3d9Texture* bump = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3dFmtV8U8, D3dPoolManaged, &bump), D3dOk);
    const float position[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const D3dVertexElement elements[] = {{0, 0, D3dDeclFloat3, 0, D3dDeclUsagePosition, 0}, D3dDeclEnd};
    CD3d9VertexDecl* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3dOk);
    // The order of the steps shows in the result: adding the offset first would give (0.125 + 0.5)
    // / 0.5 = 1.25 in u, which wraps to 0.25 and reads texel (0, 1) again. Dividing first gives
    // 0.25 + 0.5 = 0.75, texel (1, 1).
    const float at0[4] = {0.5f, 0.5f, 0, 1}, at1[4] = {0.125f, 0.375f, 0.5f, 0.5f};
    device->SetVertexShaderConstantF(0, at0, 1);
    device->SetVertexShaderConstantF(1, at1, 1);
    device->SetVertexDeclaration(decl);
    device->SetRenderState(D3dRsCullMode, D3dCullNone);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetTexture(0, bump);
    device->SetTexture(1, checker);
    device->SetTextureStageState(1, D3dTssTextureTransformFlags, D3dTtffProjected);
    const float one = 1;
    uint32_t identity;
    // Stage states are 32-bit words, so a float matrix entry is passed as its bit pattern, not
    // converted to an integer.
    memcpy(&identity, &one, 4);
    // texbem tn reads stage n's matrix.
    device->SetTextureStageState(1, D3dTssBumpEnvMat00, identity);
    // With both diagonal entries at 1 and the others left at their default of 0, the u offset
    // moves u alone.
    device->SetTextureStageState(1, D3dTssBumpEnvMat11, identity);
    // Zero tests the projection by itself; 64 is about one half as a signed byte and tests the
    // division together with the offset.
    for (const uint8_t du : {uint8_t(0), uint8_t(64)}) {
        D3dLockedRect locked;
        ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3dOk);
        // V8U8 keeps u in the low byte, which comes first in memory, and v in the second.
        static_cast<uint8_t*>(locked.bits)[0] = du;
        static_cast<uint8_t*>(locked.bits)[1] = 0;
        bump->UnlockRect(0);
        device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, position, sizeof position[0]), D3dOk);
        const uint32_t got = GlReadBack(device)[5 * 16 + 5];
        const uint32_t want = du ? kTexels[3] : kTexels[2];
        EXPECT_TRUE(GlNear(got, want)) << "offset " << int(du) << std::hex << ": got " << got;
    }
    // Unbinds the objects and puts the stage states back before the references are dropped.
    device->SetTextureStageState(1, D3dTssTextureTransformFlags, 0);
    device->SetTextureStageState(1, D3dTssBumpEnvMat00, 0);
    device->SetTextureStageState(1, D3dTssBumpEnvMat11, 0);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    bump->Release();
    checker->Release();
    decl->Release();
    vs->Release();
    ps->Release();
}

// With validation on, 129 slots and a 13th temporary fail creation as an invalid call;
// the same programs decode and translate with validation off.
TEST_F(GlShaders, CreationRefusesWhatValidationRefuses) {
    std::string slots = "vs_1_1\ndcl_position v0\n";
    // 128 adds and the final mov make 129 instructions, one more than vs_1_1 allows.
    for (int i = 0; i < 128; ++i) slots += "add r0, r0, v0\n";
    slots += "mov oPos, r0\n";
    const std::string temps = "vs_1_1\ndcl_position v0\nmov r12, v0\nmov oPos, r12\n";
    for (const std::string& text : {slots, temps}) {
        // The assembler takes both programs without complaint, so the refusal below comes from
        // creation.
        std::vector<uint32_t> t = Asm(text);
        CD3d9VertexShader* vs = nullptr;
        EXPECT_EQ(device->CreateVertexShader(t.data(), uint32_t(t.size()), &vs), D3dErrInvalidCall);
        EXPECT_EQ(vs, nullptr);
        D3dShaderProgram program;
        std::string error, glsl;
        // Decoding the same tokens with validation off shows that the stream itself is well formed
        // and that only the rules of the shader version stand against it.
        ASSERT_TRUE(D3dShaderDecode(t.data(), uint32_t(t.size()), false, &program, &error)) << error;
        EXPECT_TRUE(D3dShaderTranslate(program, D3dShaderGlslOptions(), &glsl, &error)) << error;
    }
    // One slot and one temporary fewer pass.
    const std::string fits = "vs_1_1\ndcl_position v0\nmov r11, v0\nmov oPos, r11\n";
    // r11 is the twelfth temporary and the last one vs_1_1 has, so this marks the accepted side of
    // the r12 case above.
    CD3d9VertexShader* vs = Vs(fits);
    ASSERT_NE(vs, nullptr);
    vs->Release();
    // A vertex stream is no pixel program and the reverse.
    std::vector<uint32_t> v = Asm(fits), p = Asm("ps_1_1\nmov r0, v0\n");
    CD3d9PixelShader* ps = nullptr;
    EXPECT_EQ(device->CreatePixelShader(v.data(), uint32_t(v.size()), &ps), D3dErrInvalidCall);
    EXPECT_EQ(device->CreateVertexShader(p.data(), uint32_t(p.size()), &vs), D3dErrInvalidCall);
}

// Mutated streams on the device: whatever the layer decodes with validation, GL compiles;
// everything else is an invalid call with no object.
TEST_F(GlShaders, EveryStreamThatDecodesCreatesAndEveryOtherIsRefused) {
    // The seeds cover different parts of the instruction set, such as relative addressing, bump
    // and matrix texturing, co-issue, and the phases of ps_1_4. A seed added here must pass
    // validation unmodified, since the loop asserts that.
    const std::vector<std::vector<uint32_t>> seeds = {
        Asm("vs_1_1\ndef c5, 0.5, 1, 0, -2\ndcl_position v0\ndcl_blendindices v1\ndcl_normal v2\n"
            "mul r0.x, v1.z, c5.x\nmov a0.x, r0.x\nm4x3 r1.xyz, v0, c[a0.x + 53]\nm3x3 r2.xyz, v2, c[a0.x + 53]\n"
            "dp3 r2.w, r2, r2\nrsq r2.w, r2.w\nmul r2.xyz, r2, r2.w\nlit r3, r2\nexpp r4, r1.w\nlogp r4.y, r1.x\n"
            "sge r5, r1, r2\nslt r6, r1, r2\nfrc r7, r1\ndst r8, r1, r2\nmin r9, r1, r2\nmax r9, r9, c0\n"
            "m4x4 oPos, v0, c0\nmov oD0, r3\nmov oD1, r5\nmov oT0, r6\nmad oFog, -r1.z, c4.z, c4.w\n"),
        Asm("ps_1_1\ntex t0\ntexcoord t1\ntexkill t2\nmul_x2_sat r0.xyz, t0_bx2, 1-v0\n+add_d2 r0.w, -c1_bias.w, r1\n"),
        Asm("ps_1_1\ntex t0\ntexbem t1, t0\ntexm3x2pad t2, t0\ntexm3x2tex t3, t0\nmul r0, t1, t3\n"),
        Asm("ps_1_2\ntex t0\ntexm3x3pad t1, t0\ntexm3x3pad t2, t0\ntexm3x3spec t3, t0, c0\nmad r0, t3, v0, c1\n"),
        Asm("ps_2_0\ndef c4, 1, 0.5, 0, 2\ndcl t0.xy\ndcl_2d s0\ndcl_cube s1\ntexld r0, t0, s0\ntexld r1, r0, s1\n"
            "dp2add r2, r0, r1, c4.x\nrcp r3, r2.x\nnrm r4, r1\npow r5, r4.x, c4.w\nsincos r6.xy, r5.x, c0, c1\n"
            "cmp r7, r6, r5, r4\nmul_pp oC0, r7, c31\n"),
        Asm("ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t1\nphase\ntexld r2, r0\ncmp r1, r0_x2, c0, -t1_bx2\n"
            "bem r3.rg, r0, r1\nmul r0, r1, r2\n"),
    };
    // A fixed seed with plain remainders, not library distributions, repeats the same mutations on
    // each run and standard library.
    std::mt19937 rng(700);
    uint32_t created = 0;
    for (int iteration = 0; iteration < 1200; ++iteration) {
        std::vector<uint32_t> t = seeds[rng() % seeds.size()];
        if (iteration >= int(seeds.size())) {
            const size_t at = rng() % t.size();
            // Flips one bit, inverts a group of four bits, or copies a token from elsewhere in the
            // same stream. The version token, constants and the end token can be hit as well, and
            // a copy may leave the stream as it was.
            switch (rng() % 3) {
            case 0: t[at] ^= 1u << (rng() % 32); break;
            case 1: t[at] ^= 0xFu << (4 * (rng() % 8)); break;
            default: t[at] = t[rng() % t.size()]; break;
            }
        } else {
            // The first passes run the seeds unchanged, one after another, so a broken seed is
            // reported by number before any mutation.
            t = seeds[size_t(iteration)];
        }
        D3dShaderProgram program;
        std::string error, glsl;
        // This is the prediction the device is held to. Translation runs only on a program that
        // decoded, and a failure of either step counts as a stream to be refused.
        const bool decodes = D3dShaderDecode(t.data(), uint32_t(t.size()), true, &program, &error) &&
                             D3dShaderTranslate(program, D3dShaderGlslOptions(), &glsl, &error);
        if (iteration < int(seeds.size())) {
            ASSERT_TRUE(decodes) << "seed " << iteration << ": " << error;
        }
        CD3dUnknown* object = nullptr;
        D3dResult r;
        // Pixel streams start with 0xFFFF in the upper half and vertex streams with 0xFFFE. The
        // choice follows the mutated token: flipping bit 16 of 0xFFFF0101 sends a former pixel
        // program to the vertex call, matching what the decoder sees.
        if (t[0] >= 0xFFFF0000u) {
            CD3d9PixelShader* ps = nullptr;
            r = device->CreatePixelShader(t.data(), uint32_t(t.size()), &ps);
            object = ps;
        } else {
            CD3d9VertexShader* vs = nullptr;
            r = device->CreateVertexShader(t.data(), uint32_t(t.size()), &vs);
            object = vs;
        }
        if (decodes) {
            // An object that decodes but is not created points to a translation that GL rejects;
            // the disassembly shows which program it was.
            ASSERT_EQ(r, D3dOk) << D3dShaderDisassemble(program);
            ASSERT_NE(object, nullptr);
            object->Release();
            ++created;
        } else {
            ASSERT_EQ(r, D3dErrInvalidCall);
            ASSERT_EQ(object, nullptr);
        }
    }
    // Guards against a run in which nearly all streams are refused and GL compiles next to
    // nothing. The six seeds count too, so at least 95 of the later streams must have been
    // created.
    EXPECT_GT(created, 100u);
}

}  // namespace
