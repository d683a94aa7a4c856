// The zones' population: the cells that enter the level windows when the eye moves
// one level-4 cell (1536 units) over a generated 30720 x 30720 map with 8 zones of
// entries on every level, timed per move and reported as a share of a 60 Hz frame,
// beside the frame itself (16.7 ms spent spinning), same run. Models go through the
// neutral table: the cost measured is generation, not model instances.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "map/terrain/terrain.h"
#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

constexpr MapRect kBenchRect{0.0f, 0.0f, 30720.0f, 30720.0f};
constexpr double kFrameSeconds = 0.0167;

std::vector<DefSpec> BenchDefs() {
    std::vector<DefSpec> defs;
    for (uint32_t d = 0; d < 4; ++d) {
        DefSpec def;
        def.id = d + 1;
        def.entries.clear();
        const float radii[] = {4.0f, 12.0f, 25.0f, 50.0f, 90.0f};
        for (uint32_t l = 0; l < 5; ++l) {
            EntrySpec e;
            e.radius = radii[l];
            e.clearance = radii[l] * 1.5f;
            e.density = 0.4f + 0.1f * static_cast<float>(d);
            e.scaleVar = l % 2 ? 0.2f : 0.0f;
            e.kind = static_cast<uint8_t>((l + d) % 5);
            e.models = {u"m" + std::u16string(1, char16_t(u'a' + l)) + u".mdl", u"n.mdl"};
            e.weights = {0.6f, 1.0f};
            e.flags = {0x1 | (l == 2 ? 0x4u : 0u), 0x11};
            def.entries.push_back(e);
        }
        defs.push_back(def);
    }
    return defs;
}

std::vector<ZoneSpec> BenchZones() {
    std::vector<ZoneSpec> zones;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 8; ++i) {
        ZoneSpec z;
        z.defId = i % 4 + 1;
        z.seed = static_cast<uint8_t>(i * 37);
        z.altitude = 40000;
        const float cx = 4000.0f + 3000.0f * static_cast<float>(i), cy = 15360.0f + 5000.0f * std::sin(float(i));
        const uint32_t n = 24 + i * 8;
        for (uint32_t k = 0; k < n; ++k) {
            seed = seed * 1103515245u + 12345u;
            const float radius = 4000.0f + static_cast<float>((seed >> 16) % 3000);
            const float a = -6.2831855f * static_cast<float>(k) / static_cast<float>(n);  // clockwise
            z.v.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
        }
        zones.push_back(z);
    }
    return zones;
}

void BM_ZonesMoveOneLevel4Cell(benchmark::State& state) {
    Zones* z = BloatAndImport(kBenchRect, BenchDefs(), {}, BenchZones());
    Terrain* t = TrnCreate(kBenchRect, 0);
    if (!z) {
        state.SkipWithError("the generated zones did not import");
        return;
    }
    ZnSetTerrain(z, t);
    float x = 12000.0f;
    ZnUpdateView(z, {x, 15360.0f, -500.0f}, {x + 100.0f, 15360.0f, 0.0f});
    double total = 0;
    float step = 1536.0f;
    for (auto _ : state) {
        x += step;
        if (x > 20000.0f || x < 8000.0f) step = -step;
        const auto start = std::chrono::steady_clock::now();
        ZnUpdateView(z, {x, 15360.0f, -500.0f}, {x + 100.0f, 15360.0f, 0.0f});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kFrameSeconds;
    ZnDestroy(z);
    TrnDestroy(t);
}
BENCHMARK(BM_ZonesMoveOneLevel4Cell)->UseManualTime()->Unit(benchmark::kMillisecond);

// The budget the move is measured against: one frame at 60 Hz.
void BM_ZonesFrameBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_ZonesFrameBudget60Hz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
