// The visibility grids' ray pass over a hilly 400 x 400 grid beside a 2 ms budget, the
// per-frame level pyramid and cull beside a 0.2 ms budget (ours / reference is the
// share of the goal), and a frame of the project's map with its water at 1280 x 720
// on the headless device with the reflection pass beside the same frame without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "benchengine.h"
#include "graphics/render/grrender.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/data/mapregistry.h"
#include "map/env/envmap.h"
#include "map/progress/msprogress.h"
#include "map/vis/mapvis.h"
#include "map/water/water.h"
#include "map/water/watermap.h"
#include "map/write/mapwrite.h"

namespace {

bool BenchWaterHills(void*, uint32_t kx, uint32_t ky, float out[33 * 33]) {
    for (uint32_t j = 0; j < 33; ++j)
        for (uint32_t i = 0; i < 33; ++i) {
            const float x = float(kx * 32 + i), y = float(ky * 32 + j);
            out[j * 33 + i] = -400 * (1 + std::sin(x * 0.05f) * std::cos(y * 0.07f));
        }
    return true;
}

MapVisSource BenchWaterSource() {
    return {0, 64 * 3072.0f, 64 * 32, 64 * 32, nullptr, &BenchWaterHills, nullptr, nullptr};
}

void BenchWaterBusy(std::chrono::microseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

void BM_VisRayPass(benchmark::State& state) {
    const MapVisSource src = BenchWaterSource();
    MapVisReset();
    MapVisUpdateWith(src, 32 * 3072, 32 * 3072, -900, -100);
    float water = -100;
    for (auto _ : state) {
        // A new water level reruns the rays (and the per-frame steps).
        water = water == -100 ? -101 : -100;
        benchmark::DoNotOptimize(MapVisUpdateWith(src, 32 * 3072, 32 * 3072, -900, water));
    }
}
BENCHMARK(BM_VisRayPass)->Unit(benchmark::kMillisecond);

// The same pass over the full-precision heights: what the packed grid saves.
void BM_VisRayPassFullHeights(benchmark::State& state) {
    MapVisSetExactRays(true);
    BM_VisRayPass(state);
    MapVisSetExactRays(false);
}
BENCHMARK(BM_VisRayPassFullHeights)->Unit(benchmark::kMillisecond);

void BM_VisRayBudget(benchmark::State& state) {
    for (auto _ : state) BenchWaterBusy(std::chrono::microseconds(2000));
}
BENCHMARK(BM_VisRayBudget)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_VisPyramidCull(benchmark::State& state) {
    const MapVisSource src = BenchWaterSource();
    MapVisReset();
    MapVisUpdateWith(src, 32 * 3072, 32 * 3072, -900, -100);
    for (auto _ : state) benchmark::DoNotOptimize(MapVisUpdateWith(src, 32 * 3072, 32 * 3072, -900, -100));
}
BENCHMARK(BM_VisPyramidCull)->Unit(benchmark::kMicrosecond);

void BM_VisPyramidBudget(benchmark::State& state) {
    for (auto _ : state) BenchWaterBusy(std::chrono::microseconds(200));
}
BENCHMARK(BM_VisPyramidBudget)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// One frame of the project's map from above its water, the reflection pass on or off.
void BM_WaterFrame(benchmark::State& state) {
    HGrDevice device = BenchEngineDevice(state, 1024);
    if (!device) return;
    GrDevSetModeValue(device, 2, 10, 1280);
    GrDevSetModeValue(device, 2, 11, 720);
    GrDevSetMode(device, 2);
    GrDevValidate(device);
    GrDevSetDefault(device);
    EnvInstallRows();
    WaterInstallRows();
    MapVisReset();
    const std::vector<uint8_t> bytes = MapWriteProjectMap(3, MapFormBloated, u"project");
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    MapSetCurrent(MapDataImport(0, u"project", uint32_t(bytes.size()), bytes.data(), &progress));
    const bool reflect = state.range(0) != 0;
    const Vec3 eye{0, -900, -220}, target{0, 0, -60}, up{0, 0, -1};
    const uint32_t clear = 0xFF000000;
    for (auto _ : state) {
        GrDevValidate(device);
        GrTransLoadIdentity(GrTransProjection);
        GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
        GrTransLoadIdentity(GrTransView);
        GrTransLookAt(GrTransView, &eye, &target, &up);
        Vec3 direction{};
        MapUpdateView(eye, target, 0.016f, up, &direction);
        if (reflect) MapRenderShadowPass(0, nullptr, 0.016f);
        TArray<void*> models;
        MapRender(&models, nullptr, {0.016f, nullptr, nullptr});
        GrDevClear(device, 3, &clear);
        GrDevRenderModels(device, models.Count(), reinterpret_cast<HGrModel*>(models.Data()), 0);
        GrDevFlush(device);
        GrDevPresent(device);
    }
    MapSetCurrent(nullptr);
    WaterRemoveRows();
    EnvRemoveRows();
    HandleClose(device);
}
BENCHMARK(BM_WaterFrame)->ArgName("reflection")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
