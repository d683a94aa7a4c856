// The GL device layer's fixed-function pixel stages and raster states against the
// Direct3D formulas, drawn headless and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "oslayer/d3dgl_test_util.h"

namespace {

// The Direct3D formula of one stage operation on one channel.
float OpFormula(uint32_t op, float a1, float a2, float texAlpha, float curAlpha, float a1Alpha, bool alpha) {
    // Arguments are channel values in 0..1, so no result can fall below 0 and clamping at 1 is
    // enough. An op without a case here yields 0, so a new entry in the test's op list needs its
    // formula added too.
    switch (op) {
    case D3dTopSelectArg1: return a1;
    case D3dTopSelectArg2: return a2;
    case D3dTopModulate: return a1 * a2;
    case D3dTopModulate2x: return std::min(2 * a1 * a2, 1.0f);
    case D3dTopAdd: return std::min(a1 + a2, 1.0f);
    // This equals 1 - (1 - a1) * (1 - a2), so it stays within 1 for inputs in range: 0.5 and 0.5
    // give 0.75, where plain Add gives 1.
    case D3dTopAddSmooth: return std::min(a1 + a2 - a1 * a2, 1.0f);
    case D3dTopBlendTextureAlpha: return a1 * texAlpha + a2 * (1 - texAlpha);
    case D3dTopBlendTextureAlphaPm: return std::min(a1 + a2 * (1 - texAlpha), 1.0f);
    case D3dTopBlendCurrentAlpha: return a1 * curAlpha + a2 * (1 - curAlpha);
    // The one op whose colour and alpha formulas differ, which is why the caller passes a flag for
    // the channel. Colour scales argument 2 by argument 1's own alpha; alpha is argument 1
    // unchanged.
    case D3dTopModulateAlphaAddColor: return alpha ? a1 : std::min(a1 + a1Alpha * a2, 1.0f);
    default: return 0;
    }
}

// Red, blue and alpha differ between the three colours, so a stage that reads the wrong source
// gives a visibly different result in those channels. Diffuse and factor share the green value
// 0xC0.
constexpr uint32_t DiffuseColour = 0x6030C090;
constexpr uint32_t TextureColour = 0xA0F05020;
constexpr uint32_t FactorColour = 0x4080C010;

class GlStages : public GlDeviceTest {};

// Stage 0 makes current = texture x diffuse; stage 1 applies the op under test, so
// every argument kind (diffuse, current, texture, factor) has a value of its own.
TEST_F(GlStages, EveryOpWithEveryArgumentAndComplementMatchesTheFormula) {
    // Ten ops, four argument kinds and two complement settings give 80 cases. An op added here
    // also needs a case in OpFormula.
    const uint32_t ops[] = {D3dTopSelectArg1,        D3dTopSelectArg2,          D3dTopModulate,
                            D3dTopModulate2x,        D3dTopAdd,                 D3dTopAddSmooth,
                            D3dTopBlendTextureAlpha, D3dTopBlendTextureAlphaPm, D3dTopBlendCurrentAlpha,
                            D3dTopModulateAlphaAddColor};
    const uint32_t args[] = {D3dTaDiffuse, D3dTaCurrent, D3dTaTexture, D3dTaTFactor};
    struct Case {
        uint32_t op, arg1, arg2;
        uint32_t expected;
    };
    std::vector<Case> cases;
    Rgba d = FromArgb(DiffuseColour), t = FromArgb(TextureColour), f = FromArgb(FactorColour);
    // What stage 0 hands to stage 1. It must mirror the stage 0 states set further down, where
    // both colour and alpha multiply texture by diffuse: alpha is 160/255 * 96/255, about 60/255.
    Rgba cur = {t.r * d.r, t.g * d.g, t.b * d.b, t.a * d.a};
    // Gives the value an argument code stands for. The mask strips the modifier bits before the
    // kind is compared, and whatever is not diffuse, texture or factor counts as current.
    auto value = [&](uint32_t arg) {
        uint32_t kind = arg & D3dTaSelectMask;
        Rgba v = kind == D3dTaDiffuse ? d : kind == D3dTaTexture ? t : kind == D3dTaTFactor ? f : cur;
        // The complement covers alpha as well, so the alpha of argument 1 that reaches
        // D3dTopModulateAlphaAddColor is complemented too. The blend factors t.a and cur.a are
        // passed to OpFormula directly and stay uncomplemented.
        if (arg & D3dTaComplement) v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
        return v;
    };
    for (uint32_t op : ops)
        for (uint32_t a : args)
            for (uint32_t complement : {0u, D3dTaComplement}) {
                // Argument 2 cycles through the kinds so each pairs with another.
                uint32_t arg1 = a | complement;
                // Each argument kind pushes two cases, so size / 2 counts the kinds done so far,
                // and adding 1 picks the next kind, wrapping at 4. Diffuse pairs with current, and
                // factor, at index 3, pairs with args[0], diffuse. The complement sits on exactly
                // one of the two arguments, so each op is tried with it on either side.
                uint32_t arg2 = args[(cases.size() / 2 + 1) % 4] | (complement ? 0 : D3dTaComplement);
                Rgba x = value(arg1), y = value(arg2);
                Rgba out;
                out.r = OpFormula(op, x.r, y.r, t.a, cur.a, x.a, false);
                out.g = OpFormula(op, x.g, y.g, t.a, cur.a, x.a, false);
                out.b = OpFormula(op, x.b, y.b, t.a, cur.a, x.a, false);
                // Alpha runs the same op on the alpha channels of both arguments, with the flag
                // set for the op that treats alpha differently.
                out.a = OpFormula(op, x.a, y.a, t.a, cur.a, x.a, true);
                cases.push_back({op, arg1, arg2, ToArgb(out)});
            }
    // Each case is drawn on one pixel of a frame 16 pixels wide, so 256 cases would fill 16 rows.
    // Stopping here keeps the later frame[i] from indexing pixels that no case was drawn on.
    ASSERT_LE(cases.size(), 256u);

    CD3d9Texture* texture = GlSolidTexture(device, TextureColour);
    ASSERT_NE(texture, nullptr);
    // Stage 1 needs its own binding: its texture argument and the texture alpha of the blend ops
    // come from the texture on that stage. Sharing one solid texture lets a single value t serve
    // both stages in the expected results.
    device->SetTexture(0, texture);
    device->SetTexture(1, texture);
    device->SetRenderState(D3dRsTextureFactor, FactorColour);
    // These states stay the same through the loop below, which changes stage 1 alone. They have to
    // agree with the formula for cur above.
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopModulate);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTexture);
    device->SetTextureStageState(0, D3dTssColorArg2, D3dTaDiffuse);
    device->SetTextureStageState(0, D3dTssAlphaOp, D3dTopModulate);
    device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaTexture);
    device->SetTextureStageState(0, D3dTssAlphaArg2, D3dTaDiffuse);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        device->SetTextureStageState(1, D3dTssColorOp, c.op);
        device->SetTextureStageState(1, D3dTssColorArg1, c.arg1);
        device->SetTextureStageState(1, D3dTssColorArg2, c.arg2);
        // Alpha gets the same op and arguments as colour because the expected alpha was computed
        // that way. Setting the colour states alone would leave alpha with whatever the previous
        // state was.
        device->SetTextureStageState(1, D3dTssAlphaOp, c.op);
        device->SetTextureStageState(1, D3dTssAlphaArg1, c.arg1);
        device->SetTextureStageState(1, D3dTssAlphaArg2, c.arg2);
        // Case i lands on column i % 16 and row i / 16, so frame[i] is its result: case 37 is
        // drawn at (5, 2), and 2 * 16 + 5 is 37. All the cases can then share one read back.
        float x = static_cast<float>(i % 16), y = static_cast<float>(i / 16);
        GlQuad(device, x, y, x + 1, y + 1, 0, DiffuseColour);
    }
    std::vector<uint32_t> frame = GlReadBack(device);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The expected colour is rounded from float arithmetic done here, while the drawn one goes
        // through the device's own precision, so the comparison is GlNear instead of equality.
        EXPECT_TRUE(GlNear(frame[i], c.expected)) << "op " << c.op << " args 0x" << std::hex << c.arg1 << ", 0x"
                                                  << c.arg2 << ": drawn " << frame[i] << " expected " << c.expected;
    }
    // Both stages are unbound before the release, so neither is left referring to the texture.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    texture->Release();
}

TEST_F(GlStages, BumpMappingMovesTheNextStagesCoordinates) {
    CD3d9Texture* bump = nullptr;
    CD3d9Texture* colours = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3dFmtV8U8, D3dPoolManaged, &bump), D3dOk);
    ASSERT_EQ(device->CreateTexture(4, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &colours), D3dOk);
    D3dLockedRect locked;
    bump->LockRect(0, &locked, nullptr, 0);
    // V8U8 holds signed bytes with du first, so 127 is the largest positive offset. With dv at 0
    // the second row of the bump matrix has no effect, and D3dTssBumpEnvMat00 alone decides the
    // shift.
    static_cast<uint8_t*>(locked.bits)[0] = 127;  // du = 1
    static_cast<uint8_t*>(locked.bits)[1] = 0;
    bump->UnlockRect(0);
    colours->LockRect(0, &locked, nullptr, 0);
    // Each texel has its own red value, so the colour read back tells which texel was sampled.
    const uint32_t texels[4] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000};
    memcpy(locked.bits, texels, sizeof texels);
    colours->UnlockRect(0);
    device->SetTexture(0, bump);
    device->SetTexture(1, colours);
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopBumpEnvMap);
    // The arguments of stage 1 are not set here: the test relies on argument 1 being the texture,
    // the Direct3D default.
    device->SetTextureStageState(1, D3dTssColorOp, D3dTopSelectArg1);
    // Stage 1 would by default read coordinate set 1, but GlVertex carries a single u, v pair.
    // Pointing it at set 0 makes both stages start from the same coordinates.
    device->SetTextureStageState(1, D3dTssTexCoordIndex, 0);
    // Matrix entries: a shift of 0.25 (one texel) and of 0.5 (two texels).
    for (float shift : {0.0f, 0.25f, 0.5f}) {
        // Stage states are 32-bit integers, so a float goes in as its bit pattern. A plain
        // conversion would turn 0.25 into 0.
        device->SetTextureStageState(0, D3dTssBumpEnvMat00, FloatBits(shift));
        GlQuad(device, 0, 0, 4, 1, 0, 0xFFFFFFFF);
        std::vector<uint32_t> frame = GlReadBack(device);
        // Turns the shift into a texel index, with 0.5 added so that truncation rounds to nearest:
        // 0.25 * 4 + 0.5 = 1.5 gives texel 1, and 0.5 gives texel 2. Pixel 0 shows texel 0 when
        // nothing is shifted, so the index stays inside the four texels and no wrapping is
        // involved.
        uint32_t moved = static_cast<uint32_t>(shift * 4 + 0.5f);
        EXPECT_EQ(frame[0], texels[moved]) << shift;
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    bump->Release();
    colours->Release();
}

class GlSamplers : public GlDeviceTest {};

TEST_F(GlSamplers, AddressModesFiltersAndLodBias) {
    CD3d9Texture* strip = nullptr;  // red, green
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &strip), D3dOk);
    D3dLockedRect locked;
    strip->LockRect(0, &locked, nullptr, 0);
    static_cast<uint32_t*>(locked.bits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(locked.bits)[1] = 0xFF00FF00;
    strip->UnlockRect(0);
    device->SetTexture(0, strip);
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    const uint32_t r = 0xFFFF0000, g = 0xFF00FF00;
    struct Case {
        uint32_t address, magFilter;
        float uMax;  // u across the 4 pixels: 0 .. uMax
        uint32_t expected[4];
    };
    // Pixel x samples u = (x + 0.5) * uMax / 4. For uMax 2 that is 0.25, 0.75, 1.25 and 1.75: wrap
    // repeats red and green, clamp holds green beyond 1, and mirror folds 1.25 back to 0.75
    // (green) and 1.75 to 0.25 (red). For uMax 1 the second pixel is at 0.375, a quarter of the
    // way between the texel centres 0.25 and 0.75, so the linear case expects red 0.75 * 255 =
    // 0xBF.
    const Case cases[] = {
        {D3dTaddressWrap, D3dTexfPoint, 2, {r, g, r, g}},
        {D3dTaddressClamp, D3dTexfPoint, 2, {r, g, g, g}},
        {D3dTaddressMirror, D3dTexfPoint, 2, {r, g, g, r}},
        {D3dTaddressClamp, D3dTexfPoint, 1, {r, r, g, g}},
        // Linear: pixel 1 samples a quarter of the way from red to green.
        {D3dTaddressClamp, D3dTexfLinear, 1, {r, 0xFFBF4000, 0xFF40BF00, g}},
    };
    for (const Case& c : cases) {
        device->SetSamplerState(0, D3dSampAddressU, c.address);
        device->SetSamplerState(0, D3dSampMagFilter, c.magFilter);
        // With uMax 2 one texel covers one pixel, on the border between minifying and magnifying.
        // Giving both filters the same value makes the result independent of which one is chosen.
        device->SetSamplerState(0, D3dSampMinFilter, c.magFilter);
        // Direct3D 9 puts pixel centres at whole coordinates, so edges at -0.5 and 3.5 cover
        // exactly pixels 0 to 3 of row 0, and u is evaluated at the middle of each quarter of the
        // range.
        GlVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                         {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0xFF000000, c.uMax, 0},
                         {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                         {3.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0xFF000000, c.uMax, 1}};
        device->SetFVF(GlVertexFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleStrip, 2, v, sizeof(GlVertex)), D3dOk);
        std::vector<uint32_t> frame = GlReadBack(device);
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(GlNear(frame[x], c.expected[x], 2))
                << "address " << c.address << " filter " << c.magFilter << " pixel " << x << std::hex << " " << frame[x];
    }
    // Sampler states outlast a texture change, so the wrap and point settings are put back before
    // the mip test uses the same stage.
    device->SetSamplerState(0, D3dSampAddressU, D3dTaddressWrap);
    device->SetSamplerState(0, D3dSampMagFilter, D3dTexfPoint);
    device->SetSamplerState(0, D3dSampMinFilter, D3dTexfPoint);

    // Mip levels of one colour each: the bias moves the chosen level.
    CD3d9Texture* mips = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &mips), D3dOk);
    const uint32_t colours[3] = {0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};
    for (uint32_t level = 0; level < 3; ++level) {
        mips->LockRect(level, &locked, nullptr, 0);
        // Level sizes are 4, 2 and 1. Rows are stepped by the locked pitch because a row may take
        // more bytes than its texels.
        for (uint32_t y = 0; y < (4u >> level); ++y)
            for (uint32_t x = 0; x < (4u >> level); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = colours[level];
        mips->UnlockRect(level);
    }
    device->SetTexture(0, mips);
    // Point filtering between levels picks a single level instead of mixing two, which allows the
    // exact colour comparison below.
    device->SetSamplerState(0, D3dSampMipFilter, D3dTexfPoint);
    const std::pair<float, uint32_t> biases[] = {{0.0f, 0}, {1.0f, 1}, {2.0f, 2}};
    for (const auto& [bias, level] : biases) {
        device->SetSamplerState(0, D3dSampMipMapLodBias, FloatBits(bias));
        GlQuad(device, 0, 0, 4, 4, 0, 0xFFFFFFFF);
        // Pixel 17 is column 1 of row 1, inside the 4 by 4 quad. The unbiased draw must show level
        // 0, so a bias of 1 or 2 leads straight to the level of that number.
        EXPECT_EQ(GlReadBack(device)[17], colours[level]) << bias;
    }
    device->SetTexture(0, nullptr);
    mips->Release();
    strip->Release();
}

class GlRaster : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the states below
        // must be skipped explicitly if the device could not be set up.
        if (HasFatalFailure()) return;
        // Colour and alpha both come straight from the vertex, so what a raster test reads back
        // depends on its vertex colours and raster states, not on a texture.
        device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
        device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
        device->SetTextureStageState(0, D3dTssAlphaOp, D3dTopSelectArg1);
        device->SetTextureStageState(0, D3dTssAlphaArg1, D3dTaDiffuse);
    }
    // One triangle over the top-left half, clockwise on screen or not.
    void Triangle(bool clockwise) {
        // Screen y grows downwards, so going from top left to top right to bottom left is
        // clockwise. Swapping the last two vertices reverses the winding and covers the same
        // pixels.
        GlVertex v[3] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000, 0xFF000000, 0, 0},
                         {15.5f, -0.5f, 0, 1, 0xFFFF0000, 0xFF000000, 0, 0},
                         {-0.5f, 15.5f, 0, 1, 0xFFFF0000, 0xFF000000, 0, 0}};
        if (!clockwise) std::swap(v[1], v[2]);
        device->SetFVF(GlVertexFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3dPtTriangleList, 1, v, sizeof(GlVertex)), D3dOk);
    }
};

TEST_F(GlRaster, CullModesFollowTheWindingOnScreen) {
    struct Case {
        uint32_t cull;
        bool clockwise, drawn;
    };
    const Case cases[] = {{D3dCullCcw, true, true},  {D3dCullCcw, false, false}, {D3dCullCw, true, false},
                          {D3dCullCw, false, true},  {D3dCullNone, true, true},  {D3dCullNone, false, true}};
    for (const Case& c : cases) {
        // The clear removes the red of the previous case; otherwise a culled triangle would leave
        // it behind and count as drawn.
        device->Clear(0, nullptr, D3dClearTarget, 0, 1, 0);
        device->SetRenderState(D3dRsCullMode, c.cull);
        Triangle(c.clockwise);
        // Pixel (2, 2) lies well inside the triangle for either winding.
        EXPECT_EQ(GlReadBack(device)[2 * 16 + 2] == 0xFFFF0000, c.drawn) << c.cull << " " << c.clockwise;
    }
}

TEST_F(GlRaster, DepthFunctionsWritesAndBias) {
    struct Case {
        uint32_t func;
        float z;
        uint32_t write;
        float bias;
        bool drawn;       // the second quad over the first at z 0.5
        bool laterDrawn;  // a third quad at z 0.55 with LESSEQUAL afterwards
    };
    // The stored depth explains laterDrawn. ALWAYS at 0.9 with writes on stores 0.9, so the third
    // quad at 0.55 passes; with writes off the depth stays 0.5 and it fails. The bias is added to
    // z before the test: 0.5 - 0.001 is less than 0.5 and passes LESS, while 0.45 + 0.1 = 0.55
    // fails.
    const Case cases[] = {
        {D3dCmpLessEqual, 0.4f, 1, 0, true, false}, {D3dCmpLessEqual, 0.5f, 1, 0, true, false},
        {D3dCmpLessEqual, 0.6f, 1, 0, false, false}, {D3dCmpEqual, 0.5f, 1, 0, true, false},
        {D3dCmpEqual, 0.4f, 1, 0, false, false},     {D3dCmpAlways, 0.9f, 1, 0, true, true},
        {D3dCmpAlways, 0.6f, 1, 0, true, true},      {D3dCmpAlways, 0.6f, 0, 0, true, false},      {D3dCmpLess, 0.5f, 1, 0, false, false},
        {D3dCmpLess, 0.5f, 1, -0.001f, true, false}, {D3dCmpLess, 0.45f, 1, 0.1f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.func << " z " << c.z << " write " << c.write << " bias " << c.bias);
        device->Clear(0, nullptr, D3dClearTarget | D3dClearZBuffer, 0, 1, 0);
        // The first quad needs known states whatever the case asks for: it passes against the
        // cleared depth of 1 and stores 0.5 as the reference.
        device->SetRenderState(D3dRsZFunc, D3dCmpLessEqual);
        device->SetRenderState(D3dRsZWriteEnable, 1);
        device->SetRenderState(D3dRsDepthBias, 0);
        GlQuad(device, 0, 0, 16, 16, 0.5f, 0xFF0000FF);
        device->SetRenderState(D3dRsZFunc, c.func);
        device->SetRenderState(D3dRsZWriteEnable, c.write);
        device->SetRenderState(D3dRsDepthBias, FloatBits(c.bias));
        GlQuad(device, 0, 0, 16, 16, c.z, 0xFF00FF00);
        EXPECT_EQ(GlReadBack(device)[40] == 0xFF00FF00, c.drawn);
        // The read back returns colour alone, so this third quad, drawn with ordinary states, is
        // how the depth left by the second one is observed.
        device->SetRenderState(D3dRsZFunc, D3dCmpLessEqual);
        device->SetRenderState(D3dRsZWriteEnable, 1);
        device->SetRenderState(D3dRsDepthBias, 0);
        GlQuad(device, 0, 0, 16, 16, 0.55f, 0xFFFF0000);
        EXPECT_EQ(GlReadBack(device)[40] == 0xFFFF0000, c.laterDrawn);
    }
}

TEST_F(GlRaster, AlphaTestBlendingAndFog) {
    struct Case {
        const char* name;
        uint32_t alphaFunc, alphaRef;  // 0: no alpha test
        bool blend;
        uint32_t fogColour;  // 0: no fog
        uint32_t diffuse, specular;
        uint32_t expected;  // over a clear of 0xFF102030
    };
    auto lerp = [](uint32_t a, uint32_t b, float f) {  // f x a + (1 - f) x b, per channel
        Rgba x = FromArgb(a), y = FromArgb(b);
        return ToArgb({f * x.r + (1 - f) * y.r, f * x.g + (1 - f) * y.g, f * x.b + (1 - f) * y.b,
                       f * x.a + (1 - f) * y.a});
    };
    const uint32_t clear = 0xFF102030;
    // In the blend case the source alpha is 64/255, so red becomes 0.251 * 240 + 0.749 * 16, about
    // 72. In the fog case specular alpha is the fog factor, the share of the drawn colour that is
    // kept: 64/255 leaves red at 64 and brings in fog green at 191.
    const Case cases[] = {
        {"alpha 127 dropped", D3dCmpGreaterEqual, 128, false, 0, 0x7FFF0000, 0xFF000000, clear},
        {"alpha 128 kept", D3dCmpGreaterEqual, 128, false, 0, 0x80FF0000, 0xFF000000, 0x80FF0000},
        {"less passes 127", D3dCmpLess, 128, false, 0, 0x7FFF0000, 0xFF000000, 0x7FFF0000},
        {"blend src alpha", 0, 0, true, 0, 0x40F0C080, 0xFF000000,
         (lerp(0x40F0C080, clear, 0x40 / 255.0f) & 0x00FFFFFF) | 0},
        {"fog 0.25", 0, 0, false, 0xFF00FF00, 0xFFFF0000, 0x40000000,
         lerp(0xFFFF0000, 0xFF00FF00, 0x40 / 255.0f)},
        {"fog 1 keeps the colour", 0, 0, false, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3dClearTarget, clear, 1, 0);
        // A zero alphaFunc doubles as the off switch. Every state below is set for every case, on
        // or off, so nothing carries over from the case before.
        device->SetRenderState(D3dRsAlphaTestEnable, c.alphaFunc ? 1 : 0);
        device->SetRenderState(D3dRsAlphaFunc, c.alphaFunc ? c.alphaFunc : D3dCmpAlways);
        device->SetRenderState(D3dRsAlphaRef, c.alphaRef);
        device->SetRenderState(D3dRsAlphaBlendEnable, c.blend ? 1 : 0);
        // ONE and ZERO amount to plain replacement, the neutral factors for the cases without
        // blending.
        device->SetRenderState(D3dRsSrcBlend, c.blend ? D3dBlendSrcAlpha : D3dBlendOne);
        device->SetRenderState(D3dRsDestBlend, c.blend ? D3dBlendInvSrcAlpha : D3dBlendZero);
        device->SetRenderState(D3dRsFogEnable, c.fogColour ? 1 : 0);
        device->SetRenderState(D3dRsFogColor, c.fogColour);
        GlQuad(device, 0, 0, 16, 16, 0, c.diffuse, c.specular);
        uint32_t drawn = GlReadBack(device)[17];
        uint32_t mask = c.blend ? 0x00FFFFFF : 0xFFFFFFFF;  // blended alpha is not the case's concern
        EXPECT_TRUE(GlNear(drawn & mask, c.expected & mask)) << std::hex << drawn << " " << c.expected;
    }
}

TEST_F(GlRaster, ColourWritesStencilAndViewport) {
    device->Clear(0, nullptr, D3dClearTarget, 0xFF000000, 1, 0);
    device->SetRenderState(D3dRsColorWriteEnable, 0x1);  // red only
    GlQuad(device, 0, 0, 16, 16, 0, 0x80FFFFFF);
    // Red comes from the quad while green, blue and alpha keep the clear's values. Alpha reads
    // 0xFF, not the quad's 0x80, which shows that the mask covers alpha as well.
    EXPECT_EQ(GlReadBack(device)[0], 0xFFFF0000u);
    device->SetRenderState(D3dRsColorWriteEnable, 0xF);

    // Stencil: the first quad marks the left half, the second draws where marked.
    device->Clear(0, nullptr, D3dClearTarget | D3dClearStencil, 0xFF000000, 1, 0);
    device->SetRenderState(D3dRsStencilEnable, 1);
    // The stencil function is not set yet, so this relies on the Direct3D default of ALWAYS: each
    // pixel of the first quad passes and has its cleared 0 replaced by the reference 1.
    device->SetRenderState(D3dRsStencilPass, D3dStencilOpReplace);
    device->SetRenderState(D3dRsStencilRef, 1);
    GlQuad(device, 0, 0, 8, 16, 0, 0xFF0000FF);
    device->SetRenderState(D3dRsStencilPass, D3dStencilOpKeep);
    // The reference is still 1, so EQUAL passes on columns 0 to 7 and fails on the rest, where the
    // stencil is 0. That is why column 3 turns green and column 12 stays black.
    device->SetRenderState(D3dRsStencilFunc, D3dCmpEqual);
    GlQuad(device, 0, 0, 16, 16, 0, 0xFF00FF00);
    std::vector<uint32_t> frame = GlReadBack(device);
    EXPECT_EQ(frame[3], 0xFF00FF00u);
    EXPECT_EQ(frame[12], 0xFF000000u);
    device->SetRenderState(D3dRsStencilEnable, 0);

    // A viewport limits clears; pre-transformed positions stay in screen pixels.
    D3dViewport viewport = {4, 8, 8, 4, 0, 1};
    ASSERT_EQ(device->SetViewport(&viewport), D3dOk);
    device->Clear(0, nullptr, D3dClearTarget, 0xFFFFFFFF, 1, 0);
    GlQuad(device, 4, 8, 6, 10, 0, 0xFFFF0000);
    frame = GlReadBack(device);
    EXPECT_EQ(frame[8 * 16 + 3], 0xFF00FF00u);  // outside: the stencil frame stays
    EXPECT_EQ(frame[8 * 16 + 4], 0xFFFF0000u);
    EXPECT_EQ(frame[9 * 16 + 5], 0xFFFF0000u);
    EXPECT_EQ(frame[10 * 16 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(frame[11 * 16 + 11], 0xFFFFFFFFu);
    EXPECT_EQ(frame[12 * 16 + 11], 0xFF000000u);
    // 10 + 8 = 18 passes the edge of the 16 pixel target, so the viewport is refused rather than
    // clipped.
    D3dViewport bad = {10, 10, 8, 8, 0, 1};
    EXPECT_EQ(device->SetViewport(&bad), D3dErrInvalidCall);
}

}  // namespace
