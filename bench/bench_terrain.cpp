// Bloating a generated 2048 x 2048-cell Stripped terrain (heights coded with the
// short code table, textures, empty shadow masks), in samples per second, beside
// zlib inflating the same heights stored as raw f32, same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "map/progress/msprogress.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnfixture.h"

namespace {

constexpr uint32_t kCells = 2048;

struct Generated {
    std::vector<uint8_t> stripped;
    std::vector<uint8_t> deflated;
    uLongf rawBytes = 0;
};

const Generated& Data() {
    static const Generated g = [] {
        using namespace trntest;
        Generated out;
        TerrainSpec t;
        t.width = t.height = kCells;
        const uint32_t chunks = (kCells / 32) * (kCells / 32);
        std::vector<float> heights;
        heights.reserve(size_t{kCells} * kCells);
        for (uint32_t k = 0; k < chunks; ++k) {
            t.chunks.push_back(MakeChunk(k % 64 + 1, k % 8 ? &CodeB() : &CodeA()));
            const std::vector<float> page = ChunkSamples(t.chunks.back());
            heights.insert(heights.end(), page.begin(), page.end());
        }
        t.indices.assign(size_t{kCells} * kCells, 0);
        t.order = {0};
        t.flags = {0};
        t.cellBits.assign(size_t{kCells} * kCells / 4, 0);
        t.masks.assign(chunks, EmptyMaskCode());
        t.blocks.assign(chunks, std::vector<uint8_t>(128, 0));
        out.stripped = Stripped(t);
        out.rawBytes = static_cast<uLongf>(heights.size() * 4);
        uLongf bound = compressBound(out.rawBytes);
        out.deflated.resize(bound);
        compress2(out.deflated.data(), &bound, reinterpret_cast<const Bytef*>(heights.data()), out.rawBytes, 6);
        out.deflated.resize(bound);
        return out;
    }();
    return g;
}

void BM_TerrainBloat(benchmark::State& state) {
    const Generated& g = Data();
    const MapRect rect{0, -96.0f * kCells, 96.0f * kCells, 0};
    for (auto _ : state) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> out;
        if (!TrnDataBloat(rect, static_cast<uint32_t>(g.stripped.size()), g.stripped.data(), &progress, &out))
            state.SkipWithError("bloat failed");
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}
BENCHMARK(BM_TerrainBloat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibInflateTerrainHeights(benchmark::State& state) {
    const Generated& g = Data();
    std::vector<uint8_t> raw(g.rawBytes);
    for (auto _ : state) {
        uLongf size = g.rawBytes;
        if (uncompress(raw.data(), &size, g.deflated.data(), static_cast<uLong>(g.deflated.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}
BENCHMARK(BM_ZlibInflateTerrainHeights)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
