// A 1024 x 1024 "ARGB 8888" image encoded to "DXT1" and "DXT5" and decoded back,
// in megapixels per second, beside libsquish doing the same jobs on the same pixels
// (its range fit: like ours, one fitted line and no cluster search). Debian builds
// libsquish with OpenMP; it is held to one thread, as ours runs on one.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>

#include <random>
#include <vector>

#include "image/blt/imgblt.h"

namespace {

// Measures four jobs, encoding and decoding by each of two codecs, for both formats on one
// generated image. Each decoder first encodes the image with its own codec and then times only the
// decoding, so neither reads the other's blocks. All report through the same megapixel counter,
// and main sets the thread limit before any of them runs.
constexpr uint32_t kSide = 1024;
constexpr size_t kPixels = size_t{kSide} * kSide;

// Smooth gradients with noise and a varying alpha: blocks the search has work on.
const std::vector<uint32_t>& Image() {
    // Built on the first call and shared by all later ones. The fixed seed gives the same pixels
    // in every run.
    static const std::vector<uint32_t> image = [] {
        std::vector<uint32_t> pixels(kPixels);
        std::mt19937 rng(1);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                // Touches only the low four bits of red, green and blue. Because it is applied
                // with XOR, nothing carries into a neighbouring channel and alpha stays smooth.
                const uint32_t noise = rng() & 0x0F0F0F;
                // Each channel wraps at 256. At x = 10, y = 200 alpha is 410 & 255 = 154, red 10,
                // green 200 and blue 10 ^ 200 = 194, before the noise.
                const uint32_t a = (x + 2 * y) & 0xFF, r = x & 0xFF, g = y & 0xFF, b = (x ^ y) & 0xFF;
                pixels[size_t{y} * kSide + x] = (a << 24 | r << 16 | g << 8 | b) ^ noise;
            }
        return pixels;
    }();
    return image;
}

// The same pixels in libsquish's byte order r, g, b, a.
std::vector<uint8_t> Rgba() {
    std::vector<uint8_t> rgba(kPixels * 4);
    const auto& image = Image();
    for (size_t i = 0; i < kPixels; ++i) {
        const uint32_t c = image[i];
        // The casts keep the low byte of each shift: 0x80FF2010 becomes FF, 20, 10, 80.
        rgba[i * 4 + 0] = static_cast<uint8_t>(c >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(c);
        rgba[i * 4 + 3] = static_cast<uint8_t>(c >> 24);
    }
    return rgba;
}

// Both formats store blocks of 4 x 4 pixels, 8 bytes each for DXT1 and 16 for DXT5. The 65,536
// blocks take 524,288 or 1,048,576 bytes; nothing needs rounding up, as the side is a multiple of
// 4. Any format but DXT1 is counted at 16.
size_t BlockBytes(ImgFormat f) { return kPixels / 16 * (f == ImgFormatDxt1 ? 8 : 16); }

// ImgBltImage takes arrays of level pointers, so each single image is wrapped in an array of one.
// One size serves both ends, so nothing is scaled.
void Blt(void* dst, ImgFormat dstFormat, const void* src, ImgFormat srcFormat) {
    void* dstLevels[1] = {dst};
    const void* srcLevels[1] = {src};
    const ImgSize size{kSide, kSide};
    ImgBltImage(dstLevels, nullptr, dstFormat, nullptr, srcLevels, nullptr, srcFormat, nullptr, &size, 1, 0,
                nullptr);
}

void Megapixels(benchmark::State& state) {
    // This counter kind multiplies the value by the iterations and divides by the time. At 10 ms
    // an iteration, 1.048576 megapixels shows as about 105 MP/s.
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Encode(benchmark::State& state, ImgFormat format) {
    std::vector<uint8_t> blocks(BlockBytes(format));
    for (auto _ : state) {
        Blt(blocks.data(), format, Image().data(), ImgFormatArgb8888);
        benchmark::DoNotOptimize(blocks.data());
    }
    Megapixels(state);
}

void BM_Decode(benchmark::State& state, ImgFormat format) {
    std::vector<uint8_t> blocks(BlockBytes(format));
    // Prepares the input ahead of the loop, so encoding is not counted as decoding time.
    Blt(blocks.data(), format, Image().data(), ImgFormatArgb8888);
    std::vector<uint32_t> pixels(kPixels);
    for (auto _ : state) {
        Blt(pixels.data(), ImgFormatArgb8888, blocks.data(), format);
        benchmark::DoNotOptimize(pixels.data());
    }
    Megapixels(state);
}

int SquishFlags(ImgFormat format) {
    // The range fit flag matters only to compression; decompression takes the same flags just for
    // the format.
    return (format == ImgFormatDxt1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
}

void BM_SquishEncode(benchmark::State& state, ImgFormat format) {
    // The reordering to bytes happens before the loop and is not charged to libsquish.
    const std::vector<uint8_t> rgba = Rgba();
    std::vector<uint8_t> blocks(BlockBytes(format));
    for (auto _ : state) {
        squish::CompressImage(rgba.data(), kSide, kSide, blocks.data(), SquishFlags(format));
        benchmark::DoNotOptimize(blocks.data());
    }
    Megapixels(state);
}

void BM_SquishDecode(benchmark::State& state, ImgFormat format) {
    const std::vector<uint8_t> rgba = Rgba();
    std::vector<uint8_t> blocks(BlockBytes(format));
    squish::CompressImage(rgba.data(), kSide, kSide, blocks.data(), SquishFlags(format));
    std::vector<uint8_t> out(kPixels * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), SquishFlags(format));
        benchmark::DoNotOptimize(out.data());
    }
    Megapixels(state);
}

}  // namespace

// Each codec's run is registered next to its reference, so the results print in pairs. Wall-clock
// time is used for both the iteration times and the rate.
BENCHMARK_CAPTURE(BM_Encode, Dxt1, ImgFormatDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SquishEncode, Dxt1Reference, ImgFormatDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, Dxt5, ImgFormatDxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SquishEncode, Dxt5Reference, ImgFormatDxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, Dxt1, ImgFormatDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SquishDecode, Dxt1Reference, ImgFormatDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, Dxt5, ImgFormatDxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SquishDecode, Dxt5Reference, ImgFormatDxt5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Has to precede the runs, as it sets the thread count for parallel regions that start later.
    omp_set_num_threads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
