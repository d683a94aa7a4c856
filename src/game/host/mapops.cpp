#include "game/host/mapops.h"
#include "game/host/hostops_internal.h"

#include <cmath>

namespace {

bool NeutralReachable(const PathPosition&) { return true; }

// Infinite seconds stand for a sweep that meets nothing, and the stop stays at the start.
void NeutralQuery(float, const PathPosition& start, float, float, const MapRect&, MapSweep* out) {
    out->seconds = std::numeric_limits<float>::infinity();
    out->stop = start;
    out->clearance = 0.0f;
}

uint32_t NeutralDirection(const PathPosition& from, float dx, float dy, float distance,
                          uint32_t maxPoints, PathPosition* out) {
    if (!maxPoints) return 0;
    // One step along the direction on the same plane: from (10, 20) with direction (0, 1) and
    // distance 5 the point is (10, 25). The direction is not normalised, so its length scales the
    // step.
    out[0] = {from.x + dx * distance, from.y + dy * distance, from.plane, 0};
    return 1;
}

// Straight-line distance that ignores planes: (0, 0) to (3, 4) gives 5.
float NeutralDistance(const PathPosition& a, const PathPosition& b, float) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

uint32_t NeutralFind(const PathPosition&, const PathPosition& b, float, uint32_t maxPoints,
                     PathPosition* out) {
    // The returned count never exceeds maxPoints, so with no room nothing is written to out.
    if (!maxPoints) return 0;
    out[0] = b;
    return 1;
}

float NeutralAltitude(float, float, float) { return 0.0f; }
float NeutralAltitudeAt(const PathPosition&, float) { return 0.0f; }
bool NeutralFalse() { return false; }
bool NeutralOnMap(const PathPosition&) { return true; }
MapRect NeutralBounds() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {-inf, -inf, inf, inf};
}
void NeutralEnvFade(uint32_t, uint32_t, float) {}
void NeutralEnvOverride(const char16_t (*)[3], uint32_t) {}

// NeutralFalse fills two slots, isLoaded and pathDataOutOfDate: no map is loaded, and no path data
// is stale.
constexpr GameMapOps kNeutral = {&NeutralReachable, &NeutralQuery,    &NeutralDirection,
                                 &NeutralDistance,  &NeutralFind,     &NeutralAltitude,
                                 &NeutralAltitudeAt, &NeutralFalse,    &NeutralFalse,
                                 &NeutralOnMap, &NeutralBounds,   &NeutralEnvFade,
                                 &NeutralEnvOverride};

GameMapOps g_ops = kNeutral;

}  // namespace

void GameSetMapOps(const GameMapOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    // A null member falls back to the neutral function, not to the one from the table installed
    // before.
    HostTakeOp(&g_ops.pathIsReachable, ops->pathIsReachable, kNeutral.pathIsReachable);
    HostTakeOp(&g_ops.pathQuery, ops->pathQuery, kNeutral.pathQuery);
    HostTakeOp(&g_ops.pathDirection, ops->pathDirection, kNeutral.pathDirection);
    HostTakeOp(&g_ops.pathDistance, ops->pathDistance, kNeutral.pathDistance);
    HostTakeOp(&g_ops.pathFind, ops->pathFind, kNeutral.pathFind);
    HostTakeOp(&g_ops.altitude, ops->altitude, kNeutral.altitude);
    HostTakeOp(&g_ops.altitudeAt, ops->altitudeAt, kNeutral.altitudeAt);
    HostTakeOp(&g_ops.isLoaded, ops->isLoaded, kNeutral.isLoaded);
    HostTakeOp(&g_ops.pathDataOutOfDate, ops->pathDataOutOfDate, kNeutral.pathDataOutOfDate);
    HostTakeOp(&g_ops.pathIsOnMap, ops->pathIsOnMap, kNeutral.pathIsOnMap);
    HostTakeOp(&g_ops.bounds, ops->bounds, kNeutral.bounds);
    HostTakeOp(&g_ops.envFade, ops->envFade, kNeutral.envFade);
    HostTakeOp(&g_ops.envOverride, ops->envOverride, kNeutral.envOverride);
}

const GameMapOps& GameMap() { return g_ops; }
