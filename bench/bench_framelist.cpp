// Frame list ordering: 1,000 items inserted into a list with an order procedure (each
// placed as it arrives), and a full re-sort of 1,000 items by a new order procedure,
// each beside std::stable_sort of the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

constexpr uint32_t kItems = 1000;

// Two independent keys per child id (ids 1..1000), drawn once.
struct Keys {
    std::vector<uint32_t> first, second;
    Keys() : first(kItems + 1), second(kItems + 1) {
        std::mt19937 random(86);
        for (uint32_t i = 1; i <= kItems; ++i) {
            first[i] = random() % 500;   // many equal keys: stability matters
            second[i] = random() % 500;
        }
    }
};
const Keys& K() {
    static const Keys keys;
    return keys;
}

uint32_t ByFirst(FrameId a, FrameId b) { return K().first[FrameGetChildId(a)] > K().first[FrameGetChildId(b)]; }
uint32_t BySecond(FrameId a, FrameId b) { return K().second[FrameGetChildId(a)] > K().second[FrameGetChildId(b)]; }

uint32_t ItemProc(const FrameMsg*, void*, void*) { return 0; }

FrameId MakeList() {
    const FrameId list = FrameCreate(0, 0, 1, &CtlFrameListProc, nullptr, nullptr);
    FrameSetRect(list, 0, 0, 200, 1000);
    return list;
}

void BM_FrameListInsertOrdered1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FrRootCreate();
        const FrameId list = MakeList();
        CtlSendMsg78(list, reinterpret_cast<uintptr_t>(&ByFirst));
        state.ResumeTiming();
        for (uint32_t id = 1; id <= kItems; ++id) CtlFrameListAdd(list, 0, id, &ItemProc, nullptr);
        state.PauseTiming();
        FrRootDestroy();
        FrRecycleIds();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FrameListInsertOrdered1000)->Unit(benchmark::kMicrosecond);

void BM_FrameListResort1000(benchmark::State& state) {
    FrRootCreate();
    const FrameId list = MakeList();
    for (uint32_t id = 1; id <= kItems; ++id) CtlFrameListAdd(list, 0, id, &ItemProc, nullptr);
    bool second = false;
    for (auto _ : state) {
        // Each setting of a new procedure sorts the whole list once.
        second = !second;
        CtlSendMsg78(list, reinterpret_cast<uintptr_t>(second ? &BySecond : &ByFirst));
    }
    FrRootDestroy();
    FrRecycleIds();
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FrameListResort1000)->Unit(benchmark::kMicrosecond);

// The reference: the same ids stable-sorted by the same keys, alternating as above.
void BM_StdStableSort1000(benchmark::State& state) {
    std::vector<uint32_t> ids(kItems);
    for (uint32_t i = 0; i < kItems; ++i) ids[i] = i + 1;
    bool second = false;
    for (auto _ : state) {
        second = !second;
        const std::vector<uint32_t>& key = second ? K().second : K().first;
        std::stable_sort(ids.begin(), ids.end(), [&key](uint32_t a, uint32_t b) { return key[a] < key[b]; });
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StdStableSort1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
