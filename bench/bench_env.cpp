// The environment's per-frame blend with 1,000 regions on a map of 32 x 32 blocks
// while the focus moves, beside a 16.7 ms frame's budget in the same run (ours /
// reference is the share of a frame; goal at most 1 %), and reading the chunk of those
// regions beside one plain pass over the same region records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "map/env/envchunk.h"
#include "map/env/environment.h"

namespace {

constexpr float kHalf = 16 * 3072.0f;
constexpr MapRect kRect{-kHalf, -kHalf, kHalf, kHalf};

std::vector<uint8_t> BenchEnvChunk(uint32_t regions) {
    std::mt19937 rng(7);
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    w.posts.push_back({64, 200, 30, {200, 180, 160}});
    w.fogs.push_back({{10, 20, 30}, 1000, 9000, -100, -50});
    w.lights.push_back({{1, 2, 3}, 100, {3, 2, 1}, 200});
    w.skies.push_back({128, EnvNoName, EnvNoName, EnvNoName, EnvNoName, 64, 30000, 40000, 10, 5});
    w.winds.push_back({40, 10, 30, 8});
    for (uint32_t i = 0; i < regions; ++i) {
        const int32_t x = int32_t(rng() % 90000) - 45000, y = int32_t(rng() % 90000) - 45000;
        const uint32_t outer = 500 + rng() % 3000;
        const uint16_t on = uint16_t(rng() % 2);
        w.regions.push_back({{{0, on, 1, on, 0, on, 0, 1}}, x, y, outer / 2, outer});
    }
    TArray<uint8_t> out;
    EnvChunkWrite(w, &out);
    return {out.begin(), out.end()};
}

void BM_EnvUpdate(benchmark::State& state) {
    const std::vector<uint8_t> chunk = BenchEnvChunk(uint32_t(state.range(0)));
    Environment* env = EnvImport(uint32_t(chunk.size()), chunk.data(), nullptr, kRect, nullptr, nullptr);
    float t = 0;
    for (auto _ : state) {
        // Walking a loop across the map at 600 units a second, 60 frames a second.
        t += 1.0f / 60;
        const Vec3 focus{30000 * std::cos(t * 0.02f), 30000 * std::sin(t * 0.02f), 0};
        EnvUpdate(env, nullptr, 1.0f / 60, focus, {1, 0, 0});
        benchmark::DoNotOptimize(env->current.fog.start);
    }
    EnvDestroy(env);
}
BENCHMARK(BM_EnvUpdate)->Arg(1000);

// The reference: one frame's time at 60 frames a second.
void BM_FrameBudget(benchmark::State& state) {
    for (auto _ : state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_FrameBudget)->Iterations(30);

void BM_EnvReadData(benchmark::State& state) {
    const std::vector<uint8_t> chunk = BenchEnvChunk(uint32_t(state.range(0)));
    for (auto _ : state) {
        Environment* env = EnvReadData(uint32_t(chunk.size()), chunk.data(), nullptr);
        benchmark::DoNotOptimize(env);
        EnvDestroy(env);
    }
}
BENCHMARK(BM_EnvReadData)->Arg(1000);

// The reference: summing every 32-bit word of the same chunk once.
void BM_EnvChunkPass(benchmark::State& state) {
    const std::vector<uint8_t> chunk = BenchEnvChunk(uint32_t(state.range(0)));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i + 4 <= chunk.size(); i += 4) {
            uint32_t w;
            std::memcpy(&w, chunk.data() + i, 4);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EnvChunkPass)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
