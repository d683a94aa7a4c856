// The item client's records and context, shared by the files of this folder only.
// Items and bags are separate heap blocks so that a pointer left behind after one
// is freed is a fault the sanitizer sees, not a recycled record.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "game/agent/agtypes.h"
#include "game/item/item.h"
#include "text/item/itemname.h"
#include "text/itemtimer/itemtimer.h"

struct MsgConn;

namespace ItemClient {

struct CBag;
struct Inventory;

// Item state bits.
constexpr uint32_t StateTimer = 0x1;
constexpr uint32_t StateDetails = 0x2;
constexpr uint32_t StateInBag = 0x4;

constexpr uint32_t ModTerminator = 0xC0000000;
constexpr uint32_t GroupAny = 11;

struct CItem {
    uint32_t id = 0;
    AgentId worldAgent = 0;
    CBag* providedBag = nullptr;
    CBag* holdingBag = nullptr;
    TArray<uint32_t> modifiers{16};  // ended by the terminator; empty when none
    bool hasInscription = false;
    std::u16string inscription;
    ItCliItemInfo info{};
    uint32_t value = 0;
    std::u16string line3, nameParts, line1, line2;
    uint32_t state = 0;
    uint32_t extraFlags = 0;
    uint16_t definition = ItCliDefinitionNone;
    uint8_t definitionByte = 0;
    uint8_t quantity = 0;
    uint8_t weaponSets = 0;
    uint8_t group = GroupAny;
    uint8_t slot = 0;
};

// Bag kinds.
constexpr uint32_t BagCarried = 1;
constexpr uint32_t BagEquipment = 2;
constexpr uint32_t BagKind3 = 3;
constexpr uint32_t BagStorage = 4;
constexpr uint32_t BagKind5 = 5;
constexpr uint32_t BagNew = 7;

struct CBag {
    uint32_t kind = BagNew;
    uint32_t index = ItCliBagIndexNone;
    uint32_t bagId = 0;
    CItem* provider = nullptr;
    uint32_t filled = 0;
    Inventory* inventory = nullptr;
    TArray<CItem*> slots{16};
};

// Layout (204 bytes): u32 count; seven entries of seven u32 words {byte, PvP item
// row, upgrade count, three upgrade rows, word}; u32 valid.
struct Loadout {
    uint32_t count;
    uint32_t entries[7][7];
    uint32_t valid;
};
static_assert(sizeof(Loadout) == 204);

struct Inventory {
    uint32_t owner = 0;
    CBag* bags[16] = {};
    CBag* equipment = nullptr;
    CItem* held = nullptr;
    uint32_t storageCount = 0;
    CItem* sets[4][2] = {};
    uint32_t activeSet = 0;
    std::unique_ptr<Loadout> loadout;
    uint32_t notOwn = 0;
    uint32_t gold = 0;
    uint32_t storageGold = 0;
    THashLink<Inventory> link;
    bool operator==(uint32_t key) const { return owner == key; }
};

// One item's assignment: the shared timer keyed by the item, with the assigned value.
class CTimer final : public ItemTimer {
public:
    explicit CTimer(ItemId item) : item(item) {}
    void Expire(const void* key, uint32_t argument) override;
    bool operator==(ItemId key) const { return item == key; }

    ItemId item;
    uint32_t value = 0;
    THashLink<CTimer> link;
};

struct FileDef {
    uint32_t fileId = 0;
    uint32_t arrived = 0;
    THashLink<FileDef> link;
    bool operator==(uint32_t key) const { return fileId == key; }
};

struct CFileTable {
    THash<FileDef> entries;
    TArray<uint32_t> manifestIds{64};
    TArray<ItemId> waiting{64};
    uint32_t entryCount = 0;
    uint32_t idleRegistered = 0;
    uint32_t watch = 0;
};

struct BookCell {
    std::u16string texts[4];
};

struct OfferList {
    bool exists = false;
    TArray<ItCliOffer> entries{16};
    uint32_t tag = 0;
};
struct Market {
    TArray<ItCliOffer> pending{16};
    OfferList lists[6];
};

}  // namespace ItemClient

struct ItCliContext {
    THash<ItemClient::CTimer> timers;
    TArray<ItemClient::CBag*> bags{64};
    TArray<uint32_t> freeBagSlots{64};
    TArray<TArray<ItemClient::BookCell>> books{16};
    ItemClient::CFileTable files;
    TArray<ItemClient::CItem*> items{64};
    THash<ItemClient::Inventory> inventories;
    ItemClient::Inventory* player = nullptr;
    ItemClient::Market market;
    ItemNameBuilder names;
    MsgConn* connection = nullptr;

    ItCliContext();
    ~ItCliContext();
};

// Bounds of ours on what the server can make the client keep.
constexpr uint32_t ItCliFileEntryLimit = 16384;
constexpr uint32_t ItCliPendingOfferLimit = 4096;

ItCliContext* ItCliGetContext();
void ItCliReset(ItCliContext* c);
const ItCliDownloadOps& ItCliDownloads();

// ---- items (itstate.cpp) ----
ItemClient::CItem* ItCliItemCreate(ItCliContext* c, ItemId id);
void ItCliItemDestroy(ItCliContext* c, ItemClient::CItem* item);
void ItCliItemDestroyAll(ItCliContext* c);
// Null for an unknown item.
ItemClient::CItem* ItCliItemFind(ItCliContext* c, ItemId id);
// Fatal for an unknown item (local callers' obligation).
ItemClient::CItem* ItCliItemLookup(ItemId id);
ItemClient::CItem* ItCliItemDetails(ItemId id);
uint32_t ItCliModLookup(const ItemClient::CItem* item, uint32_t modId, uint32_t* word);
void ItCliBuildTexts(ItCliContext* c, const ItemClient::CItem* item, uint32_t flags, uint32_t amount, uint32_t extra,
                     std::u16string* line1, std::u16string* line2, std::u16string* line3);
void ItCliBuildLines(ItCliContext* c, ItemClient::CItem* item, bool line2);
void ItCliNotifyItemChanged(ItemClient::CItem* item);
void ItCliNotify(uint32_t code, std::initializer_list<uint32_t> words);
void ItCliFileTableAdd(ItCliContext* c, ItemId item, const uint32_t* fileIds, uint32_t count);
void ItCliFileTableClear(ItCliContext* c);
void ItCliFileTableRequestManifest(ItCliContext* c, uint32_t manifest);
void ItCliFileTableIdle();

// ---- bags, assignments, world items (itbag.cpp) ----
ItemClient::CBag* ItCliBagCreate(ItCliContext* c);
void ItCliBagDestroy(ItCliContext* c, ItemClient::CBag* bag);
ItemClient::CBag* ItCliBagFind(ItCliContext* c, uint32_t bagId);
void ItCliBagDestroyAll(ItCliContext* c);
void ItCliBagInit(ItemClient::CBag* bag, uint32_t kind, uint32_t index, uint32_t bagId, uint32_t slots,
                  ItemClient::CItem* provider);
void ItCliBagSetSlot(ItemClient::CBag* bag, uint32_t slot, ItemClient::CItem* item);
void ItCliBagEmpty(ItemClient::CBag* bag);
void ItCliBagCompact(ItemClient::CBag* bag);
// Items beyond the new size leave the bag (their place is cleared).
void ItCliBagResize(ItemClient::CBag* bag, uint32_t count);
uint32_t ItCliAssignDurationMs(float seconds);
void ItCliAssignStart(ItCliContext* c, ItemId item, uint32_t duration, uint32_t value);
void ItCliAssignStop(ItCliContext* c, ItemClient::CItem* item);
void ItCliWorldItemsRegister();

// ---- inventories (itinv.cpp) ----
ItemClient::Inventory* ItCliInvFind(ItCliContext* c, uint32_t owner);
ItemClient::Inventory* ItCliInvCreate(ItCliContext* c, uint32_t owner, uint32_t notOwn);
void ItCliInvDestroy(ItCliContext* c, ItemClient::Inventory* inv);
void ItCliInvDestroyAll(ItCliContext* c);
void ItCliInvAddBag(ItemClient::Inventory* inv, ItemClient::CBag* bag);
// Takes a bag out of its place in its inventory (no broadcast); nothing when unplaced.
void ItCliInvUnplaceBag(ItemClient::CBag* bag);
void ItCliInvPlaceItem(ItemClient::CItem* item, ItemClient::CBag* bag, uint32_t slot);
void ItCliInvRemoveItem(ItemClient::CItem* item);
void ItCliInvTakeOut(ItemClient::CItem* item);
void ItCliInvSetWeaponSet(ItemClient::Inventory* inv, uint32_t set, ItemClient::CItem* primary,
                          ItemClient::CItem* offHand);
void ItCliInvLeaveWeaponSets(ItemClient::Inventory* inv, ItemClient::CItem* item);
void ItCliInvSetActiveSet(ItemClient::Inventory* inv, uint32_t set);
void ItCliInvSetHeldItem(ItemClient::Inventory* inv, ItemClient::CItem* item);
void ItCliInvAddGold(ItemClient::Inventory* inv, int64_t amount, bool storage);
void ItCliInvBagAdded(ItemClient::CBag* bag);
void ItCliInvBagRemoved(ItemClient::CBag* bag);
uint32_t ItCliUsable(const ItemClient::CItem* item);

// ---- merchant offers (itmarket.cpp) ----
void ItCliMarketAddOffer(ItCliContext* c, ItemId item, uint32_t a, uint32_t b, uint32_t age);
void ItCliMarketFileList(ItCliContext* c, uint32_t list, uint32_t tag);
void ItCliMarketRemoveItem(ItCliContext* c, ItemId item);
void ItCliMarketClear(ItCliContext* c);
