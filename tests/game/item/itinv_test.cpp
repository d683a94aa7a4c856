// Inventories and bags: placement broadcasts, hands and weapon sets, bag moves, gold,
// and the places where a freed item, bag or inventory could be left behind.
#include "ittest.h"

namespace ittest {
namespace {

using ItemInventory = ItemTest;

// Expected byte lists use this as a single byte, which compiles inside braces only because it is a
// constant that fits; keep it below 256.
constexpr uint32_t kOwner = 7;
constexpr uint32_t kPrimaryType = 2;    // equip position 0
constexpr uint32_t kOffHandType = 12;   // equip position 1
constexpr uint32_t kTwoHanded = 0x200000;

TEST_F(ItemInventory, PlacementBroadcastsFollowTheBagKind) {
    Inventory(kOwner);
    // Arguments are owner, kind, index, bag id and size; the broadcast for a kind 1 bag carries
    // the index 2, not the id 40.
    NewBag(kOwner, 1, 2, 40, 4);
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000E0, {kOwner, 2, 0}}}));
    NewBag(kOwner, 3, 0, 41, 4);  // kind 3 lies at index 6
    NewBag(kOwner, 1, 20, 42, 4);  // beyond 15: unplaced, silent
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ItCliGetBagId(6), 41u);
    EXPECT_EQ(ItCliGetBagId(-1), 0u);
    NewItem(1);
    Place(kOwner, 1, 40, 3);
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EB, {kOwner, 1, 2, 3}}}));
    EXPECT_EQ(ItCliGetItemBagIndex(1), 2u);
    EXPECT_EQ(ItCliGetItemOwner(1), kOwner);
    // Item 1 lies in a kind 1 bag, not an equipment bag, and the getter answers 9, one past the
    // slots 0 to 8 of the nine-slot equipment bags used below.
    EXPECT_EQ(ItCliGetEquipSlot(1), 9u);
    // The removal broadcast must still name bag index 2 and slot 3, so the place has to be read
    // before the item is taken out.
    Send(Wire(334).U16(kOwner).U32(1));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EE, {kOwner, 1, 2, 3}}}));
    Send(Wire(334).U16(kOwner).U32(99));  // no such item: ignored
    EXPECT_EQ(ItCliGetItemOwner(1), 0u);
    EXPECT_EQ(ItCliGetItemOwner(99), 0u);
}

TEST_F(ItemInventory, ATwoHandedPrimaryMakesTheOffHandUnusable) {
    Inventory(kOwner);
    NewBag(kOwner, 2, 0, 50, 9);
    NewItem(2, kOffHandType);
    NewItem(1, kPrimaryType, kTwoHanded);
    Place(kOwner, 2, 50, 1);
    Take();
    Place(kOwner, 1, 50, 0);
    // In 0x100000EC the last word says whether the position is usable: 1 for the primary, 0 for
    // the off-hand. 0x100000ED then gives the item's weapon sets as a bit mask, 1 for set 0, and
    // 0x100000E8 the index of the changed set.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EC, {kOwner, 1, 0, 1}},
                                           {0x100000EC, {kOwner, 2, 1, 0}},
                                           {0x100000ED, {kOwner, 1, 1}},
                                           {0x100000E8, {kOwner, 0}}}));
    uint32_t usable = 9;
    // The off-hand item stays in its position and is still returned; only the usable output turns
    // 0.
    EXPECT_EQ(ItCliGetEquippedItem(kOwner, 1, &usable), 2u);
    EXPECT_EQ(usable, 0u);
    ItemId pair[2];
    ItCliGetWeaponSet(0, pair);
    EXPECT_EQ(pair[0], 1u);
    EXPECT_EQ(pair[1], 0u);  // hidden behind the two-handed primary
    // A held item makes both hands unusable.
    NewItem(3, 6);
    Take();
    Send(Wire(338).U16(kOwner).U32(3));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EC, {kOwner, 1, 0, 0}},
                                           {0x100000EC, {kOwner, 3, 0, 1}},
                                           {0x100000EC, {kOwner, 2, 1, 0}}}));
}

TEST_F(ItemInventory, MovingAWeaponSetItemToStorageLeavesTheSet) {
    Inventory(kOwner);
    NewBag(kOwner, 1, 0, 60, 4);
    NewBag(kOwner, 4, 8, 61, 4);
    EXPECT_EQ(ItCliGetStoragePaneCount(), 1u);
    NewItem(5, kPrimaryType);
    Place(kOwner, 5, 60, 0);
    Send(Wire(328).U16(kOwner).U8(2).U32(5).U32(0));
    // Message 328 put the item in set 2, and the mask has bit 2 set: 1 << 2 = 4.
    EXPECT_EQ(ItCliGetItemWeaponSets(5), 4u);
    Take();
    Place(kOwner, 5, 61, 1, 332);
    // Leaving the old slot comes first, then arrival at index 8 slot 1, then the emptied set mask,
    // and last the set that changed.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EE, {kOwner, 5, 0, 0}},
                                           {0x100000EB, {kOwner, 5, 8, 1}},
                                           {0x100000ED, {kOwner, 5, 0}},
                                           {0x100000E8, {kOwner, 2}}}));
    EXPECT_EQ(ItCliGetItemWeaponSets(5), 0u);
}

TEST_F(ItemInventory, WeaponSetsOfAnotherCharacterChangeNothing) {
    Inventory(9, 1);
    NewItem(5, kPrimaryType);
    Take();
    Send(Wire(328).U16(9).U8(1).U32(5).U32(0));
    Send(Wire(329).U16(9).U8(2));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ItCliGetItemWeaponSets(5), 0u);
    EXPECT_EQ(ItCliHasInventory(), 0u);
}

TEST_F(ItemInventory, CompactingClosesGapsInOrder) {
    Inventory(kOwner);
    NewBag(kOwner, 1, 0, 70, 4);
    NewItem(1);
    NewItem(2);
    Place(kOwner, 1, 70, 1);
    Place(kOwner, 2, 70, 3);
    Take();
    Send(Wire(324).U16(kOwner).U16(70));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000E1, {kOwner, 0}}}));
    TArray<ItemId> ids;
    // The count is the number of slots, 4, not of items, and empty slots come back as 0.
    ASSERT_EQ(ItCliGetBagContents(0, &ids), 4u);
    EXPECT_EQ(std::vector<ItemId>(ids.begin(), ids.end()), (std::vector<ItemId>{1, 2, 0, 0}));
    EXPECT_EQ(ItCliGetItemSlot(1), 0u);
    EXPECT_EQ(ItCliGetItemSlot(2), 1u);
    EXPECT_EQ(ItCliGetBagFilled(0), 2u);
}

TEST_F(ItemInventory, SwappingWithAnEmptyIndexMovesTheBag) {
    Inventory(kOwner);
    NewBag(kOwner, 1, 3, 80, 2);
    Take();
    Send(Wire(333).U16(kOwner).U8(3).U8(1));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000E2, {kOwner, 3, 1}}}));
    EXPECT_EQ(ItCliGetBagId(3), 0u);
    EXPECT_EQ(ItCliGetBagId(1), 80u);
    Send(Wire(333).U16(kOwner).U8(1).U8(1));
    Send(Wire(333).U16(kOwner).U8(1).U8(9));  // beyond 4: dropped
    EXPECT_TRUE(Take().empty());
}

TEST_F(ItemInventory, GoldNeverWraps) {
    Inventory(kOwner);
    Send(Wire(321).U16(kOwner).U32(100));
    // Taking 101 from 100 would go below zero, so the message is dropped whole and posts nothing;
    // the total stays 100.
    Send(Wire(336).U16(kOwner).U32(101));
    Send(Wire(322).U16(kOwner).U32(0xFFFFFFFF));
    // Adding 1 to 0xFFFFFFFF would wrap to 0, so this is dropped too. The payloads carry the new
    // total, not the change: after taking 5 it is 0xFFFFFFFA.
    Send(Wire(322).U16(kOwner).U32(1));
    Send(Wire(337).U16(kOwner).U32(5));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000E9, {kOwner, 100}},
                                           {0x100000EA, {kOwner, 0xFFFFFFFF}},
                                           {0x100000EA, {kOwner, 0xFFFFFFFA}}}));
    EXPECT_EQ(ItCliGetGold(), 100u);
    EXPECT_EQ(ItCliGetStorageGold(), 0xFFFFFFFAu);
}

TEST_F(ItemInventory, LoadoutIsStoredOnlyAfterARequest) {
    Inventory(kOwner);
    // Nothing was asked for yet, so this answer leaves no loadout behind.
    Send(Wire(350).U16(kOwner).U8(0));
    EXPECT_EQ(ItCliHasLoadout(kOwner), 0u);
    EXPECT_EQ(ItCliFetchLoadout(kOwner), 1u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{136, 0, kOwner, 0}));
    // The count before the rows is 1, so of the rows 7, 8 and 9 only 7 is stored and the other two
    // become 0; the closing 10 is a separate field and stays.
    Send(Wire(350).U16(kOwner).U8(1).U8(4).U16(339).U8(1).U16(7).U16(8).U16(9).U16(10));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000F7, {kOwner}}}));
    uint32_t block[50];
    ASSERT_EQ(ItCliCopyLoadout(kOwner, block), 1u);
    EXPECT_EQ(block[0], 1u);
    // Only the first `count` upgrade rows are kept.
    EXPECT_EQ(std::vector<uint32_t>(block + 1, block + 8), (std::vector<uint32_t>{4, 339, 1, 7, 0, 0, 10}));
}

TEST_F(ItemInventory, BagSlotsAreReusedLastFreedFirst) {
    ItCliContext* c = ItCliGetContext();
    ItemClient::CBag* bags[3] = {ItCliBagCreate(c), ItCliBagCreate(c), ItCliBagCreate(c)};
    ItCliBagDestroy(c, bags[0]);
    ItCliBagDestroy(c, bags[2]);
    // The slots were freed in the order 0, then 2, so this takes 2 and the next one 0; the array
    // stays at 3 entries.
    ItemClient::CBag* again = ItCliBagCreate(c);
    EXPECT_EQ(c->bags[2], again);
    EXPECT_EQ(c->bags[0], nullptr);
    EXPECT_EQ(ItCliBagCreate(c), c->bags[0]);
    EXPECT_EQ(c->bags.Count(), 3u);
}

TEST_F(ItemInventory, ANewFileAmongKnownOnesRequestsThemAll) {
    ItCliContext* c = ItCliGetContext();
    const uint32_t known[] = {10, 11};
    const uint32_t mixed[] = {10, 11, 12};
    ItCliFileTableAdd(c, 1, known, 2);
    ItCliFileTableAdd(c, 1, known, 2);
    ItCliFileTableAdd(c, 1, mixed, 3);
    // The repeated add makes no request, but the single unknown 12 brings 10 and 11 along in the
    // second list.
    EXPECT_EQ(Rec().requests, (std::vector<std::vector<uint32_t>>{{10, 11, 20}, {10, 11, 12, 20}}));
}

// ---- nothing is left pointing at freed records ----

TEST_F(ItemInventory, DestroyingAnInventoryTakesItsEquipmentBagWithIt) {
    Inventory(kOwner);
    NewBag(kOwner, 2, 0, 90, 9);
    NewItem(1, kPrimaryType);
    Place(kOwner, 1, 90, 4);
    Send(Wire(323).U16(kOwner));
    // The item no longer names a bag of the freed inventory.
    EXPECT_EQ(ItCliGetItemOwner(1), 0u);
    EXPECT_EQ(ItCliIsItemInBag(1), 0u);
    // With a fresh inventory for the same owner, the placement below can fail only because bag 90
    // is gone.
    Inventory(kOwner);
    Take();
    Place(kOwner, 1, 90, 4);  // the bag went with its inventory: dropped
    EXPECT_TRUE(Take().empty());
}

TEST_F(ItemInventory, ShrinkingABagTakesOutTheItemsBeyondIt) {
    Inventory(kOwner);
    NewBag(kOwner, 1, 0, 91, 10);
    NewItem(1);
    Place(kOwner, 1, 91, 8);
    Take();
    Send(Wire(330).U16(kOwner).U16(91).U8(5));
    // Only the new size is announced; the item taken out of slot 8 gets no 0x100000EE of its own.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000E4, {kOwner, 0, 5}}}));
    EXPECT_EQ(ItCliGetBagSize(0), 5u);
    EXPECT_EQ(ItCliGetBagFilled(0), 0u);
    EXPECT_EQ(ItCliIsItemInBag(1), 0u);
    // 16 stands for no bag; placed bags use indexes 0 to 15.
    EXPECT_EQ(ItCliGetItemBagIndex(1), 16u);
    Send(Wire(351).U32(0).U32(1));  // would reach past the shrunk slots without the mend
    EXPECT_EQ(ItCliIsItemValid(1), 0u);
}

TEST_F(ItemInventory, ReplacingABagTakesTheOldOneOutOfItsInventory) {
    Inventory(kOwner);
    NewBag(kOwner, 1, 0, 92, 4);
    NewItem(1);
    Place(kOwner, 1, 92, 2);
    Take();
    NewBag(kOwner, 1, 1, 92, 6);  // same bag id at another index
    // The item leaves first, then the old bag leaves index 0, then the new bag is announced at
    // index 1.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EE, {kOwner, 1, 0, 2}},
                                           {0x100000E3, {kOwner, 0}},
                                           {0x100000E0, {kOwner, 1, 0}}}));
    EXPECT_EQ(ItCliGetBagSize(0), 0u);
    EXPECT_EQ(ItCliGetBagSize(1), 6u);
    EXPECT_EQ(ItCliGetItemBagIndex(1), 16u);
    // 327: a bag item provides a new bag under an existing id.
    NewItem(2, 3);
    NewBag(kOwner, 1, 2, 93, 4);
    Place(kOwner, 2, 92, 0);
    Take();
    // Index 3, bag id 93, size 8, provided by item 2. The old bag 93 has to leave index 2, and
    // item 2 has to leave slot 0 of bag 92, which is why the item count at the end is 0.
    Send(Wire(327).U16(kOwner).U8(3).U16(93).U8(8).U32(2));
    EXPECT_EQ(ItCliGetBagSize(2), 0u);
    EXPECT_EQ(ItCliGetBagSize(3), 8u);
    EXPECT_EQ(ItCliGetBagItem(3), 2u);
    uint32_t index = 0, filled = 9;
    ItCliGetBagItemInfo(2, &index, &filled);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(filled, 0u);
    ItemId ids[8];
    uint32_t count = 0;
    ItCliGetOwnerItems(kOwner, 8, ids, &count);  // reads every placed bag
    EXPECT_EQ(count, 0u);
}

TEST_F(ItemInventory, DestroyingAProvidingOrEquippedItemLeavesNoPointer) {
    Inventory(kOwner);
    NewItem(2, 3);
    NewBag(kOwner, 1, 0, 94, 4, 2);
    NewBag(kOwner, 2, 0, 95, 9);
    NewItem(1, kPrimaryType);
    Place(kOwner, 1, 95, 0);
    // Item 1 is now equipped and held at once, so destroying it has to clear the bag slot, the
    // weapon set and the held item.
    Send(Wire(338).U16(kOwner).U32(1));
    Send(Wire(351).U32(0).U32(2));
    Send(Wire(351).U32(0).U32(1));
    EXPECT_EQ(ItCliGetBagItem(0), 0u);
    ItemId pair[2] = {9, 9};
    ItCliGetWeaponSet(0, pair);
    EXPECT_EQ(pair[0], 0u);
    Take();
    // Posting nothing shows that the held item was already cleared when item 1 was destroyed.
    Send(Wire(338).U16(kOwner).U32(0));  // the held item was let go of
    EXPECT_TRUE(Take().empty());
}

TEST_F(ItemInventory, MissingRecordsAreLoggedAndDropped) {
    NewItem(1);
    Take();
    Place(kOwner, 1, 5, 0);  // no inventory
    Inventory(kOwner);
    Inventory(kOwner);  // exists already
    Place(kOwner, 1, 5, 0);  // no bag
    NewBag(kOwner, 1, 0, 5, 2);
    Take();
    Place(kOwner, 1, 5, 2);  // beyond the bag
    NewItem(2);
    Place(kOwner, 2, 5, 0);
    Place(kOwner, 1, 5, 0);  // taken
    Send(Wire(339).U16(kOwner).U32(1).U32(2));  // not both in bags
    Send(Wire(335).U16(kOwner).U16(77));
    Send(Wire(341).U16(kOwner).U32(1).U16(5).U8(1));  // provides no bag
    Send(Wire(328).U16(kOwner).U8(4).U32(1).U32(0));
    NewBag(kOwner, 1, 0, 6, 2);  // index 0 taken by another bag
    // Of all these messages only the placement of item 2 goes through.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EB, {kOwner, 2, 0, 0}}}));
    EXPECT_EQ(ItCliGetBagId(0), 5u);
}

}  // namespace
}  // namespace ittest
