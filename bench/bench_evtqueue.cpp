// Posting and draining events: the context's chunked queue beside a locked
// std::deque of std::vector records, the same payload sizes in the same rounds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/event/evtqueue.h"
#include "platform/event/evttypes.h"

namespace {

// With the C library's defaults, every round of 64 records of 4 KiB frees more than
// the trim threshold at the top of the heap and hands it back to the kernel, so the
// reference would time sbrk rather than queueing. Both sides run with trimming off.
const bool g_noTrim = [] { return mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1; }();

void BM_EvtQueuePostDrain(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(size, 1);
    EvtQueue queue;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) queue.Push(EvtTypePost, size, data.data());
        EvtQueueReader reader(&queue);
        EvtRecordView record;
        while (reader.Next(&record)) sum += record.size;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_EvtQueuePostDrain)->Arg(16)->Arg(256)->Arg(4096);

void BM_StdDequePostDrain(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> data(size, 1);
    std::mutex lock;
    std::deque<std::vector<uint8_t>> queue;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            std::lock_guard guard(lock);
            queue.emplace_back(data.begin(), data.end());
        }
        std::deque<std::vector<uint8_t>> snapshot;
        {
            std::lock_guard guard(lock);
            snapshot.swap(queue);
        }
        for (const auto& record : snapshot) sum += record.size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(g_noTrim);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_StdDequePostDrain)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
BENCHMARK_MAIN();
