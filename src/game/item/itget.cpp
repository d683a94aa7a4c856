// The item client's getters: one item, its modifiers and texts, and the player's
// inventory and bags.
#include <cstring>

#include "base/core/edassert.h"
#include "game/item/item_internal.h"
#include "text/item/constitem.h"
#include "text/item/constitempvp.h"
#include "text/item/itemkind.h"
#include "text/item/itemmod.h"

using namespace ItemClient;

namespace {

// Callers pass the fallback they want when the item lacks the modifier, so a modifier whose
// decoded value equals the fallback can't be told from a missing one. Type checks are left to the
// caller.
uint32_t ModArg(ItemId id, uint32_t mod, uint32_t fallback) {
    uint32_t word = 0;
    return ItCliModLookup(ItCliItemDetails(id), mod, &word) ? ItemModValue(word) : fallback;
}
// Differs from ModArg only in the decoding: the result comes from ItemMod18 instead of
// ItemModValue, so the two can't be swapped for a given modifier.
uint32_t ModValue(ItemId id, uint32_t mod, uint32_t fallback) {
    uint32_t word = 0;
    return ItCliModLookup(ItCliItemDetails(id), mod, &word) ? ItemMod18(word) : fallback;
}

// Getters that go through here need a player inventory. ItCliHasInventory reads the pointer
// directly, so it can be asked first.
Inventory* Player() {
    Inventory* inv = ItCliGetContext()->player;
    ED_ASSERT_MSG(inv != nullptr, "ItCli: no player inventory");
    return inv;
}

// An index above 15 gives null before Player() is reached, so it passes without an inventory, and
// ItCliBagIndexNone (16) simply means no bag. An index of 0 to 15 still asserts the inventory.
const CBag* GetPlayerBag(uint32_t index) { return index <= 15 ? Player()->bags[index] : nullptr; }

}  // namespace

// ---- one item ----

const ItCliItemInfo* ItCliGetItemInfo(ItemId id) { return &ItCliItemLookup(id)->info; }
uint32_t ItCliGetItemQuantity(ItemId id) { return ItCliItemLookup(id)->quantity; }
uint32_t ItCliGetItemFlags(ItemId id) { return ItCliItemLookup(id)->extraFlags; }
uint32_t ItCliGetItemConstIndex(ItemId id) { return ItCliItemLookup(id)->definition; }
uint32_t ItCliGetItemDefinitionByte(ItemId id) {
    const CItem* item = ItCliItemLookup(id);
    // The byte counts only together with a definition; without one, whatever is stored there is
    // hidden behind 0.
    return item->definition == ItCliDefinitionNone ? 0 : item->definitionByte;
}
uint32_t ItCliGetItemGroup(ItemId id) { return ItCliItemDetails(id)->group; }
uint32_t ItCliGetItemSlot(ItemId id) { return ItCliItemLookup(id)->slot; }
uint32_t ItCliGetItemWeaponSets(ItemId id) { return ItCliItemLookup(id)->weaponSets; }
uint32_t ItCliGetItemBagIndex(ItemId id) {
    const CItem* item = ItCliItemLookup(id);
    // The 16 returned for an item outside any bag can be handed to the bag getters, which treat it
    // as an absent bag.
    return item->holdingBag ? item->holdingBag->index : ItCliBagIndexNone;
}
uint32_t ItCliGetEquipSlot(ItemId id) {
    const CItem* item = ItCliItemLookup(id);
    // The slot number is an equipment slot only inside an equipment bag. In other bags the same
    // field is an ordinary place, so 9 is returned.
    return item->holdingBag && item->holdingBag->kind == BagEquipment ? item->slot : ItCliEquipSlotNone;
}
uint32_t ItCliIsItemInBag(ItemId id) { return (ItCliItemLookup(id)->state & StateInBag) ? 1 : 0; }
uint32_t ItCliHasInscription(ItemId id) { return ItCliItemDetails(id)->hasInscription ? 1 : 0; }
uint32_t ItCliIsItemPlain(ItemId id) {
    const CItem* item = ItCliItemLookup(id);
    // Any one of the three conditions gives 0. The flags test is a plain comparison, so any bit
    // from 0x80 upward fails it: quantity 1 with flags 0x40 is plain, with flags 0x80 it is not.
    return item->quantity > 1 || item->hasInscription || item->info.flags >= 0x80 ? 0 : 1;
}
uint32_t ItCliGetItemTypeSlot(uint32_t type) { return ItemKindPosition(type); }
uint32_t ItCliGetItemSlotMask(ItemId id) {
    const uint32_t slot = ItCliGetItemTypeSlot(ItCliItemDetails(id)->info.type);
    // Position 3 gives mask 8. The range test comes first so that a type without a position yields
    // an empty mask and never reaches the shift.
    return slot >= ItemPositionNone ? 0 : 1u << slot;
}
uint32_t ItCliIsItemEquippable(ItemId id) {
    const CItem* item = ItCliItemDetails(id);
    // Whatever lies in the bag with index 6 is refused, even when its type has an equipment
    // position.
    if (item->holdingBag && item->holdingBag->index == 6) return 0;
    return ItCliGetItemSlotMask(id) && item->info.type ? 1 : 0;
}
uint32_t ItCliGetItemOwner(ItemId id) {
    const CItem* item = ItCliItemFind(ItCliGetContext(), id);
    if (!item) return 0;
    // The holding bag decides first. A bag item that lies in no bag itself is still owned, through
    // the bag it provides.
    const CBag* bag = item->holdingBag ? item->holdingBag : item->providedBag;
    return bag && bag->inventory ? bag->inventory->owner : 0;
}

namespace {
uint32_t Value(ItemId id, uint32_t* value, bool marked) {
    const CItem* item = ItCliItemFind(ItCliGetContext(), id);
    // Bit 0x40 of the flags splits items between the two public getters: once details are present
    // exactly one of them succeeds, and before that both return 0 and store 0.
    if (item && (item->state & StateDetails) && ((item->info.flags & 0x40) != 0) == marked) {
        *value = item->value;
        return 1;
    }
    *value = 0;
    return 0;
}
}  // namespace

uint32_t ItCliGetItemValue(ItemId id, uint32_t* value) { return Value(id, value, false); }
uint32_t ItCliGetItemValueMarked(ItemId id, uint32_t* value) { return Value(id, value, true); }

uint32_t ItCliGetItemDyeColors(ItemId id, uint32_t* out) {
    uint32_t word = 0;
    if (ItCliModLookup(ItCliItemDetails(id), 590, &word)) {
        *out = ItemMod18(word);
        return *out;
    }
    *out = 0;
    // Without modifier 590 the result and the output differ: 14 is returned while the word is 0.
    // When the modifier is found both are the same.
    return 14;
}
uint32_t ItCliGetItemMod587Arg(ItemId id) { return ModArg(id, 587, 14); }
uint32_t ItCliGetItemMod592Arg(ItemId id) { return ModArg(id, 592, 41); }
uint32_t ItCliGetItemMod606Arg(ItemId id) { return ModArg(id, 606, 8); }
uint32_t ItCliGetItemMod603Arg(ItemId id) {
    // Other item types get 46 without a lookup, even if they carry modifier 603.
    return ItCliItemDetails(id)->info.type == 8 ? ModArg(id, 603, 46) : 46;
}
uint32_t ItCliGetItemMod598(ItemId id) { return ModValue(id, 598, 0); }
uint32_t ItCliGetItemMod614(ItemId id) { return ModValue(id, 614, 0); }
uint32_t ItCliGetItemMod648(ItemId id) { return ModValue(id, 648, 0); }
uint32_t ItCliGetItemBookIndex(ItemId id) { return ModValue(id, 647, 33); }

uint32_t ItCliGetBookPage(ItemId id, uint32_t page, const char16_t* texts[4]) {
    const uint32_t book = ItCliGetItemBookIndex(id);
    ItCliContext* c = ItCliGetContext();
    // Book and page are both checked, because the index comes from the item's modifier, or is 33
    // when it has none, and may exceed the table.
    if (book < c->books.Count() && page < c->books[book].Count()) {
        // The pointers refer to strings inside the context's book table, so they hold only while
        // that table is unchanged.
        for (uint32_t k = 0; k < 4; ++k) texts[k] = c->books[book][page].texts[k].c_str();
        return 1;
    }
    for (uint32_t k = 0; k < 4; ++k) texts[k] = nullptr;
    return 0;
}

uint32_t ItCliGetItemPvpRow(ItemId id) {
    const CItem* item = ItCliItemDetails(id);
    uint32_t word = 0;
    if (!(item->info.flags & 0x10000000) || !ItCliModLookup(item, 630, &word)) return 0;
    const uint32_t row = ItemMod18(word);
    // The bound is tested before the row is read. A result of 0 covers no flag, no modifier, a row
    // out of range and a row without a file, as well as row 0 itself.
    return row < ConstPvpItemCount && ConstGetPvpItem(row)->file ? row : 0;
}

uint32_t ItCliCanApplyUpgrade(ItemId id, ItemId upgradeId) {
    const CItem* item = ItCliItemDetails(id);
    const CItem* upgrade = ItCliItemDetails(upgradeId);
    if (upgrade->info.type != 8) return 0;
    // An upgrade of group 11 (GroupAny) goes with every item group; otherwise the groups must be
    // equal, so group 3 on an item of group 5 is refused.
    if (upgrade->group != GroupAny && upgrade->group != item->group) return 0;
    if (!ItemUpgradeFits(upgrade->info.flags, item->info.type, item->info.flags, false)) return 0;
    uint32_t word = 0;
    // 0x25B is modifier 603, the one ItCliGetItemMod603Arg reads. Its value is matched against the
    // target's type, and an upgrade without it applies to nothing.
    if (!ItCliModLookup(upgrade, 0x25B, &word)) return 0;
    return ItemKindMatchesCode(ItemModValue(word), item->info.type) ? 1 : 0;
}

// ---- the player's inventory ----

uint32_t ItCliHasInventory() { return ItCliGetContext()->player ? 1 : 0; }
uint32_t ItCliHasOwnerInventory(uint32_t owner) { return ItCliInvFind(ItCliGetContext(), owner) ? 1 : 0; }
uint32_t ItCliGetInventoryOwner() { return Player()->owner; }
uint32_t ItCliGetGold() { return Player()->gold; }
uint32_t ItCliGetStorageGold() { return Player()->storageGold; }
uint32_t ItCliGetStoragePaneCount() { return Player()->storageCount; }
uint32_t ItCliGetActiveWeaponSet() { return Player()->activeSet; }

void ItCliGetWeaponSet(uint32_t set, ItemId pair[2]) {
    ED_ASSERT(set <= 3);
    const Inventory* inv = Player();
    const CItem* primary = inv->sets[set][0];
    const CItem* offHand = inv->sets[set][1];
    pair[0] = primary ? primary->id : 0;
    // A primary item flagged 0x200000 hides the off-hand item: the pair shows 0 there although the
    // set still holds it.
    pair[1] = offHand && !(primary && (primary->info.flags & 0x200000)) ? offHand->id : 0;
}

uint32_t ItCliGetBagId(int32_t index) {
    if (index < 0) return 0;
    const CBag* bag = GetPlayerBag(static_cast<uint32_t>(index));
    return bag ? bag->bagId : 0;
}
ItemId ItCliGetBagItem(uint32_t index) {
    const CBag* bag = GetPlayerBag(index);
    // This is the item that provides the bag, not one lying in it. A bag without a provider reads
    // the same as no bag.
    return bag && bag->provider ? bag->provider->id : 0;
}
uint32_t ItCliGetBagFilled(uint32_t index) {
    const CBag* bag = GetPlayerBag(index);
    return bag ? bag->filled : 0;
}
uint32_t ItCliGetBagSize(uint32_t index) {
    const CBag* bag = GetPlayerBag(index);
    return bag ? bag->slots.Count() : 0;
}
uint32_t ItCliGetBagContents(uint32_t index, TArray<ItemId>* ids) {
    const CBag* bag = GetPlayerBag(index);
    // Cleared before the bag is tested, so a missing bag leaves an empty list and no ids from an
    // earlier call.
    ids->Truncate(0);
    if (!bag) return 0;
    // Empty slots are added as 0 to keep list position equal to slot number: items 7 and 9 around
    // an empty slot give 7, 0, 9 and a result of 3, while ItCliGetBagFilled counts occupied slots.
    for (const CItem* item : bag->slots) ids->Add(item ? item->id : 0);
    return bag->slots.Count();
}
void ItCliGetBagItemInfo(ItemId id, uint32_t* index, uint32_t* filled) {
    const CItem* item = ItCliItemLookup(id);
    constexpr uint32_t kBagType = 3;
    if (item->info.type == kBagType && item->providedBag) {
        *index = item->providedBag->index;
        *filled = item->providedBag->filled;
    } else {
        *index = ItCliBagIndexNone;
        *filled = 0;
    }
}

ItemId ItCliFindCarriedItemByValue(uint32_t value, ItemId after) {
    const Inventory* inv = Player();
    bool passed = after == 0;
    for (const CBag* bag : inv->bags) {
        if (!bag || bag->kind != BagCarried) continue;
        for (const CItem* item : bag->slots) {
            if (!item) continue;
            // The match is tested before the cursor is set, so `after` itself is not returned.
            // With items 5, 8 and 9 of equal value, passing 0, 5, 8 and 9 in turn gives 5, 8, 9
            // and 0. An `after` that is no longer in a carried bag ends the search with 0.
            if (passed && item->value == value) return item->id;
            if (item->id == after) passed = true;
        }
    }
    return 0;
}

ItemId ItCliGetEquippedItem(uint32_t owner, uint32_t slot, uint32_t* usable) {
    const Inventory* inv = ItCliInvFind(ItCliGetContext(), owner);
    ED_ASSERT_MSG(inv != nullptr, "ItCliGetEquippedItem: no inventory");
    // A missing equipment bag or a slot beyond it counts as nothing equipped; only a missing
    // inventory is asserted.
    const CItem* item = inv->equipment && slot < inv->equipment->slots.Count() ? inv->equipment->slots[slot] : nullptr;
    *usable = item ? ItCliUsable(item) : 0;
    return item ? item->id : 0;
}

void ItCliGetOwnerItems(uint32_t owner, uint32_t maximum, ItemId* ids, uint32_t* count) {
    *count = 0;
    const Inventory* inv = ItCliInvFind(ItCliGetContext(), owner);
    if (!inv) return;
    auto take = [&](const CBag* bag) {
        for (const CItem* item : bag->slots)
            if (item && *count < maximum) ids[(*count)++] = item->id;
    };
    // Carried bags are taken before the equipment, so when `maximum` is reached the equipped items
    // are the ones cut off. The array needs room for `maximum` ids.
    for (const CBag* bag : inv->bags)
        if (bag && bag->kind == BagCarried) take(bag);
    if (inv->equipment) take(inv->equipment);
}

uint32_t ItCliIsValidStorage(int32_t n) { return n >= 0 && n <= 4 ? 1 : 0; }

uint32_t ItCliCopyLoadout(uint32_t owner, void* out200) {
    const Inventory* inv = ItCliInvFind(ItCliGetContext(), owner);
    if (inv && inv->loadout && inv->loadout->valid) {
        // 200 bytes are the count and the 49 entry words (50 times 4). The trailing `valid` word
        // stays behind, since the return value already tells it.
        std::memcpy(out200, inv->loadout.get(), 200);
        return 1;
    }
    // On failure the caller's block is zeroed, so it reads as a loadout with count 0.
    std::memset(out200, 0, 200);
    return 0;
}

uint32_t ItCliHasLoadout(uint32_t owner) {
    const Inventory* inv = ItCliInvFind(ItCliGetContext(), owner);
    // The same test as in ItCliCopyLoadout, so 1 here means a copy would succeed; keep the two in
    // step.
    return inv && inv->loadout && inv->loadout->valid ? 1 : 0;
}
