// View triggers: one time-ordered queue for the whole agent-view module, advanced by
// the module clock every frame. A trigger goes to its target agent's view
// (OnTrigger) or, without a target, to its callback; views and ghosts keep the
// triggers they own on a list of their own so that they can fire or cancel them early.
// Game thread only; the queue lives from program start, emptied by AvTriggerShutdown.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "base/containers/priq.h"
#include "game/agent/agtypes.h"

// A record attached to a trigger (a queued action waiting for it); the owner frees it.
struct AvTriggerRecord {
    TLink<AvTriggerRecord> triggerLink;
    uint32_t kind = 0;
    uint32_t value = 0;
};

struct AvTrigger;
using AvTriggerFn = void (*)(AvTrigger* trigger);

struct AvTriggerParams {
    float delay;
    uint32_t key;
    uint32_t data;
};

struct AvTrigger {
    TPriQNode<AvTrigger> heap;
    float time = 0.0f;                 // on the module clock
    TLink<AvTrigger> ownerLink;        // in the owning view's or ghost's list
    AgentId target = 0;                // 0: a callback trigger
    uint32_t fired = 0;
    uint32_t kind = 0;                 // 0..21
    AvTriggerFn callback = nullptr;
    uint32_t key = 0;
    uint32_t data = 0;
    void* object = nullptr;            // the callback's own object (a ghost)
    uint64_t order = 0;                // queueing order: equal times fire in it
    TList<AvTriggerRecord> attached{&AvTriggerRecord::triggerLink};
};

constexpr uint32_t AvTriggerKindCount = 22;

// Whether a view's flush fires triggers of the kind (else it cancels them).
bool AvTriggerFiresOnFlush(uint32_t kind);

AvTrigger* AvTriggerQueue(uint32_t kind, AgentId agent, const AvTriggerParams& params);
AvTrigger* AvTriggerQueueCallback(uint32_t kind, AvTriggerFn callback, const AvTriggerParams& params,
                                  void* object = nullptr);
// Adds dt to the clock and fires every trigger due by then, earliest first.
void AvTriggerAdvance(double dt);
// Fires it at once, then destroys it.
void AvTriggerFireNow(AvTrigger* trigger);
// Takes it out of the queue and its owner's list; destroys it unless it is firing.
void AvTriggerCancel(AvTrigger* trigger);
// Queues a waiting (not firing) trigger again where one queued now with the delay
// would go: after every trigger queued before at the same time.
void AvTriggerRequeue(AvTrigger* trigger, float delay);
// A view's flush: fires or cancels every trigger of the list by its kind.
void AvTriggerFlushList(TList<AvTrigger>* owned);
void AvTriggerResetClock();
// Destroys every queued trigger without firing it and frees the pool.
void AvTriggerShutdown();
double AvGetTriggerClock();
uint32_t AvTriggerQueuedCount();
