// Frames: creating and destroying frames with three-handler chains beside the same
// number of bare allocations of the record's size, and relaying out anchored frames
// after a resize beside one 60 Hz frame's time (the share should stay at 10 % or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/core/mem.h"
#include "frame/api/frame_internal.h"
#include "frame/rect/frrect.h"

namespace {

uint32_t ProcC(const FrameMsg*, void*, void*) { return 0; }
uint32_t ProcB(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgClassQuery) static_cast<FrameClassQuery*>(arg)->baseProc = ProcC;
    return 0;
}
uint32_t ProcA(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgClassQuery) static_cast<FrameClassQuery*>(arg)->baseProc = ProcB;
    return 0;
}

constexpr int kFrames = 10000;

void BM_FrameChainCreateDestroy(benchmark::State& state) {
    FrRootCreate();
    std::vector<FrameId> ids(kFrames);
    for (auto _ : state) {
        for (auto& id : ids) id = FrameCreate(0, 0, 0, ProcA, nullptr, nullptr);
        for (auto id : ids) FrameDestroy(id);
        FrRecycleIds();
    }
    FrRootDestroy();
    FrRecycleIds();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FrameChainCreateDestroy);

void BM_MemAllocFreeFrameSize(benchmark::State& state) {
    std::vector<void*> blocks(kFrames);
    for (auto _ : state) {
        for (auto& b : blocks) b = MEM_ALLOC(uint32_t(sizeof(Frame)), 0);
        for (auto b : blocks) MemFree(b);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MemAllocFreeFrameSize);

void BM_FrameRelayout2000(benchmark::State& state) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    for (int i = 0; i < 2000; ++i) {
        FrameId f = FrameCreate(0, 0, 0, ProcC, nullptr, nullptr);
        FrameSetPosition(f, {2 | 8 | 4 | 16, float(i % 50), float(i % 40), float(i % 30), float(i % 20)});
    }
    FrProcessPositionQueue();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        FrSetScreenSize(wide ? 1280 : 1024, wide ? 960 : 768);
        FrRecomputeAllPositions();
    }
    FrRootDestroy();
    FrRecycleIds();
}
BENCHMARK(BM_FrameRelayout2000);

// The budget the relayout is measured against: one frame at 60 Hz.
void BM_FrameBudget60Hz(benchmark::State& state) {
    for (auto _ : state) {
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16700);
        while (std::chrono::steady_clock::now() < end) {
        }
    }
}
BENCHMARK(BM_FrameBudget60Hz);

}  // namespace

BENCHMARK_MAIN();
