#include "agentview/trigger/avtrigger.h"

#include <new>

#include "agentview/manager/avmanager.h"
#include "agentview/view/avview.h"
#include "base/containers/pool.h"
#include "base/core/edassert.h"

namespace {

// Whether a view's flush fires a kind (else cancels it); the character views' own
// columns of the kind table (event index, pending bit) live with them.
constexpr bool kAvTriggerFlushFires[AvTriggerKindCount] = {
    false, true, true, true, true, true, true, true, true, false, false,  // 0..10
    false, false, true, true, true, true, false, true, true, false, true,  // 11..21
};

bool AvTriggerBefore(const AvTrigger* a, const AvTrigger* b) {
    return a->time < b->time || (a->time == b->time && a->order < b->order);
}

struct AvTriggerState {
    double clock = 0.0;
    uint64_t queued = 0;
    TPriQ<AvTrigger> heap{&AvTriggerBefore, &AvTrigger::heap};
    Pool pool{};
};

AvTriggerState& Q() {
    static AvTriggerState state;
    return state;
}

AvTrigger* AvTriggerMake(uint32_t kind, const AvTriggerParams& params) {
    ED_ASSERT_MSG(kind < AvTriggerKindCount, "AvTriggerQueue: unknown trigger kind");
    AvTriggerState& q = Q();
    void* block = PoolAlloc(&q.pool, sizeof(AvTrigger), "IAgentView::CTrigger");
    auto* t = new (block) AvTrigger;
    t->time = static_cast<float>(q.clock + params.delay);
    t->kind = kind;
    t->key = params.key;
    t->data = params.data;
    t->order = q.queued++;
    q.heap.Push(t);
    return t;
}

// Unlinks what is still attached (its owners free it), leaves the owner's list and
// the queue, and returns the record to the pool.
void AvTriggerDestroy(AvTrigger* t) {
    t->attached.UnlinkAll();
    t->ownerLink.Unlink();
    if (t->heap.Owner()) Q().heap.Remove(t);
    t->~AvTrigger();
    PoolFree(&Q().pool, t);
}

void AvTriggerFire(AvTrigger* t) {
    t->fired = 1;
    if (t->target) {
        // A view that has gone takes nothing.
        if (AgentView* view = AvGetView(t->target)) view->OnTrigger(t);
    } else if (t->callback) {
        t->callback(t);
    }
    AvTriggerDestroy(t);
}

}  // namespace

bool AvTriggerFiresOnFlush(uint32_t kind) {
    return kind < AvTriggerKindCount && kAvTriggerFlushFires[kind];
}

AvTrigger* AvTriggerQueue(uint32_t kind, AgentId agent, const AvTriggerParams& params) {
    AvTrigger* t = AvTriggerMake(kind, params);
    t->target = agent;
    return t;
}

AvTrigger* AvTriggerQueueCallback(uint32_t kind, AvTriggerFn callback, const AvTriggerParams& params, void* object) {
    AvTrigger* t = AvTriggerMake(kind, params);
    t->callback = callback;
    t->object = object;
    return t;
}

void AvTriggerAdvance(double dt) {
    AvTriggerState& q = Q();
    q.clock += dt;
    while (AvTrigger* t = q.heap.Top()) {
        // Trigger times are floats: compare at their precision, so a delay of d is due
        // after an advance of d.
        if (t->time > static_cast<float>(q.clock)) break;
        q.heap.Pop();
        AvTriggerFire(t);
    }
}

void AvTriggerFireNow(AvTrigger* trigger) {
    if (trigger->heap.Owner()) Q().heap.Remove(trigger);
    AvTriggerFire(trigger);
}

void AvTriggerCancel(AvTrigger* trigger) {
    if (trigger->heap.Owner()) Q().heap.Remove(trigger);
    trigger->ownerLink.Unlink();
    // The firing code destroys a trigger that is being fired once its receiver returns.
    if (!trigger->fired) AvTriggerDestroy(trigger);
}

void AvTriggerRequeue(AvTrigger* trigger, float delay) {
    ED_ASSERT_MSG(!trigger->fired, "AvTriggerRequeue: the trigger is firing");
    AvTriggerState& q = Q();
    if (trigger->heap.Owner()) q.heap.Remove(trigger);
    trigger->time = static_cast<float>(q.clock + delay);
    trigger->order = q.queued++;
    q.heap.Push(trigger);
}

void AvTriggerFlushList(TList<AvTrigger>* owned) {
    while (AvTrigger* t = owned->First()) {
        if (AvTriggerFiresOnFlush(t->kind))
            AvTriggerFireNow(t);
        else
            AvTriggerCancel(t);
        // A trigger being fired further up stays linked no more; never loop on it.
        if (owned->First() == t) owned->Unlink(t);
    }
}

void AvTriggerResetClock() { Q().clock = 0.0; }

void AvTriggerShutdown() {
    AvTriggerState& q = Q();
    while (AvTrigger* t = q.heap.Pop()) AvTriggerDestroy(t);
    PoolDestroy(&q.pool);
}

double AvGetTriggerClock() { return Q().clock; }

uint32_t AvTriggerQueuedCount() { return Q().heap.Count(); }
