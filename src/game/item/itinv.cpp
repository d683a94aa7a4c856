// Inventories: their bags, item placement and its broadcasts, weapon sets, the held
// item and gold.
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "game/item/item_internal.h"
#include "text/item/itemkind.h"

using namespace ItemClient;

namespace {

// Gives 0 for a bag that no inventory holds, so an owner id of 0 in a notice would mean an
// unplaced bag.
uint32_t Owner(const CBag* bag) { return bag->inventory ? bag->inventory->owner : 0; }

// Null stands for a missing inventory, a missing equipment bag, a slot beyond the bag and an empty
// slot alike, so callers need a single null test.
CItem* EquipAt(const Inventory* inv, uint32_t slot) {
    const CBag* eq = inv ? inv->equipment : nullptr;
    return eq && slot < eq->slots.Count() ? eq->slots[slot] : nullptr;
}

// Tested on the item in equipment slot 0. When the bit is set, ItCliUsable answers 0 for whatever
// lies in slot 1.
constexpr uint32_t kTwoHanded = 0x200000;
// A held item of this type gets a usable notice of its own for slot 0, sent by RefreshHand.
constexpr uint32_t kHeldShownType = 6;

// Broadcasts the usable state of equipment slot 0 or 1 after something beside it changed.
void RefreshHand(Inventory* inv, uint32_t slot) {
    if (CItem* item = EquipAt(inv, slot)) ItCliNotify(0x100000EC, {inv->owner, item->id, slot, ItCliUsable(item)});
    // ItCliUsable answers 0 for slot 0 while something is held, so this notice comes second: for a
    // held item of type 6 the last word on slot 0 is the held item's id with a fixed 1.
    if (slot == 0 && inv->held && inv->held->info.type == kHeldShownType)
        ItCliNotify(0x100000EC, {inv->owner, inv->held->id, 0, 1});
}

// The active weapon set follows the equipment's hands.
void FollowHands(Inventory* inv) { ItCliInvSetWeaponSet(inv, inv->activeSet, EquipAt(inv, 0), EquipAt(inv, 1)); }

// The kinds are tested as a range, so the numeric value given to a new kind decides whether its
// item moves are announced. The inventory test also lets callers read bag->inventory->owner
// afterwards without checking again.
bool Broadcasts(const CBag* bag) { return bag->inventory && bag->kind >= BagCarried && bag->kind <= BagKind5; }

}  // namespace

// Slots 0 and 1 are read as the two hands without a look at the bag's kind, so the answer is meant
// for items in the equipment bag. A held item makes both hands unusable. Example: nothing held and
// flags 0x200000 on the item in slot 0 give 1 for slot 0 and 0 for slot 1; without that flag both
// give 1.
uint32_t ItCliUsable(const CItem* item) {
    if (!item->holdingBag) return 0;
    const Inventory* inv = item->holdingBag->inventory;
    const bool held = inv && inv->held;
    if (item->slot == 0) return held ? 0 : 1;
    if (item->slot == 1) {
        const CItem* primary = EquipAt(inv, 0);
        return held || (primary && (primary->info.flags & kTwoHanded)) ? 0 : 1;
    }
    return 1;
}

// The hash must be computed as in ItCliInvCreate, from the owner id alone, or a stored inventory
// is not found. Callers must expect null for an unknown owner.
Inventory* ItCliInvFind(ItCliContext* c, uint32_t owner) { return c->inventories.Find(owner, HashUInt32(&owner)); }

// Makes no check for an existing inventory of the same owner; the handler of message 325 does that
// first. The context's table holds the new record until ItCliInvDestroy removes and deletes it.
Inventory* ItCliInvCreate(ItCliContext* c, uint32_t owner, uint32_t notOwn) {
    auto* inv = new Inventory();
    inv->owner = owner;
    inv->notOwn = notOwn ? 1 : 0;
    c->inventories.Add(inv, HashUInt32(&owner));
    // An inventory created with notOwn 0 becomes the player's and takes the place of an earlier
    // one in c->player.
    if (!inv->notOwn) c->player = inv;
    return inv;
}

// The equipment bag goes with the indexed bags: an equipment bag left behind would
// keep a pointer to the freed inventory.
void ItCliInvDestroy(ItCliContext* c, Inventory* inv) {
    if (c->player == inv) c->player = nullptr;
    for (CBag*& bag : inv->bags) {
        if (!bag) continue;
        // The loop variable is a reference into inv->bags, so the pointer is copied before the
        // entry is cleared through it.
        CBag* doomed = bag;
        bag = nullptr;
        // With its inventory pointer gone, ItCliInvBagRemoved and ItCliInvUnplaceBag return at
        // once for this bag, without notices or writes to the inventory that is being taken down.
        doomed->inventory = nullptr;
        ItCliBagDestroy(c, doomed);
    }
    if (CBag* eq = inv->equipment) {
        inv->equipment = nullptr;
        eq->inventory = nullptr;
        ItCliBagDestroy(c, eq);
    }
    // Removed from the table before the delete, so that no lookup can reach a freed record.
    c->inventories.Remove(inv);
    delete inv;
}

void ItCliInvDestroyAll(ItCliContext* c) {
    for (Inventory& inv : c->inventories) ItCliInvDestroy(c, &inv);
    c->player = nullptr;
}

// Announces the bag before its items, so a listener knows the bag by the time it hears of the
// slots. Empty slots send nothing, and bags of other kinds are passed over in silence.
void ItCliInvBagAdded(CBag* bag) {
    if (bag->kind != BagCarried || !bag->inventory) return;
    const uint32_t owner = Owner(bag);
    ItCliNotify(0x100000E0, {owner, bag->index, bag->provider ? bag->provider->id : 0});
    for (uint32_t s = 0; s < bag->slots.Count(); ++s)
        if (CItem* item = bag->slots[s]) ItCliNotify(0x100000EB, {owner, item->id, bag->index, s});
}

// Runs in the reverse order of ItCliInvBagAdded, items first and the bag last. It must be called
// before ItCliInvUnplaceBag, which clears bag->inventory and would turn this into a silent return.
void ItCliInvBagRemoved(CBag* bag) {
    if (bag->kind != BagCarried || !bag->inventory) return;
    const uint32_t owner = Owner(bag);
    for (uint32_t s = 0; s < bag->slots.Count(); ++s)
        if (CItem* item = bag->slots[s]) ItCliNotify(0x100000EE, {owner, item->id, bag->index, s});
    ItCliNotify(0x100000E3, {owner, bag->index});
}

// A taken place is an assertion here, not a logged refusal, so message handlers test it with
// PlaceFree beforehand. Equipment is held apart from bags[] and its index is not looked at.
void ItCliInvAddBag(Inventory* inv, CBag* bag) {
    if (bag->kind == BagEquipment) {
        ED_ASSERT_MSG(!inv->equipment, "ItCliInvAddBag: equipment taken");
        inv->equipment = bag;
    } else if (bag->index > 15) {
        // The bag keeps its record but joins no inventory: its inventory pointer is left as it was
        // and nothing is announced.
        return;
    } else {
        ED_ASSERT_MSG(!inv->bags[bag->index], "ItCliInvAddBag: index taken");
        inv->bags[bag->index] = bag;
        if (bag->kind == BagStorage) ++inv->storageCount;
    }
    // DetachBag clears StateInBag on items that stay in their slots, so a bag that comes in with
    // contents has to mark them again.
    for (CItem* item : bag->slots)
        if (item) item->state |= StateInBag;
    // Must precede the broadcast, because ItCliInvBagAdded does nothing for a bag without an
    // inventory.
    bag->inventory = inv;
    ItCliInvBagAdded(bag);
}

// Only unlinks: the bag's record, its items and its index stay, and no notice is sent. A place is
// cleared only if it really holds this very bag, so a stale index cannot evict another one.
void ItCliInvUnplaceBag(CBag* bag) {
    Inventory* inv = bag->inventory;
    if (!inv) return;
    if (inv->equipment == bag) {
        inv->equipment = nullptr;
    } else if (bag->index <= 15 && inv->bags[bag->index] == bag) {
        inv->bags[bag->index] = nullptr;
        // The test for zero keeps the unsigned count from wrapping.
        if (bag->kind == BagStorage && inv->storageCount) --inv->storageCount;
    }
    bag->inventory = nullptr;
}

// The item must already be out of its former slot, since that slot is not cleared here;
// ItCliInvRemoveItem does it. Items in equipment are announced with their usable state, items in
// other broadcasting bags with the bag's index.
void ItCliInvPlaceItem(CItem* item, CBag* bag, uint32_t slot) {
    ED_ASSERT_MSG(slot < bag->slots.Count() && !bag->slots[slot], "ItCliInvPlaceItem: slot taken or beyond the bag");
    ItCliBagSetSlot(bag, slot, item);
    item->state |= StateInBag;
    item->holdingBag = bag;
    item->slot = static_cast<uint8_t>(slot);
    // The item's place is complete before any notice goes out, because ItCliUsable reads
    // holdingBag and slot. A bag that does not broadcast still gets its item recorded.
    if (!Broadcasts(bag)) return;
    Inventory* inv = bag->inventory;
    if (bag == inv->equipment) {
        ItCliNotify(0x100000EC, {inv->owner, item->id, slot, ItCliUsable(item)});
        if (slot <= 1) {
            // 1 - slot names the other hand. Example: a two-handed item placed in slot 0 makes the
            // item in slot 1 be announced again, now with 0.
            RefreshHand(inv, 1 - slot);
            // Reads the hands back from the equipment bag, so it must come after the slot has been
            // filled.
            FollowHands(inv);
        }
    } else if (bag->kind != BagEquipment) {
        ItCliNotify(0x100000EB, {inv->owner, item->id, bag->index, slot});
    }
}

// Leaves item->weaponSets alone apart from what FollowHands does to the active set, so an item
// that is only being moved keeps its other sets. ItCliInvTakeOut is the way for an item that
// leaves the inventory.
void ItCliInvRemoveItem(CItem* item) {
    CBag* bag = item->holdingBag;
    ED_ASSERT_MSG(bag && item->slot < bag->slots.Count() && bag->slots[item->slot] == item,
                  "ItCliInvRemoveItem: item not at its place");
    // Saved before item->slot is reset to 0; the notices and the test for a hand slot need the old
    // place.
    const uint32_t slot = item->slot;
    ItCliBagSetSlot(bag, slot, nullptr);
    item->state &= ~StateInBag;
    item->holdingBag = nullptr;
    item->slot = 0;
    if (!Broadcasts(bag)) return;
    Inventory* inv = bag->inventory;
    if (bag == inv->equipment) {
        ItCliNotify(0x100000EF, {inv->owner, item->id, slot});
        if (slot <= 1) RefreshHand(inv, 1 - slot);
        ItCliNotify(0x100000EE, {inv->owner, item->id, ItCliBagIndexNone, slot});
        // The slot is empty by now, so the active set loses the item in that hand.
        if (slot <= 1) FollowHands(inv);
    } else if (bag->kind != BagEquipment) {
        ItCliNotify(0x100000EE, {inv->owner, item->id, bag->index, slot});
    }
}

void ItCliInvTakeOut(CItem* item) {
    // Read first, since ItCliInvRemoveItem clears holdingBag and the weapon sets could not be
    // reached through the item any more.
    Inventory* inv = item->holdingBag ? item->holdingBag->inventory : nullptr;
    ItCliInvRemoveItem(item);
    if (inv && item->weaponSets) ItCliInvLeaveWeaponSets(inv, item);
}

// A null item empties that hand. The set's record and the item's weaponSets bits mirror each
// other, bit n standing for set n, and are changed together here. The closing notice for the set
// goes out even when neither hand changed.
void ItCliInvSetWeaponSet(Inventory* inv, uint32_t set, CItem* primary, CItem* offHand) {
    ED_ASSERT(set <= 3);
    if (inv->notOwn) return;
    CItem* wanted[2] = {primary, offHand};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        CItem* old = inv->sets[set][hand];
        if (old == wanted[hand]) continue;
        inv->sets[set][hand] = wanted[hand];
        if (old) {
            // Example: leaving set 2 turns weaponSets 0x05 into 0x01, so membership of set 0
            // survives.
            old->weaponSets &= static_cast<uint8_t>(~(1u << set));
            ItCliNotify(0x100000ED, {inv->owner, old->id, old->weaponSets});
        }
        if (CItem* now = wanted[hand]) {
            now->weaponSets |= static_cast<uint8_t>(1u << set);
            ItCliNotify(0x100000ED, {inv->owner, now->id, now->weaponSets});
        }
    }
    ItCliNotify(0x100000E8, {inv->owner, set});
}

// The hand comes from the item's type, and types with a position beyond 1 are skipped. Only sets
// whose bit is on are visited: weaponSets 0x05 means sets 0 and 2.
void ItCliInvLeaveWeaponSets(Inventory* inv, CItem* item) {
    if (inv->notOwn) return;
    const uint32_t hand = ItemKindPosition(item->info.type);
    if (hand > 1) return;
    for (uint32_t set = 0; set < 4; ++set) {
        if (!(item->weaponSets & (1u << set))) continue;
        if (inv->sets[set][hand] != item) {
            // The bit outlived the set's own record of the item: only the bit goes.
            item->weaponSets &= static_cast<uint8_t>(~(1u << set));
            continue;
        }
        if (hand == 0) {
            // The other hand's present item is passed back in, so ItCliInvSetWeaponSet finds it
            // equal and touches only this hand.
            ItCliInvSetWeaponSet(inv, set, nullptr, inv->sets[set][1]);
        } else {
            ItCliInvSetWeaponSet(inv, set, inv->sets[set][0], nullptr);
        }
    }
}

// Neither the equipment nor any set's contents change here. Later changes to the hands are
// recorded in the newly active set through FollowHands.
void ItCliInvSetActiveSet(Inventory* inv, uint32_t set) {
    if (inv->notOwn) return;
    ED_ASSERT(set <= 3);
    if (inv->activeSet == set) return;
    inv->activeSet = set;
    ItCliNotify(0x100000E6, {inv->owner, set});
}

void ItCliInvSetHeldItem(Inventory* inv, CItem* item) {
    // Stored before the refreshes, since ItCliUsable reads inv->held for both hands. A null item
    // lets go of the held one.
    inv->held = item;
    RefreshHand(inv, 0);
    RefreshHand(inv, 1);
}

// A total beyond 0..2^32-1 is refused rather than wrapped.
void ItCliInvAddGold(Inventory* inv, int64_t amount, bool storage) {
    uint32_t& total = storage ? inv->storageGold : inv->gold;
    // Summed in 64 signed bits so both ends can be tested: 4294967295 + 1 gives 4294967296 and 5 -
    // 6 gives -1, and both are refused with the total unchanged and no notice sent.
    const int64_t next = int64_t{total} + amount;
    if (next < 0 || next > int64_t{UINT32_MAX}) {
        LogPrintfA(2, "ItCliInvAddGold: %s %u of owner %u cannot change by %lld", storage ? "storage gold" : "gold",
                   total, inv->owner, static_cast<long long>(amount));
        return;
    }
    total = static_cast<uint32_t>(next);
    ItCliNotify(storage ? 0x100000EA : 0x100000E9, {inv->owner, total});
}
