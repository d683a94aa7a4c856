/*
 * Checks how an environment's current settings are mixed from its default settings and the regions
 * around a focus point. Tests fill an EnvChunkWriter, build an Environment with Make, move the
 * focus with Update and then read the current settings and the weighted sky and cloud entries.
 * Numeric fields are blended by weight, while cloud height, water level and sun texture come whole
 * from one source. Later tests cover fades between tagged settings, the fog scale, the fireworks
 * settings and shared names. Changes to a region or to the defaults reach the current settings
 * through another Update.
 */
#include <cmath>
#include <numbers>

#include "map/env/envfixture.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// A region entry for every group, each different from the default entry 0.
EnvChunkWriter EnvBlendWriter() {
    // The writer already holds entry 0 of each group, so the entries added below land at index 1,
    // the one kAll refers to.
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.clouds.push_back({128, 0, 2400, 0, 0, 0});
    w.posts.push_back({128, 0, 64, {0, 0, 0}});
    w.fogs.push_back({{0, 0, 0}, 9000, 19000, -3000, -5000});
    w.lights.push_back({{127, 0, 0}, 0, {0, 0, 0}, 0});
    w.grounds.push_back(EnvNoName);
    w.skies.push_back({0, 1, EnvNoName, EnvNoName, 2, 128, 49152, 16384, 128, 64});
    w.waters.push_back({2, 1, 50, 5, 5, 5, 5, 5, 5, 4.5f, 4, 4.5f, {0, 0, 0, 0}, {0, 0, 0, 0}, EnvNoName, EnvNoName});
    w.winds.push_back({64, 0, 0, 128});
    return w;
}
// One entry index per group, in the order in which EnvBlendWriter fills them: clouds first, fog
// third, water seventh.
constexpr EnvWIndices kAll{{1, 1, 1, 1, 1, 1, 1, 1}};
// Index 0 means the default entry, so a region built from this differs from the defaults in its
// fog alone.
constexpr EnvWIndices kFogOnly{{0, 0, 1, 0, 0, 0, 0, 0}};
const std::u16string kNames = EnvDependencyList({u"sky.dds", u"sun.dds", u"third.dds"});

// Sorted by key so that comparisons don't depend on the order in which entries were collected. Key
// -1 stands for the default settings, and other keys are region numbers.
std::vector<std::pair<int32_t, float>> EnvEntriesOf(const TArray<EnvEntry>& entries) {
    std::vector<std::pair<int32_t, float>> out;
    for (const EnvEntry& e : entries) out.push_back({e.key, e.weight});
    std::sort(out.begin(), out.end());
    return out;
}

// Blended fields: each the mix of region and default by the weight.
struct EnvMixField {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    float (*get)(const EnvSettings&);
};
// Leaves out values that are not mixed, such as cloud height, water level and sun angle; the tests
// check those separately.
const EnvMixField kMixFields[] = {
    {"post level", [](const EnvSettings& s) { return s.post.level; }},
    {"post first", [](const EnvSettings& s) { return s.post.first; }},
    {"post red", [](const EnvSettings& s) { return float(s.post.color.r); }},
    {"fog blue", [](const EnvSettings& s) { return float(s.fog.color.b); }},
    {"fog red", [](const EnvSettings& s) { return float(s.fog.color.r); }},
    {"fog start", [](const EnvSettings& s) { return s.fog.start; }},
    {"fog end", [](const EnvSettings& s) { return s.fog.end; }},
    {"haze low", [](const EnvSettings& s) { return s.fog.hazeLow; }},
    {"haze high", [](const EnvSettings& s) { return s.fog.hazeHigh; }},
    {"ambient intensity", [](const EnvSettings& s) { return s.light.ambientIntensity; }},
    {"sun intensity", [](const EnvSettings& s) { return s.light.sunIntensity; }},
    {"horizon size", [](const EnvSettings& s) { return s.sky.horizonSize; }},
    {"haze offset", [](const EnvSettings& s) { return s.sky.hazeOffset; }},
    {"haze fall-off", [](const EnvSettings& s) { return s.sky.hazeFalloff; }},
    {"cloud scroll 1", [](const EnvSettings& s) { return s.sky.scroll1; }},
    {"sun size", [](const EnvSettings& s) { return s.sky.sunSize; }},
    {"water amplitude", [](const EnvSettings& s) { return s.water.amplitude; }},
    {"water projection", [](const EnvSettings& s) { return s.water.projection; }},
    {"water colour 1 alpha", [](const EnvSettings& s) { return float(s.water.color1.a); }},
    {"wind azimuth", [](const EnvSettings& s) { return s.wind.azimuth; }},
    {"wind speed", [](const EnvSettings& s) { return s.wind.speed; }},
};

// Takes any two settings, not just a region and the default: the test with two full regions passes
// the second region as def.
void EnvExpectMix(const EnvSettings& got, const EnvSettings& region, const EnvSettings& def, float w,
                  bool colourBytes = true) {
    for (const EnvMixField& f : kMixFields) {
        const float want = w * f.get(region) + (1 - w) * f.get(def);
        // Byte-sized colour channels are recognised by the field's name. A new one whose name
        // lacks red, blue and alpha would be compared without rounding.
        const bool byte = std::string(f.name).find("red") != std::string::npos ||
                          std::string(f.name).find("blue") != std::string::npos ||
                          std::string(f.name).find("alpha") != std::string::npos;
        // The tolerance grows with the value: about 0.001 near zero and about 9 for a fog start of
        // 9000.
        EXPECT_NEAR(f.get(got), byte && colourBytes ? std::nearbyint(want) : want, 1e-3f * (1 + std::fabs(want)))
            << f.name;
    }
}

// A circle of outer radius 11 and inner radius 5 at the origin: at (4, 9) it weighs
// (121 - 97) / (121 - 25) = 0.25 exactly.
constexpr EnvWRegion EnvCircle(EnvWIndices idx, int32_t x = 0, int32_t y = 0) { return {idx, x, y, 5, 11}; }

using EnvBlendTest = EnvTest;

// The region lies around (3000, 3000) with an outer radius of 11, far from the focus at the
// origin. The default is then the single entry, with weight 1.
TEST_F(EnvBlendTest, WithoutARegionTheCurrentSettingsAreTheDefault) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kAll, 3000, 3000));
    Environment* env = Make(w);
    Update(env, 0, 0);
    EnvExpectMix(env->current, env->defaults.s, env->defaults.s, 0);
    EXPECT_EQ(env->current.cloud.height, env->defaults.s.cloud.height);
    EXPECT_EQ(EnvEntriesOf(env->sky.entries), (std::vector<std::pair<int32_t, float>>{{-1, 1.0f}}));
    EXPECT_EQ(EnvEntriesOf(env->clouds.entries), (std::vector<std::pair<int32_t, float>>{{-1, 1.0f}}));
}

// At (4, 9) the region gets 0.25 and the default keeps the other 0.75. Values that can't be mixed
// still come from the region, despite its smaller weight.
TEST_F(EnvBlendTest, OneRegionOfAQuarterWeightMixesEveryGroup) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kAll));
    Environment* env = Make(w, kNames.c_str());
    Update(env, 4, 9);
    const EnvSettings& region = env->regions[0]->s;
    EnvExpectMix(env->current, region, env->defaults.s, 0.25f);
    // The sun angle stays the default's even when the region's differs.
    env->regions[0]->s.light.sunAngle = 1.0f;
    // The changed sun angle could reach the current settings only through a new update, so without
    // this call the check below would prove nothing.
    Update(env, 4, 9);
    EXPECT_EQ(env->current.light.sunAngle, env->defaults.s.light.sunAngle);
    EXPECT_EQ(EnvEntriesOf(env->sky.entries), (std::vector<std::pair<int32_t, float>>{{-1, 0.75f}, {0, 0.25f}}));
    EXPECT_EQ(EnvEntriesOf(env->clouds.entries), (std::vector<std::pair<int32_t, float>>{{-1, 0.75f}, {0, 0.25f}}));
    // The best sources are the region: its cloud layer, sun texture and water level.
    EXPECT_EQ(env->current.cloud.height, 2400.0f);
    EXPECT_EQ(env->current.sky.sunTexture, region.sky.sunTexture);
    EXPECT_EQ(env->current.water.level, 50.0f);
    EXPECT_EQ(env->current.water.kind, 2u);
}

// The focus is inside both inner radii, so each region has full weight and the two are scaled to
// 0.5. No entry with key -1 is left, so the default takes no part. On equal weights region 0
// supplies the cloud height, 2400 rather than 800, and the water level, 50 rather than 70.
TEST_F(EnvBlendTest, TwoFullRegionsAverageAndTheFirstCollectedWinsATie) {
    EnvChunkWriter w = EnvBlendWriter();
    // Becomes cloud entry 2, which the second region picks with the first number of its index
    // list.
    w.clouds.push_back({255, 0, 800, 0, 0, EnvNoName});
    // A copy of entry 1 whose level alone is changed below, so the mixed water fields agree and
    // the level shows which region was chosen.
    w.waters.push_back(w.waters[1]);
    w.waters.back().level = 70;
    w.regions.push_back({kAll, 0, 0, 100, 200});
    w.regions.push_back({{{2, 1, 1, 1, 1, 1, 2, 1}}, 0, 0, 100, 200});
    Environment* env = Make(w);
    Update(env, 10, 10);
    EnvExpectMix(env->current, env->regions[0]->s, env->regions[1]->s, 0.5f);
    EXPECT_EQ(EnvEntriesOf(env->clouds.entries), (std::vector<std::pair<int32_t, float>>{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(EnvEntriesOf(env->sky.entries), (std::vector<std::pair<int32_t, float>>{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(env->current.cloud.height, 2400.0f);
    EXPECT_EQ(env->current.water.level, 50.0f);
}

// Checks that a region mixes just the groups it has flags for; the others must equal the default
// exactly, not nearly.
TEST_F(EnvBlendTest, AFogOnlyRegionShiftsOnlyTheFog) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kFogOnly));
    Environment* env = Make(w);
    Update(env, 4, 9);
    const EnvSettings& d = env->defaults.s;
    EXPECT_EQ(env->regions[0]->s.flags, EnvFlagFog);
    // 2250 + 3750 = 6000.
    EXPECT_EQ(env->current.fog.start, 0.25f * 9000 + 0.75f * 5000);
    EXPECT_EQ(env->current.fog.color, (EnvColor{96, 96, 72}));
    EXPECT_EQ(env->current.post.level, d.post.level);
    EXPECT_EQ(env->current.light.sunIntensity, d.light.sunIntensity);
    EXPECT_EQ(env->current.wind.speed, d.wind.speed);
    EXPECT_EQ(env->current.sky.horizonSize, d.sky.horizonSize);
    EXPECT_EQ(EnvEntriesOf(env->sky.entries), (std::vector<std::pair<int32_t, float>>{{-1, 1.0f}}));
}

// The outer edge still belongs to the region: at (11, 0) the weight is (121 - 121) / 96 = 0 and
// the call returns true, while 11.01 is outside. A region that applies can thus supply unmixed
// values without changing the blended ones.
TEST_F(EnvBlendTest, AFocusOnTheOuterRadiusWeighsNothingYetSuppliesTheCloudLayer) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kAll));
    Environment* env = Make(w);
    float weight = -1;
    ASSERT_TRUE(EnvRegionWeight(*env->regions[0], {11, 0}, &weight));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_FALSE(EnvRegionWeight(*env->regions[0], {11.01f, 0}, &weight));
    Update(env, 11, 0);
    EnvExpectMix(env->current, env->defaults.s, env->defaults.s, 0);
    EXPECT_EQ(env->current.cloud.height, 2400.0f);
    // The region stays in the list with weight 0, so code that reads the entries must expect zero
    // weights.
    EXPECT_EQ(EnvEntriesOf(env->clouds.entries), (std::vector<std::pair<int32_t, float>>{{-1, 1.0f}, {0, 0.0f}}));
}

TEST_F(EnvBlendTest, RegionWeights) {
    EnvRegion poly;
    poly.s = EnvDefaultSettings();
    for (Vec2 p : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}, Vec2{0, 100}}) poly.polygon.Add(p);
    // For a polygon this holds the square of the border's width, 20 * 20. A point 10 inside the
    // edge weighs 100 / 400 = 0.25.
    poly.s.inner = 400;  // a border 20 wide
    EnvRegion circle;
    circle.s = EnvDefaultSettings();
    // These are squared radii, so 100 means a radius of 10. With both equal, the usual formula
    // would divide by zero, and the weight has to be 1 without it.
    circle.s.inner = circle.s.outer = 100;  // no border: whole up to the edge
    struct Case {
        const EnvRegion* region;
        Vec2 at;
        bool applies;
        float weight;
    } cases[] = {
        {&poly, {10, 50}, true, 0.25f},   // m = 100 of 400
        {&poly, {50, 50}, true, 1.0f},    // min(1, 2500 / 400)
        {&poly, {-1, 50}, false, 0},      // outside
        {&circle, {10, 0}, true, 1.0f},   // on the edge of a circle without border
        {&circle, {0, 5}, true, 1.0f},
    };
    for (const Case& c : cases) {
        float w = -1;
        EXPECT_EQ(EnvRegionWeight(*c.region, c.at, &w), c.applies) << c.at.x << ", " << c.at.y;
        if (c.applies) {
            EXPECT_FLOAT_EQ(w, c.weight) << c.at.x << ", " << c.at.y;
        }
        // Also checked where the region doesn't apply, so even then no infinity or NaN may be left
        // in the output.
        EXPECT_TRUE(std::isfinite(w));
    }
    // Without a border a polygon has full weight right up to its edge. At (1, 1) the earlier
    // border would have given 1 / 400.
    poly.s.inner = 0;
    float w = 0;
    ASSERT_TRUE(EnvRegionWeight(poly, {1, 1}, &w));
    EXPECT_EQ(w, 1.0f);
}

// ---- fades, fog scale and the fireworks night ----

TEST_F(EnvBlendTest, ATagWithFlagZeroNeverBlendsButFadesCopyIt) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kAll));
    // Ties tag 5 to region 0. With these values the region stays out of the blend even at (4, 9),
    // where it would otherwise weigh 0.25 and move the fog start from 5000 to 6000.
    w.tags.push_back({5, 0, 1});
    Environment* env = Make(w);
    Update(env, 4, 9);
    EXPECT_EQ(env->current.fog.start, 5000.0f);
    // No tag 9: the default settings receive the region's groups, keeping their flags.
    EnvFade(env, 9, 5, 2.0f);
    EXPECT_EQ(env->defaults.s.fog.start, 9000.0f);
    // The flags are not part of what a fade copies; the default settings must keep all their bits.
    EXPECT_EQ(env->defaults.s.flags, 0xFFFFFFFFu);
    // The key -2 marks the sky as needing a rebuild; the clouds carry the same mark. A fade sets
    // both, since the blended entries may no longer fit the new settings.
    EXPECT_EQ(env->sky.key, -2);
    EXPECT_EQ(env->clouds.key, -2);
    Update(env, 0, 0);
    EXPECT_EQ(env->current.fog.start, 9000.0f);
}

// EnvFade takes the target tag before the source tag. Tag 3 names region 0, and tag 7, with 0xFFFF
// in place of a region number, names the default settings.
TEST_F(EnvBlendTest, FadeEdges) {
    EnvChunkWriter w = EnvBlendWriter();
    w.regions.push_back(EnvCircle(kAll));
    w.tags.push_back({3, 0, 0});
    w.tags.push_back({7, 0xFFFF, 0});
    Environment* env = Make(w, kNames.c_str());
    Update(env, 0, 0);
    EXPECT_EQ(env->defaults.tag, EnvFindTag(env, 7));
    {
        // The block ends the log capture before the remaining fades run.
        LogLines log(2);
        EnvFade(env, 3, 42, 0);
        EXPECT_EQ(log.Count("EnvFade() could not find tagged environment 42"), 1);
        // A missing source leaves the target as it was and logs a line. A missing target behaves
        // differently: as the test before this one shows, the default settings then receive the
        // copy.
        EXPECT_EQ(env->regions[0]->s.fog.start, 9000.0f);
    }
    // The same tag twice: nothing copied, sky and clouds rebuilt.
    ASSERT_NE(env->sky.key, -2);
    EnvFade(env, 3, 3, 0);
    EXPECT_EQ(env->regions[0]->s.fog.start, 9000.0f);
    EXPECT_EQ(env->sky.key, -2);
    EXPECT_EQ(env->clouds.key, -2);
    // A source tag naming the default settings copies from them.
    EnvFade(env, 3, 7, 0);
    EXPECT_EQ(env->regions[0]->s.fog.start, 5000.0f);
    EXPECT_EQ(env->regions[0]->s.sky.sunTexture, nullptr);
    // Not the default's 0xFFFFFFFF, so the source's flags were not copied along with its groups.
    EXPECT_EQ(env->regions[0]->s.flags, 0x1EFu);
}

// The scale is set before any environment exists, so it is shared state and not part of one. A
// request for 0.05 is raised to 0.1, and 1.8 gives a draw distance of 1.8 * 15000 = 27000.
TEST_F(EnvBlendTest, FogScaleHasAFloor) {
    EnvSetFogScale(0.05f);
    EXPECT_EQ(EnvGetFogScale(), 0.1f);
    EnvSetFogScale(1.8f);
    Environment* env = Make(EnvBlendWriter());
    Update(env, 0, 0);
    EXPECT_FLOAT_EQ(EnvGetDrawDistance(env), 1.8f * 15000);
}

TEST_F(EnvBlendTest, FireworksNightWithoutAShow) {
    Environment* env = Make(EnvBlendWriter(), kNames.c_str());
    // A full copy taken before the start, which overwrites the default settings in place; the
    // checks after the stop compare against it.
    const EnvSettings before = env->defaults.s;
    const char16_t* six[6] = {u"1", u"2", u"3", u"4", u"sky.dds", u"6"};
    EnvFireworksStop(env);  // no show: nothing happens
    EXPECT_EQ(env->defaults.s.light.sunIntensity, before.light.sunIntensity);
    EnvFireworksStart(env, six, 1);
    // Compares the exact bits, about 0.896, so even a difference in the last place of the
    // calculation is noticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(env->defaults.s.light.sunIntensity), 0x3F65666Bu);
    EXPECT_EQ(env->defaults.s.light.ambient, (EnvColor{118, 116, 105}));
    EXPECT_EQ(env->defaults.s.fog.color, (EnvColor{0, 0, 0}));
    EXPECT_EQ(env->defaults.s.sky.sunSize, 0.0f);
    EXPECT_EQ(env->defaults.s.post.level, 0.6f);
    // A second start keeps the first saved settings.
    env->defaults.s.fog.start = 1;
    EnvFireworksStart(env, six, 1);
    // The fog start was set to 1 between the two starts. Had the second start saved again, the 1
    // would be here and the stop would restore the wrong settings.
    EXPECT_EQ(env->saved.fog.start, before.fog.start);
    EnvFireworksStop(env);
    EXPECT_EQ(env->defaults.s.light.sunIntensity, before.light.sunIntensity);
    EXPECT_EQ(env->defaults.s.fog.start, before.fog.start);
    EXPECT_FALSE(env->showRunning);
}

// Both spellings give the same pointer, and the text keeps the spelling that was interned first.
// Each intern counts as one reference and needs its own release; after two releases the count is
// 0. A null name gives null back, while releasing a name that was never interned is fatal.
TEST_F(EnvBlendTest, NamesAreInternedCaseBlind) {
    const char16_t* a = EnvInternName(u"Sky\\Base.dds");
    const char16_t* b = EnvInternName(u"SKY\\base.DDS");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::u16string(b), u"Sky\\Base.dds");
    EXPECT_EQ(EnvNameRefs(a), 2u);
    EnvReleaseName(a);
    EnvReleaseName(b);
    EXPECT_EQ(EnvNameRefs(u"sky\\base.dds"), 0u);
    EXPECT_EQ(EnvInternName(nullptr), nullptr);
    EXPECT_FATAL(EnvReleaseName(u"never interned"), "EnvReleaseName: name not interned");
}

}  // namespace
