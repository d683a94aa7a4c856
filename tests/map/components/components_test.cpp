/*
 * Checks the readers of single map components against chunks built by the map writer: parameters,
 * mission points, lights and vis data. Most tests build a good chunk, read it, then damage a copy
 * or cut it short and expect a refusal. The light test swaps in engine functions that append to a
 * shared list, so the order of calls is checked as well as their values. The vis tests go one step
 * further and apply the records to a height array, because broken records show up there and not at
 * reading.
 */
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "map/data/mapdata.h"
#include "map/light/maplight.h"
#include "map/mapfixture.h"
#include "map/mission/mapmission.h"
#include "map/params/mapparams.h"
#include "map/visdata/mapvisdata.h"
#include "map/write/mapwrite.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kId[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
// The rectangle is 6144 units wide and high, which the vis tests below see as a grid of 2 x 2
// chunks of 3072 units.
constexpr MapRect kRect{-3072, -3072, 3072, 3072};

class MapComponentsTest : public MapTest {};

// The top byte of the flags decides. A zero there becomes 1, so 0x00000005 reads back as
// 0x01000005; with 3 or 7 there, bit 0x20 is added and the engine's light mode goes on.
TEST_F(MapComponentsTest, ParameterVersionsSetTheLightModeAndTheLightBit) {
    struct Case {
        uint32_t flags, wantFlags;
        bool light;
    } cases[] = {
        {0x00000005, 0x01000005, false},
        {0x01000000, 0x01000000, false},
        {0x02000000, 0x02000000, false},
        {0x03000000, 0x03000020, true},
        {0x07000001, 0x07000021, true},
    };
    for (const Case& c : cases) {
        const Bytes file = MapWriteFile(3, {{0x20000000, MapWriteHeader()},
                                            {0x2000000C, MapWriteParams(kRect, c.flags, kId, nullptr)}});
        // Light mode lives in the engine's state and not in the map, so it is cleared before each
        // import to keep one case from deciding the next.
        MapEngineNeutralReset();
        Map* map = MapDataImport(0, u"m", uint32_t(file.size()), file.data(), nullptr);
        ASSERT_NE(map, nullptr) << c.flags;
        EXPECT_EQ(map->params.flags, c.wantFlags);
        EXPECT_EQ(MapEngineNeutral().lightMode, c.light) << c.flags;
        MapDataDestroy(map);
        // Destroying the map has to switch the light mode off again, or the next map would inherit
        // it.
        EXPECT_FALSE(MapEngineNeutral().lightMode);
    }
}

TEST_F(MapComponentsTest, ParameterChunksThatAreShortForeignOrUnboundedAreRefused) {
    const Bytes good = MapWriteParams(kRect, 0x03000000, kId, nullptr);
    std::vector<Bytes> bad = {Bytes(good.begin(), good.end() - 1), good, good, good, good, good};
    // The copies differ from the good chunk in one place each: two in byte 4, one in the
    // signature, one with a rectangle edge that is not a number, and one whose right edge of -4000
    // lies left of the left edge at -3072.
    bad[1][4] = 1;
    bad[2][4] = 3;
    bad[3][0] ^= 1;
    const float nan = std::nanf(""), backwards = -4000.0f;
    std::memcpy(bad[4].data() + 5, &nan, 4);
    std::memcpy(bad[5].data() + 13, &backwards, 4);
    for (size_t i = 0; i < bad.size(); ++i) {
        MapParams p{};
        EXPECT_FALSE(MapParamsRead(&p, u"m", uint32_t(bad[i].size()), bad[i].data())) << i;
    }
}

TEST_F(MapComponentsTest, TheIdentifierIsDescrambledWithTheKeyOfTheName) {
    const char16_t* names[] = {u"maps\\one.map", u"MAPS\\TWO.MAP"};
    const Bytes chunk = MapWriteParams(kRect, 0x03000000, kId, nullptr);
    MapParams read[2]{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(MapParamsRead(&read[i], names[i], uint32_t(chunk.size()), chunk.data()));
        const char16_t* n = names[i];
        // The key mixes the hash of the whole name with the hash of the name less its first
        // character, shifted left by one. Each of the four identifier words is XORed with this
        // same key, so equal chunks give different identifiers under different names.
        const uint32_t key = StrHashI(n, StrLen(n)) ^ (StrHashI(n + 1, StrLen(n) - 1) << 1);
        EXPECT_EQ(MapParamsKey(n), key);
        for (int w = 0; w < 4; ++w) EXPECT_EQ(read[i].pathId[w], kId[w] ^ key);
    }
    EXPECT_NE(read[0].pathId[0], read[1].pathId[0]);
    // Case does not matter to the key.
    EXPECT_EQ(MapParamsKey(u"maps\\one.map"), MapParamsKey(u"MAPS\\ONE.MAP"));
}

TEST_F(MapComponentsTest, MissionChunksReadTheirArraysAndAngles) {
    const Vec3 eye{1, 2, -3}, target{4, 5, 6};
    Bytes header = MapWriteMission(eye, target, {}, {}, {});
    // Cut to 29 bytes, the chunk still gives the target and leaves the point arrays empty. One
    // byte less is refused, so this is the shortest chunk that reads.
    header.resize(29);
    MapMission m;
    ASSERT_TRUE(MapMissionRead(&m, uint32_t(header.size()), header.data()));
    for (const auto& points : m.points) EXPECT_EQ(points.Count(), 0u);
    EXPECT_EQ(m.target.z, 6.0f);
    EXPECT_FALSE(MapMissionRead(&m, 28, header.data()));

    const Bytes full = MapWriteMission(eye, target, {{10, -20, -127, 7}, {0, 0, 127, 8}}, {{5, 6, 0, 9}},
                                       {{1.5f, 2.5f}});
    MapMission n;
    ASSERT_TRUE(MapMissionRead(&n, uint32_t(full.size()), full.data()));
    ASSERT_EQ(n.points[0].Count(), 2u);
    EXPECT_EQ(n.points[0][0].x, 10.0f);
    EXPECT_EQ(n.points[0][0].y, -20.0f);
    // The angle is stored as a signed byte, where -127 and 127 stand for minus and plus pi.
    EXPECT_FLOAT_EQ(n.points[0][0].angle, -float(std::numbers::pi));
    EXPECT_FLOAT_EQ(n.points[0][1].angle, float(std::numbers::pi));
    EXPECT_EQ(n.points[0][0].value, 7u);
    ASSERT_EQ(n.points[1].Count(), 1u);
    EXPECT_EQ(n.points[1][0].value, 9u);
    ASSERT_EQ(n.points[2].Count(), 1u);
    EXPECT_EQ(n.points[2][0].y, 2.5f);
    // A run of points cut short adds nothing to its array and the import still succeeds.
    MapMission cut;
    ASSERT_TRUE(MapMissionRead(&cut, uint32_t(full.size() - 1), full.data()));
    // The missing byte belongs to the last run, so the runs before it are already complete and
    // keep their points.
    EXPECT_EQ(cut.points[0].Count(), 2u);
    EXPECT_EQ(cut.points[2].Count(), 0u);
}

// Engine doubles recording the lights made, set and closed.
std::vector<std::string> g_lights;
// Only the address matters: it gives the light reader a handle that is not null.
int g_handle;
void* RecCreate(uint32_t argb, float intensity) {
    g_lights.push_back("create " + std::to_string(argb) + " " + std::to_string(intensity));
    return &g_handle;
}
// The %g format keeps six significant digits, which is why the expected text says 29.7656 here and
// 29.765625 for the create call.
void RecApply(void*, uint32_t argb, float intensity, const Vec3& at, float start, float end) {
    char line[128];
    std::snprintf(line, sizeof line, "apply %x %g (%g,%g,%g) %g..%g", argb, double(intensity), double(at.x),
                  double(at.y), double(at.z), double(start), double(end));
    g_lights.push_back(line);
}
void RecClose(void*) { g_lights.push_back("close"); }

TEST_F(MapComponentsTest, LightChunksMakeOneLitPointLightPerRecord) {
    MapEngineOps ops{};
    ops.lightCreate = &RecCreate;
    ops.lightApply = &RecApply;
    ops.lightClose = &RecClose;
    MapSetEngineOps(&ops);
    g_lights.clear();
    // The three colour bytes go from low to high, so 0x30, 0x20, 0x10 become 0x102030, or 1056816
    // in decimal. An intensity byte of 128 gives 0, and 255 gives 29.765625, which is 127 * 30 /
    // 128.
    const Bytes chunk = MapWriteLights({{1, -2, 3, 10, 400, 0x30, 0x20, 0x10, 128}, {0, 0, 0, 0, 1, 1, 2, 3, 255}});
    MapLight* light = MapLightCreate();
    ASSERT_TRUE(MapLightRead(light, uint32_t(chunk.size()), chunk.data()));
    ASSERT_EQ(light->records.Count(), 2u);
    EXPECT_EQ(light->records[0].intensity, 0.0f);
    EXPECT_EQ(light->records[1].intensity, 29.765625f);
    MapLightDestroy(light);
    EXPECT_EQ(g_lights, (std::vector<std::string>{"create 1056816 0.000000", "apply 102030 0 (1,-2,3) 10..400",
                                                  "create 197121 29.765625", "apply 30201 29.7656 (0,0,0) 0..1",
                                                  "close", "close"}));
    for (const Bytes& bad : {Bytes(chunk.begin(), chunk.end() - 1), Bytes{'L', 'I', 'T', 'E', 1, 0, 0},
                             Bytes{'L', 'I', 'T', 'X', 2, 0, 0}, Bytes{'L', 'I', 'T', 'E', 2, 0}}) {
        MapLight* l = MapLightCreate();
        EXPECT_FALSE(MapLightRead(l, uint32_t(bad.size()), bad.data()));
        // A refused read leaves the light object with the caller, who still has to destroy it.
        MapLightDestroy(l);
    }
}

// ---- vis data ----

std::vector<float> Fresh() {
    // Heights come in pairs, the minimum at the even index and the maximum at the odd one. They
    // start at opposite extremes, so any sample that was written stands out.
    std::vector<float> h(2 * MapVisSamples);
    for (uint32_t i = 0; i < MapVisSamples; ++i) h[2 * i] = 1e9f, h[2 * i + 1] = -1e9f;
    return h;
}

MapVisData* ReadVis(const Bytes& chunk, const MapRect& rect = kRect) {
    return MapVisDataRead(rect, uint32_t(chunk.size()), chunk.data());
}

TEST_F(MapComponentsTest, VisRecordsDecodeRunsAndLowerTheMinimum) {
    // Chunk (1, 0) of a 2 x 2 grid holds the record; the others have none.
    const Bytes chunk = MapWriteVis(12.5f, {{{}, {100.0f, -2.0f, {5, 5, 3, 7}}}, {{}, {}}});
    MapVisData* vis = ReadVis(chunk);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->across, 2u);
    EXPECT_EQ(vis->down, 2u);
    EXPECT_EQ(vis->margin, 12.5f);
    std::vector<float> h = Fresh();
    MapVisDataApply(vis, 1, 0, h.data());
    // Two equal codes are followed by a count of further repeats, so 5, 5, 3 covers 2 + 3 = 5
    // samples. Each is the base plus code times scale: 100 - 2 * 5 = 90. The single 7 then gives
    // 100 - 14 = 86.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(h[2 * i], 90.0f) << i;
    EXPECT_EQ(h[10], 86.0f);
    // The record ends after six samples, and those behind its end keep their old minimum.
    EXPECT_EQ(h[12], 1e9f);
    EXPECT_EQ(h[1], -1e9f);
    // Chunks without a record or outside the grid are left alone.
    std::vector<float> untouched = Fresh();
    for (auto [x, y] : {std::pair{0u, 0u}, {0u, 1u}, {2u, 0u}, {0u, 9u}}) MapVisDataApply(vis, x, y, untouched.data());
    EXPECT_EQ(untouched, Fresh());
    MapVisDataDestroy(vis);
}

TEST_F(MapComponentsTest, EncodedRecordsDecodeToTheirCodes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        uint8_t codes[256];
        for (uint32_t i = 0; i < 256;) {
            // The first ten rounds use runs of 1 to 4 samples, around the point where repeats
            // begin to be counted; the later ones draw up to 300, clipped to what is left of the
            // 256.
            const uint32_t run = std::min<uint32_t>(256 - i, 1 + rng() % (round < 10 ? 4 : 300));
            const uint8_t code = uint8_t(rng() % 4 == 0 ? 0 : rng());
            std::memset(codes + i, code, run);
            i += run;
        }
        const Bytes chunk = MapWriteVis(0, {{{0.0f, 1.0f, MapVisEncode(codes)}}});
        MapVisData* vis = ReadVis(chunk, {0, 0, 3072, 3072});
        ASSERT_NE(vis, nullptr);
        std::vector<float> h = Fresh();
        MapVisDataApply(vis, 0, 0, h.data());
        // With base 0 and scale 1 the height is the code itself. Code 0 marks a sample without a
        // height, which is left as it was.
        for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(h[2 * i], codes[i] ? float(codes[i]) : 1e9f) << round << " " << i;
        MapVisDataDestroy(vis);
    }
}

TEST_F(MapComponentsTest, BrokenVisRecordsAreLoggedAndLeftAlone) {
    // Offsets count from the start of the data, table included. In the third case the record
    // begins at 4 with two floats, and 9, 9, 255 then asks for 2 + 255 = 257 samples.
    struct Case {
        const char* what;
        Bytes data;  // table of one offset, then the records
        std::string line;
    } cases[] = {
        {"offset at the data's end", {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "MapVisDataApply: chunk (0,0) offset 12 past the data (12 bytes)"},
        {"offset far past", {0xFF, 0xFF, 0xFF, 0x7F}, "MapVisDataApply: chunk (0,0) offset 2147483647 past the data (4 bytes)"},
        {"run past 256", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 9, 9, 255, 9, 9, 3},
         "MapVisDataApply: chunk (0,0) run of 255 past 256 samples"},
        {"no offset table", {}, "MapVisDataApply: chunk (0,0) has no offset in the data"},
    };
    for (const Case& c : cases) {
        MapVisData* vis = ReadVis(MapWriteVisRaw(0, c.data), {0, 0, 3072, 3072});
        // Reading accepts these chunks; the offsets and runs are checked when a chunk is applied.
        ASSERT_NE(vis, nullptr) << c.what;
        std::vector<float> h = Fresh();
        LogLines log(2);
        MapVisDataApply(vis, 0, 0, h.data());
        EXPECT_EQ(h, Fresh()) << c.what;
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.line}) << c.what;
        MapVisDataDestroy(vis);
    }
    for (const Bytes& bad : {Bytes{'V', 'I', 'S', 'D', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             Bytes{'V', 'I', 'S', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, Bytes{'V', 'I', 'S'}}) {
        EXPECT_EQ(ReadVis(bad), nullptr);
    }
    // The same empty data reads well for a rectangle of one chunk above, so it is the enormous
    // width that is refused here.
    EXPECT_EQ(ReadVis(MapWriteVisRaw(0, {}), {-1e30f, 0, 1e30f, 3072}), nullptr);
}

}  // namespace
