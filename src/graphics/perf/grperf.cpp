#include "graphics/perf/grperf.h"

#include "base/containers/array.h"
#include "base/time/time.h"
#include "graphics/perf/grperf_internal.h"

// Every draw adds to the counters several times: they live outside the history, with
// no first-use guard in front of them.
uint32_t g_grPerfCounters[GrPerfCounterCount] = {};

namespace {

struct GrPerfSnapshot {
    uint32_t counters[GrPerfCounterCount];
    uint32_t timeMs;
};

struct History {
    uint32_t (&counters)[GrPerfCounterCount] = g_grPerfCounters;
    // Oldest first. Records are reused, and there is room for a second of frames at
    // 60 per second from the start, so steady frames allocate nothing.
    TArray<GrPerfSnapshot> snapshots{64};

    // Counters added before the history was first asked for count from the start, as
    // the first snapshot (all zero) does.
    History() {
        snapshots.SetCapacity(64, 0);
        StartSnapshots();
    }
    void Restart() {
        for (uint32_t& c : counters) c = 0;
        StartSnapshots();
    }
    void StartSnapshots() {
        snapshots.Truncate(0);
        GrPerfSnapshot* first = snapshots.AddSpace(1);
        *first = GrPerfSnapshot{};
        first->timeMs = TimeGetMs();
    }
    const GrPerfSnapshot& Newest() const { return *snapshots.Last(); }
    const GrPerfSnapshot& Oldest() const { return snapshots[0]; }
};

History& TheHistory() {
    static History history;
    return history;
}

}  // namespace

uint32_t GrPerfAddCounter(uint32_t index, uint32_t amount) {
    ED_ASSERT(index == 2 || index == 6 || index == 7 || (index >= 14 && index <= 17));
    return g_grPerfCounters[index] += amount;
}

uint32_t GrPerfGetCounter(uint32_t index, uint32_t mode) {
    ED_ASSERT(index < GrPerfCounterCount && mode <= GrPerfModeTotal);
    const History& h = TheHistory();
    const GrPerfSnapshot& newest = h.Newest();
    switch (mode) {
    case GrPerfModeFrameAverage: {
        const uint32_t frames = newest.counters[GrPerfCounterFrames] - h.Oldest().counters[GrPerfCounterFrames];
        // A statistics query before the first frame has no frames to average over.
        if (frames == 0) return 0;
        const uint32_t amount = newest.counters[index] - h.Oldest().counters[index];
        return static_cast<uint32_t>((uint64_t{amount} + frames / 2) / frames);
    }
    case GrPerfModeSinceTick:
        return h.counters[index] - newest.counters[index];
    case GrPerfModeLastFrame: {
        const uint32_t n = h.snapshots.Count();
        return n < 2 ? 0 : newest.counters[index] - h.snapshots[n - 2].counters[index];
    }
    case GrPerfModeWindow:
        return newest.counters[index] - h.Oldest().counters[index];
    default:
        return newest.counters[index];
    }
}

void GrPerfFrameTick() {
    History& h = TheHistory();
    ++h.counters[GrPerfCounterFrames];
    ED_ASSERT(h.counters[GrPerfCounterFrames] == h.Newest().counters[GrPerfCounterFrames] + 1);
    const uint32_t now = TimeGetMs();
    GrPerfSnapshot* snapshot = h.snapshots.AddSpace(1);
    for (uint32_t i = 0; i < GrPerfCounterCount; ++i) snapshot->counters[i] = h.counters[i];
    snapshot->timeMs = now;
    // The window starts at the last snapshot at least one second old.
    uint32_t drop = 0;
    while (drop + 1 < h.snapshots.Count() && now - h.snapshots[drop + 1].timeMs >= 1000) ++drop;
    if (drop) {
        h.snapshots.MoveElements(0, drop, h.snapshots.Count() - drop);
        h.snapshots.Truncate(h.snapshots.Count() - drop);
    }
}

void GrPerfRestart() { TheHistory().Restart(); }
