// Segment queries per second on bloated sight data: 4000 placed models (boxes,
// two-hull boxes and wedges, props and zone placements) over a 4 x 4-block map, built
// by the sight bloat, beside the same instances tested one by one without the tree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "path/sight/sight.h"
#include "path/sightwriter.h"

namespace {

// Times one segment query per pass against two imports of the same sight data, one as the bloat
// wrote it and one flattened. World builds both, with the list of segments, on its first call and
// keeps them, so the two benchmarks get identical input. Each hands one import to RunQueries,
// which walks the segments in a circle. That first call comes before the timed loop, so the build
// is not measured.
constexpr float kSightExtent = 6144;

struct SightWorld {
    StComponent* tree = nullptr;
    StComponent* flat = nullptr;
    std::vector<Vec3> segments;  // start, end, ...
};

const SightWorld& World() {
    static const SightWorld* world = [] {
        auto* w = new SightWorld;
        SgtModels models;
        models.models[u"box"] = {{0x8, SgtBoxPlanes(40)}};
        models.models[u"pair"] = {{0xC, SgtBoxPlanes(8)}, {0x8, SgtBoxPlanes(16)}};
        // Read as normal and offset, the slanted planes have unit normals (0.36 + 0.64 = 1), and
        // the origin lies on the negative side of all five planes.
        models.models[u"wedge"] = {{0x8, {{0, 0, 1, -30}, {0, 0, -1, -30}, {1, 0, 0, -60}, {-0.6f, 0.8f, 0, -20},
                                          {-0.6f, -0.8f, 0, -20}}}};
        const char16_t* names[] = {u"box", u"pair", u"wedge"};
        // The fixed seed repeats the same world in each run; adding or reordering a draw changes
        // everything drawn after it.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-kSightExtent + 50, kSightExtent - 50), turn(0, 6.2831853f),
            scale(0.5f, 3.0f);
        std::vector<StPlacement> props, zones;
        // Three names against a split by four put each model into both lists: props get every
        // fourth placement, 1000 in all, zones the other 3000. The index stays unique across the
        // two.
        for (uint32_t i = 0; i < 4000; ++i) {
            const float a = turn(rng);
            const StPlacement p{names[i % 3], {pos(rng), pos(rng), -20}, {std::cos(a), std::sin(a), 0}, {0, 0, -1},
                                scale(rng), i, 0};
            (i % 4 ? zones : props).push_back(p);
        }
        const MapRect rect{-kSightExtent, -kSightExtent, kSightExtent, kSightExtent};
        const std::vector<uint8_t> source = SgtSource();
        TArray<uint8_t> out;
        StBloat(rect, uint32_t(props.size()), props.data(), uint32_t(zones.size()), zones.data(),
                uint32_t(source.size()), source.data(), &out);
        const std::vector<uint8_t> chunk(out.begin(), out.end());
        w->tree = SgtImport(chunk);
        w->flat = SgtImport(SgtFlatten(chunk));
        // Line-of-sight lengths of a few hundred units to a few thousand.
        std::uniform_real_distribution<float> len(100, 3000), z(-50, 10);
        for (int i = 0; i < 1024; ++i) {
            // Heights run from -50 to 10, centred on the -20 at which the models are placed.
            const Vec3 a{pos(rng), pos(rng), z(rng)};
            const float d = len(rng), t = turn(rng);
            w->segments.push_back(a);
            w->segments.push_back({a.x + d * std::cos(t), a.y + d * std::sin(t), z(rng)});
        }
        return w;
    }();
    return *world;
}

void RunQueries(benchmark::State& state, StComponent* sight) {
    const SightWorld& w = World();
    size_t i = 0;
    uint32_t blocked = 0;
    for (auto _ : state) {
        // Set again for each query, so that a value written through the pointer cannot carry over
        // into the next.
        float f = 1;
        blocked += StQuerySegment(sight, w.segments[i], w.segments[i + 1], 0x8, &f, 0);
        benchmark::DoNotOptimize(f);
        // Steps by whole pairs: 1024 segments are 2048 points, so after 2046 the index returns to
        // 0 and i + 1 stays in range.
        i = (i + 2) % w.segments.size();
    }
    state.counters["blocked"] = benchmark::Counter(double(blocked) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SightQuery(benchmark::State& state) { RunQueries(state, World().tree); }
void BM_SightEveryInstance(benchmark::State& state) { RunQueries(state, World().flat); }

BENCHMARK(BM_SightQuery);
BENCHMARK(BM_SightEveryInstance);

}  // namespace

BENCHMARK_MAIN();
