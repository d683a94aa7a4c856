// The props' view update (the partition's visible cells and the gather into the
// visible and shadow lists) for 20,000 props over a map of 32 x 32 blocks, beside a
// plain loop that tests every prop's distance to the eye, on the same eye path.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
