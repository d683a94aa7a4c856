/*
 * Keeps the terrain's pending chunk work in five queues and decides which kind is served next.
 * Adding links a record at the tail of its kind's queue; the current kind is chosen only when the
 * stamp is asked for or when the served queue runs out of tasks of the current stamp. Each queue
 * caches the stamp of its head, so choosing needs no walk through the lists. The counts, head
 * stamps and selection have to change together, which is why freeing goes through one helper.
 */
#include "map/terrain/trntasks.h"

#include <new>

#include "base/core/edassert.h"

namespace {
// Indexed by task kind. The pool number is not the kind: Predecimate is kind 1 but uses pool 3.
struct KindInfo {
    uint32_t pool;
    uint32_t size;
    const char* label;
};
constexpr KindInfo kKinds[5] = {
    {0, sizeof(TrnBuildTask), "ITerrain::BuildTask"},
    {3, sizeof(TrnPredecimateTask), "ITerrain::PredecimateTask"},
    {1, sizeof(TrnDecimateTask), "ITerrain::DecimateTask"},
    {2, sizeof(TrnLightTask), "ITerrain::LightTask"},
    {4, sizeof(TrnTextureTask), "ITerrain::TextureTask"},
};

// T must be the type whose size kKinds gives for this kind. The braces zero the record, so a stage
// or scratch starts at 0.
template <class T>
T* NewTask(TrnTaskQueues* q, uint32_t kind, uint32_t stamp) {
    void* block = PoolAlloc(&q->pools[kKinds[kind].pool], kKinds[kind].size, kKinds[kind].label);
    ++q->blocksOut;
    T* task = new (block) T{};
    task->stamp = stamp;
    return task;
}

// Queues are not sorted and only heads are compared, so oldest-first order depends on callers
// adding stamps in rising order within a kind.
void Append(TrnTaskQueues* q, uint32_t kind, TrnTask* task) {
    TrnTaskQueue& queue = q->queues[kind];
    if (queue.count == 0) queue.headStamp = task->stamp;
    queue.list.LinkTail(task);
    ++queue.count;
    ++q->total;
}

void FreeTask(TrnTaskQueues* q, uint32_t kind, TrnTask* task) {
    TrnTaskQueue& queue = q->queues[kind];
    queue.list.Unlink(task);
    // The derived records add only integers, so the base destructor is enough.
    task->~TrnTask();
    PoolFree(&q->pools[kKinds[kind].pool], task);
    --q->blocksOut;
    --queue.count;
    --q->total;
    TrnTask* first = queue.list.First();
    queue.headStamp = first ? first->stamp : 0;
}

// The strict comparison gives ties to the lower kind: heads Build 7, Light 5, Texture 5 select
// Light with stamp 5.
void Select(TrnTaskQueues* q) {
    if (q->total == 0) {
        q->currentStamp = 0;
        return;
    }
    uint32_t best = TrnTaskNone;
    for (uint32_t k = 0; k < 5; ++k)
        if (q->queues[k].count > 0 && (best == TrnTaskNone || q->queues[k].headStamp < q->queues[best].headStamp))
            best = k;
    ED_ASSERT(best != TrnTaskNone);
    q->currentKind = best;
    q->currentStamp = q->queues[best].headStamp;
}

bool Exhausted(const TrnTaskQueues* q, uint32_t kind) {
    return q->queues[kind].count == 0 || q->queues[kind].headStamp != q->currentStamp;
}

// Moves only to higher kinds with the same stamp. Past Texture, Select starts over, which also
// picks up lower kinds queued meanwhile.
void Advance(TrnTaskQueues* q) {
    ED_ASSERT(q->currentKind < TrnTaskNone);
    uint32_t k = q->currentKind + 1;
    while (k < TrnTaskNone && Exhausted(q, k)) ++k;
    q->currentKind = k;
    if (k == TrnTaskNone) Select(q);
}
}  // namespace

// Resets counters only, so the lists must be empty already.
void TrnTaskQueuesInit(TrnTaskQueues* q) {
    for (TrnTaskQueue& queue : q->queues) {
        queue.count = 0;
        queue.headStamp = 0;
    }
    q->currentStamp = 0;
    q->currentKind = TrnTaskNone;
    q->total = 0;
    q->blocksOut = 0;
}

void TrnTaskAdd(TrnTaskQueues* q, uint32_t kind, uint32_t stamp, uint32_t x, uint32_t y) {
    ED_ASSERT(kind <= TrnTaskTexture && kind != TrnTaskDecimate);
    TrnChunkTask* task;
    if (kind == TrnTaskBuild) task = NewTask<TrnBuildTask>(q, kind, stamp);
    else if (kind == TrnTaskTexture) task = NewTask<TrnTextureTask>(q, kind, stamp);
    else task = NewTask<TrnChunkTask>(q, kind, stamp);
    task->x = x;
    task->y = y;
    Append(q, kind, task);
}

uint32_t TrnTaskAddDecimate(TrnTaskQueues* q, uint32_t kind, uint32_t stamp) {
    ED_ASSERT(kind == TrnTaskDecimate);
    Append(q, kind, NewTask<TrnDecimateTask>(q, kind, stamp));
    return q->total;
}

// Gives 0 when nothing is queued, the same as for a task stamped 0.
uint32_t TrnTaskCurrentStamp(TrnTaskQueues* q) {
    if (q->total > 0 && q->currentKind == TrnTaskNone) Select(q);
    return q->currentStamp;
}

void TrnTaskPop(TrnTaskQueues* q, uint32_t kind) {
    ED_ASSERT(kind < TrnTaskNone);
    TrnTask* first = q->queues[kind].list.First();
    if (!first) return;
    FreeTask(q, kind, first);
    // Only the kind being served moves the selection on; a task cancelled from
    // another queue leaves it where it is.
    if (kind == q->currentKind && Exhausted(q, kind)) Advance(q);
}

void TrnTaskRemoveChunk(TrnTaskQueues* q, uint32_t kind, uint32_t x, uint32_t y) {
    ED_ASSERT(kind < TrnTaskNone && kind != TrnTaskDecimate);
    TrnTaskQueue& queue = q->queues[kind];
    // Removes every task of the chunk. The successor is fetched before the record is freed, and
    // the selection is checked after each removal because Advance may come back to this same kind
    // with a newer stamp.
    for (TrnTask* task = queue.list.First(); task;) {
        TrnTask* next = queue.list.Next(task);
        auto* chunkTask = static_cast<TrnChunkTask*>(task);
        if (chunkTask->x == x && chunkTask->y == y) {
            FreeTask(q, kind, task);
            if (kind == q->currentKind && Exhausted(q, kind)) Advance(q);
        }
        task = next;
    }
}

// Frees without moving the selection, hence the reset by hand at the end.
void TrnTaskQueuesDestroy(TrnTaskQueues* q) {
    for (uint32_t k = 0; k < 5; ++k)
        while (TrnTask* task = q->queues[k].list.First()) FreeTask(q, k, task);
    ED_ASSERT(q->blocksOut == 0);
    for (int p = 4; p >= 0; --p) PoolDestroy(&q->pools[p]);
    q->currentStamp = 0;
    q->currentKind = TrnTaskNone;
}

TrnTask* TrnTaskHead(TrnTaskQueues* q, uint32_t kind) {
    ED_ASSERT(kind < TrnTaskNone);
    TrnTask* first = q->queues[kind].list.First();
    ED_ASSERT(first);
    return first;
}

// Whatever kind is current; the cast holds because TrnTaskAdd makes this queue's records as
// TrnTextureTask.
TrnTextureTask* TrnTaskCurrentTexture(TrnTaskQueues* q) {
    return static_cast<TrnTextureTask*>(q->queues[TrnTaskTexture].list.First());
}
