// The track's entries and ownership, its history blocks, recording, and the copy
// of the server track onto the client view.
#include "game/agent/agtrack.h"

#include <cmath>

#include "base/core/mem.h"
#include "game/agent/agent_internal.h"

namespace {

// Beyond this age the newest node is not enough even for an unchanged motion, and AgTrackRecord
// adds another.
constexpr int32_t kFreshSampleMs = 2500;

void FreeBlocks(AgTrack& track) {
    for (AgTrackBlock* block : track.blocks) MemFree(block);
    track.blocks.SetCapacity(0, 0);
}

// Tells by address alone whether a node lies in the block, so it works whatever the block's count
// is.
bool Inside(const AgTrackBlock* block, const AgTrackHistoryNode* node) {
    return node >= block->nodes && node < block->nodes + AgTrackBlockNodes;
}

// Every link into the block is cut before its nodes are written again.
void CutLinksInto(AgTrack& track, const AgTrackBlock* block) {
    // A chain that ran into the block now ends at its last node outside it, and an entry whose
    // newest node lay inside has no history left. Only the first count nodes of a block are read,
    // as the rest were never written.
    for (AgTrackBlock* other : track.blocks) {
        if (other == block) continue;
        for (uint32_t k = 0; k < other->count; ++k)
            if (other->nodes[k].next && Inside(block, other->nodes[k].next)) other->nodes[k].next = nullptr;
    }
    for (AgTrackEntry& e : track.entries)
        if (e.head && Inside(block, e.head)) e.head = nullptr;
}

// History stays available for at least five seconds: the oldest block is reused
// only once its newest node is that old.
AgTrackHistoryNode* AllocNode(AgTrack& track, uint32_t t) {
    // Nodes are handed out in sequence from the last block. When that is full, the oldest block
    // moves to the back if its last node is old enough, otherwise a new one is allocated. At t =
    // 10000 a last node from 4999 allows reuse (5001 ms), one from 5000 does not. With a single
    // full block, oldest and newest are the same block.
    AgTrackBlock* newest = track.blocks.Count() ? track.blocks[track.blocks.Count() - 1] : nullptr;
    if (!newest || newest->count == AgTrackBlockNodes) {
        AgTrackBlock* oldest = track.blocks.Count() ? track.blocks[0] : nullptr;
        if (oldest && oldest->count &&
            AgTimeDiff(t, oldest->nodes[oldest->count - 1].time) >= int32_t(AgTrackRecycleMs)) {
            CutLinksInto(track, oldest);
            track.blocks.DeleteOrdered(0);
            oldest->count = 0;
            track.blocks.Add(oldest);
            newest = oldest;
        } else {
            newest = static_cast<AgTrackBlock*>(MEM_ALLOC(sizeof(AgTrackBlock), 0));
            newest->count = 0;
            track.blocks.Add(newest);
        }
    }
    // The slot counts as used from here on while its contents are still unwritten, so the caller
    // must fill it before the next allocation can walk the block's links.
    return &newest->nodes[newest->count++];
}

bool SameTarget(const PathPosition& a, const PathPosition& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

}  // namespace

AgTrack::~AgTrack() { FreeBlocks(*this); }

void AgTrackOnCreate(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    if (track.entries.Count() <= id) track.entries.SetCount(id + 1, true);
    // A copy created under the id owned last must not inherit that state, since AgTrackIsOwned
    // accepts lastOwned even without the flag.
    if (track.lastOwned == id) track.lastOwned = 0;
    ++track.copyCount;
}

void AgTrackOnDestroy(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    ED_ASSERT(id < track.entries.Count() && track.copyCount > 0);
    track.entries[id] = {};
    // Blocks and entries go together, because the heads in the entries point into the blocks.
    if (--track.copyCount == 0) {
        track.rateRemainder = 0;
        track.lastOwned = 0;
        track.previousSinceTick = 0;
        FreeBlocks(track);
        track.entries.SetCapacity(0, 0);
    }
}

void AgTrackTakeOwnership(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    ED_ASSERT(id < track.entries.Count());
    if (track.entries[id].owned) return;
    // Until now the history came from the server copy; for an owned agent AgTrackOnMove records
    // the view copy instead, and the two must not mix in one chain. A repeated call returns above
    // and keeps the history gathered since.
    track.entries[id].head = nullptr;
    track.entries[id].owned = 1;
    track.lastOwned = id;
}

bool AgTrackIsOwned(const AgContext* context, AgentId id) {
    const AgTrack& track = context->track;
    // Id 0 is never owned. AgTrackRelease leaves lastOwned alone, so the agent owned last still
    // counts as owned after its flag is cleared.
    return id && (track.lastOwned == id || (id < track.entries.Count() && track.entries[id].owned));
}

void AgTrackRelease(AgContext* context, AgentId id) {
    AgTrack& track = context->track;
    if (id >= track.entries.Count()) return;
    track.entries[id].owned = 0;
    track.entries[id].head = nullptr;
}

// Stores the copy's present motion as a node, or only refreshes the entry when nothing changed.
// The id must already lie within the entries.
void AgTrackRecord(AgContext* context, AgentId id, AgAgent* a) {
    if (!PathPositionIsSet(a->position)) return;
    AgTrack& track = context->track;
    const uint32_t t = AgSetTime(a);
    const PathPosition p = AgAgentPositionAt(a, t);
    // A standing copy has its own position as target, so a later shift of that position shows up
    // as a changed target.
    const PathPosition target = a->Moving() ? a->moveTarget : p;
    const uint32_t targetTime = a->Moving() ? a->arrivalTime : t;
    const AgTrackHistoryNode* newest = track.entries[id].head;
    // The values are compared exactly, so any change of motion starts a new node. An unchanged one
    // gets a new node only past the age limit: at 2501 ms, not yet at 2500.
    const bool add = !newest || AgTimeDiff(t, newest->time) > kFreshSampleMs ||
                     !SameTarget(target, track.entries[id].lastTarget) || a->vx != newest->vx ||
                     a->vy != newest->vy || a->speed != newest->speed ||
                     a->speedFraction != newest->speedFraction || a->facingStyle != newest->facingStyle;
    if (add) {
        // Allocation may cut this entry's head when it recycles the block it lies in.
        AgTrackHistoryNode* node = AllocNode(track, t);
        AgTrackEntry& e = track.entries[id];
        *node = {t, e.head, p, a->vx, a->vy, a->speed, a->speedFraction, a->facingStyle};
        e.head = node;
        e.lastTarget = target;
        e.lastTargetTime = targetTime;
        return;
    }
    // Standing on unchanged needs no new node; moving the end time to t lengthens the newest one.
    // An unchanged move keeps the target and arrival time it already has.
    if (!a->Moving()) {
        ED_ASSERT_MSG(newest->vx == 0.0f && newest->vy == 0.0f, "Standing agent with a moving history");
        track.entries[id].lastTarget = p;
        track.entries[id].lastTargetTime = t;
    }
}

void AgTrackOnMove(AgAgent* a) {
    AgContext* context = a->context;
    // A copy being removed or not yet placed has nothing to record or check.
    if (!a->Placed() || a->Removed() || a->id >= context->track.entries.Count()) return;
    const AgentId id = a->id;
    // Each agent's history has one source: the server copy while the server drives it, the view
    // copy while the client owns it. A view move of an agent that is not owned therefore leaves no
    // record.
    if (!AgTrackIsOwned(context, id)) {
        if (a->set == AgSetServer) AgTrackRecord(context, id, a);
        return;
    }
    if (a->set == AgSetView) {
        AgTrackRecord(context, id, a);
        return;
    }
    // What arrives here is the server's answer for an owned agent. If it fits the history, the
    // view goes on undisturbed. If not, ownership ends first, which empties the history so that
    // the server's motion becomes its first node, and then the view copies are set from the server
    // copies. Passing false lets other agents keep their ownership.
    if (AgTrackCheck(context, id, a)) return;
    AgTrackRelease(context, id);
    AgTrackRecord(context, id, a);
    AgTrackCopyAll(context, false);
}

void AgTrackCopyAll(AgContext* context, bool release) {
    TArray<AgAgent*>& views = context->sets[AgSetView].agents;
    for (AgentId id = 0; id < views.Count(); ++id) {
        AgAgent* v = views[id];
        if (!v || v->Removed()) continue;
        if (release) AgTrackRelease(context, id);
        AgAgent* s = AgFind(context, AgSetServer, id);
        // The agent owned last keeps the facing it has in the view.
        if (s && !s->Removed()) AgAgentCopyFrom(v, s, id != context->track.lastOwned);
    }
}

void AgAgentCopyFrom(AgAgent* v, AgAgent* s, bool withFacing) {
    if (!v->Placed() || !s->Placed()) return;
    AgContext* context = v->context;
    const uint32_t t = context->sets[AgSetView].timer.Now();
    const uint32_t ts = context->sets[AgSetServer].timer.Now();
    if (v->Moving()) AgAgentStop(v);
    // The server copy is evaluated at the view's time, not its own, so the view copy lands where
    // the path puts it on the view clock.
    const PathPosition p = AgAgentPositionAt(s, t);
    if (!PathPositionIsSet(p) || !AgMapInGrid(context->sets[AgSetView].map, p.x, p.y)) return;
    AgAgentSetPosition(v, p);
    // The move is taken over only if the view time lies between the server clock and the arrival.
    // With the server at 1000 and arrival at 1800, a view time of 1200 restarts the move; at 900
    // or 1900 the copy is only set down.
    if (s->Moving() && AgTimeDiff(t, ts) >= 0 && AgTimeDiff(s->arrivalTime, t) >= 0 &&
        PathPositionIsSet(s->destination)) {
        AgAgentSetSpeedFraction(v, s->speedFraction, s->facingStyle);
        AgAgentMoveTo(v, s->destination, s->targetAgent, nullptr);
    }
    if (!withFacing) return;
    if (v->Turning()) AgAgentStopTurn(v);
    // AgAgentAngleAt does not stop at the end of a turn, so the time is held there: for a turn
    // ending at 1500 and a view time of 1700, the angle is that of 1500.
    const uint32_t at = s->Turning() && AgTimeDiff(s->turnEndTime, t) < 0 ? s->turnEndTime : t;
    const float angle = AgAgentAngleAt(s, at);
    AgAgentBringUpToDate(v);
    v->facingAngle = angle;
    v->facingX = std::cos(angle);
    v->facingY = std::sin(angle);
    if (s->Turning() && AgTimeDiff(t, ts) >= 0 && AgTimeDiff(s->turnEndTime, t) >= 0)
        AgAgentRotateTo(v, s->turnTarget, s->turnSpeed);
}

void AgSetConnection(MsgConn* conn) { AgGetContext()->track.connection = conn; }

void AgTrackRelease(AgentId id) { AgTrackRelease(AgGetContext(), id); }

// Passing true also clears the owned flags and histories of the live view copies.
void AgResyncAll() { AgTrackCopyAll(AgGetContext(), true); }
