// ATEX decoding of a 1024 x 1024 "DXT5" texture with a quarter of its blocks fully
// transparent and a quarter solid, in megapixels per second, beside reading the same
// level from a DDS file (a plain copy of the blocks).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/core/mem.h"
#include "image/atex/imgatex.h"
#include "image/calc/imgcalc.h"
#include "image/dds/imgdds.h"
#include "image/dxt/imgdxt.h"

namespace {

constexpr uint32_t kSide = 1024;
const ImgSize kSize{kSide, kSide};

ImgImage* Texture() {
    ImgImage* image = ImgMemAlloc(ImgFormatDxt5, &kSize, 1, nullptr);
    auto* words = static_cast<uint32_t*>(image[0]);
    std::mt19937 rng(1);
    uint32_t solid[2];
    ImgDxtSolidColor(solid, 0xFF208040, false);
    for (uint32_t b = 0; b < (kSide / 4) * (kSide / 4); ++b) {
        uint32_t* w = words + 4 * b;
        for (int i = 0; i < 4; ++i) w[i] = rng();
        if (b % 4 == 1) w[0] = w[1] = 0;
        if (b % 4 == 2) w[2] = solid[0], w[3] = solid[1];
    }
    return image;
}

void Run(benchmark::State& state, const TArray<uint8_t>& file, bool atex) {
    ImgImage* out = ImgMemAlloc(ImgFormatDxt5, &kSize, 1, nullptr);
    for (auto _ : state) {
        if (atex)
            ImgAtexRead(file.Data(), file.Count(), ImgFormatDxt5, &kSize, 1, out, nullptr);
        else
            ImgDdsRead(file.Data(), file.Count(), ImgFormatDxt5, &kSize, 1, out, nullptr);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
    MemFree(out);
}

void BM_AtexRead(benchmark::State& state) {
    ImgImage* image = Texture();
    TArray<uint8_t> file;
    ImgAtexWrite(image, ImgFormatDxt5, &kSize, 1, ImgAtexTagAtex, &file);
    MemFree(image);
    Run(state, file, true);
}

void BM_DdsRead(benchmark::State& state) {
    ImgImage* image = Texture();
    TArray<uint8_t> file;
    ImgDdsWrite(image, nullptr, ImgFormatDxt5, &kSize, 1, &file);
    MemFree(image);
    Run(state, file, false);
}

BENCHMARK(BM_AtexRead);
BENCHMARK(BM_DdsRead);

}  // namespace

BENCHMARK_MAIN();
