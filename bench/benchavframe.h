// What the agent views' frame benchmarks share: a frame of the views (their update and
// draw list) and the floor of updating their models alone, each also reported as its
// share of a 60 Hz frame.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "agentview/manager/avmanager.h"
#include "base/containers/array.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"

inline void AvBenchShare(benchmark::State& state, double seconds) {
    const double perFrame = seconds / double(state.iterations());
    state.counters["frame_ms"] = perFrame * 1000.0;
    state.counters["share_pct"] = perFrame / 0.0167 * 100.0;
}

// One frame of every view per iteration; `items` views a frame.
inline void AvBenchViewFrames(benchmark::State& state, float frame, int64_t items) {
    TArray<HGrModel> list;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ModelAdvanceClock(frame);
        AvUpdate(frame);
        list.Truncate(0);
        uint32_t first = 0, added = 0;
        AvRender(&list, &first, frame, &added);
        benchmark::DoNotOptimize(added);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    AvBenchShare(state, seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

// The same frames of the models alone, without their views.
inline void AvBenchModelFrames(benchmark::State& state, const std::vector<HModel>& models, float frame,
                               int64_t items) {
    TArray<HGrModel> list;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ModelAdvanceClock(frame);
        list.Truncate(0);
        for (HModel m : models) ModelUpdate(m, &list, frame, 0);
        benchmark::DoNotOptimize(list.Count());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    AvBenchShare(state, seconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}
