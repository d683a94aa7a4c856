// The bag table, item assignments on the shared item timer, and the items that
// agents of kind 4 show lying in the world.
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/agent/agent.h"
#include "game/host/itemviewops.h"
#include "game/item/item_internal.h"

using namespace ItemClient;

// ---- bag table ----

namespace {

// Lets go of the bag's items and its provider, then frees it.
void FreeBag(CBag* bag) {
    ItCliBagEmpty(bag);
    if (bag->provider && bag->provider->providedBag == bag) bag->provider->providedBag = nullptr;
    delete bag;
}

}  // namespace

CBag* ItCliBagCreate(ItCliContext* c) {
    auto* bag = new CBag();
    if (c->freeBagSlots.Count()) {
        c->bags[c->freeBagSlots.Pop()] = bag;
    } else {
        c->bags.Add(bag);
    }
    return bag;
}

// A bag leaves its inventory place and lets go of its items and its provider before
// it is freed, so no inventory, item or provider keeps it.
void ItCliBagDestroy(ItCliContext* c, CBag* bag) {
    uint32_t at = 0;
    while (at < c->bags.Count() && c->bags[at] != bag) ++at;
    ED_ASSERT_MSG(at < c->bags.Count(), "ItCliBagDestroy: bag not in the table");
    if (bag->inventory) {
        ItCliInvBagRemoved(bag);
        ItCliInvUnplaceBag(bag);
    }
    c->bags[at] = nullptr;
    c->freeBagSlots.Add(at);
    FreeBag(bag);
}

CBag* ItCliBagFind(ItCliContext* c, uint32_t bagId) {
    for (CBag* bag : c->bags)
        if (bag && bag->bagId == bagId) return bag;
    return nullptr;
}

void ItCliBagDestroyAll(ItCliContext* c) {
    for (CBag* bag : c->bags) {
        if (bag) FreeBag(bag);
    }
    c->bags = TArray<CBag*>(64);
    c->freeBagSlots = TArray<uint32_t>(64);
}

void ItCliBagInit(CBag* bag, uint32_t kind, uint32_t index, uint32_t bagId, uint32_t slots, CItem* provider) {
    bag->kind = kind;
    bag->index = index;
    bag->bagId = bagId;
    bag->provider = provider;
    bag->filled = 0;
    bag->slots.Truncate(0);
    bag->slots.SetCount(slots, false);
    for (CItem*& slot : bag->slots) slot = nullptr;
    if (provider) provider->providedBag = bag;
}

void ItCliBagSetSlot(CBag* bag, uint32_t slot, CItem* item) {
    ED_ASSERT_MSG(slot < bag->slots.Count(), "ItCliBagSetSlot: slot beyond the bag");
    CItem*& cell = bag->slots[slot];
    if (item && !cell) ++bag->filled;
    if (!item && cell) --bag->filled;
    cell = item;
}

void ItCliBagEmpty(CBag* bag) {
    for (CItem*& cell : bag->slots) {
        if (!cell) continue;
        cell->holdingBag = nullptr;
        cell->slot = 0;
        cell->state &= ~StateInBag;
        cell = nullptr;
    }
    bag->filled = 0;
}

void ItCliBagCompact(CBag* bag) {
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->slots.Count(); ++from) {
        CItem* item = bag->slots[from];
        if (!item) continue;
        bag->slots[from] = nullptr;
        bag->slots[to] = item;
        item->slot = static_cast<uint8_t>(to);
        ++to;
    }
}

// The items cut off leave the bag altogether: an item must not name a bag slot that
// no longer exists.
void ItCliBagResize(CBag* bag, uint32_t count) {
    const uint32_t old = bag->slots.Count();
    for (uint32_t k = count; k < old; ++k) {
        if (CItem* item = bag->slots[k]) {
            ItCliBagSetSlot(bag, k, nullptr);
            item->holdingBag = nullptr;
            item->slot = 0;
            item->state &= ~StateInBag;
        }
    }
    if (count < old) {
        bag->slots.Truncate(count);
    } else {
        bag->slots.SetCount(count, false);
        for (uint32_t k = old; k < count; ++k) bag->slots[k] = nullptr;
    }
}

// ---- assignments ----

uint32_t ItCliAssignDurationMs(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    // A negative, huge or not-a-number duration from the server ends the assignment at
    // once or holds it for the longest span the agent clock can order.
    if (!(ms > 0.0)) return 0;
    if (ms >= 2147483647.0) return 0x7FFFFFFF;
    return static_cast<uint32_t>(std::lround(ms));
}

namespace {

CTimer* FindTimer(ItCliContext* c, ItemId item) { return c->timers.Find(item, HashUInt32(&item)); }

void EndTimer(ItCliContext* c, CTimer* timer) {
    c->timers.Remove(timer);
    ItemTimerDestroy(timer);
}

}  // namespace

void CTimer::Expire(const void*, uint32_t) {
    ItCliContext* c = ItCliGetContext();
    if (CItem* it = ItCliItemFind(c, item); it && (it->state & StateTimer)) {
        if (it->worldAgent) GameItemViews().setItemTimer(it->worldAgent, 0);
        it->state &= ~StateTimer;
    }
    EndTimer(c, this);  // last: frees this timer
}

void ItCliAssignStart(ItCliContext* c, ItemId item, uint32_t duration, uint32_t value) {
    CTimer* timer = FindTimer(c, item);
    if (!timer) {
        timer = new CTimer(item);
        c->timers.Add(timer, HashUInt32(&item));
    }
    // Stored before the entry is added: a duration of 0 expires (and frees the timer) at once.
    timer->value = value;
    ItemTimerAdd(timer, timer, duration, value);
}

void ItCliAssignStop(ItCliContext* c, CItem* item) {
    if (!(item->state & StateTimer)) return;
    if (CTimer* timer = FindTimer(c, item->id)) EndTimer(c, timer);
    if (item->worldAgent) GameItemViews().setItemTimer(item->worldAgent, 0);
    item->state &= ~StateTimer;
}

// ---- items in the world ----

namespace {

struct WorldItem {
    AgentId agent;
    ItemId item;
};

void OnWorldItem(const AgentNotification& n) {
    auto* world = static_cast<WorldItem*>(n.object);
    ItCliContext* c = ItCliGetContext();
    if (n.code == AgNotifyCreated) {
        world->agent = n.agentId;
        CItem* item = ItCliItemFind(c, world->item);
        if (!item) {
            LogPrintfA(2, "ItCliWorldItem: agent %u shows unknown item %u", n.agentId, world->item);
            return;
        }
        item->worldAgent = n.agentId;
        GameItemViews().createItemView(n.agentId, item->id);
        if (item->state & StateTimer)
            if (CTimer* timer = FindTimer(c, item->id)) GameItemViews().setItemTimer(n.agentId, timer->value);
    } else if (n.code == AgNotifyRemoved) {
        if (CItem* item = ItCliItemFind(c, world->item); item && item->worldAgent == n.agentId) {
            item->worldAgent = 0;
        } else {
            LogPrintfA(2, "ItCliWorldItem: agent %u removed for unknown item %u", n.agentId, world->item);
        }
        GameItemViews().destroyItemView(n.agentId);
        delete world;
    }
}

void CreateWorldItem(AgentId, uint32_t creationValue, uint32_t reserved, AgNotifyFn* handler, void** object) {
    ED_ASSERT(reserved == 0);
    *object = new WorldItem{0, creationValue};
    *handler = &OnWorldItem;
}

}  // namespace

void ItCliWorldItemsRegister() { AgRegisterKind(4, &CreateWorldItem); }

void ItCliAnnounceViews() {
    ItCliContext* c = ItCliGetContext();
    for (uint32_t k = 0; k < c->items.Count(); ++k) {
        const CItem* item = c->items[k];
        if (item && item->worldAgent && AgIsIdValid(item->worldAgent))
            GameItemViews().createItemView(item->worldAgent, item->id);
    }
}
