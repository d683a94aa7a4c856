// Collisions: the surface sweep, avoidance of the copies ahead with detours, the
// alert that brings neighbours' checks forward, and the contact rules.
#include <algorithm>
#include <cmath>

#include "base/geom/math.h"
#include "game/agent/agent_internal.h"
#include "game/host/mapops.h"

namespace {

// Finds when a moving solid agent next meets a wall or another agent, and decides whether it
// stops, arrives or steps aside. AgAgentCheckSurface sweeps the map and AgAgentAvoid tests the
// agents ahead; each settles a contact at once or stores the time of its next check, with 0 for
// none. Both use AgDetourPoint for a way round and share the agent's detourCount.
// AgAgentAlertNeighbours works the other way and brings forward the checks of agents that the
// given one may run into. Distances and speeds are compared squared.
constexpr float kFarSeconds = 536870.9375f;
constexpr uint32_t kDirectionPoints = 4;

float DistSq(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

Vec2 Unit(float x, float y) {
    Vec2 out;
    Vec2Normalize(&out, {x, y});
    return out;
}

bool Solid(const AgAgent* a) { return a->flags & AgFlagSolid; }

// normalise(u) . normalise(w) > 0.5 without the two divisions: w lies within 60
// degrees of u.
bool Within60(float ux, float uy, float wx, float wy) {
    // The sign is tested first because squaring loses it, and a zero vector fails here too. For u
    // = (1, 0), w = (1, 1) passes with 1 > 0.5, while (1, 2) fails with 1 against 1.25.
    const double dot = double(ux) * wx + double(uy) * wy;
    if (dot <= 0.0) return false;
    const double uu = double(ux) * ux + double(uy) * uy, ww = double(wx) * wx + double(wy) * wy;
    return dot * dot > 0.25 * uu * ww;
}

// Cells must hold only placed agents; AgAgentUpdateCells keeps this by taking an unplaced agent
// out of both layers.
AgAgent* Other(AgAgent* a, AgentId id) {
    AgAgent* o = AgFind(a->context, a->set, id);
    ED_ASSERT_MSG(o && o->Placed(), "Agent in the cell map without a place");
    return o;
}

// Milliseconds until a check, capped at a minute.
uint32_t CheckMs(double seconds) {
    return static_cast<uint32_t>(std::ceil(std::min(seconds * 1000.0, double(AgCheckCapMs))));
}

MapSweep Sweep(const AgAgent* a, const PathPosition& from, float vx, float vy) {
    MapSweep sweep{};
    GameMap().pathQuery(a->radius, from, vx, vy, AgSpanRect(a->cells[AgLayerObstacle]), &sweep);
    ED_ASSERT_MSG(sweep.seconds >= 0.0f, "Surface sweep with a negative time");
    return sweep;
}

}  // namespace

// The result is squared and the same in either order. Team 0 counts as no team, and teammates may
// close up to twice the smaller inner radius unless one targets the other. With extent 16 and
// radii of 24, two others of one kind touch at 64, giving 4096.
float AgContactDistSq(const AgAgent* a, const AgAgent* b) {
    float d;
    if (a->kind != b->kind) {
        d = a->radius + b->radius;
    } else if (a->team && a->team == b->team && a->targetAgent != b->id && b->targetAgent != a->id) {
        d = 2.0f * std::min(a->innerRadius, b->innerRadius);
    } else {
        d = a->context->kinds[a->kind].extent + a->radius + b->radius;
    }
    return d * d;
}

// d and r are the squared current and contact distances, v the squared relative speed, e the
// offset times the relative velocity. Solves v*t*t + 2*e*t + (d - r) = 0 for the earlier root.
// From 100 apart, closing at 20 with contact at 40: e = -2000, q = 640000 and t = (2000 - 800) /
// 400 = 3 s. On false, `seconds` is left alone.
bool AgTimeToContact(float d, float v, float e, float r, float* seconds) {
    if (v == 0.0f) return false;
    ED_ASSERT(d - r >= 0.0f);
    // The discriminant cancels badly in single precision; exact inputs give exact times.
    const double q = double(e) * e - (double(d) - r) * v;
    // Zero or less means the paths miss or merely graze.
    if (!(q > 0.0)) return false;
    const double t = (-double(e) - std::sqrt(q)) / v;
    if (t < 0.0) return false;
    *seconds = static_cast<float>(t);
    return true;
}

bool AgPathClear(AgAgent* a, const PathPosition& from, const PathPosition& to) {
    const Vec2 dir = Unit(to.x - from.x, to.y - from.y);
    const uint32_t now = AgSetTime(a);
    {
        // The inner block frees this scratch level before the sweep. Only agents already within
        // contact distance and in the direction of travel block the way.
        const AgGathered near(a->context, a->context->sets[a->set].map, AgLayerObstacle,
                              a->cells[AgLayerObstacle]);
        for (AgentId id = near.Next(0, a->id); id; id = near.Next(id + 1, a->id)) {
            const AgAgent* o = Other(a, id);
            const PathPosition op = AgAgentPositionAt(o, now);
            if (Within60(dir.x, dir.y, op.x - from.x, op.y - from.y) &&
                DistSq(op.x, op.y, from.x, from.y) <= AgContactDistSq(a, o))
                return false;
        }
    }
    const float v = a->speed * a->speedFraction;
    // Half a millisecond of free movement is about where AgAgentCheckSurface stops rounding the
    // time to 0 and calling it contact.
    return Sweep(a, from, dir.x * v, dir.y * v).seconds >= 0.0005f;
}

PathPosition AgDetourPoint(AgAgent* a, const PathPosition& p, const PathPosition& h, float w) {
    const PathPosition& dest = a->destination;
    // Without a line to the destination there is no side to step to.
    if (!PathPositionIsSet(dest) || (dest.x == p.x && dest.y == p.y)) return PathPositionNone();
    // A destination inside the obstacle's clearance cannot be reached by going round.
    if (DistSq(dest.x, dest.y, h.x, h.y) < w) return PathPositionNone();
    // The normal of the line to the destination; s is then how far, and on which side, the
    // obstacle lies from that line.
    const Vec2 n = Unit(dest.y - p.y, p.x - dest.x);
    const float s = n.x * (h.x - p.x) + n.y * (h.y - p.y);
    const float r = std::sqrt(w);
    ED_ASSERT(std::fabs(s) <= r + 1.0f);
    // Steps away from the obstacle just far enough to pass it with 10 units to spare. Heading
    // along +x from (0, 0) with r = 60 and h at (40, 20), s is -20 and the step is 50 to (0, -50),
    // which passes h at 70.
    const float side = r + 10.0f - std::fabs(s);
    const Vec2 u = s >= 0.0f ? Unit(-a->vy, a->vx) : Unit(a->vy, -a->vx);
    const PathPosition k{p.x + side * u.x, p.y + side * u.y, p.plane, 0};
    if (!AgIsPointInMap(k.x, k.y)) return PathPositionNone();
    if (!GameMap().pathIsReachable(k) || !AgPathClear(a, p, k)) return PathPositionNone();
    PathPosition walk[kDirectionPoints];
    const Vec2 dir = Unit(k.x - p.x, k.y - p.y);
    const float length = std::sqrt(DistSq(k.x, k.y, p.x, p.y));
    // Clamped to the buffer size, as the loop reads that many points. One point on another plane
    // rejects the detour.
    const uint32_t count =
        std::min(GameMap().pathDirection(p, dir.x, dir.y, length, kDirectionPoints, walk), kDirectionPoints);
    for (uint32_t i = 0; i < count; ++i)
        if (walk[i].plane != p.plane) return PathPositionNone();
    return k;
}

bool AgAgentCheckSurface(AgAgent* a, uint32_t t, const PathPosition& p) {
    if ((a->vx == 0.0f && a->vy == 0.0f) || !Solid(a)) {
        a->nextSurfaceCheck = 0;
        return false;
    }
    bool result = false;
    for (;;) {
        if (a->vx == 0.0f && a->vy == 0.0f) {  // stopped by the pass before
            a->nextSurfaceCheck = 0;
            return result;
        }
        const MapSweep sweep = Sweep(a, p, a->vx, a->vy);
        // A far result means no check is needed. Otherwise rounding decides contact: 0.4 ms
        // becomes 0 and is handled now, 0.6 ms becomes 1 and is scheduled.
        const uint32_t ms = sweep.seconds > kFarSeconds
                                ? AgFarMs
                                : static_cast<uint32_t>(std::lrint(double(sweep.seconds * 1000.0f)));
        if (ms > 0) {
            a->nextSurfaceCheck = ms == AgFarMs ? 0 : AgTimeNonZero(t + ms);
            return result;
        }
        result = true;
        const float reach = sweep.clearance + a->radius;
        const PathPosition& h = sweep.stop;
        if (!(a->flags & AgFlagNoStopNear) &&
            DistSq(a->destination.x, a->destination.y, h.x, h.y) < reach * reach) {
            AgAgentReportMove(a, AgNotifyMoveStopped);
            AgAgentPlace(a, p);
            continue;
        }
        if (a->detourCount < AgMaxDetours) {
            // Counted before the search, so a failed search uses up a detour too. After a
            // successful one the loop sweeps again along the new heading.
            ++a->detourCount;
            const PathPosition d = AgDetourPoint(a, p, h, reach * reach);
            if (PathPositionIsSet(d)) {
                AgAgentStartMove(a, d, true, false);
                AgAgentUpdateCells(a, t, p);
                continue;
            }
        }
        // Blocked with no way round: stand here rather than walk through the wall.
        AgAgentReportMove(a, AgNotifyMoveStopped);
        AgAgentPlace(a, p);
        a->nextSurfaceCheck = 0;
        return result;
    }
}

bool AgAgentAvoid(AgAgent* a, uint32_t t, const PathPosition& p, bool full, bool forced) {
    // A normal call keeps the check already due and can only bring it forward; a full one forgets
    // it and works the time out afresh.
    const bool scheduled = a->nextAvoidCheck && !full;
    ED_ASSERT(!scheduled || AgTimeDiff(a->nextAvoidCheck, t) > 0);
    uint32_t limit = scheduled ? a->nextAvoidCheck - t : AgFarMs;
    bool result = false;
    AgMap& map = a->context->sets[a->set].map;
    // Only a solid copy on the move avoids anything.
    bool again = a->Moving() && Solid(a);
    while (again) {
        again = false;
        // Gathered anew on each pass, because a detour changes the agent's velocity and may change
        // its cells.
        const AgGathered ahead(a->context, map, AgLayerObstacle, a->cells[AgLayerInterest]);
        for (AgentId id = ahead.Next(0, a->id); id; id = ahead.Next(id + 1, a->id)) {
            AgAgent* o = Other(a, id);
            if (!Solid(o)) continue;
            const PathPosition op = AgAgentPositionAt(o, t);
            const float rx = op.x - p.x, ry = op.y - p.y;
            const float rvx = o->vx - a->vx, rvy = o->vy - a->vy;
            const float e = rvx * rx + rvy * ry;
            if (!(e <= 0.0f || forced)) continue;
            if (op.x == p.x && op.y == p.y) continue;
            if (!Within60(a->vx, a->vy, rx, ry)) continue;  // o is not ahead
            const float d = rx * rx + ry * ry, v = rvx * rvx + rvy * rvy;
            const float r = AgContactDistSq(a, o);
            if (d <= r) {
                PathPosition detour = PathPositionNone();
                // Touching the target counts as arrival and uses no detour. For others the tests
                // below run in order, so standing at the destination uses none either, while a
                // detour that cannot be found still counts.
                if (o->id == a->targetAgent) {
                    AgAgentReportMove(a, AgNotifyMoveArrived);
                    AgAgentPlace(a, p);
                } else if ((p.x == a->destination.x && p.y == a->destination.y) ||
                           a->detourCount++ >= AgMaxDetours ||
                           !PathPositionIsSet(detour = AgDetourPoint(a, p, op, r))) {
                    AgAgentReportMove(a, AgNotifyMoveStopped);
                    AgAgentPlace(a, p);
                } else {
                    AgAgentStartMove(a, detour, true, false);
                    AgAgentCheckSurface(a, t, p);
                    AgAgentUpdateCells(a, t, p);
                }
                result = true;
                // The loop values belong to the old velocity, so the walk ends here and starts
                // over if the agent still moves.
                again = a->Moving();
                break;
            }
            // Only a contact earlier than the current limit replaces it, and at least 1 ms is kept
            // so that the next check lies after t.
            float tc;
            if (AgTimeToContact(d, v, e, r, &tc) && double(tc) * 1000.0 < double(limit))
                limit = std::max<uint32_t>(CheckMs(tc), 1);
        }
    }
    // AgTimeNonZero keeps a real time from being read as "no check".
    a->nextAvoidCheck = limit == AgFarMs ? 0 : AgTimeNonZero(t + limit);
    return result;
}

void AgAgentAlertNeighbours(AgAgent* a, uint32_t t, const PathPosition& p, bool forced) {
    if (!Solid(a)) return;
    // The reverse of the search in AgAgentAvoid: the agents whose interest reaches the cells this
    // one occupies.
    const AgGathered near(a->context, a->context->sets[a->set].map, AgLayerInterest,
                          a->cells[AgLayerObstacle]);
    for (AgentId id = near.Next(0, a->id); id; id = near.Next(id + 1, a->id)) {
        AgAgent* g = Other(a, id);
        if (!g->Moving() || !Solid(g)) continue;
        const PathPosition gp = AgAgentPositionAt(g, t);
        const float rx = p.x - gp.x, ry = p.y - gp.y;
        const float rvx = a->vx - g->vx, rvy = a->vy - g->vy;
        const float d = rx * rx + ry * ry, v = rvx * rvx + rvy * rvy, e = rx * rvx + ry * rvy;
        // Agents drawing apart are skipped unless forced. Whether this one lies ahead of g is left
        // to g's own check.
        if (!(e <= 0.0f || forced)) continue;
        if (gp.x == p.x && gp.y == p.y) continue;
        const float r = AgContactDistSq(a, g);
        float tc = 0.0f;
        // Agents already in contact keep tc at 0, so their check falls due at t.
        if (d > r && !AgTimeToContact(d, v, e, r, &tc)) continue;
        const uint32_t due = AgTimeNonZero(t + CheckMs(tc));
        // A check is only ever brought forward, so an earlier one caused by another agent stays.
        if (!g->nextAvoidCheck || AgTimeDiff(due, g->nextAvoidCheck) < 0) {
            g->nextAvoidCheck = due;
            AgAgentReschedule(g, t);
        }
    }
}
