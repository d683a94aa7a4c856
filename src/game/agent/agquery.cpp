// Map bounds, the queries on the client view, and the local commands that move
// the player's own agent before the server answers.
#include <algorithm>
#include <cmath>

#include "base/diag/log.h"
#include "base/geom/math.h"
#include "game/agent/agent_internal.h"

namespace {

constexpr float kBoundsMargin = 1024.0f;
constexpr float kMinTurnSpeed = 0.03141593f;
constexpr float kMaxTurnSpeed = 62.831856f;
// The spans keep cells as i8.
constexpr int32_t kFirstCell = -128, kEndCell = 127;

// The clamp works on the float, since casting a value that does not fit the integer type is
// undefined. The result is at most 126, so adding 1 still fits.
int8_t CellOf(float v) {
    const float c = std::clamp(std::floor(v / AgCellSize), float(kFirstCell), float(kEndCell - 1));
    return static_cast<int8_t>(c);
}

// Callers use the result without a null test; a copy that is already marked removed counts as
// gone.
AgAgent* ViewCopy(AgentId id) {
    AgAgent* a = AgFind(AgGetContext(), AgSetView, id);
    ED_ASSERT_MSG(a && !a->Removed(), "Agent query for an id the client view does not hold");
    return a;
}

bool InBounds(const MapRect& b, float x, float y) {
    return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
}

}  // namespace

// Works in three passes whose order matters: copies outside the new bounds are stopped under the
// old grid, then the bounds and the grids of both sets change, then the stopped copies enter their
// new cells.
void AgSetMapBounds(const MapRect& rect) {
    AgContext* context = AgGetContext();
    MapRect r = rect;
    if (!std::isfinite(r.minX) || !std::isfinite(r.minY) || !std::isfinite(r.maxX) ||
        !std::isfinite(r.maxY) || r.minX > r.maxX || r.minY > r.maxY) {
        LogPrintfA(2, "AgSetMapBounds: map rectangle is not a rectangle");
        // A refused rectangle becomes the empty one at the origin, so the bounds run from -1024 to
        // 1024 each way before the grid limits them.
        r = {};
    }
    MapRect b{r.minX - kBoundsMargin, r.minY - kBoundsMargin, r.maxX + kBoundsMargin,
              r.maxY + kBoundsMargin};
    const AgCellSpan grid{CellOf(b.minX), CellOf(b.minY), static_cast<int8_t>(CellOf(b.maxX) + 1),
                          static_cast<int8_t>(CellOf(b.maxY) + 1)};
    // A map wider than the grid can hold keeps its agents within the grid.
    const float lowX = AgCellSize * grid.x0, lowY = AgCellSize * grid.y0;
    // The end cell is exclusive, so the limit is the next float toward zero, which for a positive
    // edge is the last coordinate still inside the grid.
    const float highX = std::nextafter(AgCellSize * grid.x1, 0.0f);
    const float highY = std::nextafter(AgCellSize * grid.y1, 0.0f);
    b = {std::clamp(b.minX, lowX, highX), std::clamp(b.minY, lowY, highY),
         std::clamp(b.maxX, lowX, highX), std::clamp(b.maxY, lowY, highY)};
    // Agents of the old map that the new one no longer holds stop where the new edge
    // cuts them, while the old grid still holds their way there.
    TArray<AgAgent*> clipped;
    for (uint32_t set = 0; set < AgSetCount; ++set) {
        for (AgAgent* a : context->sets[set].agents) {
            if (!a || !a->Placed() || a->Removed()) continue;
            const PathPosition p = AgAgentPositionAt(a, AgSetTime(a));
            // Stored points count as well as the present place, since a copy inside the new bounds
            // may still be walking to a point beyond them.
            const bool away = !InBounds(b, p.x, p.y) || !InBounds(b, a->position.x, a->position.y) ||
                              (PathPositionIsSet(a->lastReachable) &&
                               !InBounds(b, a->lastReachable.x, a->lastReachable.y)) ||
                              (a->Moving() && (!InBounds(b, a->moveTarget.x, a->moveTarget.y) ||
                                               !InBounds(b, a->destination.x, a->destination.y)));
            if (!away) continue;
            if (a->Moving()) AgAgentReportMove(a, AgNotifyMoveStopped);
            // With maxX at 5000, a copy at x 5300 is put at 5000. Placing it also drops a target
            // or destination beyond the edge.
            AgAgentPlace(a, {std::clamp(p.x, b.minX, b.maxX), std::clamp(p.y, b.minY, b.maxY), p.plane, 0});
            if (!InBounds(b, a->lastReachable.x, a->lastReachable.y)) a->lastReachable = a->position;
            clipped.Add(a);
        }
    }
    if (clipped.Count())
        LogPrintfA(2, "AgSetMapBounds: %u agent copies outside the new map stopped at its edge", clipped.Count());
    context->bounds = b;
    for (uint32_t set = 0; set < AgSetCount; ++set) AgMapSetGrid(context, set, grid);
    for (AgAgent* a : clipped) {
        const uint32_t t = AgSetTime(a);
        if (a->set == AgSetView) AgTrackRelease(context, a->id);
        AgAgentUpdateCells(a, t, a->position);
        // Placing the copy cleared its arrival and check times, so the next wake is chosen afresh.
        AgAgentReschedule(a, t);
    }
}

// AgSetMapBounds gives both sets the same grid, so the server's grid answers for the view as well.
bool AgIsPointInMap(float x, float y) {
    AgContext* context = AgGetContext();
    return std::isfinite(x) && std::isfinite(y) && InBounds(context->bounds, x, y) &&
           AgMapInGrid(context->sets[AgSetServer].map, x, y);
}

PathPosition AgClipToMap(const PathPosition& p) {
    if (!PathPositionIsSet(p)) return p;
    const MapRect& b = AgGetContext()->bounds;
    // A coordinate that is no number has no nearest point: it goes to the low edge.
    const auto clip = [](float v, float low, float high) { return v >= low ? (v <= high ? v : high) : low; };
    return {clip(p.x, b.minX, b.maxX), clip(p.y, b.minY, b.maxY), p.plane, p.word};
}

// ---- queries ----

bool AgIsIdValid(AgentId id) {
    // A removed copy stays in the table until its removal notice has been delivered, so finding it
    // is not enough.
    const AgAgent* a = AgFind(AgGetContext(), AgSetView, id);
    return a && !a->Removed();
}

PathPosition AgGetPosition(AgentId id) {
    AgAgent* a = ViewCopy(id);
    // Works out the place at the view clock without storing it; a copy that has no place gives an
    // unset position.
    const PathPosition p = AgAgentPositionAt(a, AgSetTime(a));
    if (!PathPositionIsSet(p)) return p;
    ED_ASSERT_MSG(InBounds(a->context->bounds, p.x, p.y), "Agent position outside the map");
    return p;
}

void AgGetPoint(AgentId id, float* x, float* y) {
    const PathPosition p = AgGetPosition(id);
    *x = p.x;
    *y = p.y;
}

void AgGetDirection(AgentId id, float* cosOut, float* sinOut) {
    AgAgent* a = ViewCopy(id);
    AgAgentFacingAt(a, AgSetTime(a), cosOut, sinOut);
}

void AgGetVelocity(AgentId id, float* vx, float* vy) {
    const AgAgent* a = ViewCopy(id);
    *vx = a->vx;
    *vy = a->vy;
}

uint32_t AgGetTeam(AgentId id) { return ViewCopy(id)->team; }

bool AgGetAgentInfo(AgentId id, AgentKind* kind, void** object) {
    AgContext* context = AgGetContext();
    // Reads the server set and does not test for removal, so the handler of a removal notice can
    // still look up its object.
    const AgAgent* a = AgFind(context, AgSetServer, id);
    if (!a) {
        *kind = 0;
        *object = nullptr;
        return false;
    }
    *kind = a->kind;
    *object = context->notifySlots[id].object;
    return true;
}

uint32_t AgGetServerTime() { return AgGetContext()->sets[AgSetServer].timer.Now(); }
uint32_t AgGetViewTime() { return AgGetContext()->sets[AgSetView].timer.Now(); }

// ---- local commands ----

void AgMoveTo(AgentId id, const PathPosition& point, float speedFraction, uint32_t facingStyle,
              uint32_t moveValue) {
    ED_ASSERT_MSG(PathPositionIsSet(point) && AgIsPointInMap(point.x, point.y),
                  "Move to a point outside the map");
    ED_ASSERT(speedFraction >= 0.01f && speedFraction <= 1.0f && facingStyle <= 15);
    AgAgent* a = ViewCopy(id);
    AgTrackTakeOwnership(a->context, id);
    if (facingStyle != a->facingStyle || speedFraction != a->speedFraction)
        AgAgentSetSpeedFraction(a, speedFraction, facingStyle);
    // Held in the copy until a report of the move's end carries it away. A move already under way
    // is replaced without a report of its own.
    a->moveValue = moveValue;
    AgAgentMoveTo(a, point, 0, nullptr);
}

void AgRotateTo(AgentId id, float angle, float turnSpeed, uint32_t turnValue) {
    // An infinite angle passes; NaN does not.
    ED_ASSERT(std::isinf(angle) || (angle >= -AgPi && angle <= AgPi));
    ED_ASSERT(turnSpeed > 0.0f);
    AgAgent* a = ViewCopy(id);
    a->turnValue = turnValue;
    // A speed beyond the limits is brought to the nearer one, not refused.
    AgAgentRotateTo(a, angle, std::clamp(turnSpeed, kMinTurnSpeed, kMaxTurnSpeed));
}

void AgFace(AgentId id, float dx, float dy, uint32_t facingStyle) {
    ED_ASSERT(facingStyle <= 15);
    AgAgent* a = ViewCopy(id);
    AgTrackTakeOwnership(a->context, id);
    AgAgentFace(a, dx, dy, facingStyle);
}

void AgStopMove(AgentId id, uint32_t moveValue) {
    AgAgent* a = ViewCopy(id);
    // Set first, because the stop posts it with its notice.
    a->moveValue = moveValue;
    AgAgentStop(a);
}

void AgStopRotate(AgentId id, uint32_t turnValue) {
    AgAgent* a = ViewCopy(id);
    a->turnValue = turnValue;
    AgAgentStopTurn(a);
}
