// The item client: the client's mirror of every item the game server describes, the
// bags holding them, the inventories owning the bags, merchant offers, item
// assignments and items lying in the world; its getters, the player's item requests
// and the handlers of the server's item messages. Game thread only; the state lives
// in property slot 16 of the game's event context and `ItCliReset` empties it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct MsgConn;

using ItemId = uint32_t;

constexpr uint32_t ItCliDefinitionNone = 1513;
constexpr uint32_t ItCliBagIndexNone = 16;
constexpr uint32_t ItCliEquipSlotNone = 9;
// Item ids from the server index the item table; it grows no further than this.
constexpr uint32_t ItCliItemIdLimit = 0x40000;

// The 16-byte general information of an item, as `ItCliGetItemInfo` returns it.
// Layout: u32 model file id, u8 type, u8 second type byte, u16 word, u32 word, u32 flags.
struct ItCliItemInfo {
    uint32_t modelFileId;
    uint8_t type;
    uint8_t typeByte2;
    uint16_t word16;
    uint32_t word32;
    uint32_t flags;
};
static_assert(sizeof(ItCliItemInfo) == 16);

// ---- context ----
void ItCliReset();
void ItCliSetFileWatch();
// Asks the item views again for every item lying in the world: views that start after
// the server's first agents (the map became current after them) still get them.
void ItCliAnnounceViews();
// Installs the item routes of the game channel (done when the context is created).
void ItCliMessagesInstall();
// Requests go to this connection when set, else to the game-server connection.
void ItCliSetConnection(MsgConn* conn);
// The download front end as the item client uses it (DnRequestFiles, DnWhenIdle,
// DnCancelWhenIdle); null restores those. Tests install doubles.
struct ItCliDownloadOps {
    void (*requestFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*whenIdle)(void (*callback)(), bool final);
    void (*cancelWhenIdle)(void (*callback)());
};
void ItCliSetDownloadOps(const ItCliDownloadOps* ops);

// ---- getters on one item (an unknown item is a programmer error unless noted) ----
uint32_t ItCliIsItemValid(ItemId item);  // never asserts
uint32_t ItCliHasItemDetails(ItemId item);  // never asserts
const ItCliItemInfo* ItCliGetItemInfo(ItemId item);
uint32_t ItCliGetItemQuantity(ItemId item);
uint32_t ItCliGetItemFlags(ItemId item);
uint32_t ItCliGetItemConstIndex(ItemId item);
uint32_t ItCliGetItemDefinitionByte(ItemId item);
uint32_t ItCliGetItemGroup(ItemId item);
uint32_t ItCliGetItemSlot(ItemId item);
uint32_t ItCliGetItemWeaponSets(ItemId item);
uint32_t ItCliGetItemBagIndex(ItemId item);
uint32_t ItCliGetEquipSlot(ItemId item);
uint32_t ItCliIsItemInBag(ItemId item);
uint32_t ItCliHasInscription(ItemId item);
uint32_t ItCliIsItemPlain(ItemId item);
uint32_t ItCliIsItemEquippable(ItemId item);
uint32_t ItCliGetItemSlotMask(ItemId item);
uint32_t ItCliGetItemTypeSlot(uint32_t type);
uint32_t ItCliGetItemOwner(ItemId item);  // 0 for an unknown item
uint32_t ItCliGetItemValue(ItemId item, uint32_t* value);        // 0 for an unknown item
uint32_t ItCliGetItemValueMarked(ItemId item, uint32_t* value);  // 0 for an unknown item
uint32_t ItCliGetItemDyeColors(ItemId item, uint32_t* word);
uint32_t ItCliGetItemMod587Arg(ItemId item);
uint32_t ItCliGetItemMod592Arg(ItemId item);
uint32_t ItCliGetItemMod603Arg(ItemId item);
uint32_t ItCliGetItemMod606Arg(ItemId item);
uint32_t ItCliGetItemMod598(ItemId item);
uint32_t ItCliGetItemMod614(ItemId item);
uint32_t ItCliGetItemMod648(ItemId item);
uint32_t ItCliGetItemBookIndex(ItemId item);
uint32_t ItCliGetBookPage(ItemId item, uint32_t page, const char16_t* texts[4]);
uint32_t ItCliGetItemPvpRow(ItemId item);
uint32_t ItCliCanApplyUpgrade(ItemId item, ItemId upgrade);
// The stored lines (flags 0xFD, amount 0) or lines built for the amount (0: the
// quantity); out text is line 1 with flags bit 1, else line 2; the description line 3.
void ItCliGetItemText(ItemId item, uint32_t flags, uint32_t amount, uint32_t extra, const char16_t** text,
                      const char16_t** description);
const char16_t* ItCliGetItemDescription(ItemId item, uint32_t flags, uint32_t amount);
// Line 3, stored (extra 0 and flags 0xE5) or built; flags 0x4 appends the inscription
// (text 2503), flags 0x10 text 77462 for items flagged 0x40000000, as ItCliGetItemText does.
const char16_t* ItCliGetItemDescriptionText(ItemId item, uint32_t flags, uint32_t extra);
// Texts of constant rows: PvP item 0..339, upgrade 0..389 with `extra` modifier words.
void ItCliGetPvpItemText(uint32_t row, uint32_t flags, const char16_t** text, const char16_t** description);
void ItCliGetPvpUpgradeText(uint32_t row, uint32_t flags, uint32_t extra, const uint32_t* modifiers,
                            const char16_t** text, const char16_t** description);
// Modifier 633 of a PvP item row (1 gives both outputs and the scan goes on); defaults 51 and 0.
uint32_t ItCliGetPvpItemMod633(uint32_t row, uint32_t* argument, uint32_t* lowByte);
const char16_t* ItCliFormatAmount(uint32_t amount, bool shortForm);
const char16_t* ItCliGetItemTypeName(uint32_t type);  // type 0..40

// ---- getters on the player's inventory (asserted to exist unless noted) ----
uint32_t ItCliHasInventory();  // never asserts
// Whether the owner has an inventory record (never asserts).
uint32_t ItCliHasOwnerInventory(uint32_t owner);
uint32_t ItCliGetInventoryOwner();
uint32_t ItCliGetGold();
uint32_t ItCliGetStorageGold();
uint32_t ItCliGetStoragePaneCount();
uint32_t ItCliGetActiveWeaponSet();
void ItCliGetWeaponSet(uint32_t set, ItemId pair[2]);
uint32_t ItCliGetBagId(int32_t index);
ItemId ItCliGetBagItem(uint32_t index);
uint32_t ItCliGetBagFilled(uint32_t index);
uint32_t ItCliGetBagSize(uint32_t index);
uint32_t ItCliGetBagContents(uint32_t index, TArray<ItemId>* ids);
void ItCliGetBagItemInfo(ItemId item, uint32_t* index, uint32_t* filled);
ItemId ItCliFindCarriedItemByValue(uint32_t value, ItemId after);
ItemId ItCliGetEquippedItem(uint32_t owner, uint32_t slot, uint32_t* usable);
void ItCliGetOwnerItems(uint32_t owner, uint32_t maximum, ItemId* ids, uint32_t* count);
uint32_t ItCliIsValidStorage(int32_t n);
uint32_t ItCliCopyLoadout(uint32_t owner, void* out200);
uint32_t ItCliHasLoadout(uint32_t owner);

// ---- merchant offers ----
struct ItCliOffer {
    uint32_t item, a, b, stamp;  // stamp: seconds since 2001-01-01 UTC
};
static_assert(sizeof(ItCliOffer) == 16);
// The entries and tag of an offer list 0..5; 0 entries and tag 0 while it does not exist.
uint32_t ItCliGetOfferList(uint32_t list, const ItCliOffer** entries, uint32_t* tag);

// ---- requests: 1 when the message was sent ----
uint32_t ItCliSend104(ItemId item);
uint32_t ItCliSend105(ItemId item, ItemId second, uint32_t value);
uint32_t ItCliSend106(ItemId item, uint32_t mode, int32_t index, uint32_t slot);
uint32_t ItCliToggleItemVisibility(ItemId item);
uint32_t ItCliDyeItem(ItemId item, uint32_t count, const ItemId* dyes);
uint32_t ItCliEquipBag(ItemId item, int32_t index);
uint32_t ItCliApplyUpgrade(ItemId upgrade, ItemId target);
uint32_t ItCliUseTome(ItemId item, uint32_t selection);
uint32_t ItCliSend115(ItemId item);
uint32_t ItCliMoveItem(ItemId item, int32_t index, uint32_t slot);
uint32_t ItCliSwapBags(int32_t index, int32_t other);
uint32_t ItCliMoveItemPart(ItemId item, uint32_t count, int32_t index, uint32_t slot);
uint32_t ItCliSend118(uint32_t index);
uint32_t ItCliSend122(ItemId item, uint32_t owner, ItemId second);
uint32_t ItCliSendBare(uint32_t id);  // 123, 124, 125, 132, 133
uint32_t ItCliSend126(uint32_t value);
uint32_t ItCliMoveGold(uint32_t carried, uint32_t storage);
uint32_t ItCliUnequipBag(ItemId item, uint32_t index, uint32_t slot);
uint32_t ItCliSend129(ItemId item);
uint32_t ItCliSend130(uint32_t value, ItemId item);
uint32_t ItCliSend131(uint32_t owner, ItemId item);
uint32_t ItCliSend135(uint32_t a, uint32_t b);
uint32_t ItCliFetchLoadout(uint32_t owner);
uint32_t ItCliSetAgentItems(uint32_t owner, uint32_t pvpRow, uint32_t count, const uint32_t* upgrades, uint32_t a,
                            uint32_t b, uint32_t c);
