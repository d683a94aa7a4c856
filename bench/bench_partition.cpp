// Moving 10,000 objects per frame over a 255 x 255 grid (cells of 192 units),
// measured beside two references in the same run: a naive full re-insert into the
// same partition, and a std::unordered_map grid re-filled the same naive way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/geom/partition.h"

namespace {

constexpr int kObjects = 10000;
constexpr float kCell = 192.0f;
constexpr float kWorld = 255 * kCell;  // 48960 units a side
constexpr float kHalf = 60.0f;         // objects are 120-unit squares: 1 to 4 cells
constexpr float kSpeed = 24.0f;        // units per frame; a walk at 30 frames per second

struct Mover {
    float x, y, vx, vy;
    PartitionEntry entry;
};

// The same deterministic swarm for every variant; objects bounce off the borders.
std::unique_ptr<Mover[]> MakeSwarm() {
    std::unique_ptr<Mover[]> m(new Mover[kObjects]);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(kHalf, kWorld - kHalf), vel(-kSpeed, kSpeed);
    for (int i = 0; i < kObjects; ++i) {
        m[i].x = pos(rng);
        m[i].y = pos(rng);
        m[i].vx = vel(rng);
        m[i].vy = vel(rng);
    }
    return m;
}

inline void Step(Mover& m) {
    m.x += m.vx;
    m.y += m.vy;
    if (m.x < kHalf || m.x > kWorld - kHalf) m.vx = -m.vx;
    if (m.y < kHalf || m.y > kWorld - kHalf) m.vy = -m.vy;
}

void BM_PartitionIncremental(benchmark::State& state) {
    auto movers = MakeSwarm();
    Partition p;
    PartitionSetEntry(&p, &Mover::entry);
    PartitionInit(&p, {0, 0, kWorld, kWorld}, 2);
    for (int i = 0; i < kObjects; ++i) PartitionUpdateSquare(&p, &movers[i], movers[i].x, movers[i].y, kHalf);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            Step(movers[i]);
            PartitionUpdateSquare(&p, &movers[i], movers[i].x, movers[i].y, kHalf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    PartitionClear(&p);
}
BENCHMARK(BM_PartitionIncremental);

void BM_PartitionFullReinsert(benchmark::State& state) {
    auto movers = MakeSwarm();
    Partition p;
    PartitionSetEntry(&p, &Mover::entry);
    PartitionInit(&p, {0, 0, kWorld, kWorld}, 2);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            Step(movers[i]);
            PartitionRemove(&p, &movers[i]);
            PartitionUpdateSquare(&p, &movers[i], movers[i].x, movers[i].y, kHalf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    PartitionClear(&p);
}
BENCHMARK(BM_PartitionFullReinsert);

// Reference: cells in a hash map keyed by (column, row), each a vector of
// objects; a move takes the object out of its old cells and puts it in the new.
struct HashGrid {
    std::unordered_map<uint32_t, std::vector<int>> cells;
    std::vector<std::vector<uint32_t>> keysOf;  // per object

    static uint32_t Clamp(float v) {
        const int c = static_cast<int>(v / kCell);
        return c < 0 ? 0 : c > 254 ? 254 : static_cast<uint32_t>(c);
    }
    void Insert(int id, float x, float y) {
        const uint32_t c0 = Clamp(x - kHalf), c1 = Clamp(x + kHalf);
        const uint32_t r0 = Clamp(kWorld - (y + kHalf)), r1 = Clamp(kWorld - (y - kHalf));
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t c = c0; c <= c1; ++c) {
                const uint32_t key = r << 8 | c;
                cells[key].push_back(id);
                keysOf[id].push_back(key);
            }
    }
    void Remove(int id) {
        for (uint32_t key : keysOf[id]) {
            std::vector<int>& v = cells[key];
            for (size_t k = 0; k < v.size(); ++k)
                if (v[k] == id) {
                    v[k] = v.back();
                    v.pop_back();
                    break;
                }
        }
        keysOf[id].clear();
    }
};

void BM_ReferenceHashGrid(benchmark::State& state) {
    auto movers = MakeSwarm();
    HashGrid g;
    g.keysOf.resize(kObjects);
    for (int i = 0; i < kObjects; ++i) g.Insert(i, movers[i].x, movers[i].y);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            Step(movers[i]);
            g.Remove(i);
            g.Insert(i, movers[i].x, movers[i].y);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_ReferenceHashGrid);

}  // namespace

BENCHMARK_MAIN();
