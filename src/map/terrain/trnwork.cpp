/*
 * Spends a budget of units on the terrain's queued tasks. TrnRunTasks asks the queues for the
 * current stamp and kind, and RunKind hands the head task to its runner, which pays for a step,
 * does it and pops the task after the last one. A runner that cannot pay returns false and leaves
 * the task at the head, its stage and the update record's cursors marking where the next call
 * resumes. Finished chunks gather in the finalize list, which TrnFlushFinalize installs together
 * when the stamp changes or a call finds no work left.
 */
#include "map/terrain/trnwork.h"

#include <algorithm>
#include <chrono>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbuild.h"
#include "map/terrain/trndecimate.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnindexlist.h"
#include "map/terrain/trninstall.h"
#include "map/terrain/trnmaterial.h"
#include "map/terrain/trnselect.h"
#include "map/terrain/trnshadow.h"
#include "map/terrain/trnsynth.h"
#include "map/terrain/trntilelayers.h"

namespace {

TrnWorkStats* g_stats = nullptr;

bool TrnWorkBuilt(const TrnChunk* c) { return c && (c->flags & TrnChunkFlagBuilt); }

// Coordinates are unsigned, so one stepped below zero wraps to a huge value and yields null like
// any other outside the terrain.
TrnChunk* ChunkAt(Terrain* t, uint32_t x, uint32_t y) {
    return x < t->chunksX && y < t->chunksY ? TrnChunkGet(&t->chunks, x, y) : nullptr;
}

// All or nothing: with 100 units left, a cost of 120 is refused and the 100 stay, so a step is
// never half paid.
bool Pay(TrnUnits* units, TrnUnits cost) {
    if (*units < cost) return false;
    *units -= cost;
    return true;
}

// The split-node count that the selection and index list costs grow with.
uint32_t NodeCount(const TrnChunk* c) { return c->box->leafCount; }

// The flag keeps a chunk that is both decimated and altered along an edge to one entry, so its
// index list is built and paid for once per pass.
void MarkChanged(Terrain* t, TrnChunk* c) {
    if (c->flags & TrnChunkFlagInChanged) return;
    c->flags |= TrnChunkFlagInChanged;
    t->update.changed.Add({c->x, c->y});
}

// Works in two paid stages: the first fills the vertex buffers of the update record, the second
// makes the chunk's geoset from them. A task whose chunk does not exist is dropped at no cost.
bool RunBuild(Terrain* t, TrnUnits* units) {
    auto* task = static_cast<TrnBuildTask*>(TrnTaskHead(&t->tasks, TrnTaskBuild));
    TrnUpdate& u = t->update;
    TrnChunk* c = ChunkAt(t, task->x, task->y);
    if (!c) {
        TrnTaskPop(&t->tasks, TrnTaskBuild);
        return true;
    }
    const bool hi = c->flags & TrnChunkFlagHiDetail;
    if (task->stage == 0) {
        if (!Pay(units, hi ? 1000 : 120)) return false;
        // Only a first build sets origin, neighbours, corners and detail; a rebuild keeps them.
        // The built flag must be set before stage 1, since TrnQueueFinalize ignores chunks without
        // it.
        if (!TrnWorkBuilt(c)) {
            TrnChunkSetOrigin(c, task->x, task->y, t->rect);
            TrnLinkNeighbours(t, task->x, task->y);
            // A chunk spans 32 cells and shares its border samples: chunk 1 reads columns 32 and
            // 64, and chunk 0 also reads column 32.
            const float corners[4] = {
                *TrnPagedAt(&t->layers.heights, 32 * task->x, 32 * task->y),
                *TrnPagedAt(&t->layers.heights, 32 * task->x + 32, 32 * task->y),
                *TrnPagedAt(&t->layers.heights, 32 * task->x, 32 * task->y + 32),
                *TrnPagedAt(&t->layers.heights, 32 * task->x + 32, 32 * task->y + 32)};
            TrnChunkSetCorners(c, corners);
            TrnChooseDetail(c, t, u.eye[0], u.eye[1]);
            c->flags |= TrnChunkFlagBuilt;
        }
        // The flag is read again rather than taken from hi, because TrnChooseDetail may just have
        // changed it.
        if (c->flags & TrnChunkFlagHiDetail) TrnBuildNearVertices(&u, t, task->x, task->y);
        else TrnBuildVertices(&u, t, task->x, task->y);
        c->flags = (c->flags & ~TrnChunkFlagBuildQueued) | TrnChunkFlagBuildHalfDone;
        task->stage = 1;
        return true;
    }
    const bool dirty = c->flags & TrnChunkFlagErrorsDirty;
    // A clean normal chunk costs 100, a clean near one 130, a dirty normal one 970 and a dirty
    // near one exactly 1000.
    if (!Pay(units, std::min<TrnUnits>(100 + (hi ? 30 : 0) + (dirty ? 870 : 0), 1000))) return false;
    if (dirty) {
        TrnComputeNodeErrors(t, c);
        TrnComputeTopVertices(t, c);
        c->flags &= ~TrnChunkFlagErrorsDirty;
    }
    if (hi && u.nearBlock) TrnBuildHiGeoset(c, &u);
    else TrnBuildNormalGeoset(c, &u, t);
    c->flags = (c->flags & ~TrnChunkFlagBuildHalfDone) | TrnChunkFlagNewGeoset;
    TrnQueueFinalize(t, c);
    TrnTaskPop(&t->tasks, TrnTaskBuild);
    return true;
}

bool RunPredecimate(Terrain* t, TrnUnits* units) {
    auto* task = static_cast<TrnChunkTask*>(TrnTaskHead(&t->tasks, TrnTaskPredecimate));
    // The charge precedes the chunk check, so a task whose chunk is gone still costs 45 units.
    if (!TrnWorkCharge(2, units, 0)) return false;
    TrnChunk* c = ChunkAt(t, task->x, task->y);
    if (TrnWorkBuilt(c)) {
        c->flags &= ~TrnChunkFlagPredecimateQueued;
        TrnPredecimate(c, t->update.eye, &t->update.decimate);
    }
    TrnTaskPop(&t->tasks, TrnTaskPredecimate);
    return true;
}

// Walks three lists in order: decimate the listed chunks, carry their edges over to neighbours,
// then rebuild index lists. The cursors live in the update record, and a refused charge returns
// before the cursor advances, so the same entry is tried again next time.
bool RunDecimate(Terrain* t, TrnUnits* units) {
    auto* task = static_cast<TrnDecimateTask*>(TrnTaskHead(&t->tasks, TrnTaskDecimate));
    TrnUpdate& u = t->update;
    if (task->stage == 0) {
        // Count is read on each turn and the pair is copied, because TrnDecimate is handed this
        // same list and may lengthen it.
        for (; u.decimateCursor < u.decimate.Count(); ++u.decimateCursor) {
            const TrnChunkPair p = u.decimate[u.decimateCursor];
            TrnChunk* c = ChunkAt(t, p.x, p.y);
            if (TrnWorkBuilt(c) && (c->flags & TrnChunkFlagInDecimate)) {
                if (!TrnWorkCharge(3, units, NodeCount(c))) return false;
                TrnDecimate(c, t->chunksX, t->chunksY, &u.decimate, &u.edgeItems);
                TrnGatherEdgeItems(c, &u.edgeItems);
                MarkChanged(t, c);
                TrnQueueFinalize(t, c);
            }
        }
        task->stage = u.edgeItems.Empty() ? 2 : 1;
        return true;
    }
    if (task->stage == 1) {
        for (; u.edgeCursor < u.edgeItems.Count(); ++u.edgeCursor) {
            const TrnEdgeItem item = u.edgeItems[u.edgeCursor];
            TrnChunk* c = ChunkAt(t, item.x, item.y);
            TrnChunk* n = TrnWorkBuilt(c) ? c->neighbours[item.side] : nullptr;
            if (!TrnWorkBuilt(n)) continue;
            if (!TrnWorkCharge(4, units, 0)) return false;
            TrnApplyEdgeChain(c, t->chunksX, t->chunksY, n, item.side, &u.edgeItems);
            MarkChanged(t, n);
            TrnQueueFinalize(t, n);
        }
        task->stage = 2;
        return true;
    }
    ED_ASSERT_MSG(task->stage == 2, "Unknown decimate stage\n");
    // Index lists wait until all edge items are applied, since an edge can still alter a chunk
    // that was decimated earlier.
    for (; u.changedCursor < u.changed.Count(); ++u.changedCursor) {
        const TrnChunkPair p = u.changed[u.changedCursor];
        TrnChunk* c = ChunkAt(t, p.x, p.y);
        if (!TrnWorkBuilt(c) || !(c->flags & TrnChunkFlagInChanged)) continue;
        if (!TrnWorkCharge(5, units, NodeCount(c))) return false;
        if (c->indices) {
            // A list from an earlier pass that no flush installed yet gives way to the new one.
            MemFree(c->indices);
            c->indices = nullptr;
        }
        TrnBuildIndexList(c);
    }
    TrnTaskPop(&t->tasks, TrnTaskDecimate);
    // Lists and cursors are reset together: a cursor left at 7 would make the next pass skip its
    // first seven entries.
    u.decimate.Truncate(0);
    u.edgeItems.Truncate(0);
    u.changed.Truncate(0);
    u.decimateCursor = u.edgeCursor = u.changedCursor = 0;
    return true;
}

bool RunLight(Terrain* t, TrnUnits* units) {
    auto* task = static_cast<TrnChunkTask*>(TrnTaskHead(&t->tasks, TrnTaskLight));
    if (!TrnWorkCharge(7, units, 0)) return false;
    TrnChunk* c = ChunkAt(t, task->x, task->y);
    if (TrnWorkBuilt(c)) {
        c->flags = (c->flags & ~TrnChunkFlagLightQueued) | TrnChunkFlagLighting;
        // The rectangle reaches 33 past the origin to take in the shared border: chunk 1 runs from
        // 32 to 65, which includes column 64.
        TrnLightRect(&t->tex, t, {32 * task->x, 32 * task->y, 32 * task->x + 33, 32 * task->y + 33});
        c->flags &= ~TrnChunkFlagLighting;
    }
    TrnTaskPop(&t->tasks, TrnTaskLight);
    return true;
}

// The texture stages written against an unsigned budget.
bool Stage(bool (*fn)(Terrain*, uint32_t*), Terrain* t, TrnUnits* units) {
    // The signed budget is clamped into 32 bits, with a negative one counting as 0. What the step
    // used is deducted even if it returns false: 3000 going in and 2200 coming back costs 800.
    uint32_t budget = *units > 0 ? uint32_t(std::min<TrnUnits>(*units, 0xFFFFFFFF)) : 0;
    const uint32_t before = budget;
    const bool ok = fn(t, &budget);
    *units -= before - budget;
    return ok;
}

// Only stage 0 checks the chunk; later stages rely on it staying built until the task is popped.
// Stages 1 to 4 are not advanced here, so the step functions must move the task on themselves.
bool RunTexture(Terrain* t, TrnUnits* units) {
    auto* task = static_cast<TrnTextureTask*>(TrnTaskHead(&t->tasks, TrnTaskTexture));
    TrnChunk* c = ChunkAt(t, task->x, task->y);
    switch (task->stage) {
    case 0:
        if (!TrnWorkBuilt(c)) {
            TrnTaskPop(&t->tasks, TrnTaskTexture);
            return true;
        }
        c->level = c->targetLevel;
        c->flags = (c->flags & ~TrnChunkFlagTextureQueued) | TrnChunkFlagTexturing;
        TrnTexComputeCornerOrder(&t->tex, t, task->x, task->y);
        task->stage = 1;
        task->scratch = 0;
        return true;
    case 1: return Stage(&TrnShadowStage, t, units);
    case 2: return Stage(&TrnTexLightStep, t, units);
    case 3: return Stage(&TrnTexBlendLoStep, t, units);
    case 4: return Stage(&TrnTexBlendLoMips, t, units);
    case 5: {
        const bool done = (c->flags & TrnChunkFlagHiDetail) ? TrnTexFinishHi(t, units) : TrnTexFinishLo(t, units);
        if (!done) return false;
        TrnQueueFinalize(t, c);
        c->flags &= ~TrnChunkFlagTexturing;
        TrnTaskPop(&t->tasks, TrnTaskTexture);
        return true;
    }
    default: ED_ASSERT_MSG(false, "Unknown texture stage\n"); return false;
    }
}

bool RunKind(Terrain* t, uint32_t kind, TrnUnits* units) {
    switch (kind) {
    case TrnTaskBuild: return RunBuild(t, units);
    case TrnTaskPredecimate: return RunPredecimate(t, units);
    case TrnTaskDecimate: return RunDecimate(t, units);
    case TrnTaskLight: return RunLight(t, units);
    case TrnTaskTexture: return RunTexture(t, units);
    default: ED_ASSERT_MSG(false, "Unknown task kind\n"); return false;
    }
}

// Resetting lastStamp along with the counter keeps a renumbered stamp from matching that of
// finished work, which would make TrnRunTasks skip its flush.
void QueuesRanEmpty(Terrain* t) {
    if (t->tasks.total) return;
    t->update.stampCounter = 0;
    t->update.lastStamp = 0xFFFFFFFF;
}

}  // namespace

// Takes step numbers, not the task kinds of RunKind. Step 3 costs about 200 plus 1.4 per node: 100
// nodes give 348100 >> 10 = 339, and the cap applies from 572 nodes. No cost exceeds 1000, so even
// a budget of one thousand can pay for any single step.
uint32_t TrnWorkCost(uint32_t kind, uint32_t n) {
    switch (kind) {
    case 2: return 45;
    case 3: return std::min((n * 1433u + 204800u) >> 10, 1000u);
    case 4: return 5;
    case 5: return std::min(n + 100, 1000u);
    case 6: return 5;
    case 7: return 1000;
    default: ED_ASSERT_MSG(false, "Unknown work step kind\n"); return 1000;
    }
}

bool TrnWorkCharge(uint32_t kind, TrnUnits* units, uint32_t n) { return Pay(units, TrnWorkCost(kind, n)); }

void TrnRunTasks(Terrain* t, uint32_t budget) {
    TrnUpdate& u = t->update;
    if (u.flags & TrnUpdateFlagDisabled) return;
    // Requeueing may add tasks, which is why the total is tested again below.
    if (!t->tasks.total && (u.flags & TrnUpdateFlagRevisit)) TrnRequeueView(t);
    if (!t->tasks.total) {
        // Work finished as the last budget ran out waits for no further request.
        if (!u.finalize.Empty()) TrnFlushFinalize(t);
        return;
    }
    const uint32_t thousands = budget ? budget : std::max(u.floor, u.burst);
    TrnUnits units = TrnUnits{thousands} * 1000;
    // A jump's burst lasts for one working call and then drops straight to 3; any other value
    // falls by one per call, 6 to 5 to 4 to 3, and stays there.
    u.burst = u.burst == TrnBurstJump ? 3 : std::max(u.burst, 4u) - 1;
    bool progress = true;
    while (units > 0 && progress) {
        const uint32_t stamp = TrnTaskCurrentStamp(&t->tasks);
        if (stamp != u.lastStamp) {
            TrnFlushFinalize(t);
            u.lastStamp = stamp;
            if (u.flags & TrnUpdateFlagRevisit) TrnRequeueView(t);
            // Called for its effect on currentKind, as the flush and the requeue may have changed
            // which task comes next.
            TrnTaskCurrentStamp(&t->tasks);
        }
        const uint32_t kind = t->tasks.currentKind;
        if (kind == TrnTaskNone) return;
        if (g_stats) {
            const TrnUnits before = units;
            const auto start = std::chrono::steady_clock::now();
            progress = RunKind(t, kind, &units);
            const auto spent = std::chrono::steady_clock::now() - start;
            g_stats->units[kind] += before - units;
            g_stats->nanoseconds[kind] += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
            ++g_stats->calls[kind];
        } else {
            progress = RunKind(t, kind, &units);
        }
        QueuesRanEmpty(t);
    }
}

void TrnSetWorkStats(TrnWorkStats* stats) { g_stats = stats; }

// Runs the decimate work to its end outside the normal loop, ignoring the disabled flag and
// leaving the finalize list for a later flush.
void TrnDrainDecimate(Terrain* t) {
    TrnUnits units = 5000000;
    while (t->tasks.currentKind == TrnTaskDecimate && RunDecimate(t, &units)) QueuesRanEmpty(t);
}

void TrnFlushTasks(Terrain* t) {
    if (t->tasks.total) TrnRunTasks(t, 5000);
}

void TrnRunUntilChunkReady(Terrain* t, uint32_t x, uint32_t y, uint32_t budget) {
    TrnUpdate& u = t->update;
    const uint32_t saved = u.flags;
    // With updates disabled TrnRunTasks returns at once, and the loop below would never end.
    u.flags &= ~TrnUpdateFlagDisabled;
    if (u.burst == TrnBurstJump) {
        TrnRunTasks(t, TrnBurstJump);
    } else {
        // Stops as well when nothing is left to run, so a chunk no task serves cannot hang it.
        for (;;) {
            const TrnChunk* c = ChunkAt(t, x, y);
            if (!c || !(c->flags & TrnChunkFlagFresh) || !t->tasks.total) break;
            TrnRunTasks(t, budget);
        }
    }
    // Only the disabled bit is restored, so changes the tasks made to the other flags are kept.
    u.flags = (u.flags & ~TrnUpdateFlagDisabled) | (saved & TrnUpdateFlagDisabled);
}

void TrnQueueFinalize(Terrain* t, TrnChunk* c) {
    if (!TrnWorkBuilt(c) || (c->flags & TrnChunkFlagInFinalize)) return;
    c->flags |= TrnChunkFlagInFinalize;
    t->update.finalize.Add({c->x, c->y});
}

// The last pair fills the gap, so order is not kept: removing A from A, B, C leaves C, B. The pair
// must be listed.
void TrnUnqueueFinalize(Terrain* t, uint32_t x, uint32_t y) {
    TArray<TrnChunkPair>& list = t->update.finalize;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].x == x && list[i].y == y) {
            list[i] = *list.Last();
            list.Truncate(list.Count() - 1);
            TrnChunk* c = ChunkAt(t, x, y);
            if (c) c->flags &= ~TrnChunkFlagInFinalize;
            return;
        }
    ED_ASSERT_MSG(false, "Finalize pair not listed\n");
}

// TrnChunkInstall must not add to or remove from the list while this loop walks it. A chunk that
// is released has to be unqueued first, or its pair fails the assertion.
void TrnFlushFinalize(Terrain* t) {
    for (const TrnChunkPair& p : t->update.finalize) {
        TrnChunk* c = ChunkAt(t, p.x, p.y);
        ED_ASSERT_MSG(TrnWorkBuilt(c) && (c->flags & TrnChunkFlagInFinalize), "Finalize pair names no built chunk\n");
        TrnChunkInstall(c, t);
    }
    t->update.finalize.Truncate(0);
}
