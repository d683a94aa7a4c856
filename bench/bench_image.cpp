// Pixel conversion of a whole 2048 x 2048 level, "RGB 565" to "ARGB 8888" and back,
// beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/blt/imgblt.h"

namespace {

// Converts one generated level through ImgBltImage in both directions and copies a wide level with
// memcpy for scale. Both conversions start from the same seeded 16-bit pixels made by Source and
// reach the library through Blt. Buffers are filled before the loops, so the timings cover the
// pixel work alone.
constexpr uint32_t kSide = 2048;
constexpr size_t kPixels = size_t{kSide} * kSide;

std::vector<uint16_t> Source() {
    std::vector<uint16_t> pixels(kPixels);
    // The fixed seed gives the same pixels on each run, and the cast keeps the low 16 bits of each
    // draw.
    std::mt19937 rng(1);
    for (auto& p : pixels) p = static_cast<uint16_t>(rng());
    return pixels;
}

void Blt(void* dst, ImgFormat dstFormat, const void* src, ImgFormat srcFormat) {
    void* dstLevels[1] = {dst};
    const void* srcLevels[1] = {src};
    const ImgSize size{kSide, kSide};
    ImgBltImage(dstLevels, nullptr, dstFormat, nullptr, srcLevels, nullptr, srcFormat, nullptr, &size, 1, 0,
                nullptr);
}

void BM_Rgb565ToArgb8888(benchmark::State& state) {
    const auto src = Source();
    std::vector<uint32_t> dst(kPixels);
    for (auto _ : state) {
        Blt(dst.data(), ImgFormatArgb8888, src.data(), ImgFormatRgb565);
        benchmark::DoNotOptimize(dst.data());
    }
    // Both directions count the 16-bit side, 4,194,304 pixels x 2 = 8,388,608 bytes per pass, so
    // their rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels * 2));
}

void BM_Argb8888ToRgb565(benchmark::State& state) {
    const auto src = Source();
    std::vector<uint32_t> wide(kPixels);
    // The wide input is made once, untimed, so the loop measures narrowing alone.
    Blt(wide.data(), ImgFormatArgb8888, src.data(), ImgFormatRgb565);
    std::vector<uint16_t> dst(kPixels);
    for (auto _ : state) {
        Blt(dst.data(), ImgFormatRgb565, wide.data(), ImgFormatArgb8888);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels * 2));
}

// The reference: moving the 8 MB of the wide level (what the widening writes).
void BM_MemcpyReference(benchmark::State& state) {
    std::vector<uint32_t> src(kPixels, 0x12345678), dst(kPixels);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kPixels * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels * 4));
}

}  // namespace

BENCHMARK(BM_Rgb565ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Argb8888ToRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
