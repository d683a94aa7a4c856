// The terrain's work loop filling a 25 x 25-chunk view of hilly ground after a jump:
// microseconds per 1000 work units of each task kind, measured beside the Build kind
// (the loop's fixed costs assume the kinds are alike: a ratio near 1 each), and the
// whole fill at the floor budget (counter: frames) beside copying the view's heights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "map/terrain/terrain.h"
#include "map/terrain/trnwork.h"

namespace {

constexpr uint32_t kChunks = 32;

Terrain* Hills() {
    const float size = 3072.0f * kChunks;
    Terrain* t = TrnCreate({0, -size, size, 0}, 0);
    for (uint32_t j = 0; j <= t->height; ++j)
        for (uint32_t i = 0; i <= t->width; ++i)
            *TrnPagedAt(&t->layers.heights, i, j) =
                -400.0f * std::sin(float(i) * 0.07f) * std::cos(float(j) * 0.05f) - 150.0f * std::sin(float(i + j) * 0.31f);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    return t;
}

// The view step after a jump to the middle, with the radius at its largest.
void Jump(Terrain* t) {
    TrnSetRadiusMultiplier(2);
    const float eye[3] = {3072.0f * 16.5f, -3072.0f * 16.5f, -800}, target[3] = {eye[0], eye[1] + 1000, 0};
    TrnUpdateView(t, eye, target, false);
}

// Frames of the floor budget until the queues are empty.
uint32_t Fill(Terrain* t) {
    uint32_t frames = 0;
    while (t->tasks.total) {
        TrnRunTasks(t, t->update.floor);
        ++frames;
    }
    return frames;
}

void BM_TerrainKind(benchmark::State& state) {
    const uint32_t kind = uint32_t(state.range(0));
    for (auto _ : state) {
        Terrain* t = Hills();
        Jump(t);
        TrnWorkStats stats{};
        TrnSetWorkStats(&stats);
        Fill(t);
        // The view relit: Light tasks and the textures again.
        TrnRefreshRect(t, t->update.view, TrnRedoLight);
        Fill(t);
        TrnSetWorkStats(nullptr);
        const double thousands = double(stats.units[kind]) / 1000.0;
        state.SetIterationTime(thousands > 0 ? double(stats.nanoseconds[kind]) * 1e-9 / thousands : 0.0);
        state.counters["units"] = double(stats.units[kind]);
        TrnDestroy(t);
    }
    TrnSetRadiusMultiplier(1);
}
BENCHMARK(BM_TerrainKind)->ArgName("kind")->DenseRange(0, 4)->UseManualTime()->Iterations(3);

void BM_TerrainFill(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Terrain* t = Hills();
        Jump(t);
        state.ResumeTiming();
        state.counters["frames"] = Fill(t);
        state.PauseTiming();
        TrnDestroy(t);
        state.ResumeTiming();
    }
    TrnSetRadiusMultiplier(1);
}
BENCHMARK(BM_TerrainFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reference: copying the heights of the 25 x 25 chunks the fill builds.
void BM_TerrainHeightsCopy(benchmark::State& state) {
    Terrain* t = Hills();
    std::vector<float> out(25 * 25 * 33 * 33);
    for (auto _ : state) {
        float* o = out.data();
        for (uint32_t cy = 4; cy < 29; ++cy)
            for (uint32_t cx = 4; cx < 29; ++cx)
                for (uint32_t r = 0; r <= 32; ++r)
                    for (uint32_t c = 0; c <= 32; ++c) *o++ = *TrnPagedAt(&t->layers.heights, 32 * cx + c, 32 * cy + r);
        benchmark::DoNotOptimize(out.data());
    }
    TrnDestroy(t);
}
BENCHMARK(BM_TerrainHeightsCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
