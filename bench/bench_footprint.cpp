// Footprints: laying 1,000 prints that each cross a column line, a row line and a cell
// diagonal (cut into pieces, laid on the ground, written into their block's ring and
// dynaset), per print, beside writing the same number of vertices per print straight
// into a dynaset without cutting (goal: at most 4 x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "agentview/footprint/avfootprint.h"
#include "agentview/mapops/avmapops.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "graphics/geom/grdynamic.h"

namespace {

constexpr uint32_t kFpbPrints = 1000;

// Print i stands on a cell corner, so its quad crosses all three kinds of line.
Vec3 FpbAt(uint32_t i) { return {96.0f * float(i % 40) + 96.0f, 96.0f * float(i / 40) + 96.0f, 0.0f}; }
Vec2 FpbDirection(uint32_t i) {
    const float a = 0.37f * float(i);
    return {std::cos(a), std::sin(a)};
}

struct FpbWorld {
    PropSet* previous = ExeGetThreadProps();
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    FpbWorld() {
        ExeSetThreadProps(set);
        AvSetMapOps(nullptr);
        AvFootprintStartup();
    }
    ~FpbWorld() {
        AvFootprintShutdown();
        ExeSetThreadProps(previous);
        PropThreadDestroy(set);
    }
    static void Lay() {
        for (uint32_t i = 0; i < kFpbPrints; ++i) {
            const Vec3 at = FpbAt(i);
            AvFootprintAdd(PathPosition{at.x, at.y, 0, 0}, at, FpbDirection(i), 1.0f, i % 4);
        }
    }
};

void BM_FootprintLay1000(benchmark::State& state) {
    FpbWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        AvFootprintShutdown();
        AvFootprintStartup();
        state.ResumeTiming();
        FpbWorld::Lay();
        benchmark::DoNotOptimize(AvFootprintBlockCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFpbPrints);
}
BENCHMARK(BM_FootprintLay1000)->Unit(benchmark::kMicrosecond);

// The same vertex counts per print, each vertex placed on the ground and written
// through a dynaset lock, with no cutting and no ring.
void BM_FootprintPlainWrite1000(benchmark::State& state) {
    FpbWorld world;
    // How many vertices each print of the laying benchmark makes.
    std::vector<uint32_t> counts;
    AvFootprintShutdown();
    AvFootprintStartup();
    for (uint32_t i = 0; i < kFpbPrints; ++i) {
        const Vec3 at = FpbAt(i);
        const int32_t column = int32_t(std::floor(at.x / AvFootprintBlockSize));
        const int32_t row = int32_t(std::floor(at.y / AvFootprintBlockSize));
        AvFootprintBlockInfo before{};
        bool had = AvFootprintGetBlock(column, row, &before);
        if (had && before.vertexCount > 400) {  // a fresh ring, so the count is the print's own
            AvFootprintShutdown();
            AvFootprintStartup();
            had = false;
        }
        AvFootprintAdd(PathPosition{at.x, at.y, 0, 0}, at, FpbDirection(i), 1.0f, i % 4);
        AvFootprintBlockInfo after{};
        AvFootprintGetBlock(column, row, &after);
        const uint32_t prior = had ? before.vertexCount : 0;
        counts.push_back(after.vertexCount - prior);
    }
    HGrDynaset dynaset = GrDynasetCreate(AvFootprintPlainFormat, 0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kFpbPrints; ++i) {
            const Vec3 at = FpbAt(i);
            const Vec2 d = FpbDirection(i);
            auto* v = static_cast<float*>(GrDynasetLockVertices(dynaset, counts[i]));
            for (uint32_t k = 0; k < counts[i]; ++k) {
                const float s = (k & 1) ? 3.5f : -3.5f, f = (k & 2) ? 7.0f : -7.0f;
                const float x = at.x + d.x * f - d.y * s, y = at.y + d.y * f + d.x * s;
                float ground = 0;
                AvMap().altitude(PathPosition{x, y, 0, 0}, 0.0f, &ground, nullptr);
                v[0] = x, v[1] = y, v[2] = ground - 1.0f, v[3] = (k & 1) ? 0.25f : 0.0f, v[4] = (k & 2) ? 0.5f : 0.0f;
                v += 5;
            }
            const Vec3 lo{at.x - 8, at.y - 8, -8}, hi{at.x + 8, at.y + 8, 8};
            GrDynasetUnlockVertices(dynaset, &lo, &hi);
        }
        benchmark::DoNotOptimize(dynaset);
    }
    HandleClose(dynaset);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFpbPrints);
}
BENCHMARK(BM_FootprintPlainWrite1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
