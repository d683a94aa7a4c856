// Scratch buffers beside the heap allocator for the repeated medium-sized work
// buffers they serve (terrain queries, zone clusters, device buffers).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "base/containers/space.h"

namespace {

void BM_SpaceAllocFree(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        void* p = SpaceAlloc(size, false);
        benchmark::DoNotOptimize(p);
        SpaceFree(p);
    }
}

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

}  // namespace

BENCHMARK(BM_SpaceAllocFree)->Arg(256)->Arg(16384)->Arg(65536);
BENCHMARK(BM_MallocFree)->Arg(256)->Arg(16384)->Arg(65536);
BENCHMARK_MAIN();
