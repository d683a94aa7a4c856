// CRC-32 beside zlib's, and the fast float conversions beside the C library's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/geom/crc.h"
#include "base/geom/math.h"

namespace {

// Compares the library's checksum and float-to-int floor with zlib and the C library on generated
// input. Fixed seeds give both sides of a pair identical data, prepared before the timed loop. The
// checksum pair reports bytes and the conversion pair reports values, so rates compare only within
// a pair.
std::vector<uint8_t> Data(size_t size) {
    std::vector<uint8_t> data(size);
    std::mt19937 rng(1);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

void BM_CrcCalc(benchmark::State& state) {
    const auto data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCalc(0, data.data(), static_cast<uint32_t>(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Both signs are drawn because flooring and truncation differ only below zero: -2.5 floors to -3
// but truncates to -2.
std::vector<float> Floats() {
    std::vector<float> values(4096);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> dist(-100000.0f, 100000.0f);
    for (auto& v : values) v = dist(rng);
    return values;
}

void BM_FloatToIntFloor(benchmark::State& state) {
    const auto values = Floats();
    for (auto _ : state) {
        // Cannot overflow: 4096 values of magnitude at most 100000 add up to no more than
        // 409,600,000.
        int32_t sum = 0;
        for (float v : values) sum += FloatToIntFloor(v);
        // Using the sum keeps the compiler from dropping the conversions.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_LibmFloor(benchmark::State& state) {
    const auto values = Floats();
    for (auto _ : state) {
        int32_t sum = 0;
        for (float v : values) sum += static_cast<int32_t>(std::floor(v));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

}  // namespace

BENCHMARK(BM_CrcCalc)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_FloatToIntFloor);
BENCHMARK(BM_LibmFloor);
BENCHMARK_MAIN();
