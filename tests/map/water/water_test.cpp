// The water on the graphics tests' recording device, whose capability flags, back
// buffer and video memory the test chooses: the reflection target's size and its
// reuse, the modes and their fallbacks, visibility and the reflection flag, the tint,
// the frame animation and the reflection pass's clip plane.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/cmd/ddicmd.h"
#include "graphics/support/gfxtest.h"
#include "map/water/water.h"
#include "map/water/waterprog.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// The mode test leaves out 0x8000 and thereby loses modes 3 and 4; with no bits set at all the
// water ends in mode 0.
constexpr uint32_t kWaterAllCaps = 0x80000 | 0x8000 | 0x800000 | 0x200;

// Fresnel above zero with specular at zero asks for mode 3, and both colour alphas are above zero,
// so the surface is visible. Amplitude 0 holds the surface at exactly z = -20, which lets a test
// compare the level without a tolerance. Tests change single fields of their own copy.
EnvWaterParams WaterTestParams() {
    EnvWaterParams p{};
    p.level = 20, p.radius = 33941, p.amplitude = 0, p.patternScale = 1, p.bumpStrength = 1, p.bumpScroll = 1;
    p.colorScale = 1, p.colorScroll = 1, p.fresnel = 0.5f, p.specular = 0, p.projection = 0.5f;
    p.wind = {1, 0};
    p.color1 = {208, 176, 128, 192};
    p.color2 = {128, 128, 128, 96};
    return p;
}

class WaterTest : public GfxTest {
protected:
    // The device becomes the default before a water is made, because Make passes none. The
    // animation clock is read without naming a water, so it is shared and must be reset here, or
    // one test's elapsed time would carry into the next.
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        GrDevSetDefault(device);
        WaterResetClocks();
        Screen(1280, 1024, 0x10000000, kWaterAllCaps);
    }
    // The waters go first, while whatever the base fixture tears down still exists.
    void TearDown() override {
        for (MapWater* w : waters) WaterDestroy(w);
        waters.clear();
        GfxTest::TearDown();
    }
    // Writes the four values and only then applies them with GrDevSetMode. Tests call it again
    // midway to change the screen under a living water, which reacts at its next Update.
    void Screen(uint32_t w, uint32_t h, uint32_t memory, uint32_t caps) {
        GrDevSetModeValue(device, 0, 10, w);
        GrDevSetModeValue(device, 0, 11, h);
        GrDevSetModeValue(device, 0, 24, memory);
        GrDevSetModeValue(device, 0, 19, caps);
        GrDevSetMode(device, 0);
    }
    // The fixture owns the result and destroys it in TearDown, so a test must not destroy it
    // itself. An empty chunk gives quality 1; deps is a list of zero-terminated names closed by an
    // empty one.
    MapWater* Make(std::vector<uint8_t> chunk = {}, const char16_t* deps = nullptr) {
        MapWater* w = WaterImport(uint32_t(chunk.size()), chunk.data(), deps);
        waters.push_back(w);
        return w;
    }
    // The flag starts at 7, which is neither answer, so the check fails if WaterUpdate leaves it
    // unwritten. Flag and return value must agree on each call, whatever else the test looks at.
    bool Update(MapWater* w, const EnvWaterParams& p, float elapsed = 0.1f) {
        uint32_t flag = 7;
        const bool needed = WaterUpdate(w, {0, 0, 0}, elapsed, {0, 0.6f, 0.8f}, {255, 255, 255}, p, &flag);
        EXPECT_EQ(flag, needed ? 1u : 0u);
        return needed;
    }
    HGrDevice device = nullptr;
    std::vector<MapWater*> waters;
};

TEST_F(WaterTest, ReflectionTargetFollowsTheBackBuffer) {
    const struct {
        uint32_t w, h;
        bool high;
        uint32_t tw, th;
    } rows[] = {{1280, 1024, true, 1024, 512}, {1280, 1024, false, 512, 256}, {640, 480, true, 512, 256}};
    for (const auto& r : rows) {
        Screen(r.w, r.h, 0x10000000, kWaterAllCaps);
        // The chunk picks the quality: version 1 in four little-endian bytes and then a 0 means
        // low. Low halves both sides, so 1280 x 1024 gives 512 x 256 instead of 1024 x 512.
        MapWater* w = Make(r.high ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 0, 0, 0, 0});
        Update(w, WaterTestParams());
        EXPECT_EQ(w->targetWidth, r.tw) << r.w;
        EXPECT_EQ(w->targetHeight, r.th) << r.w;
        EXPECT_NE(w->target, nullptr);
        // An unchanged size keeps the target.
        const Handle target = w->target;
        Update(w, WaterTestParams());
        EXPECT_EQ(w->target, target);
    }
    // A back buffer this small yields a size of 0, for which no target is created; Update still
    // has to get through.
    Screen(1, 1, 0x10000000, kWaterAllCaps);
    MapWater* tiny = Make();
    Update(tiny, WaterTestParams());
    EXPECT_EQ(tiny->targetWidth, 0u);
    EXPECT_EQ(tiny->target, nullptr);
}

// 0x3000000 bytes are 48 MiB. Import still reports quality 1; the first Update lowers it to 0,
// which halves the target width from 1024 to 512. Going back to 256 MiB does not raise it again
// for this water.
TEST_F(WaterTest, LittleVideoMemorySwitchesToLowQualityForGood) {
    Screen(1280, 1024, 0x3000000, kWaterAllCaps);
    MapWater* w = Make();
    EXPECT_EQ(w->quality, 1u);
    Update(w, WaterTestParams());
    EXPECT_EQ(w->quality, 0u);
    EXPECT_EQ(w->targetWidth, 512u);
    Screen(1280, 1024, 0x10000000, kWaterAllCaps);
    Update(w, WaterTestParams());
    EXPECT_EQ(w->quality, 0u);
    EXPECT_EQ(w->targetWidth, 512u);
    // A chunk of another version keeps low quality.
    EXPECT_EQ(Make({2, 0, 0, 0, 1})->quality, 0u);
}

TEST_F(WaterTest, ModesAndTheirFallbacks) {
    MapWater* full = Make();
    Update(full, WaterTestParams());
    EXPECT_EQ(full->mode, 3u);
    EXPECT_NE(full->fresnelTexture, nullptr);
    EXPECT_EQ(full->tintTexture, nullptr);  // mode 3 uses no tint
    EXPECT_EQ(full->sunSpot, nullptr);
    // Specular above zero moves the same water from mode 3 to mode 4 at its next Update, and the
    // sun spot texture is made only at that point.
    EnvWaterParams sun = WaterTestParams();
    sun.specular = 0.5f;
    Update(full, sun);
    EXPECT_EQ(full->mode, 4u);
    EXPECT_NE(full->sunSpot, nullptr);

    // The request is still mode 3, but without 0x8000 both bump-dependent entries are unavailable
    // and the water settles on mode 2.
    Screen(1280, 1024, 0x10000000, 0x80000 | 0x800000 | 0x200);
    MapWater* noBump = Make();
    Update(noBump, WaterTestParams());
    EXPECT_EQ(noBump->mode, 2u);
    EXPECT_EQ(noBump->available[3], 0u);
    EXPECT_EQ(noBump->available[4], 0u);

    Screen(1280, 1024, 0x10000000, 0);
    MapWater* bare = Make();
    Update(bare, WaterTestParams());
    EXPECT_EQ(bare->mode, 0u);
    EXPECT_FALSE(Update(bare, WaterTestParams()));  // no reflection without one of modes 1 to 4
}

TEST_F(WaterTest, FramesAnimateInModeOne) {
    EnvWaterParams p = WaterTestParams();
    // With fresnel and bump strength both 0 the parameters ask for mode 1.
    p.fresnel = 0, p.bumpStrength = 0;
    // The literal's own terminator supplies the second zero that ends the name list.
    MapWater* w = Make({}, u"a.dds\0b.dds\0");
    // No elapsed time: the textures are built but the clock stays at 0, so the sums below start
    // from there.
    Update(w, p, 0);
    ASSERT_EQ(w->mode, 1u);
    for (uint32_t i = 0; i < WaterFrameCount; ++i) {
        EXPECT_NE(w->materials[i], nullptr) << i;
        EXPECT_NE(w->frames[i], nullptr) << i;  // solid grey past the two names
    }
    EXPECT_EQ(w->frameNameCount, 2u);
    EXPECT_NE(w->tintTexture, nullptr);
    EXPECT_EQ(w->bumpTexture, nullptr);
    Update(w, p, 0.3f);  // 0.3 s x 32/3 = 3.2 frames
    EXPECT_EQ(WaterShownFrame(), 3u);
    EXPECT_NEAR(WaterAnimationClock(), 3.2f, 1e-4f);
    Update(w, p, 3.0f);  // 32 more frames wrap round: 35.2 mod 32
    EXPECT_EQ(WaterShownFrame(), 3u);
    EXPECT_NEAR(WaterAnimationClock(), 3.2f, 1e-3f);
    // The tint's alpha stays inside 1..254.
    p.color1.a = 255;
    Update(w, p);
    EXPECT_EQ(w->tint.a, 254);
    p.color1.a = 0;
    Update(w, p);
    EXPECT_EQ(w->tint.a, 1);
}

TEST_F(WaterTest, VisibilityAndTheReflectionFlag) {
    MapWater* w = Make();
    EnvWaterParams p = WaterTestParams();
    EXPECT_TRUE(Update(w, p));
    EXPECT_EQ(w->visible, 1u);
    p.color1.a = 0, p.color2.a = 0;
    EXPECT_FALSE(Update(w, p));
    EXPECT_EQ(w->visible, 0u);
    TArray<void*> models;
    WaterAppendModel(w, &models);
    EXPECT_TRUE(models.Empty());
    // Alpha 0 in the first colour and 255 in the second: the surface is drawn, yet no reflection
    // is asked for. Visibility and the reflection flag are therefore separate results.
    p.color2.a = 255;
    EXPECT_FALSE(Update(w, p));
    EXPECT_EQ(w->visible, 1u);
    WaterAppendModel(w, &models);
    EXPECT_EQ(models.Count(), 1u);
    // The level: amplitude 0 keeps the surface at the level (z = -level).
    EXPECT_EQ(WaterGetLevel(w), -20.0f);
}

TEST_F(WaterTest, ARadiusOrNameChangeRebuilds) {
    MapWater* w = Make();
    EnvWaterParams p = WaterTestParams();
    Update(w, p);
    const Handle model = w->model;
    Update(w, p);
    EXPECT_EQ(w->model, model);
    // The disc's vertices depend on the radius, so a new one needs a new model; the repeated
    // Update above shows that equal parameters keep the old one.
    p.radius = 20000;
    Update(w, p);
    EXPECT_NE(w->model, model);
    EXPECT_EQ(w->radius, 20000.0f);
    // The setter drops the model and the mode at once, and the next Update builds them again.
    // Between the two calls the water has no model.
    WaterSetColorTexture(w, u"colour.dds");
    EXPECT_EQ(w->model, nullptr);
    EXPECT_EQ(w->mode, WaterModeNone);
    EXPECT_NE(w->target, nullptr);  // the target survives
    Update(w, p);
    EXPECT_NE(w->model, nullptr);
    EXPECT_EQ(w->colorName, u"colour.dds");
}

TEST_F(WaterTest, TheReflectionPassSetsOneClipPlaneAndRemovesIt) {
    MapWater* w = Make();
    EnvWaterParams p = WaterTestParams();
    // With waves running the surface leaves z = -20, so the plane must follow the current level
    // and not the configured one.
    p.amplitude = 3;
    Update(w, p, 1.5f);
    // Flushes and discards what was recorded so far, so that the commands read below come from the
    // reflection pass alone.
    GrDevValidate(device);
    GrDevSubmit(device);
    Take();
    WaterRenderReflection(w, 0, nullptr);
    GrDevSubmit(device);
    std::vector<std::vector<uint8_t>> planes;
    // In each recorded command the code lies at byte 4. For the clip plane command the plane count
    // follows at byte 12 and the first plane's four floats at byte 16.
    for (const RecBlock& b : Take())
        for (const std::vector<uint8_t>& c : RecCommands(b.bytes)) {
            uint32_t code = 0;
            std::memcpy(&code, c.data() + 4, 4);
            if (code == DdiCmdSetClipPlanes) planes.push_back(c);
        }
    ASSERT_EQ(planes.size(), 2u);
    uint32_t count = 0;
    std::memcpy(&count, planes[0].data() + 12, 4);
    ASSERT_EQ(count, 1u);
    float plane[4];
    std::memcpy(plane, planes[0].data() + 16, 16);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 0);
    EXPECT_EQ(plane[2], -1);
    // Direct3D keeps points where the plane equation is not negative, here z <= level + 1. As up
    // is negative z, that is everything above the water and one unit below it. At level -20 a
    // point at z = -25 gives 25 - 19 = 6 and stays, while z = -10 gives -9 and is cut.
    EXPECT_EQ(plane[3], WaterGetLevel(w) + 1);
    std::memcpy(&count, planes[1].data() + 12, 4);
    EXPECT_EQ(count, 0u);
}

TEST(WaterPrograms, TheArraysAreTheirTexts) {
    // The shader texts are found relative to this source file, so the test needs the source tree
    // at run time and a __FILE__ with forward slashes.
    const std::string dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                            "/../../../src/map/water/shaders/";
    for (uint32_t i = 0; i < WaterProgramCount; ++i) {
        const WaterProgramText p = WaterProgramTextOf(i);
        SCOPED_TRACE(p.name);
        std::ifstream in(dir + p.name);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that cannot be opened reads as empty text, so this stops the test before an empty
        // program is assembled.
        ASSERT_FALSE(text.str().empty());
        std::vector<uint32_t> assembled;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text.str(), &assembled, &error)) << error;
        EXPECT_EQ(assembled, std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << "run tools/watershaders";
    }
}

}  // namespace
