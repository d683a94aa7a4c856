// What the agent views' frame benchmarks share: a world of their own (a property set,
// the map's table, silent agents), a frame of the views (their update and draw list)
// and the floor of updating their models alone, each also reported as its share of a
// 60 Hz frame.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "base/containers/array.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/download/dnapi.h"
#include "game/agent/agent.h"
#include "graphics/xform/grtrans.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"

// A map table holding only the map's rectangle, 8192 units each way from the origin:
// the frame benchmarks whose views need nothing else of the map.
inline bool AvBenchOpenMapRect(MapRect* out) {
    *out = {-8192, -8192, 8192, 8192};
    return true;
}
inline const AvMapOps kAvBenchOpenMap = [] {
    AvMapOps ops{};
    ops.rect = &AvBenchOpenMapRect;
    return ops;
}();
constexpr float kAvBenchOpenMapHalf = 8192;

// A thread property set of its own with the map's table installed and kind-1 agents
// that hear nothing; the derived world adds its agents and views and starts them.
// No file server here: downloads are off, so the archive holds what the frame opens
// and nothing waits for a file. Tearing down closes the kept models and stops the views.
struct AvBenchWorld {
    PropSet* previous = ExeGetThreadProps();
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    std::vector<HModel> models;
    AvBenchWorld(const AvMapOps* map, float half) {
        DnEnable(false);
        ExeSetThreadProps(set);
        AvSetMapOps(map);
        AgRegisterKind(1, [](AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
            *handler = [](const AgentNotification&) {};
            *object = nullptr;
        });
        AgSetMapBounds({-half, -half, half, half});
    }
    AvBenchWorld(const AvBenchWorld&) = delete;
    AvBenchWorld& operator=(const AvBenchWorld&) = delete;
    ~AvBenchWorld() {
        for (HModel m : models) HandleClose(m);
        AvShutdown();
        AvSetMapOps(nullptr);
        ExeSetThreadProps(previous);
        PropThreadDestroy(set);
        ModelFlushCaches();
        GrTransLoadIdentity(GrTransWorld);
        DnEnable(true);
    }
    // A standing kind-1 agent of radius 10.
    static void AddAgent(AgentId id, float x, float y, float speed) {
        AgCreateData d{};
        d.id = id;
        d.kind = 1;
        d.position = {x, y, 0, 0};
        d.facingX = 1;
        d.speed = speed;
        d.speedFraction = 1;
        d.radius = 10;
        d.innerRadius = 5;
        AgAdd(d);
    }
};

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
