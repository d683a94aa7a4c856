// The props' view update (the partition's visible cells and the gather into the
// visible and shadow lists) for 20,000 props over a map of 32 x 32 blocks, beside a
// plain loop that tests every prop's distance to the eye, on the same eye path. Then
// a frame's render pass over 2,000 visible box props with their occlusion fade, and
// a level-0 zone window of ground cover populated and merged into clusters, each
// reported as a share of a 60 Hz frame beside the frame itself (16.7 ms spinning).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "benchmodel.h"
#include "map/terrain/terrain.h"
#include "map/zones/znfixture.h"
#include "model/write/mdlwrite.h"
#include "path/props/props.h"
#include "path/propwriter.h"

namespace {

constexpr int kProps = 20000;
constexpr float kSide = 32 * 3072.0f;
constexpr float kFar = 21504.0f;
constexpr MapRect kRect{0, 0, kSide, kSide};

std::vector<Vec3> PropsBenchPositions() {
    std::mt19937 rng(110);
    std::uniform_real_distribution<float> at(10, kSide - 10);
    std::vector<Vec3> p(kProps);
    for (Vec3& v : p) v = {at(rng), at(rng), 0};
    return p;
}

// An eye circling the map's middle, one step per frame.
Vec3 PropsBenchEye(uint32_t frame) {
    const float a = float(frame % 3600) * 0.001745f;
    return {kSide / 2 + 20000 * std::cos(a), kSide / 2 + 20000 * std::sin(a), -800};
}

PropsComponent* PropsBenchMap() {
    propw::Stripped s;
    for (const Vec3& v : PropsBenchPositions()) {
        propw::SourcePlacement p;
        p.x = v.x, p.y = v.y, p.scale = 128;
        s.placements.push_back(p);
    }
    const std::u16string deps = propw::Deps({u"bench_prop.mdl"});
    const propw::Bytes source = propw::WriteStripped(s);
    TArray<uint8_t> out;
    if (!PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out)) return nullptr;
    return PrImport(kRect, out.Data(), out.Count(), deps.c_str(), 0);
}

void BM_PropsUpdateView(benchmark::State& state) {
    PropsComponent* props = PropsBenchMap();
    if (!props) {
        state.SkipWithError("the props data did not load");
        return;
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        const Vec3 eye = PropsBenchEye(frame++);
        PrUpdateView(props, eye, {eye.x + 100, eye.y, 0}, kFar);
    }
    state.SetItemsProcessed(state.iterations() * kProps);
    PrDestroy(props);
}
BENCHMARK(BM_PropsUpdateView);

void BM_PropsPlainDistanceLoop(benchmark::State& state) {
    const std::vector<Vec3> positions = PropsBenchPositions();
    std::vector<const Vec3*> visible, shadow;
    visible.reserve(kProps), shadow.reserve(kProps);
    uint32_t frame = 0;
    for (auto _ : state) {
        const Vec3 eye = PropsBenchEye(frame++);
        visible.clear(), shadow.clear();
        for (const Vec3& p : positions) {
            const float dx = p.x - eye.x, dy = p.y - eye.y;
            if (dx * dx + dy * dy < kFar * kFar) {
                visible.push_back(&p);
                shadow.push_back(&p);
            }
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * kProps);
}
BENCHMARK(BM_PropsPlainDistanceLoop);

constexpr double kPropsBenchFrame = 0.0167;

// A box 40 across and 200 high, centred on its origin.
std::u16string PropsBenchBox() {
    MdlDescGeoset g;
    g.code = 0x15;
    g.vertexCount = 8;
    g.vertices.resize(8 * 32);
    for (uint32_t i = 0; i < 8; ++i) {
        const float v[8] = {(i & 1) ? 20.0f : -20.0f, (i & 2) ? 20.0f : -20.0f, (i & 4) ? 100.0f : -100.0f, 0, 0, -1, 0, 0};
        std::memcpy(g.vertices.data() + 32 * i, v, sizeof v);
    }
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (uint16_t k : {f[0], f[1], f[2], f[0], f[2], f[3]}) g.indices.push_back(k);
    MdlDescModel desc = MdlSampleArm();
    desc.geometry.geosets = {g};
    desc.animation.bounds = {{0, 30, 100, -100}};
    // The props' bloat reads the model's source and collision streams beside the model.
    return BenchStoreModel("bench_props", 211, MdlWriteModel(desc),
                           {{211, MDL_STREAM_SOURCE, {1, 2, 3, 4}}, {211, MDL_STREAM_COLLISION, propw::WriteCollisionStream({})}});
}

// 2,000 boxes on a 40 x 50 grid 80 apart, the eye looking along the grid, so every
// box is in view and many hide the target.
void BM_PropsRenderPass2000(benchmark::State& state) {
    const std::u16string model = PropsBenchBox();
    propw::Stripped s;
    for (int i = 0; i < 2000; ++i) {
        propw::SourcePlacement p;
        p.x = 2000 + float(i % 40) * 80, p.y = 2000 + float(i / 40) * 80;
        s.placements.push_back(p);
    }
    const std::u16string deps = propw::Deps({model});
    const propw::Bytes source = propw::WriteStripped(s);
    TArray<uint8_t> out;
    PropsComponent* props = nullptr;
    if (PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out))
        props = PrImport({0, 0, 12288, 12288}, out.Data(), out.Count(), deps.c_str(), 0);
    if (!props) {
        state.SkipWithError("the props data did not load");
        return;
    }
    const Vec3 eye{1000, 3000, -150}, target{6000, 4000, -50};
    TArray<HGrModel> list, second;
    uint32_t stamp = 1;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PrUpdateView(props, eye, target, 21504);
        list.Truncate(0), second.Truncate(0);
        PrRender(props, 0, 1.0f / 60, stamp++, &list, &second);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(list.Data());
    }
    state.counters["drawn"] = double(list.Count());
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kPropsBenchFrame;
    PrDestroy(props);
}
BENCHMARK(BM_PropsRenderPass2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ground cover over a whole 12288-unit map; the eye jumps between two far corners so
// the level-0 window is populated and merged into clusters anew every time. Ground
// cover models go through the neutral table: each is the white quad.
void BM_ZonesGroundCoverWindow(benchmark::State& state) {
    using namespace zntest;
    const MapRect rect{0, 0, 12288, 12288};
    DefSpec def;
    def.entries[0].radius = 5.0f;
    def.entries[0].models = {u"grass.mdl", u"fern.mdl"};
    def.entries[0].weights = {0.5f, 1.0f};
    def.entries[0].flags = {0x1, 0x1};
    TexSpec tex;
    tex.indices = {0, 1};
    tex.codes = {2, 2};
    ZoneSpec zone;
    zone.v = Square(0, 0, 12288, 12288);
    Zones* z = BloatAndImport(rect, {def}, tex, {zone});
    Terrain* t = TrnCreate(rect, 0);
    if (!z) {
        state.SkipWithError("the ground cover did not import");
        return;
    }
    ZnSetTerrain(z, t);
    const Vec3 corners[2] = {{2500, 2500, -300}, {9800, 9800, -300}};
    uint32_t k = 0;
    double total = 0;
    for (auto _ : state) {
        const Vec3 eye = corners[k++ % 2];
        const auto start = std::chrono::steady_clock::now();
        ZnUpdateView(z, eye, {eye.x + 100, eye.y, 0});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["share_of_60Hz_frame"] = total / double(state.iterations()) / kPropsBenchFrame;
    ZnDestroy(z);
    TrnDestroy(t);
}
BENCHMARK(BM_ZonesGroundCoverWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The budget both are measured against: one frame at 60 Hz.
void BM_PropsFrameBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_PropsFrameBudget60Hz)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
