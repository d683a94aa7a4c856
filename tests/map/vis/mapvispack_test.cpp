// The ray pass over the packed 16-bit heights against the same pass over the full
// heights, on random hills, eyes, margins, horizons and water levels: the packed pass
// must see every cell the full one sees (a cell wrongly hidden would leave a hole in
// the drawn ground), and only a few more. Both passes' bits are pinned on a few grounds,
// so a faster walk must keep every bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "map/vis/mapvis.h"

namespace {

constexpr float kVisPackMaxY = 49152;  // 16 x 16 chunks of 32 cells of 96 units
constexpr uint32_t kVisPackCells = 512;

struct VisPackBump {
    float x, y, radius, height;
    bool ridge;  // a wall along y = const instead of a round hill
};

struct VisPackWorld {
    std::vector<VisPackBump> bumps;
    float roughness = 0;
    uint32_t seed = 0;
    bool endless = false;  // one corner endlessly high
    std::vector<uint32_t> horizonChunks;
    float horizonTop = 0;

    float At(uint32_t x, uint32_t y) const {
        if (endless && x == 300 && y == 260) return -std::numeric_limits<float>::infinity();
        float z = 0;
        for (const VisPackBump& b : bumps) {
            const float dx = float(x) - b.x, dy = float(y) - b.y;
            const float d = b.ridge ? std::fabs(dy) : std::sqrt(dx * dx + dy * dy);
            if (d < b.radius) z += b.height * (1 - d / b.radius);
        }
        // A fixed hash per corner: rough ground with the same heights in every pass.
        uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ seed;
        h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
        return z + roughness * (float(h % 1000) / 1000.0f - 0.5f);
    }
};

const VisPackWorld* g_visPackWorld = nullptr;

bool VisPackChunk(void*, uint32_t kx, uint32_t ky, float out[33 * 33]) {
    for (uint32_t j = 0; j < 33; ++j)
        for (uint32_t i = 0; i < 33; ++i) out[j * 33 + i] = g_visPackWorld->At(kx * 32 + i, ky * 32 + j);
    return true;
}

void VisPackHorizons(void*, uint32_t kx, uint32_t ky, float pairs[512]) {
    for (uint32_t chunk : g_visPackWorld->horizonChunks)
        if (chunk == ky * 16 + kx)
            for (uint32_t i = 0; i < 256; i += 3) pairs[2 * i] = g_visPackWorld->horizonTop;
}

struct VisPackBits {
    std::vector<uint32_t> layers[2];
    uint32_t rayPasses = 0;
    uint32_t packedPasses = 0;
};

VisPackBits VisPackRun(const VisPackWorld& world, bool exact, float margin, float x, float y, float z, float water) {
    g_visPackWorld = &world;
    MapVisReset();
    MapVisSetHeightMargin(margin);
    MapVisSetExactRays(exact);
    const MapVisSource src{0, kVisPackMaxY, kVisPackCells, kVisPackCells, nullptr, &VisPackChunk, &VisPackHorizons,
                           nullptr};
    const uint32_t passes = MapVisGetState().rayPasses, packedPasses = MapVisGetState().packedRayPasses;
    MapVisUpdateWith(src, x, y, z, water);
    VisPackBits out;
    for (uint32_t layer = 0; layer < 2; ++layer) {
        const uint32_t* end = nullptr;
        const uint32_t* bits = MapVisGetBits(layer, 0, &end);
        out.layers[layer].assign(bits, end);
    }
    out.rayPasses = MapVisGetState().rayPasses - passes;
    out.packedPasses = MapVisGetState().packedRayPasses - packedPasses;
    MapVisSetExactRays(false);
    MapVisReset();
    g_visPackWorld = nullptr;
    return out;
}

uint32_t VisPackCount(const std::vector<uint32_t>& bits) {
    uint32_t n = 0;
    for (uint32_t w : bits) n += uint32_t(__builtin_popcount(w));
    return n;
}

struct VisPackCompare {
    uint32_t exactSeen = 0, packedSeen = 0, missing = 0;
};

VisPackCompare VisPackCompareLayer(const std::vector<uint32_t>& exact, const std::vector<uint32_t>& packed) {
    VisPackCompare c;
    for (size_t i = 0; i < exact.size(); ++i) c.missing += uint32_t(__builtin_popcount(exact[i] & ~packed[i]));
    c.exactSeen = VisPackCount(exact);
    c.packedSeen = VisPackCount(packed);
    return c;
}

TEST(MapVisPacked, SeesEveryCellTheFullHeightsShowOnRandomGround) {
    std::mt19937 rng(20261215);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    uint32_t hiddenTotal = 0, extraTotal = 0, seenTotal = 0, wetTotal = 0;
    for (uint32_t round = 0; round < 24; ++round) {
        VisPackWorld world;
        world.seed = uint32_t(rng());
        const uint32_t bumps = 3 + round % 9;
        for (uint32_t i = 0; i < bumps; ++i)
            world.bumps.push_back({uniform(0, 512), uniform(0, 512), uniform(2, 120),
                                   // Mostly hills (negative z is up), a few dips below the ground.
                                   uniform(-3000, 400) * (round % 4 == 3 ? 8.0f : 1.0f), i % 5 == 4});
        world.roughness = round % 3 == 0 ? 0.0f : uniform(1, 300);
        if (round % 5 == 2) world.horizonChunks = {uint32_t(rng() % 256), uint32_t(rng() % 256), 8 * 16 + 8};
        world.horizonTop = uniform(-6000, -100);
        // Eyes near the ground and far above it, in the middle and near the map's edges.
        const float x = round % 6 == 5 ? uniform(0, 3000) : uniform(3072, 512 * 96 - 3072);
        const float y = kVisPackMaxY - uniform(96, 512 * 96 - 96);
        const float ground = world.At(uint32_t(x / 96), uint32_t((kVisPackMaxY - y) / 96));
        const float z = std::min(ground, 0.0f) - (round % 4 == 0 ? uniform(3000, 20000) : uniform(0, 600));
        const float water = round % 3 == 1 ? std::numeric_limits<float>::infinity() : uniform(-800, 0);
        const float margin = round % 7 == 6 ? uniform(-60, 0) : uniform(0, 400);

        const VisPackBits exact = VisPackRun(world, true, margin, x, y, z, water);
        const VisPackBits packed = VisPackRun(world, false, margin, x, y, z, water);
        ASSERT_EQ(exact.packedPasses, 0u);
        ASSERT_EQ(packed.rayPasses, 1u);
        ASSERT_EQ(packed.packedPasses, 1u) << "round " << round;
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const VisPackCompare c = VisPackCompareLayer(exact.layers[layer], packed.layers[layer]);
            EXPECT_EQ(c.missing, 0u) << "round " << round << " layer " << layer;
            // A negative margin puts tops below bottoms: the packed bottom then stands
            // at the top, which is safe but sees a good deal more.
            if (margin < 0) continue;
            // Otherwise the rounding widens each cell by a step of a few units at most.
            EXPECT_LE(c.packedSeen - c.exactSeen, c.exactSeen / 50 + 40) << "round " << round << " layer " << layer;
            if (layer == 0) {
                hiddenTotal += 400 * 400 - c.exactSeen;
                extraTotal += c.packedSeen - c.exactSeen;
                seenTotal += c.exactSeen;
            } else {
                wetTotal += c.exactSeen;
            }
        }
    }
    // The rounds hide a good share of the ground and see water: the comparison had work.
    EXPECT_GT(hiddenTotal, seenTotal / 4);
    EXPECT_GT(wetTotal, 10000u);
    EXPECT_LT(extraTotal, seenTotal / 100);
}

TEST(MapVisPacked, EndlessHeightsAndFarEyesFallBackToTheFullHeights) {
    VisPackWorld world;
    world.bumps = {{250, 250, 40, -2000, false}, {280, 200, 10, -800, true}};
    world.roughness = 50;
    const float x = 256 * 96 + 48, y = kVisPackMaxY - (256 * 96 + 48);
    struct Case {
        const char* name;
        bool endless;
        float z;
        bool packed;
    };
    const Case cases[] = {
        {"near the ground", false, -300, true},
        {"an endless corner", true, -300, false},
        {"far above every code", false, -1.0e9f, false},
    };
    for (const Case& c : cases) {
        world.endless = c.endless;
        const VisPackBits exact = VisPackRun(world, true, 240, x, y, c.z, -100);
        const VisPackBits packed = VisPackRun(world, false, 240, x, y, c.z, -100);
        EXPECT_EQ(packed.packedPasses != 0, c.packed) << c.name;
        for (uint32_t layer = 0; layer < 2; ++layer)
            EXPECT_EQ(VisPackCompareLayer(exact.layers[layer], packed.layers[layer]).missing, 0u)
                << c.name << " layer " << layer;
        if (!c.packed) {
            EXPECT_EQ(exact.layers[0], packed.layers[0]) << c.name;
        }
    }
}

uint64_t VisPackHash(const VisPackBits& bits) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the words
    for (const std::vector<uint32_t>& layer : bits.layers)
        for (uint32_t w : layer) h = (h ^ w) * 1099511628211ull;
    return h;
}

TEST(MapVisPacked, BothPassesKeepTheirBitsOnPinnedGround) {
    struct Case {
        const char* name;
        uint32_t seed;
        float x, y, climb, water, margin;
        uint64_t exact, packed;
    };
    // Eyes low among hills and ridges, high above them, near the map's edge, with and
    // without water and with a negative margin.
    const Case cases[] = {
        {"low among hills", 1, 256 * 96 + 48, kVisPackMaxY - (256 * 96 + 48), 80, -150, 240, 0x9fe5c40e024c8fcdull, 0x5e583bef7998f30dull},
        {"high above", 2, 200 * 96 + 10, kVisPackMaxY - (300 * 96 + 70), 6000, -300, 240, 0x8a68e83397a5835dull, 0xb7f12c5086ec874bull},
        {"near the edge", 3, 20 * 96, kVisPackMaxY - (480 * 96), 300, std::numeric_limits<float>::infinity(), 120, 0xc12dae947d66bcb8ull, 0xc12dae947d66bcb8ull},
        {"negative margin", 4, 300 * 96 + 5, kVisPackMaxY - (200 * 96 + 5), 40, -50, -30, 0x435a5d0238455811ull, 0x1a18bc244a14d3e2ull},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        VisPackWorld world;
        world.seed = c.seed;
        for (uint32_t i = 0; i < 9; ++i)
            world.bumps.push_back({uniform(0, 512), uniform(0, 512), uniform(10, 120), uniform(-3000, 400), i % 4 == 3});
        world.roughness = 60;
        const float ground = world.At(uint32_t(c.x / 96), uint32_t((kVisPackMaxY - c.y) / 96));
        const float z = std::min(ground, 0.0f) - c.climb;
        const VisPackBits exact = VisPackRun(world, true, c.margin, c.x, c.y, z, c.water);
        const VisPackBits packed = VisPackRun(world, false, c.margin, c.x, c.y, z, c.water);
        ASSERT_EQ(packed.packedPasses, 1u) << c.name;
        EXPECT_EQ(VisPackHash(exact), c.exact) << c.name << std::hex << " 0x" << VisPackHash(exact);
        EXPECT_EQ(VisPackHash(packed), c.packed) << c.name << std::hex << " 0x" << VisPackHash(packed);
    }
}

}  // namespace
