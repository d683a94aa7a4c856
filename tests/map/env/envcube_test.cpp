/*
 * Tests cube map chunks from writing to lookup: CubeMapWrite makes the bytes, CubeMapImport turns
 * them into a map, and the tests query its samples, textures and fallback. Damaged chunks must
 * give no map and a log line, while a sample with unusable cube data is replaced and the map kept.
 * The rectangle test at the end stands apart from the chunks.
 */
#include "map/cubemap/cubemap.h"

#include <gtest/gtest.h>

#include "base/time/handle.h"
#include "support/loglines.h"

namespace {

// Owns one imported map for the length of a test. The chunk bytes die with the constructor, so
// whatever a test inspects later must have been taken over by the import. The map stays null when
// the import refuses the chunk, which is why tests assert it first.
struct CubeTestMap {
    CubeMap* map = nullptr;
    explicit CubeTestMap(const std::vector<CubeMapWSample>& samples) {
        TArray<uint8_t> bytes;
        CubeMapWrite(samples, &bytes);
        map = CubeMapImport(bytes.Count(), bytes.Data(), u"unused\0");
    }
    ~CubeTestMap() { CubeMapDestroy(map); }
};

// The faces differ in a single byte, 0x10 to 0x15, so a face stored in the wrong place shows up in
// a comparison.
const uint32_t kCubeFaces[6] = {0xFF102030, 0xFF112030, 0xFF122030, 0xFF132030, 0xFF142030, 0xFF152030};

TEST(CubeMapTest, NoSampleMeansNoneAndTheGreyFallback) {
    CubeTestMap m({});
    ASSERT_NE(m.map, nullptr);
    EXPECT_EQ(CubeMapFindNearest(m.map, {0, 0, 0}), nullptr);
    EXPECT_EQ(CubeMapGetSampleTexture(m.map, 1), nullptr);
    HGrTextureCube grey = CubeMapFallback(m.map);
    ASSERT_NE(grey, nullptr);
    // A second call returns the same handle, so the fallback is made once per map.
    EXPECT_EQ(CubeMapFallback(m.map), grey);
    const GrTextureCubeState s = GrTextureCubeInspect(grey);
    ASSERT_TRUE(s.faces);
    EXPECT_EQ(s.size.width, 4u);
}

TEST(CubeMapTest, NearestSampleAndSelectors) {
    const std::vector<uint8_t> cube = CubeMapSolidFile(4, kCubeFaces);
    CubeTestMap m({{{10, 0, 0}, 0, cube}, {{-10, 0, 0}, 1, cube}, {{0, 50, 0}, 1, cube}});
    ASSERT_NE(m.map, nullptr);
    ASSERT_EQ(m.map->samples.Count(), 3u);
    // Equal distances: the earlier sample.
    EXPECT_EQ(CubeMapFindNearest(m.map, {0, 0, 0}), &m.map->samples[0]);
    EXPECT_EQ(CubeMapFindNearest(m.map, {-9, 0, 0}), &m.map->samples[1]);
    EXPECT_EQ(CubeMapFindNearest(m.map, {0, 40, 3}), &m.map->samples[2]);
    // Sample 0's flag bit 0 is clear: no texture for any selector.
    for (uint32_t selector : {0u, 1u, 2u}) EXPECT_EQ(CubeMapGetSampleTexture(m.map, selector), nullptr);
    // Samples 1 and 2 had their bit set all along, yet selector 1 gave nothing: sample 0 decides.
    // With its bit set, selector 1 alone yields a texture.
    m.map->samples[0].flags = 1;
    EXPECT_EQ(CubeMapGetSampleTexture(m.map, 0), nullptr);
    EXPECT_EQ(CubeMapGetSampleTexture(m.map, 2), nullptr);
    HGrTextureCube t = CubeMapGetSampleTexture(m.map, 1);
    ASSERT_NE(t, nullptr);
    // The texture handed out is the caller's to close, unlike the fallback, which is left to the
    // map.
    HandleClose(t);
    EXPECT_EQ(CubeMapGetSampleTexture(nullptr, 1), nullptr);
    // The sample's faces are the file's.
    const GrTextureCubeState s = GrTextureCubeInspect(m.map->samples[1].texture);
    ASSERT_TRUE(s.faces);
    EXPECT_EQ(static_cast<const uint32_t*>(s.faces[5][0])[0], kCubeFaces[5]);
}

TEST(CubeMapTest, ASampleThatIsNoCubeGetsAWhiteCube) {
    LogLines log(2);
    CubeTestMap m({{{0, 0, 0}, 1, {1, 2, 3, 4, 5}}});
    ASSERT_NE(m.map, nullptr);
    EXPECT_EQ(log.Count("Failed to load cubeMap sample cube texture data."), 1);
    ASSERT_EQ(m.map->samples.Count(), 1u);
    const GrTextureCubeState s = GrTextureCubeInspect(m.map->samples[0].texture);
    ASSERT_TRUE(s.faces);
    EXPECT_EQ(s.size.width, 4u);
}

TEST(CubeMapTest, RefusedChunks) {
    const std::vector<uint8_t> cube = CubeMapSolidFile(4, kCubeFaces);
    TArray<uint8_t> good;
    CubeMapWrite({{{1, 2, 3}, 1, cube}}, &good);
    const std::vector<uint8_t> whole(good.begin(), good.end());
    struct Case {
        const char* why;
        size_t at;
        uint8_t value;
    } cases[] = {{"magic", 0, 'X'}, {"version", 4, 3}, {"tag", 8, 1}, {"end tag", whole.size() - 1, 254},
                 // A sample header whose size runs past the chunk.
                 {"sample size", 11 + 2, 0x7F}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = whole;
        // One byte of a good chunk changes per case, so the refusal can be put down to that byte.
        bytes[c.at] = c.value;
        LogLines log(2);
        CubeMap* map = CubeMapImport(uint32_t(bytes.size()), bytes.data(), nullptr);
        EXPECT_EQ(map, nullptr) << c.why;
        CubeMapDestroy(map);
        EXPECT_GE(log.Count("CubeMapImport"), 1) << c.why;
    }
    // Steps of 7 sample the cut lengths, starting with an empty chunk. Writing n + 1 < size keeps
    // the unsigned arithmetic from wrapping.
    for (size_t n = 0; n + 1 < whole.size(); n += 7) {
        CubeMap* map = CubeMapImport(uint32_t(n), whole.data(), nullptr);
        EXPECT_EQ(map, nullptr) << n;
        CubeMapDestroy(map);
    }
}

TEST(CubeMapTest, RectContainsPointIsHalfOpen) {
    const MapRect r{0, 0, 10, 20};
    EXPECT_TRUE(RectContainsPoint(r, {0, 0}));
    EXPECT_TRUE(RectContainsPoint(r, {9.99f, 19.99f}));
    EXPECT_FALSE(RectContainsPoint(r, {10, 5}));
    EXPECT_FALSE(RectContainsPoint(r, {5, 20}));
    EXPECT_FALSE(RectContainsPoint(r, {-0.01f, 5}));
}

}  // namespace
