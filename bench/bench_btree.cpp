// The B-tree and the block pool beside the standard library's ordered set and the
// heap allocator, on the archive's workload shape (16-byte extent records).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "base/containers/btree.h"
#include "base/containers/pool.h"

namespace {

// The ordered containers work on the same pseudo-random extents, sorted by size and then by
// position. operator< serves the multiset directly and the B-tree through CompareExtents, so both
// keep the same order. One pair of benchmarks fills and empties a container in each iteration;
// another looks up entries in a container filled beforehand. The allocator pair needs no extents
// and cycles through fixed-size blocks.
struct Extent {
    uint64_t position;
    uint32_t size;
    uint32_t pad;
    bool operator<(const Extent& o) const {
        return size != o.size ? size < o.size : position < o.position;
    }
};

// Turns operator< into the three-way result the tree takes: negative, zero or positive. pad plays
// no part, so extents equal in size and position compare as equal.
int CompareExtents(const void* key, const void* item, void*) {
    const auto& a = *static_cast<const Extent*>(key);
    const auto& b = *static_cast<const Extent*>(item);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The fixed seed repeats the same list for every benchmark. Sizes are multiples of 512 from 0 to
// 2,096,640; with only 4096 of them, 100,000 extents share sizes often and position decides.
std::vector<Extent> Extents(size_t n) {
    std::mt19937_64 rng(3);
    std::vector<Extent> v(n);
    for (auto& e : v) e = {rng() % (1u << 30), static_cast<uint32_t>(rng() % 4096) * 512, 0};
    return v;
}

void BM_BTreeInsertRemove(benchmark::State& state) {
    const auto extents = Extents(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Each iteration starts with an empty tree. Removal follows insertion order, which is
        // random with respect to the sort order.
        BTree tree;
        BTreeInit(&tree, CompareExtents, sizeof(Extent));
        for (const auto& e : extents) BTreeInsert(&tree, &e);
        for (const auto& e : extents) BTreeRemove(&tree, &e);
    }
    // Each extent counts twice, once inserted and once removed.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_StdMultisetInsertRemove(benchmark::State& state) {
    const auto extents = Extents(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::multiset<Extent> tree;
        for (const auto& e : extents) tree.insert(e);
        // Erasing through the iterator removes a single entry; erasing by value would take out
        // every equal one.
        for (const auto& e : extents) tree.erase(tree.find(e));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void BM_BTreeFind(benchmark::State& state) {
    const auto extents = Extents(static_cast<size_t>(state.range(0)));
    BTree tree;
    BTreeInit(&tree, CompareExtents, sizeof(Extent));
    for (const auto& e : extents) BTreeInsert(&tree, &e);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BTreeFind(&tree, &extents[i], nullptr, nullptr));
        // Wraps around the list of inserted extents, so every lookup finds a match.
        i = (i + 1) % extents.size();
    }
}

void BM_StdMultisetFind(benchmark::State& state) {
    const auto extents = Extents(static_cast<size_t>(state.range(0)));
    std::multiset<Extent> tree(extents.begin(), extents.end());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.find(extents[i]));
        i = (i + 1) % extents.size();
    }
}

void BM_PoolAllocFree(benchmark::State& state) {
    // The pool outlives the iterations, so later ones can reuse blocks freed earlier. All 1024
    // blocks are live together before the first is freed.
    Pool pool;
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
        for (auto& b : blocks) b = PoolAlloc(&pool, 48, "Bench");
        for (auto* b : blocks) PoolFree(&pool, b);
    }
    // An item here is one allocation together with its free.
    state.SetItemsProcessed(state.iterations() * 1024);
}

void BM_MallocFree(benchmark::State& state) {
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
        for (auto& b : blocks) b = std::malloc(48);
        for (auto* b : blocks) std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

}  // namespace

BENCHMARK(BM_BTreeInsertRemove)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMultisetInsertRemove)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BTreeFind)->Arg(100000);
BENCHMARK(BM_StdMultisetFind)->Arg(100000);
BENCHMARK(BM_PoolAllocFree);
BENCHMARK(BM_MallocFree);
BENCHMARK_MAIN();
