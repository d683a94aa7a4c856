// Vertex conversion of 100,000 vertices: skinning 0x0305 <- 0x0307 by its fast path
// beside the generic element walk, and adding texture sets 0x0705 <- 0x0105 beside
// a memcpy of the bytes the conversion writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/fvf/grfvf.h"
#include "graphics/fvf/grfvf_internal.h"

namespace {

constexpr uint32_t kCount = 100000;
constexpr uint32_t kPalette = 32;

// Fills every whole four-byte word with a float from -1 to 1, then overwrites the matrix indices
// where the format has them. The fixed seed gives the same bytes for the same format on each call,
// so both skinning benchmarks convert identical input.
std::vector<uint8_t> Vertices(GrFvf fvf) {
    const uint32_t size = GrFvfGetSize(fvf);
    std::vector<uint8_t> out(size_t{size} * kCount);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> f(-1.0f, 1.0f);
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float v = f(rng);
        std::memcpy(&out[i], &v, 4);
    }
    // This must follow the float fill: the bits of 0.5f read as an integer are 1,056,964,608, far
    // beyond the palette. The remainder keeps each index between 0 and 31, matching the matrices
    // Palette() makes.
    if (fvf & GrFvfMatrixIndex) {
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint32_t index = rng() % kPalette;
            std::memcpy(&out[size_t{i} * size + 12], &index, 4);
        }
    }
    return out;
}

std::vector<GrMatrix> Palette() {
    std::vector<GrMatrix> out(kPalette);
    // The 3x3 part is a pure rotation, since 0.8 squared plus 0.6 squared is 1, so it doesn't
    // stretch what it turns. Matrices differ only in the last entry of the first row, which is i.
    for (uint32_t i = 0; i < kPalette; ++i) {
        out[i] = GrMatrix{{{1, 0, 0, float(i)}, {0, 0.8f, 0.6f, 1}, {0, -0.6f, 0.8f, 2}}, 1};
    }
    return out;
}

void BM_FvfSkinFast(benchmark::State& state) {
    const auto src = Vertices(0x0307);
    const auto palette = Palette();
    std::vector<uint8_t> dst(size_t{GrFvfGetSize(0x0305)} * kCount);
    for (auto _ : state) {
        ConvertFvf(dst.data(), 0, 0x0305, src.data(), 0x0307, kCount, palette.data(), 1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The reference: the same conversion by the generic walk.
void BM_FvfSkinGeneric(benchmark::State& state) {
    const auto src = Vertices(0x0307);
    const auto palette = Palette();
    std::vector<uint8_t> dst(size_t{GrFvfGetSize(0x0305)} * kCount);
    for (auto _ : state) {
        // Unlike ConvertFvf, the generic walk is also given the end of the destination, here
        // exactly kCount vertices of 0x0305.
        GrFvfConvertGeneric(dst.data(), dst.data() + dst.size(), 0x0305, src.data(), 0x0307, kCount, palette.data(),
                            1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_FvfAddSets(benchmark::State& state) {
    const auto src = Vertices(0x0105);
    std::vector<uint8_t> dst(size_t{GrFvfGetSize(0x0705)} * kCount);
    for (auto _ : state) {
        // The two formats differ only in the high byte, and no palette is passed, so this run
        // measures no skinning.
        ConvertFvf(dst.data(), 0, 0x0705, src.data(), 0x0105, kCount, nullptr, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The reference: copying as many bytes as the conversion writes.
void BM_FvfMemcpyDestination(benchmark::State& state) {
    // Building the source in the destination format makes src.size() equal to the dst size in
    // BM_FvfAddSets.
    const auto src = Vertices(0x0705);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_FvfSkinFast);
BENCHMARK(BM_FvfSkinGeneric);
BENCHMARK(BM_FvfAddSets);
BENCHMARK(BM_FvfMemcpyDestination);

}  // namespace

BENCHMARK_MAIN();
