// The agent registry: the context of slot 2, kinds, creation and removal of both
// copies, and the two-queue notification flush.
#include <cmath>
#include <new>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent_internal.h"
#include "game/agent/agmessages.h"
#include "game/start/gamestart.h"

namespace {

AgContext* CreateContext() {
    // The context is built by placement new in a raw block, so DestroyContext has to run the
    // destructor by hand before it frees the memory.
    void* block = MEM_ALLOC(sizeof(AgContext), 0);
    auto* context = new (block) AgContext();
    // The agent clocks start with the context: the server's messages and the lower
    // layers' timed objects are taken from now on.
    AgMessagesInstall();
    AgLiteInstallHost();
    return context;
}

void DestroyContext(void* value) {
    auto* context = static_cast<AgContext*>(value);
    context->~AgContext();
    MemFree(context);
}

void* SlotCreator() { return CreateContext(); }

}  // namespace

void AgContextRegister() {
    PropSetCreateFn(PropSlotAgents, &SlotCreator);
    PropSetDestroyFn(PropSlotAgents, &DestroyContext);
}

namespace {

void FlushHook(void* user) { AgFlush(static_cast<AgContext*>(user)); }

// A turn of the server clock also runs AgLiteSync, after the waiting notices have gone out to
// their handlers.
void ServerHook(void* user) {
    auto* context = static_cast<AgContext*>(user);
    AgFlush(context);
    AgLiteSync(context);
}

bool Finite(float v) { return std::isfinite(v); }

bool CheckPoint(const char* what, const PathPosition& p) {
    if (Finite(p.x) && Finite(p.y) && AgIsPointInMap(p.x, p.y)) return true;
    LogPrintfA(2, "AgAdd: %s outside the map", what);
    return false;
}

// The rules the server keeps; breaking one refuses the whole creation.
bool CheckCreate(AgContext* context, const AgCreateData& d) {
    if (d.id == 0 || d.id >= AgIdLimit) {
        LogPrintfA(2, "AgAdd: agent id %u out of range", d.id);
        return false;
    }
    // The range tests have to come first, since the kind indexes the table.
    if (d.kind == 0 || d.kind > AgKindCount || !context->kinds[d.kind].create) {
        LogPrintfA(2, "AgAdd: agent %u of unregistered kind %u", d.id, d.kind);
        return false;
    }
    // A removed agent still counts until its removal notice is delivered; its id can be used again
    // after that.
    if (AgFind(context, AgSetServer, d.id) || AgFind(context, AgSetView, d.id)) {
        LogPrintfA(2, "AgAdd: agent %u still exists", d.id);
        return false;
    }
    if (d.flags & ~AgFlagsServerMask) {
        LogPrintfA(2, "AgAdd: agent %u has client flag bits", d.id);
        return false;
    }
    const bool numbersOk = Finite(d.facingX) && Finite(d.facingY) && d.facingStyle <= 15 &&
                           Finite(d.speed) && d.speed >= 0.0f && d.speedFraction >= 0.01f &&
                           d.speedFraction <= 1.0f && Finite(d.radius) && d.radius >= 0.0f &&
                           Finite(d.innerRadius) && d.innerRadius >= 0.0f &&
                           d.innerRadius <= d.radius;
    if (!numbersOk) {
        LogPrintfA(2, "AgAdd: agent %u has a speed, radius or facing out of range", d.id);
        return false;
    }
    // Without a position the creation ignores the move and turn fields, so they are not checked.
    if (!PathPositionIsSet(d.position)) return true;
    if (!CheckPoint("position", d.position)) return false;
    if (d.arrivalTime) {
        if (!Finite(d.vx) || !Finite(d.vy) || !CheckPoint("move target", d.moveTarget) ||
            !CheckPoint("destination", d.destination))
            return false;
        if (d.targetAgent >= AgIdLimit) {
            LogPrintfA(2, "AgAdd: agent %u walks to agent %u out of range", d.id, d.targetAgent);
            return false;
        }
    }
    return true;
}

// Grows a per-id table to hold id.
template <class T>
void Cover(TArray<T>* table, AgentId id) {
    if (table->Count() <= id) table->SetCount(id + 1, true);
}

void DestroyCopy(AgContext* context, uint32_t set, AgentId id) {
    TArray<AgAgent*>& agents = context->sets[set].agents;
    if (id >= agents.Count() || !agents[id]) return;
    AgAgent* agent = agents[id];
    agents[id] = nullptr;
    // A removed copy has left its cells already; a live one (context teardown) leaves them here.
    agent->flags &= ~AgFlagPlaced;
    AgAgentUpdateCells(agent, AgSetTime(agent), agent->position);
    agent->~AgAgent();
    MemFree(agent);
    AgTrackOnDestroy(context, id);
}

void Deliver(AgContext* context, AgNotifyQueue* queue) {
    while (queue->delivered < queue->entries.Count()) {
        // The entry is copied and counted before its handler runs. A handler may flush again: the
        // inner call then delivers the rest and empties this queue, and the outer loop does not
        // send an entry twice.
        const AgPending pending = queue->entries[queue->delivered++];
        pending.handler(pending.notification);
        // The copies and the slot go after the owner's handler has seen the removal, so until then
        // they can still be read by id. A pointer to an agent must not be kept across a flush.
        if (pending.notification.code == AgNotifyRemoved) {
            const AgentId id = pending.notification.agentId;
            DestroyCopy(context, AgSetServer, id);
            DestroyCopy(context, AgSetView, id);
            if (id < context->notifySlots.Count()) context->notifySlots[id] = {};
        }
    }
    queue->entries.Truncate(0);
    queue->delivered = 0;
}

}  // namespace

AgContext::AgContext() {
    // Both clocks flush the same pair of queues, so whichever turns first sends what is waiting.
    sets[AgSetServer].timer.SetTurnHook(&ServerHook, this);
    sets[AgSetView].timer.SetTurnHook(&FlushHook, this);
    liteBridge.context = this;
}

AgContext::~AgContext() {
    // Without notifications: the owning modules are gone or going.
    for (uint32_t set = 0; set < AgSetCount; ++set) {
        for (AgentId id = sets[set].agents.Count(); id-- > 0;) DestroyCopy(this, set, id);
    }
}

AgContext* AgGetContext() {
    // Creates the context when the slot is still empty, so callers need no setup call before this
    // one; the thread must already have a property set.
    if (auto* context = static_cast<AgContext*>(PropGet(PropSlotAgents))) return context;
    ED_ASSERT_MSG(ExeGetThreadProps() != PropSetNone, "thread without a property set");
    PropSetValue(PropSlotAgents, CreateContext());
    return static_cast<AgContext*>(PropGet(PropSlotAgents));
}

AgAgent* AgFind(AgContext* context, uint32_t set, AgentId id) {
    const TArray<AgAgent*>& agents = context->sets[set].agents;
    // An id past the end of the table gives null, as an empty entry does. A copy already removed
    // is still returned, so callers test Removed where it matters.
    return id < agents.Count() ? agents[id] : nullptr;
}

void AgRegisterKind(AgentKind kind, AgCreateFn create) {
    ED_ASSERT_MSG(kind >= 1 && kind <= AgKindCount, "Agent kind out of range");
    AgContext* context = AgGetContext();
    // Must happen before the first AgAdd of the kind, which refuses a kind without a create
    // function. A second registration replaces the first.
    context->kinds[kind] = {create, AgKindExtent};
}

// ---- notifications ----

void AgPost(AgContext* context, uint32_t code, const AgAgent* agent, const AgAgent* other,
            uint32_t value) {
    // The server copy decides whether the agent still lives, even when the view copy reports. Once
    // it is removed nothing more is posted for the agent, so the removal notice comes last.
    const AgAgent* server = AgFind(context, AgSetServer, agent->id);
    const AgAgent* otherServer = other ? AgFind(context, AgSetServer, other->id) : nullptr;
    if (!server || server->Removed()) return;
    if (other && (!otherServer || otherServer->Removed())) return;
    ED_ASSERT(agent->id < context->notifySlots.Count());
    const AgNotifySlot& slot = context->notifySlots[agent->id];
    ED_ASSERT_MSG(slot.handler, "Agent notification without a handler");
    AgPending pending{slot.handler, {code, agent->id, server->kind, slot.object, 0, 0, nullptr, value}};
    if (other) {
        pending.notification.otherId = other->id;
        pending.notification.otherKind = otherServer->kind;
        pending.notification.otherObject = context->notifySlots[other->id].object;
    }
    context->queues[context->postQueue].entries.Add(pending);
}

void AgFlush(AgContext* context) {
    // Leftovers of a flush that a handler interrupted go first.
    Deliver(context, &context->queues[context->postQueue ^ 1]);
    const uint32_t full = context->postQueue;
    if (context->queues[full].entries.Count() == 0) return;
    // Swapped before delivery: with queue 0 full, its handlers post into queue 1, which waits for
    // the next flush. A handler that answers each notice with a new one thus does not keep this
    // loop running.
    context->postQueue ^= 1;
    Deliver(context, &context->queues[full]);
}

void AgFlushNotifications() { AgFlush(AgGetContext()); }

// ---- creation ----

AgAgent* AgAgentCreate(AgContext* context, uint32_t set, const AgCreateData& d) {
    AgSet& agentSet = context->sets[set];
    Cover(&agentSet.agents, d.id);
    ED_ASSERT_MSG(!agentSet.agents[d.id], "Agent copy already exists");
    void* block = MEM_ALLOC(sizeof(AgAgent), 0);
    auto* a = new (block) AgAgent(d.id);
    a->context = context;
    a->creationValue = d.creationValue;
    a->kind = d.kind;
    a->flags = d.flags & AgFlagsServerMask;
    a->set = set;
    a->facingX = d.facingX;
    a->facingY = d.facingY;
    a->facingAngle = INFINITY;
    a->facingStyle = d.facingStyle;
    a->speed = d.speed;
    a->speedFraction = d.speedFraction;
    a->radius = d.radius;
    a->team = d.team;
    a->innerRadius = d.innerRadius;
    a->positionTime = d.positionTime;
    // Entered before the notice below is posted, because AgPost looks the server copy up by id.
    agentSet.agents[d.id] = a;
    AgTrackOnCreate(context, d.id);

    // Both copies share one handler slot, so the kind's create function runs once, with the server
    // copy. It must supply a handler, and the slot is filled before AgPost, which asserts that
    // there is one.
    if (set == AgSetServer) {
        AgNotifyFn handler = nullptr;
        void* object = nullptr;
        context->kinds[d.kind].create(d.id, d.creationValue, 0, &handler, &object);
        Cover(&context->notifySlots, d.id);
        context->notifySlots[d.id] = {handler, object};
        AgPost(context, AgNotifyCreated, a, nullptr, 0);
    }

    const uint32_t t = agentSet.timer.Now();
    if (PathPositionIsSet(d.position)) {
        a->flags |= AgFlagPlaced;
        a->position = d.position;
        a->lastReachable = d.position;
        if (d.arrivalTime) {
            a->detourCount = d.detourCount;
            a->vx = d.vx;
            a->vy = d.vy;
            a->moveTarget = d.moveTarget;
            a->destination = d.destination;
            a->targetAgent = d.targetAgent;
            // A move that ended before now completes at once.
            a->arrivalTime = AgTimeDiff(d.arrivalTime, t) < 0 ? AgTimeNonZero(t) : d.arrivalTime;
            // A target that differs from the destination means the agent is on a detour. Without
            // the flag, reaching that point would be taken for the final arrival, and
            // AgAgentArrive asserts that this happens within one unit of the destination.
            if (d.moveTarget.x != d.destination.x || d.moveTarget.y != d.destination.y ||
                d.moveTarget.plane != d.destination.plane)
                a->flags |= AgFlagDetouring;
        }
        if (d.turnEndTime)
            a->turnEndTime = AgTimeDiff(d.turnEndTime, t) < 0 ? AgTimeNonZero(t) : d.turnEndTime;
    }
    const PathPosition p = a->Placed() ? AgAgentPositionAt(a, t) : PathPositionNone();
    AgAgentUpdateCells(a, t, p);
    // Both checks are due from the start, so the rescheduling below wakes the copy by the end of
    // the present 64 ms slot.
    a->nextSurfaceCheck = a->nextAvoidCheck = AgTimeNonZero(t);
    if (a->Placed()) AgAgentAlertNeighbours(a, t, p, true);
    AgAgentReschedule(a, t);
    return a;
}

bool AgAdd(const AgCreateData& data) {
    AgContext* context = AgGetContext();
    if (!CheckCreate(context, data)) return false;
    for (uint32_t set = 0; set < AgSetCount; ++set) {
        AgCreateData copy = data;
        // Times of the message are server times; the view runs on its own clock.
        const uint32_t shift = context->sets[set].timer.Now() - context->sets[AgSetServer].timer.Now();
        if (copy.arrivalTime) copy.arrivalTime = AgTimeNonZero(copy.arrivalTime + shift);
        if (copy.turnEndTime) copy.turnEndTime = AgTimeNonZero(copy.turnEndTime + shift);
        AgAgentCreate(context, set, copy);
    }
    return true;
}

// ---- removal ----

void AgRemoveCopy(AgAgent* a) {
    if (a->Removed()) return;
    const uint32_t t = AgSetTime(a);
    // Everything ends with removal, a turn included.
    a->turnEndTime = 0;
    a->turnSpeed = 0.0f;
    a->turnTarget = 0.0f;
    if (PathPositionIsSet(a->position)) {
        // The place reached is worked out first; AgAgentSetPosition then ends the move there, and
        // its cell update already sees the copy as not placed.
        const PathPosition p = AgAgentPositionAt(a, t);
        a->flags &= ~AgFlagPlaced;
        AgAgentSetPosition(a, p);
    } else {
        a->flags &= ~AgFlagPlaced;
        AgAgentUpdateCells(a, t, a->position);
        a->Leave();
    }
    // Posted before the removed flag is set, as AgPost drops notices of a removed agent. Delivery
    // of this notice is what later frees both copies.
    if (a->set == AgSetServer) AgPost(a->context, AgNotifyRemoved, a, nullptr, 0);
    a->flags |= AgFlagRemoved;
}

// A second call before the removal notice is delivered finds both copies and changes nothing,
// because AgRemoveCopy returns at once for a removed copy.
void AgRemove(AgentId id) {
    AgContext* context = AgGetContext();
    AgAgent* server = AgFind(context, AgSetServer, id);
    AgAgent* view = AgFind(context, AgSetView, id);
    if (!server || !view) {
        LogPrintfA(2, "AgRemove: agent %u does not exist", id);
        return;
    }
    AgRemoveCopy(server);
    AgRemoveCopy(view);
}

void AgRemoveAll(bool withSteps) {
    AgContext* context = AgGetContext();
    if (withSteps) AgStep(0);
    // A counter, so a nested call does not end the outer one's state early. The second step still
    // runs with it raised.
    ++context->removeAllDepth;
    for (uint32_t set = 0; set < AgSetCount; ++set) {
        for (AgentId id = context->sets[set].agents.Count(); id-- > 0;) {
            if (AgAgent* a = context->sets[set].agents[id]) AgRemoveCopy(a);
        }
    }
    if (withSteps) AgStep(0);
    --context->removeAllDepth;
}

void AgSuppressSyncLog() { AgGetContext()->syncLogOff = true; }
