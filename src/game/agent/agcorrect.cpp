// The track's two uses of its history: checking the server's answer for an agent
// the player owns, and steering the client view of every other agent onto the
// recorded server path once per frame.
#include <algorithm>
#include <cmath>

#include "game/agent/agent_internal.h"
#include "game/host/mapops.h"

namespace {

// Compares the server copy and the client-view copy of an agent through the history of motions
// recorded for it. AgTrackCheck looks for the server copy's position on the recorded path, while
// AgTrackCorrect asks AgTrackClosest where on that path the view copy belongs and then snaps it or
// sends it on. Both walks start at the newest node and go back in time, so a node's motion ends
// where the next newer one starts, and the newest ends at lastTarget. A match cuts off the nodes
// older than itself, which later searches then no longer see.
constexpr float kNearRange = 100.0f;
constexpr float kCheckRange = 300.0f;
constexpr uint32_t kCheckRoutePoints = 4;
// Serves twice: squared, it limits how far from the view a history point may match, and as a path
// length it decides between snapping and steering.
constexpr float kSnapRange = 25.0f;
constexpr float kSnapRangeSq = kSnapRange * kSnapRange;
constexpr int32_t kWindowMs = 250;
constexpr int32_t kRefreshMs = 3333;

float DistSq(const PathPosition& a, const PathPosition& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool SameXY(const PathPosition& a, const PathPosition& b) { return a.x == b.x && a.y == b.y; }

// Parameter of the point of segment q-e closest to s, in [0, 1].
float ClosestParam(const PathPosition& s, const PathPosition& q, const PathPosition& e) {
    const float ex = e.x - q.x, ey = e.y - q.y;
    const float len2 = ex * ex + ey * ey;
    // Written as a negated test so that a zero length and a NaN both give 0. With q (0,0), e
    // (100,0) and s (30,40) the result is 3000 / 10000 = 0.3.
    if (!(len2 > 0.0f)) return 0.0f;
    return std::clamp(((s.x - q.x) * ex + (s.y - q.y) * ey) / len2, 0.0f, 1.0f);
}

// Whether s lies within r of the segment from q to e, measured along the paths.
bool Near(const PathPosition& s, const PathPosition& q, const PathPosition& e, float r) {
    if (SameXY(q, e)) return DistSq(s, q) < r * r;
    const float u = ClosestParam(s, q, e);
    const PathPosition c{q.x + u * (e.x - q.x), q.y + u * (e.y - q.y), q.plane, 0};
    // A path is never shorter than the straight line, so this cheap test spares most far points
    // the map query.
    if (!(DistSq(s, c) < r * r)) return false;
    // c carries q's plane, which can be wrong close to the end; from 0.99 on, the end point with
    // its own plane is measured instead.
    const PathPosition k = u >= 0.99f ? e : c;
    return GameMap().pathDistance(s, k, r) <= r;
}

bool Moves(const AgTrackHistoryNode* n) { return n->vx != 0.0f || n->vy != 0.0f; }

// Where node n's motion is at time l; it ends at end (none: it stands at its start).
PathPosition MotionAt(const AgTrackHistoryNode* n, uint32_t l, const PathPosition& end, uint32_t endTime) {
    if (!PathPositionIsSet(end)) return n->position;
    // The exact end point, free of the rounding that start plus velocity times time would bring.
    if (l == endTime) return end;
    const float dt = static_cast<float>(AgTimeDiff(l, n->time)) * 0.001f;
    return {n->position.x + n->vx * dt, n->position.y + n->vy * dt, n->position.plane, 0};
}

}  // namespace

bool AgTrackCheck(AgContext* context, AgentId id, AgAgent* s) {
    if ((s->Moving() && s->facingStyle == 9) || !PathPositionIsSet(s->position)) return true;
    AgTrackEntry& e = context->track.entries[id];
    const PathPosition sp = s->position;
    PathPosition end = e.lastTarget;
    AgTrackHistoryNode* best = nullptr;
    for (AgTrackHistoryNode* n = e.head; n; n = n->next) {
        // There is no early exit, so the oldest matching motion wins and no newer node is lost.
        // With an unset lastTarget the newest node has no segment to test.
        if (PathPositionIsSet(end) && Near(sp, n->position, end, kNearRange)) best = n;
        end = n->position;
    }
    if (best) {
        best->next = nullptr;
        return true;
    }
    // Off the local path: still consistent when the view could have got there.
    AgAgent* v = AgFind(context, AgSetView, id);
    if (!v || !PathPositionIsSet(v->position)) return false;
    // Each copy is placed by the clock of its own set, since the two clocks can drift apart.
    const PathPosition a = AgAgentPositionAt(s, context->sets[AgSetServer].timer.Now());
    const PathPosition b = AgAgentPositionAt(v, context->sets[AgSetView].timer.Now());
    if (GameMap().pathDistance(a, b, kCheckRange) > kCheckRange) return false;
    PathPosition route[kCheckRoutePoints];
    if (!GameMap().pathFind(a, b, kCheckRange, kCheckRoutePoints, route)) return false;
    // Only the first leg of the route has to be free of obstacles.
    return AgPathClear(s, a, route[0]);
}

AgTrackClosestResult AgTrackClosest(AgContext* context, AgentId id, uint32_t t, const PathPosition& vp,
                                    float vvx, float vvy) {
    AgTrackEntry& e = context->track.entries[id];
    AgTrackClosestResult r{nullptr, PathPositionNone(), PathPositionNone()};
    ED_ASSERT_MSG(e.head, "Agent track without history");
    // The last motion ended more than 250 ms ago, so the agent should be resting at its end; node
    // stays null and no history is cut.
    if (AgTimeDiff(t, e.lastTargetTime) > kWindowMs) {
        r.point = PathPositionIsSet(e.lastTarget) ? e.lastTarget : e.head->position;
        return r;
    }
    PathPosition end = e.lastTarget;
    uint32_t endTime = e.lastTargetTime;
    AgTrackHistoryNode* n = e.head;
    // Motions that start well after the view's time are not its business yet.
    while (n && AgTimeDiff(n->time, t) > kWindowMs) {
        end = n->position;
        endTime = n->time;
        // Even the oldest motion starts too late: the view waits at its start, with no target.
        if (!n->next) {
            r.node = n;
            r.point = n->position;
            return r;
        }
        n = n->next;
    }
    float h = kSnapRangeSq;
    // A standing view takes the first match; a moving one searches on for a nearer motion.
    const bool still = vvx == 0.0f && vvy == 0.0f;
    for (; n; n = n->next) {
        // l is t held inside this motion's time span: for a motion from 1000 to 2000, t = 2100
        // gives 2000 and t = 900 gives 1000.
        uint32_t l = t;
        if (AgTimeDiff(n->time, t) > 0)
            l = n->time;
        else if (endTime != 0 && AgTimeDiff(t, endTime) > 0)
            l = endTime;
        // Fallback while nothing lies close enough: the motion that covers t. At t = 5000, a node
        // started at 5100 is taken first, one started at 4500 replaces it, and one that ended at
        // 4500 does not.
        if (h == kSnapRangeSq && (!r.node || AgTimeDiff(l, t) >= 0)) {
            r.node = n;
            r.point = MotionAt(n, l, end, endTime);
            r.toward = Moves(n) ? end : PathPositionNone();
        }
        if (Moves(n)) {
            const float u = DistSq(n->position, end) < 1.0f ? 0.0f : ClosestParam(vp, n->position, end);
            const int32_t span = AgTimeDiff(endTime, n->time);
            // Turns the closest point into a time: a span of 2000 ms at 0.3 gives 600 ms after the
            // start.
            int32_t offset = static_cast<int32_t>(std::lround(static_cast<double>(span) * u));
            uint32_t b = n->time + static_cast<uint32_t>(offset);
            if (AgTimeDiff(b, t) < -kWindowMs) b = t - kWindowMs;
            if (AgTimeDiff(b, t) > kWindowMs) b = t + kWindowMs;
            // Holding b to the window may push it out of the motion. One that ended at 2000 with t
            // = 2600 gives b = 2350 and cannot match.
            if (AgTimeDiff(b, n->time) >= 0 && AgTimeDiff(endTime, b) >= 0) {
                const PathPosition k = MotionAt(n, b, end, endTime);
                const float d2 = DistSq(vp, k);
                if (d2 <= h) {
                    r = {n, k, end};
                    h = d2;
                }
            }
        } else {
            const float d2 = DistSq(vp, n->position);
            if (d2 <= h) {
                r = {n, n->position, PathPositionNone()};
                h = d2;
            }
        }
        // Older motions ended by n->time, so once that is over 250 ms back they lie outside the
        // window.
        if ((still && h < kSnapRangeSq) || AgTimeDiff(t, n->time) > kWindowMs) break;
        end = n->position;
        endTime = n->time;
    }
    if (r.node) r.node->next = nullptr;
    return r;
}

void AgTrackCorrect(AgContext* context) {
    AgTrack& track = context->track;
    const uint32_t t = context->sets[AgSetView].timer.Now();
    for (AgentId id = 0; id < track.entries.Count(); ++id) {
        if (!track.entries[id].head || track.entries[id].owned) continue;
        AgAgent* v = AgFind(context, AgSetView, id);
        if (!v || v->Removed() || !v->Placed()) continue;
        const PathPosition vp = AgAgentPositionAt(v, t);
        const AgTrackClosestResult c = AgTrackClosest(context, id, t, vp, v->vx, v->vy);
        // Points of the history were inside the map when recorded; a new map may differ.
        if (!PathPositionIsSet(c.point) || !AgIsPointInMap(c.point.x, c.point.y)) continue;
        // Tested apart from the point: a copy may be snapped to a valid point although its target
        // is off the map.
        const bool towardOk = PathPositionIsSet(c.toward) && c.node && AgIsPointInMap(c.toward.x, c.toward.y);
        PathPosition at = vp;
        if (GameMap().pathDistance(vp, c.point, kSnapRange) > kSnapRange) {
            AgAgentSetPosition(v, c.point);
            at = c.point;
        } else if (towardOk && PathPositionIsSet(v->destination) && SameXY(c.toward, v->destination)) {
            // Close enough and already heading there, so the running move is not restarted.
            continue;
        }
        if (!towardOk || SameXY(c.toward, at)) continue;
        AgAgentSetSpeedFraction(v, c.node->speedFraction, c.node->facingStyle);
        PathPosition toward = c.toward;
        toward.plane = v->position.plane;
        toward.word = 0;
        AgAgentMoveTo(v, toward, 0, nullptr);
    }
    // A separate pass, because the loop above skips owned and unplaced agents that may still need
    // a fresh node. Owned agents are recorded from the view, the others from the server copy.
    for (AgentId id = 0; id < track.entries.Count(); ++id) {
        const AgTrackHistoryNode* newest = track.entries[id].head;
        if (!newest || AgTimeDiff(t, newest->time) <= kRefreshMs) continue;
        const bool owned = AgTrackIsOwned(context, id);
        AgAgent* a = AgFind(context, owned ? AgSetView : AgSetServer, id);
        if (a && !a->Removed()) AgTrackRecord(context, id, a);
    }
}
