// The containers beside the standard library's: appending to TArray vs
// std::vector, THash lookups vs std::unordered_map, TPriQ push/pop vs
// std::priority_queue, on the same keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/priq.h"

namespace {

// Runs each container and its standard counterpart through the same work, so that the two times
// can be compared directly. The append pair builds a fresh array in every pass, which puts growth
// and release inside the timing. The lookup and queue pairs draw their keys from one generator
// seeded with the element count, so both sides of a pair see equal keys in equal order. The hash
// table and TPriQ link through members inside the elements, which therefore have to stay in place
// while linked.
void BM_ArrayAdd(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        TArray<uint32_t> a;
        for (uint32_t i = 0; i < n; ++i) a.Add(i);
        benchmark::DoNotOptimize(a.Data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAdd)->Arg(1000)->Arg(100000);

void BM_StdVectorPushBack(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorPushBack)->Arg(1000)->Arg(100000);

// The link lives in the entry, so adding one to the table passes only its address; the comparison
// with a bare key lets Find take the id without building an Entry.
struct Entry {
    uint32_t id;
    THashLink<Entry> link;
    bool operator==(uint32_t key) const { return id == key; }
};

// Keys are raw 32-bit draws and may repeat; a repeated key is added twice to THash but shares one
// slot in the standard map.
std::vector<uint32_t> Keys(uint32_t n) {
    std::mt19937 rng(n);
    std::vector<uint32_t> keys(n);
    for (uint32_t& k : keys) k = rng();
    return keys;
}

void BM_HashFind(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::vector<uint32_t> keys = Keys(n);
    // Sized once and never grown, because the table links to these addresses; declared before the
    // table, so the entries outlive it.
    std::vector<Entry> entries(n);
    THash<Entry> table;
    table.HashSetup(&Entry::link, 8);
    table.SetMaxTableSize(1u << 20);
    for (uint32_t i = 0; i < n; ++i) {
        entries[i].id = keys[i];
        table.Add(&entries[i], HashUInt32(&keys[i]));
    }
    uint32_t i = 0;
    for (auto _ : state) {
        // Walks the keys in insertion order and wraps at n, so every lookup is a hit; hashing the
        // key is part of the timed work.
        const uint32_t key = keys[i++ % n];
        benchmark::DoNotOptimize(table.Find(key, HashUInt32(&key)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashFind)->Arg(1000)->Arg(100000);

void BM_StdUnorderedMapFind(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::vector<uint32_t> keys = Keys(n);
    std::unordered_map<uint32_t, uint32_t> map;
    for (uint32_t i = 0; i < n; ++i) map[keys[i]] = i;
    uint32_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(map.find(keys[i++ % n]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapFind)->Arg(1000)->Arg(100000);

struct Timer {
    TPriQNode<Timer> node;
    uint32_t due;
};

bool Earlier(const Timer* a, const Timer* b) { return PriQTimeBefore(a->due, b->due); }

void BM_PriQPushPop(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::vector<uint32_t> keys = Keys(n);
    std::vector<Timer> timers(n);
    TPriQ<Timer> q(Earlier, &Timer::node);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            timers[i].due = keys[i];
            q.Push(&timers[i]);
        }
        // Pop returns null once the queue is empty, which ends the loop and leaves every timer
        // unlinked for the next pass.
        while (q.Pop()) {}
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PriQPushPop)->Arg(64)->Arg(10000);

void BM_StdPriorityQueuePushPop(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const std::vector<uint32_t> keys = Keys(n);
    std::vector<Timer> timers(n);
    // std::priority_queue keeps the greatest element on top, so the arguments are swapped to bring
    // the earliest timer out first, as in TPriQ.
    auto later = [](const Timer* a, const Timer* b) { return Earlier(b, a); };
    // Declared outside the timed loop, so its vector keeps the capacity gained in the first pass.
    std::priority_queue<Timer*, std::vector<Timer*>, decltype(later)> q(later);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            timers[i].due = keys[i];
            q.push(&timers[i]);
        }
        while (!q.empty()) q.pop();
    }
    // One item is a push together with its pop.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdPriorityQueuePushPop)->Arg(64)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
