/*
 * Tests the reading of environment chunks: the writer's bytes are checked against a literal layout
 * first, so that later tests can rely on the writer to build their input. Good chunks are read
 * into a default record plus regions, tags and polygons, and their stored integers are compared
 * with the decoded values. Bad or shortened chunks must yield no environment and a log line. The
 * fixture counts names before and after each test, so a name reference that a read leaves behind
 * fails the test even where the result looks right.
 */
#include <cmath>
#include <numbers>

#include "map/env/envfixture.h"
#include "support/loglines.h"

namespace {

using EnvDataTest = EnvTest;
constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> EnvDataVec(const EnvChunkWriter& w) {
    TArray<uint8_t> b = EnvTestBytes(w);
    return {b.begin(), b.end()};
}

// Refused, destroyed whole (every name reference released) and logged.
void EnvExpectRefused(const std::vector<uint8_t>& bytes, const char* why, const char16_t* deps = nullptr) {
    // The log is opened before the read so that it catches the reader's lines.
    LogLines log(2);
    Environment* env = EnvReadData(uint32_t(bytes.size()), bytes.data(), deps);
    EXPECT_EQ(env, nullptr) << why;
    // An environment that was wrongly accepted is still destroyed; otherwise its names would fail
    // the fixture's count as well and hide the real cause.
    if (env) EnvDestroy(env);
    EXPECT_GE(log.Count("EnvReadData"), 1) << why;
}

TEST_F(EnvDataTest, TheWriterPutsTheBytesOfTheLayout) {
    const std::vector<uint8_t> bytes = EnvDataVec(EnvChunkWriterWithDefaults());
    const std::vector<uint8_t> head = {
        0x30, 0x10, 0x99, 0x92, 0x10, 0x00, 0x01, 0x00,        // magic, version 0x00010010
        0x00, 0x01, 0x00,                                      // tag 0, one entry
        0xFF, 0x00, 0x40, 0x06, 0x00, 0x00, 0x33, 0x80, 0xFF, 0xFF,  // opacity, fade, 1600, repeat, scroll, no name
        0x01, 0x01, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,  // tag 1: level, second, first, colour
    };
    // Guards the iterator arithmetic below, which would run past the end of a shorter vector.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
    // Tag 8 (16 index bytes and the sun angle), tag 9 and 11 empty, then the end.
    const std::vector<uint8_t> tail = {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20,
                                       0x09, 0, 0, 0x0B, 0, 0, 0xFF};
    // Compared from the end backwards, so the tables between head and tail may change size without
    // touching this check.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - tail.size(), bytes.end()), tail);
}

TEST_F(EnvDataTest, TheDefaultRecordReadsItsEntries) {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    // Angles are stored in 256ths of a turn: 64 x 2 pi / 256 = pi / 2. A gust of 128 reads as 128
    // / 256 = 0.5.
    w.winds[0] = {64, 128, 128, 2};
    w.sunAngle = 64;
    Environment* env = Make(w);
    const EnvSettings& d = env->defaults.s;
    EXPECT_EQ(d.flags, 0xFFFFFFFFu);
    EXPECT_EQ(d.cloud.height, 1600.0f);
    // The stored repeat is 51 (0x33 in the layout above), which gives 1 + 51 x 15 / 256, about
    // 3.99. Fractions over 256 are exact in a float and use EXPECT_EQ elsewhere; values with
    // rounding use EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(d.cloud.repeat, 1 + 51 * 15.0f / 256);
    EXPECT_EQ(d.cloud.scroll, 0.5f);
    EXPECT_EQ(d.fog.color, (EnvColor{128, 128, 96}));
    EXPECT_EQ(d.fog.hazeLow, -1000.0f);
    EXPECT_EQ(d.light.sunIntensity, 205 / 256.0f);
    EXPECT_EQ(d.sky.scroll1, 0.0f);
    EXPECT_EQ(d.water.fresnel, 0.5f);
    EXPECT_EQ(d.water.color1, (EnvColor4{208, 176, 128, 192}));
    EXPECT_FLOAT_EQ(d.wind.azimuth, kPi / 2);
    // 128 x 2 pi / 256 = pi lies above pi / 2: pi - 2 pi.
    EXPECT_FLOAT_EQ(d.wind.elevation, -kPi);
    EXPECT_EQ(d.wind.gust, 0.5f);
    EXPECT_EQ(d.wind.speed, 7.8125f);
    EXPECT_FLOAT_EQ(d.light.sunAngle, kPi / 2);
}

TEST_F(EnvDataTest, SkyEntrySizeFollowsTheVersion) {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.skies[0].hazeOffset = 128;
    // A stored scroll of 0 reads as -1, not as standstill.
    w.skies[0].scroll1 = 0;
    for (uint32_t version : {EnvChunkVersion16, EnvChunkVersion15}) {
        w.version = version;
        Environment* env = Make(w);
        ASSERT_NE(env, nullptr);
        // The older version carries no haze offset, so the 128 set above is lost and reads as 0.
        // That scroll1 is right for both versions shows the reader keeps in step with either entry
        // size.
        EXPECT_EQ(env->defaults.s.sky.hazeOffset, version == EnvChunkVersion16 ? 0.5f : 0.0f);
        EXPECT_EQ(env->defaults.s.sky.scroll1, -1.0f);
    }
    std::vector<uint8_t> bytes = EnvDataVec(w);
    // The writer still holds the loop's last version, 15. Replacing the low byte with 0x11 gives a
    // version the reader does not know.
    bytes[4] = 0x11;
    EnvExpectRefused(bytes, "version 0x00000011");
}

TEST_F(EnvDataTest, RegionsTagsAndPolygons) {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.fogs.push_back({{1, 2, 3}, 1, 2, 3, 4});
    w.regions.push_back({{{0, 0, 0, 0, 0, 0, 0, 0}}, -100, 200, 30, 40});
    // Index 2 picks the fog entry pushed above, which makes the fog flag the region's only one.
    w.regions.push_back({{{0, 0, 1, 0, 0, 0, 0, 0}}, 0, 0, 10, 20});
    w.tags.push_back({4, 0xFFFF, 3});
    w.tags.push_back({6, 1, 0});
    w.polygons.push_back({1, {{0, 0}, {10, 0}}});
    w.polygons.push_back({1, {{10, 10}, {0, 10}}});
    Environment* env = Make(w);
    ASSERT_EQ(env->regions.Count(), 2u);
    const EnvRegion& plain = *env->regions[0];
    EXPECT_EQ(plain.s.flags, 0u);  // all indices 0: overrides nothing
    EXPECT_EQ(plain.s.x, -100.0f);
    // Radii are kept squared: 30 becomes 900 and 40 becomes 1600.
    EXPECT_EQ(plain.s.inner, 900.0f);
    EXPECT_EQ(plain.s.outer, 1600.0f);
    EXPECT_EQ(plain.index, 0);
    // The second polygon record appends: centre and outer extent from all four points.
    const EnvRegion& poly = *env->regions[1];
    EXPECT_EQ(poly.polygon.Count(), 4u);
    EXPECT_EQ(poly.s.x, 5.0f);
    EXPECT_EQ(poly.s.y, 5.0f);
    // Squared distance from the centre (5, 5) to a corner: 25 + 25 = 50. It replaces the record's
    // outer 20, while the inner radius stays at the record's 10 squared.
    EXPECT_EQ(poly.s.outer, 50.0f);
    EXPECT_EQ(poly.s.inner, 100.0f);
    EXPECT_EQ(poly.s.flags, EnvFlagFog);
    // Tag 0xFFFF tags the default; only flag bit 0 is kept.
    ASSERT_NE(env->defaults.tag, nullptr);
    EXPECT_EQ(env->defaults.tag->tag, 4u);
    EXPECT_EQ(env->defaults.tag->region, EnvTagDefault);
    EXPECT_EQ(env->defaults.tag->flags, 1u);
    EXPECT_EQ(poly.tag, EnvFindTag(env, 6));
}

TEST_F(EnvDataTest, TheEndMayFollowTheTagsButMustBeThere) {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    std::vector<uint8_t> bytes = EnvDataVec(w);
    Environment* env = EnvReadData(uint32_t(bytes.size()), bytes.data(), nullptr);
    ASSERT_NE(env, nullptr);
    // This environment was read without Make, so the test must destroy it itself to pair its name
    // references.
    EnvDestroy(env);
    bytes.pop_back();
    EnvExpectRefused(bytes, "data ending after tag 11");
}

TEST_F(EnvDataTest, RefusedChunks) {
    const std::u16string deps = EnvDependencyList({u"ok.dds", u"..\\secret.dds", u"/etc/passwd"});
    struct Case {
        const char* why;
        void (*edit)(EnvChunkWriter&);
    } cases[] = {
        {"wrong magic", nullptr},
        {"polygon of no points", [](EnvChunkWriter& w) { w.polygons.push_back({0, {}}); }},
        {"polygon region beyond the list", [](EnvChunkWriter& w) { w.polygons.push_back({1, {{0, 0}}}); }},
        {"tag region beyond the list", [](EnvChunkWriter& w) { w.tags.push_back({1, 1, 0}); }},
        {"table index beyond its table", [](EnvChunkWriter& w) { w.regions[0].idx.i[2] = 1; }},
        {"name index beyond the names", [](EnvChunkWriter& w) { w.clouds[0].texture = 3; }},
        {"a name with ..", [](EnvChunkWriter& w) { w.clouds[0].texture = 1; }},
        {"an absolute name", [](EnvChunkWriter& w) { w.grounds[0] = 2; }},
        {"water kind above 3", [](EnvChunkWriter& w) { w.waters[0].kind = 4; }},
    };
    for (const Case& c : cases) {
        EnvChunkWriter w = EnvChunkWriterWithDefaults();
        // Gives each chunk one valid name, so that a refusal which kept the reference would show
        // in the fixture's count.
        w.clouds[0].texture = 0;
        w.regions.push_back({{{0, 0, 0, 0, 0, 0, 0, 0}}, 0, 0, 1, 2});
        if (c.edit) c.edit(w);
        std::vector<uint8_t> bytes = EnvDataVec(w);
        // The wrong magic has no edit because the writer puts the magic itself; the finished bytes
        // are changed instead.
        if (!c.edit) bytes[0] ^= 1;
        EnvExpectRefused(bytes, c.why, deps.c_str());
    }
    // Every cut of a chunk with regions, tags and polygons is refused cleanly.
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.regions.push_back({{{0, 0, 0, 0, 0, 0, 0, 0}}, 0, 0, 1, 2});
    w.tags.push_back({1, 0, 0});
    w.polygons.push_back({0, {{0, 0}, {1, 1}}});
    const std::vector<uint8_t> whole = EnvDataVec(w);
    // Runs from the empty chunk up to two bytes short of the whole. The cut that loses just the
    // end tag has its own test above.
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        // Each cut gets a vector of exactly its own length, so the reader is never handed the rest
        // of the chunk behind the cut.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
        Environment* env = EnvReadData(uint32_t(cut.size()), cut.data(), nullptr);
        EXPECT_EQ(env, nullptr) << n;
        if (env) EnvDestroy(env);
    }
}

TEST_F(EnvDataTest, NamesComeFromTheDependencyList) {
    const std::u16string deps = EnvDependencyList({u"clouds.dds", u"SKY.dds", u"sun.dds"});
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.clouds[0].texture = 0;
    w.skies[0].base = 1;
    w.skies[0].sun = 2;
    w.regions.push_back({{{0, 0, 0, 0, 0, 0, 0, 0}}, 0, 0, 1, 2});
    Environment* env = Make(w, deps.c_str());
    EXPECT_EQ(std::u16string(env->defaults.s.cloud.texture), u"clouds.dds");
    // The region has index 0 throughout and takes the default's sky. Both hold the same pointer,
    // because equal names are stored once.
    EXPECT_EQ(env->defaults.s.sky.textures[EnvSkyBase], env->regions[0]->s.sky.textures[EnvSkyBase]);
    // The two references are the default's and the region's. The lookup spells the name in another
    // case, so names compare without regard to case.
    EXPECT_EQ(EnvNameRefs(u"sky.DDS"), 2u);
}

}  // namespace
