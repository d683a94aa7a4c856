/*
 * Holds one process-wide record of model time, view records and nesting counters. Each step is
 * turned into ticks and added to the wrapping clock, then the preload, cache and material set
 * upkeep runs. A view change rewrites the top view record only, so a push before it and a pop
 * after it restore the earlier view.
 */
#include "model/update/mdlclock.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/time/time.h"
#include "model/anim/mdltrack.h"
#include "model/impostor/mdlimpostor.h"
#include "model/load/mdlload.h"
#include "model/matset/mdlmatset.h"
#include "model/preload/mdlpreload.h"

namespace {

constexpr uint32_t kMaxViews = 9;
// Purges once the cache clock is past 10 s, so steps adding up to exactly 10 s do not.
constexpr int32_t kPurgePeriod = 1000000;

struct ClockState {
    int32_t clock = 0;
    int32_t cacheClock = 0;
    uint32_t purges = 0;
    ModelView views[kMaxViews] = {{{0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                   {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}};
    // A count, not an index: the top is views[depth - 1]. It starts at 1 and never drops below, so
    // a top always exists; deeper records are filled by a push before they are read.
    uint32_t depth = 1;
    int32_t suspended = 0, fullDetail = 0;
    Vec3 wind{0, 0, 0};
};
ClockState g;

}  // namespace

void ModelAdvanceClock(float dt) {
    const int32_t n = ModelTicks(dt);
    ImpostorTick(g.clock);
    // Added as unsigned, where overflow is defined to wrap.
    g.clock = int32_t(uint32_t(g.clock) + uint32_t(n));
    ModelPreloadUpkeep();
    g.cacheClock += n;
    if (g.cacheClock > kPurgePeriod) {
        g.cacheClock = 0;
        ++g.purges;
        ModelDataPurgeExpired(TimeGetMs());
    }
    ModelMaterialSetTrim(n);
}

int32_t ModelGetClock() { return g.clock; }
void ModelSetClock(int32_t ticks) { g.clock = ticks; }
uint32_t ModelClockPurgeCount() { return g.purges; }

void ModelViewChanged(float ex, float ey, float ez, float dx, float dy, float dz) {
    if (dx == 0.0f && dy == 0.0f) return;
    ModelView& v = g.views[g.depth - 1];
    v.eye = {ex, ey, ez};
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // b points back to the eye, r is horizontal and square to it, c = r x b. Direction (0, 1, 0)
    // gives b (0, -1, 0), r (-1, 0, 0), c (0, 0, 1). The early return above keeps h from being
    // zero here.
    const Vec3 b{-dx / len, -dy / len, -dz / len};
    const float h = std::sqrt(b.x * b.x + b.y * b.y);
    const Vec3 r{b.y / h, -b.x / h, 0};
    const Vec3 c{r.y * b.z - r.z * b.y, r.z * b.x - r.x * b.z, r.x * b.y - r.y * b.x};
    const float s[3][4] = {{r.x, b.x, c.x, 0}, {r.y, b.y, c.y, 0}, {0, b.z, c.z, 0}};
    const float y[3][4] = {{r.x, -r.y, 0, 0}, {r.y, r.x, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) v.spherical[i][j] = s[i][j], v.cylindrical[i][j] = y[i][j];
}

void ModelViewPush() {
    ED_ASSERT_MSG(g.depth < kMaxViews, "ModelViewPush: more than 9 view records");
    g.views[g.depth] = g.views[g.depth - 1];
    ++g.depth;
}

void ModelViewPop() {
    ED_ASSERT_MSG(g.depth > 1, "ModelViewPop: popping the last view record");
    --g.depth;
}

const ModelView* ModelViewTop() { return &g.views[g.depth - 1]; }
uint32_t ModelViewDepth() { return g.depth; }

// A counter, so calls nest: two pushes need two pops.
void ModelSuspendImpostors(bool push) { g.suspended += push ? 1 : -1; }
void ModelForceFullDetail(bool push) { g.fullDetail += push ? 1 : -1; }
bool ModelFullDetailForced() { return g.fullDetail != 0; }
bool ModelImpostorsSuspended() { return g.suspended != 0; }
void ModelSetWind(const Vec3* force) { g.wind = *force; }
const Vec3* ModelGetWind() { return &g.wind; }
