/*
 * Tests the sky from its geometry and blend arithmetic up to environments rendered on a recording
 * device. The capability flags and shader quality are chosen before an environment is made, then
 * the update weighs the sky entries and builds the models, and the render fills in the scales and
 * lists what is drawn. The same scene goes through the programmed and the fixed-function material,
 * which differ in the horizon layer. The last tests cover the lights and compare the stored shader
 * arrays with their source texts.
 */
#include <cmath>
#include <fstream>
#include <sstream>
#include <numbers>

#include "base/time/handle.h"
#include "graphics/light/grlight_internal.h"
#include "graphics/model/grmodel.h"
#include "graphics/support/gfxtest.h"
#include "map/env/envfixture.h"
#include "map/env/envskymat.h"
#include "oslayer/d3d/d3dshader.h"
#include "support/fatal.h"

namespace {

constexpr float kSkyPi = std::numbers::pi_v<float>;

TEST(EnvSkyGeometry, TheDomeFollowsTheRingTable) {
    std::vector<EnvSkyVertex> v(EnvDomeRings * EnvDomeRingVertices);
    EnvSkyDomeVertices(1000, v.data());
    // Ring: height factor, radius factor, v, grey level.
    const struct {
        uint32_t ring;
        float h, r, tv;
        uint32_t grey;
    } rows[] = {{0, 0, 1, 1, 1},         {1, 0.03125f, 1, 0.96875f, 1}, {4, 0.25f, 1, 0.75f, 15},
                {5, 1, 1, 0.25f, 143},   {6, 1, 0.5f, 0.125f, 195},    {10, 1, 0, 0.001953125f, 254}};
    for (const auto& row : rows) {
        // The first, an inner and the last vertex of a ring. With 23 steps for 24 vertices,
        // vertices 0 and 23 share a place but have u = 1 and u = 0, so the texture meets itself at
        // the seam without running back across a quad.
        for (uint32_t i : {0u, 6u, 23u}) {
            const EnvSkyVertex& x = v[row.ring * 24 + i];
            const float a = 2 * kSkyPi * float(i) / 23;
            EXPECT_NEAR(x.position.x, std::cos(a) * row.r * 1000, 1e-2f) << row.ring << " " << i;
            EXPECT_NEAR(x.position.y, std::sin(a) * row.r * 1000, 1e-2f);
            // Up is -z, so the dome's height comes out negative.
            EXPECT_EQ(x.position.z, -row.h * 1000);
            EXPECT_EQ(x.color, 0xFF000000u | row.grey * 0x010101u) << row.ring;
            EXPECT_FLOAT_EQ(x.u, 1 - float(i) / 23);
            EXPECT_EQ(x.v, row.tv);
        }
    }
    std::vector<uint16_t> idx(EnvDomeIndexCount);
    EnvSkyDomeIndices(idx.data());
    // The ring table's quads, wound to face the eye inside the dome.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 12),
              (std::vector<uint16_t>{0, 1, 25, 0, 25, 24, 1, 2, 26, 1, 26, 25}));
    // The last quad joins ring 9 to ring 10: 9 x 24 + 22 = 238, with 262 above it. A ring has 23
    // quads and no closing one, since its end vertices already coincide.
    EXPECT_EQ(std::vector<uint16_t>(idx.end() - 6, idx.end()), (std::vector<uint16_t>{238, 239, 263, 238, 263, 262}));
}

TEST(EnvSkyGeometry, WeightsScalesAndTheCameraLight) {
    TArray<EnvEntry> entries;
    for (EnvEntry e : {EnvEntry{3, 0.2f}, EnvEntry{1, 0.5f}, EnvEntry{-1, 0.3f}}) entries.Add(e);
    // The 0.2 entry is dropped, and the others are sorted by weight and scaled to sum to 1: 0.5 /
    // 0.8 = 0.625 and 0.3 / 0.8 = 0.375.
    EnvKeepTwoHeaviest(&entries);
    ASSERT_EQ(entries.Count(), 2u);
    EXPECT_EQ(entries[0].key, 1);
    EXPECT_FLOAT_EQ(entries[0].weight, 0.625f);
    EXPECT_EQ(entries[1].key, -1);
    EXPECT_FLOAT_EQ(entries[1].weight, 0.375f);
    EXPECT_EQ(EnvPackKeys(entries), int32_t((1u << 8) | 0xFFFFFFFFu));
    float haze[4];
    EnvSkyHazeScale(0, 0, haze);
    // A fall-off of 0 would divide by zero, so the scale ends at 1e8; 0.25 gives the plain
    // reciprocal 4.
    EXPECT_EQ(haze[0], 1e8f);
    EnvSkyHazeScale(0.25f, 0.5f, haze);
    EXPECT_EQ(haze[0], 4.0f);
    EXPECT_EQ(haze[1], -0.25f);
    // 0.975 is a ceiling: a size of 255 / 256 gives the same value in the render test below.
    EXPECT_FLOAT_EQ(EnvSkyHorizonScale(1.0f), 0.975f);
    EXPECT_FLOAT_EQ(EnvSkyHorizonScale(0.5f), 0.75f);
    // Looking along +x the camera light comes from behind and above (up is -z).
    const Vec3 d = EnvCameraLightDirection({1, 0, 0});
    EXPECT_NEAR(d.x, -0.5f, 1e-6f);
    EXPECT_NEAR(d.y, 0, 1e-6f);
    EXPECT_NEAR(d.z, -std::sqrt(3.0f) / 2, 1e-6f);
    // Always pi/3 away from the reversed view, for any view.
    const Vec3 v{0.6f, 0.48f, 0.64f};
    const Vec3 c = EnvCameraLightDirection(v);
    // The view has length 1 (0.36 + 0.2304 + 0.4096), so the dot product is the cosine itself, and
    // cos(pi / 3) = 0.5.
    EXPECT_NEAR(-(c.x * v.x + c.y * v.y + c.z * v.z), 0.5f, 1e-5f);
}

// Environments on a recording device whose capability flags the test chooses.
class EnvSkyTest : public GfxTest {
protected:
    void SetUp() override {
        // The base class comes first because Device() relies on its setup. The device is made the
        // default before a test creates any environment.
        GfxTest::SetUp();
        device = Device();
        GrDevSetDefault(device);
    }
    void TearDown() override {
        // Environments go before the base class tears down the device they were made on.
        for (Environment* e : envs) EnvDestroy(e);
        envs.clear();
        GfxTest::TearDown();
    }
    void Caps(uint32_t caps) {
        // Value 19 of mode 0 holds the capability flags. The mode is set again afterwards so that
        // the device takes them up, and this has to happen before Make.
        GrDevSetModeValue(device, 0, 19, caps);
        GrDevSetMode(device, 0);
    }
    Environment* Make(const EnvChunkWriter& w, const char16_t* deps) {
        Environment* e = EnvTestRead(w, deps);
        EXPECT_NE(e, nullptr);
        EnvActivate(e, kEnvTestRect, nullptr, nullptr);
        envs.push_back(e);
        return e;
    }
    HGrDevice device = nullptr;
    std::vector<Environment*> envs;
};

const std::u16string kSkyNames = EnvDependencyList({u"base.dds", u"clouds.dds", u"layer.dds", u"sun.dds"});

EnvChunkWriter EnvSkyWriter() {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    // The default sky uses all four names and has a horizon size of 255 and a sun size of 26. The
    // second entry has no names, a sun size of 0 and a haze fall-off of 128, so each difference
    // can be seen in the blend.
    w.skies[0] = {255, 0, 1, 2, 3, 0, 32768, 32768, 26, 0};
    w.skies.push_back({128, 0, EnvNoName, EnvNoName, EnvNoName, 128, 32768, 32768, 0, 0});
    // Index 5 selects the sky entry. The region lies at the origin with radii 5 and 11.
    w.regions.push_back({{{0, 0, 0, 0, 0, 1, 0, 0}}, 0, 0, 5, 11});
    return w;
}

TEST_F(EnvSkyTest, BothPathsBlendTwoEntries) {
    for (uint32_t caps : {0x808000u, 0u}) {
        SCOPED_TRACE(caps);
        Caps(caps);
        Environment* env = Make(EnvSkyWriter(), kSkyNames.c_str());
        // Outside the region: one entry, no weights sent, the default's sun.
        EnvUpdate(env, nullptr, 0, {3000, 3000, 0}, {1, 0, 0});
        EXPECT_EQ(env->sky.programmed, caps ? 1u : 0u);
        EXPECT_EQ(env->sky.horizonModel != nullptr, caps != 0);
        EXPECT_EQ(env->sky.blendWeights[0], 0.0f);
        TArray<void*> models;
        EnvRender(env, {0, 0, -500}, &models);
        ASSERT_FALSE(models.Empty());
        EXPECT_EQ(models[0], env->sky.dome);
        ASSERT_NE(env->sky.sunModel, nullptr);
        // The dome leads the list and the sun closes it; the horizon layer, where there is one,
        // comes between them.
        EXPECT_EQ(models[models.Count() - 1], env->sky.sunModel);
        // The horizon layer on the programmed path: size 255/256 scales by 0.975.
        EXPECT_EQ(models.Count(), caps ? 3u : 2u);
        EXPECT_FLOAT_EQ(env->sky.horizonScale, caps ? 0.975f : 0.0f);
        EXPECT_EQ(env->sky.hazeScale[0], 1e8f);
        // In the region: two entries cross-faded; the region is the best sky source
        // and has no sun.
        EnvUpdate(env, nullptr, 0, {4, 9, 0}, {1, 0, 0});
        ASSERT_EQ(env->sky.entries.Count(), 2u);
        // The weight runs on squared distances: (4, 9) lies at 97 between 25 and 121, so the
        // region gets (121 - 97) / (121 - 25) = 0.25. The default keeps 0.75 and comes first as
        // the heavier entry.
        EXPECT_EQ(env->sky.blendWeights[0], 0.75f);
        EXPECT_EQ(env->sky.blendWeights[1], 0.25f);
        EXPECT_EQ(env->sky.sunModel, nullptr);
        models.Truncate(0);
        EnvRender(env, {0, 0, -500}, &models);
        // The blended haze fall-off 0.25 x 0.5 gives 1 / 0.125^2.
        EXPECT_FLOAT_EQ(env->sky.hazeScale[0], 64.0f);
    }
}

// A Direct3D 9 device at shader quality 0 draws material data by its stages, under
// the distance fog: the dome then takes the fixed-function material (no horizon layer,
// scroll by texture transform) and takes its programs again when the quality rises.
// The Direct3D 8 device (0x200) keeps its programs at any quality.
TEST_F(EnvSkyTest, ShaderQualityZeroDrawsTheFixedFunctionDome) {
    struct Case {
        uint32_t caps, quality, staged;
    };
    const Case kCases[] = {{0x808000u, 3, 0}, {0x808000u, 0, 1}, {0x808200u, 0, 0}, {0u, 3, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << " quality " << c.quality);
        Caps(c.caps);
        // Value 9 holds the shader quality. It is read at each update, so the change further down
        // needs no new mode.
        GrDevSetModeValue(device, 0, 9, c.quality);
        Environment* env = Make(EnvSkyWriter(), kSkyNames.c_str());
        EnvUpdate(env, nullptr, 0, {3000, 3000, 0}, {1, 0, 0});
        EXPECT_EQ(env->sky.staged, c.staged);
        TArray<void*> models;
        EnvRender(env, {0, 0, -500}, &models);
        EXPECT_EQ(models.Count(), c.staged ? 2u : 3u);
        // Without capabilities the dome stays staged at any quality, and with 0x200 it stays
        // programmed, so a change of quality has nothing to show for these.
        if (!c.caps || c.caps & 0x200) continue;
        // The quality changes while the map stays: the next update rebuilds the dome.
        GrDevSetModeValue(device, 0, 9, c.quality ? 0 : 3);
        EnvUpdate(env, nullptr, 0, {3000, 3000, 0}, {1, 0, 0});
        // Both directions are covered: quality 3 to 0 loses the horizon model, and 0 to 3 brings
        // it back.
        EXPECT_EQ(env->sky.staged, 1 - c.staged);
        models.Truncate(0);
        EnvRender(env, {0, 0, -500}, &models);
        EXPECT_EQ(models.Count(), c.staged ? 3u : 2u);
    }
}

TEST_F(EnvSkyTest, SunSizeZeroOrNoTextureGivesNoSun) {
    EnvChunkWriter w = EnvSkyWriter();
    w.skies[0].sunSize = 0;
    Environment* env = Make(w, kSkyNames.c_str());
    EnvUpdate(env, nullptr, 0, {3000, 3000, 0}, {1, 0, 0});
    EXPECT_EQ(env->sky.sunModel, nullptr);
    // Starts again from the full writer so that the missing texture name is the sole reason for
    // the missing sun.
    w = EnvSkyWriter();
    w.skies[0].sun = EnvNoName;
    env = Make(w, kSkyNames.c_str());
    EnvUpdate(env, nullptr, 0, {3000, 3000, 0}, {1, 0, 0});
    EXPECT_EQ(env->sky.sunModel, nullptr);
}

// Looks into the light behind a handle. The pointer is borrowed: the handle stays with the
// environment, so no close belongs to it.
GrLight* EnvTestLight(HGrLight h) { return HandleGetAs<GrLight>(h, HandleKey("grlt")); }

TEST_F(EnvSkyTest, TheSunAngleAloneReaimsBothSunLights) {
    Environment* env = Make(EnvSkyWriter(), kSkyNames.c_str());
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {1, 0, 0});
    GrLight* sun = EnvTestLight(env->lights.sun);
    GrLight* zoneSun = EnvTestLight(env->lights.zoneSun);
    ASSERT_TRUE(sun && zoneSun);
    float diffuse[3];
    // Copied out because the update below works on the same light objects, and a pointer would
    // then compare the colour with itself.
    std::copy(sun->diffuse, sun->diffuse + 3, diffuse);
    EnvLightGroup previous = env->current.light, next = previous;
    // Only the angle differs between the two groups, so an update that looked just at colours and
    // intensities would leave the lights where they were. A quarter turn aims them along +z,
    // straight down.
    next.sunAngle = kSkyPi / 2;
    EnvLightUpdate(&env->lights, {1, 0, 0}, previous, next);
    for (GrLight* l : {sun, zoneSun}) {
        // The engine normalises with a table: within half a percent.
        EXPECT_NEAR(l->vector[0], 0, 5e-3f);
        EXPECT_NEAR(l->vector[2], 1, 5e-3f);
        EXPECT_EQ(std::vector<float>(l->diffuse, l->diffuse + 3), std::vector<float>(diffuse, diffuse + 3));
    }
    // The camera light follows the view every frame.
    GrLight* camera = EnvTestLight(env->lights.camera);
    // Previous and next are equal here, so the camera light has to move for the view alone.
    EnvLightUpdate(&env->lights, {0, 1, 0}, next, next);
    const Vec3 want = EnvCameraLightDirection({0, 1, 0});
    EXPECT_NEAR(camera->vector[1], want.y, 5e-3f);
    EXPECT_NEAR(camera->vector[2], want.z, 5e-3f);
    EXPECT_FATAL(EnvSelectLightZone(env, 3), "EnvSelectLightZone: selector other than 0, 1 or 2");
}

TEST(EnvSkyPrograms, TheArraysAreTheirTextsAndTranslate) {
    // The path starts from this source file's own directory, so the test needs the source tree in
    // place when it runs.
    const std::string dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                            "/../../../src/map/env/shaders/";
    for (uint32_t i = 0; i < EnvSkyProgramCount; ++i) {
        const EnvSkyProgramText p = EnvSkyProgramOf(i);
        SCOPED_TRACE(p.text);
        std::ifstream in(dir + p.text);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened leaves the text empty, which stops the test here instead
        // of in the assembler.
        ASSERT_FALSE(text.str().empty());
        std::vector<uint32_t> assembled;
        std::string error;
        ASSERT_TRUE(D3dShaderAssemble(text.str(), &assembled, &error)) << error;
        // The compiled-in tokens must match a fresh assembly of the text word for word, so a
        // change to a text requires the arrays to be generated again.
        EXPECT_EQ(assembled, std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << "run tools/skyshaders";
        D3dShaderProgram program;
        ASSERT_TRUE(D3dShaderDecode(p.tokens, p.words, true, &program, &error)) << error;
        D3dShaderGlslOptions options;
        for (uint8_t& kind : options.samplerKind) kind = 2;
        // Usage 0 is bound to location 0 and other usages to -1.
        options.inputLocation = [](uint8_t usage, uint8_t) { return usage == 0 ? 0 : -1; };
        std::string glsl;
        EXPECT_TRUE(D3dShaderTranslate(program, options, &glsl, &error)) << error;
    }
    // Both horizon settings with one and two entries make four materials. The size is only a lower
    // bound; the contents are not compared.
    for (bool horizon : {false, true})
        for (uint32_t entries : {1u, 2u}) EXPECT_GT(EnvSkyMaterialData(horizon, entries).size(), 64u);
}

}  // namespace
