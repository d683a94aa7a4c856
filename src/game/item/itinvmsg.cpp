// The server's inventory and bag messages (319 to 341 and 350). Every record starts
// with the id word and the owner id; a missing inventory, bag or item, an index out
// of range or a taken place is logged at level 2 and the message dropped.
#include <cstring>

#include "base/diag/log.h"
#include "game/item/item_internal.h"

using namespace ItemClient;

namespace {

ItCliContext* Ctx() { return ItCliGetContext(); }

// Carries the name that the log lines show. Fail is false in every case, so a check can log and
// refuse in a single return; where a handler writes "Fail(...), 1" the comma drops that false and
// the message still counts as handled.
struct Op {
    const char* name;
    bool Fail(const char* what, uint32_t value) const {
        LogPrintfA(2, "%s: %s %u", name, what, value);
        return false;
    }
};

// Logs the miss itself, so callers just stop on null.
CItem* ItemOf(const Op& op, ItemId id) {
    CItem* item = ItCliItemFind(Ctx(), id);
    if (!item) op.Fail("unknown item", id);
    return item;
}

CBag* BagOf(const Op& op, uint32_t bagId) {
    CBag* bag = ItCliBagFind(Ctx(), bagId);
    if (!bag) op.Fail("unknown bag", bagId);
    return bag;
}

// A free slot of a bag of this inventory.
bool Free(const Op& op, const Inventory* inv, const CBag* bag, uint32_t slot) {
    // A bag that lies in no inventory passes; only one that belongs to a different inventory is
    // refused.
    if (bag->inventory && bag->inventory != inv) return op.Fail("bag of another inventory", bag->bagId);
    // The bound is tested first, so the slot is not read when it lies beyond the bag.
    if (slot >= bag->slots.Count() || bag->slots[slot]) return op.Fail("slot taken or beyond the bag", slot);
    return true;
}

// Whether a new bag could take its place in the inventory.
bool PlaceFree(const Op& op, const Inventory* inv, uint32_t kind, uint32_t index) {
    if (kind == BagEquipment) return inv->equipment ? op.Fail("equipment already held by bag", inv->equipment->bagId) : true;
    // bags[] has no entry beyond index 15, so nothing can be in the way there; ItCliInvAddBag then
    // leaves the bag unlinked.
    if (index > 15 || !inv->bags[index]) return true;
    return op.Fail("index already holds bag", inv->bags[index]->bagId);
}

// Only carried and storage bags use the index from the message. BagKind3 and BagKind5 have the
// fixed places 6 and 5, and the rest, equipment among them, get no index; equipment is reached
// through inv->equipment.
uint32_t IndexForKind(uint32_t kind, uint32_t index) {
    switch (kind) {
    case BagCarried:
    case BagStorage: return index;
    case BagKind3: return 6;
    case BagKind5: return 5;
    default: return ItCliBagIndexNone;
    }
}

// Words after the owner: kind, index, bag id, slot count, id of the providing item.
void CreateBag(const Op& op, Inventory* inv, const uint32_t* w) {
    const uint32_t kind = w[2], index = IndexForKind(kind, w[3]), bagId = w[4], slots = w[5];
    ItCliContext* c = Ctx();
    // A bag with the same id goes before the place is tested, since it may be the very one
    // standing there.
    if (CBag* old = ItCliBagFind(c, bagId)) ItCliBagDestroy(c, old);
    if (!PlaceFree(op, inv, kind, index)) return;
    // The provider is optional: an id that is not found gives a bag without one, and nothing is
    // logged.
    CItem* provider = ItCliItemFind(c, w[6]);
    CBag* bag = ItCliBagCreate(c);
    ItCliBagInit(bag, 7, index, bagId, slots, provider);
    // Overwrites the kind passed to ItCliBagInit. It has to happen before ItCliInvAddBag, which
    // picks the place and the notices by kind.
    bag->kind = kind;
    if (provider) provider->state |= StateInBag;
    ItCliInvAddBag(inv, bag);
}

// Turns an item that lies in a bag into the provider of a carried bag: the item gives up its slot
// and the new bag takes a place in bags[]. Words after the owner: index, bag id, slot count, item
// id.
void ProvideBag(const Op& op, Inventory* inv, const uint32_t* w) {
    const uint32_t index = w[2], bagId = w[3], slots = w[4];
    ItCliContext* c = Ctx();
    CItem* item = ItemOf(op, w[5]);
    if (!item) return;
    // ItCliInvTakeOut would run into the assertion of ItCliInvRemoveItem for an item without a
    // bag.
    if (!item->holdingBag) return void(op.Fail("item lies in no bag", item->id));
    if (index > 15) return void(op.Fail("index", index));
    ItCliInvTakeOut(item);
    if (CBag* old = ItCliBagFind(c, bagId)) ItCliBagDestroy(c, old);
    if (!PlaceFree(op, inv, BagCarried, index)) return;
    CBag* bag = ItCliBagCreate(c);
    ItCliBagInit(bag, BagCarried, index, bagId, slots, item);
    item->holdingBag = nullptr;
    // The item now lies in no slot but stays marked as belonging to the inventory.
    // GeneralInformation in itmessages.cpp resets the place and weapon sets of items without this
    // bit.
    item->state |= StateInBag;
    // Linked directly: the kind is BagCarried and the index was tested above, so storageCount is
    // not concerned.
    inv->bags[index] = bag;
    bag->inventory = inv;
    ItCliInvBagAdded(bag);
}

// `place` is true for message 319 and false for 332. Words after the owner: item id, bag id, slot.
void MoveItem(const Op& op, Inventory* inv, const uint32_t* w, bool place) {
    CItem* item = ItemOf(op, w[2]);
    CBag* bag = item ? BagOf(op, w[3]) : nullptr;
    if (!bag) return;
    const uint32_t slot = w[4];
    // Without this the item would block itself: Free would find the slot taken and log a refusal.
    if (item->holdingBag == bag && item->slot == slot) return;
    // Tested before the item is lifted, so a refused move leaves it where it was.
    if (!Free(op, inv, bag, slot)) return;
    // An item lies in one slot at a time, whatever message moves it.
    if (item->holdingBag) ItCliInvRemoveItem(item);
    ItCliInvPlaceItem(item, bag, slot);
    // An item moved into storage can no longer belong to a weapon set; a move between other bags
    // keeps its sets.
    if (!place && bag->kind == BagStorage && item->weaponSets) ItCliInvLeaveWeaponSets(inv, item);
    // GeneralInformation does not put the model file of an item with flag 0x4 into the file table;
    // its manifest is requested here, once the item is placed.
    if (place && (item->info.flags & 0x4)) ItCliFileTableRequestManifest(Ctx(), item->info.modelFileId);
}

void SwapItems(const Op& op, Inventory* inv, const uint32_t* w) {
    CItem* a = ItemOf(op, w[2]);
    CItem* b = a ? ItemOf(op, w[3]) : nullptr;
    if (!b) return;
    // The same item twice has to be refused, as its second removal would fail the assertion in
    // ItCliInvRemoveItem.
    if (a == b || !a->holdingBag || !b->holdingBag) return void(op.Fail("items not both in bags", b->id));
    // b is about to go where a lies, so a's bag decides whether b has to leave its weapon sets,
    // and the other way round.
    if (a->holdingBag->kind == BagStorage && b->weaponSets) ItCliInvLeaveWeaponSets(inv, b);
    if (b->holdingBag->kind == BagStorage && a->weaponSets) ItCliInvLeaveWeaponSets(inv, a);
    // Both places are noted before the removals clear them, and both items are out before either
    // goes in, because ItCliInvPlaceItem asserts an empty slot. Example: a in slot 3 of X and b in
    // slot 0 of Y end as a in slot 0 of Y and b in slot 3 of X.
    CBag *bagA = a->holdingBag, *bagB = b->holdingBag;
    const uint32_t slotA = a->slot, slotB = b->slot;
    ItCliInvRemoveItem(a);
    ItCliInvRemoveItem(b);
    ItCliInvPlaceItem(a, bagB, slotB);
    ItCliInvPlaceItem(b, bagA, slotA);
}

// Takes the bag out of the inventory without destroying it. Its items keep their slots and
// holdingBag, but lose StateInBag and their weapon sets.
void DetachBag(const Op& op, const Inventory* inv, uint32_t bagId) {
    CBag* bag = BagOf(op, bagId);
    if (!bag) return;
    if (bag->inventory != inv) return void(op.Fail("bag not placed in the inventory", bagId));
    if (bag->provider && bag->provider->providedBag == bag) bag->provider->providedBag = nullptr;
    for (CItem* item : bag->slots) {
        if (!item) continue;
        item->state &= ~StateInBag;
        if (item->weaponSets) ItCliInvLeaveWeaponSets(bag->inventory, item);
    }
    // The notices need bag->inventory, so they go out before the bag is unplaced.
    ItCliInvBagRemoved(bag);
    ItCliInvUnplaceBag(bag);
}

// Undoes ProvideBag: the provided bag leaves the inventory and its item goes into a slot of
// another bag. All checks come before the first change, so a refused message alters nothing.
void UnprovideBag(const Op& op, Inventory* inv, const uint32_t* w) {
    CItem* item = ItemOf(op, w[2]);
    if (!item) return;
    CBag* provided = item->providedBag;
    if (!provided || provided->inventory != inv || provided->index > 4)
        return void(op.Fail("item provides no bag at 0..4", item->id));
    CBag* target = BagOf(op, w[3]);
    // The item cannot go into the bag it provides, as that bag is leaving the inventory.
    if (!target || target == provided || !Free(op, inv, target, w[4])) return;
    ItCliInvBagRemoved(provided);
    ItCliInvUnplaceBag(provided);
    provided->provider = nullptr;
    item->providedBag = nullptr;
    // After ProvideBag the item lies in no bag, but a provider named by CreateBag may still be in
    // its slot.
    if (item->holdingBag) ItCliInvRemoveItem(item);
    ItCliInvPlaceItem(item, target, w[4]);
}

// Either place may be empty, so this also moves a bag to a free place: with a bag at 1 and none at
// 3, swapping 1 and 3 leaves it at 3.
void SwapBags(const Op& op, Inventory* inv, uint32_t a, uint32_t b) {
    if (a == b) return;
    if (a > 4 || b > 4) return void(op.Fail("index beyond 4", a > 4 ? a : b));
    CBag* bagA = inv->bags[a];
    CBag* bagB = inv->bags[b];
    inv->bags[a] = bagB;
    inv->bags[b] = bagA;
    // The index must follow the place, because ItCliInvUnplaceBag looks a bag up by it.
    if (bagA) bagA->index = b;
    if (bagB) bagB->index = a;
    ItCliNotify(0x100000E2, {inv->owner, a, b});
}

// Called before the handler's test for a missing inventory, so it makes its own and drops the
// message without a log line.
void StoreLoadout(Inventory* inv, const uint32_t* w) {
    if (!inv || !inv->loadout) return;
    const uint32_t count = w[2] <= 7 ? w[2] : 7;
    Loadout& block = *inv->loadout;
    // Cleared as a whole, so a shorter list leaves no entries or upgrades of the previous one
    // behind.
    std::memset(block.entries, 0, sizeof block.entries);
    block.count = count;
    for (uint32_t e = 0; e < count; ++e) {
        // Entries are seven words apart after the three leading words: entry 2 starts at w[17].
        // With two upgrades, words 3 and 4 of the entry are copied and the stored word 5 stays 0;
        // word 6 is copied in any case.
        const uint32_t* entry = &w[3 + 7 * e];
        const uint32_t upgrades = entry[2] <= 3 ? entry[2] : 3;
        block.entries[e][0] = entry[0];
        block.entries[e][1] = entry[1];
        block.entries[e][2] = upgrades;
        for (uint32_t u = 0; u < upgrades; ++u) block.entries[e][3 + u] = entry[3 + u];
        block.entries[e][6] = entry[6];
    }
    block.valid = 1;
    ItCliNotify(0x100000F7, {inv->owner});
}

}  // namespace

// Returns 1 whatever happens, also for dropped messages. 325, 350 and 334 are dealt with before
// the test for the inventory: 325 needs it to be absent, 350 tests for itself, and 334 reaches the
// inventory through the item's bag.
uint32_t ItCliOnInventoryMessage(const void* record, void*) {
    const auto* w = static_cast<const uint32_t*>(record);
    const uint32_t id = w[0], owner = w[1];
    ItCliContext* c = Ctx();
    Inventory* inv = ItCliInvFind(c, owner);
    if (id == 325) {
        if (inv) return Op{"ItCliInvCreate"}.Fail("inventory exists for owner", owner), 1;
        ItCliInvCreate(c, owner, w[2]);
        return 1;
    }
    if (id == 350) return StoreLoadout(inv, w), 1;
    if (id == 334) {
        CItem* item = ItCliItemFind(c, w[2]);
        // Unlike the handlers that use ItemOf, an unknown item is dropped here without a log line.
        if (!item) return 1;
        if (!item->holdingBag) return Op{"ItCliInvTakeOut"}.Fail("item lies in no bag", item->id), 1;
        ItCliInvTakeOut(item);
        return 1;
    }
    const Op op{"ItCliInvMessage"};
    if (!inv) return op.Fail("no inventory of owner", owner), 1;
    switch (id) {
    case 323:
    case 326: ItCliInvDestroy(c, inv); break;
    case 320: CreateBag(op, inv, w); break;
    case 327: ProvideBag(op, inv, w); break;
    case 319: MoveItem(op, inv, w, true); break;
    case 332: MoveItem(op, inv, w, false); break;
    case 339: SwapItems(op, inv, w); break;
    case 335: DetachBag(op, inv, w[2]); break;
    case 341: UnprovideBag(op, inv, w); break;
    case 324:
        if (CBag* bag = BagOf(op, w[2])) {
            ItCliBagCompact(bag);
            if (bag->kind == BagCarried) ItCliNotify(0x100000E1, {owner, bag->index});
        }
        break;
    case 330:
        if (CBag* bag = BagOf(op, w[2])) {
            ItCliBagResize(bag, w[3]);
            ItCliNotify(0x100000E4, {owner, bag->index, w[3]});
        }
        break;
    case 333: SwapBags(op, inv, w[2], w[3]); break;
    case 328:
        // Checked here because ItCliInvSetWeaponSet and ItCliInvSetActiveSet only assert the
        // range.
        if (w[2] > 3) return op.Fail("weapon set", w[2]), 1;
        // An id that finds no item gives null and so empties that hand, without a log line.
        ItCliInvSetWeaponSet(inv, w[2], ItCliItemFind(c, w[3]), ItCliItemFind(c, w[4]));
        break;
    case 329:
        if (w[2] > 3) return op.Fail("weapon set", w[2]), 1;
        ItCliInvSetActiveSet(inv, w[2]);
        break;
    case 338: {
        // Item id 0 lets go of the held item; an unknown id other than 0 is logged and the held
        // item stays.
        CItem* item = w[2] ? ItemOf(op, w[2]) : nullptr;
        if (w[2] && !item) break;
        ItCliInvSetHeldItem(inv, item);
        break;
    }
    case 321: ItCliInvAddGold(inv, w[2], false); break;
    case 322: ItCliInvAddGold(inv, w[2], true); break;
    // Widened before the negation: 10 becomes -10, where negating the 32-bit word would give
    // 4294967286 and add it.
    case 336: ItCliInvAddGold(inv, -int64_t{w[2]}, false); break;
    case 337: ItCliInvAddGold(inv, -int64_t{w[2]}, true); break;
    default: break;
    }
    return 1;
}
