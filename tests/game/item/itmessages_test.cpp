// Item messages: general information and details, destruction, requests pinned by
// bytes, merchant offers, the item file table, assignments, and a mutation loop
// over every item message.
#include <cmath>
#include <cstring>

#include "ittest.h"
#include "client/catalog/catmutate.h"
#include "client/msg/msgdef.h"
#include "game/agent/agtest.h"
#include "game/mission/mscli_internal.h"
#include "support/loglines.h"
#include "text/item/constitempvp.h"
#include "text/text/text.h"
#include "text/agtimed/agtimed.h"

namespace ittest {
namespace {

using ItemMessages = ItemTest;

// Builds the details part for message 354: value 77, a quantity of 3 unless given, the string
// "ab", then a byte count and that many modifier words. Other tests lean on the 77 and the 3.
Wire Details(uint32_t id, uint32_t item, std::vector<uint32_t> mods, uint32_t quantity = 3) {
    Wire w(id);
    w.U32(item).U32(77).U32(quantity).Str(u"ab").U8(static_cast<uint32_t>(mods.size()));
    for (uint32_t m : mods) w.U32(m);
    return w;
}

// Puts the general and the details part in one message, as 355 and 356 carry them, with value 5
// and quantity 2. General appends to w and hands it back, so the chain goes on writing into the
// same Wire.
Wire Both(uint32_t id, uint32_t item, uint32_t file, std::vector<uint32_t> mods) {
    Wire w(id);
    General(w, item, file, 2).U32(5).U32(2).Str(u"x").U8(static_cast<uint32_t>(mods.size()));
    for (uint32_t m : mods) w.U32(m);
    return w;
}

// A modifier word holds its id in the top 12 bits and its value in the low 20: Mod(648, 5) is
// 0x28800005. The value must stay below 0x100000 or it would run into the id.
uint32_t Mod(uint32_t id, uint32_t value) { return (id << 20) | value; }

bool Posts(const std::vector<Posted>& p, uint32_t code) {
    for (const Posted& x : p)
        if (x.code == code) return true;
    return false;
}

TEST_F(ItemMessages, GeneralInformationStoresTheFieldsAndFetchesMarkedFiles) {
    Wire w(352);
    // The top bit of the file id only marks the file for fetching: 4242 is stored without it and
    // also requested.
    Send(w.U32(9).U32(0x80000000u | 4242).U8(2).U8(7).U16(0x1234).U16(11).U8(5).U32(0x10).U32(99));
    ASSERT_EQ(ItCliIsItemValid(9), 1u);
    EXPECT_EQ(ItCliIsItemValid(8), 0u);  // the cells below stay empty
    const ItCliItemInfo* info = ItCliGetItemInfo(9);
    EXPECT_EQ(info->modelFileId, 4242u);
    EXPECT_EQ(info->type, 2u);
    EXPECT_EQ(info->typeByte2, 7u);
    EXPECT_EQ(info->word16, 0x1234u);
    EXPECT_EQ(info->word32, 99u);
    EXPECT_EQ(info->flags, 0x10u);
    EXPECT_EQ(ItCliGetItemConstIndex(9), 10u);
    EXPECT_EQ(ItCliGetItemDefinitionByte(9), 5u);
    // 352 carries no quantity, so it reads 1 until details arrive.
    EXPECT_EQ(ItCliGetItemQuantity(9), 1u);
    EXPECT_EQ(Rec().requests, (std::vector<std::vector<uint32_t>>{{4242, 20}}));
    EXPECT_FALSE(Posts(Take(), 0x10000103));  // a new item is not announced
    NewItem(9);
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x10000103, {9}}}));
}

TEST_F(ItemMessages, ReplacingFormsOfAnUnknownItemBehaveAsNew) {
    Wire w(353);
    Send(General(w, 4, 100, 2));
    EXPECT_EQ(ItCliIsItemValid(4), 1u);
    Send(Both(356, 5, 100, {}));
    EXPECT_EQ(ItCliIsItemValid(5), 1u);
    EXPECT_EQ(ItCliGetItemQuantity(5), 2u);
    EXPECT_TRUE(Take().empty());
}

TEST_F(ItemMessages, RedescribingKeepsThePlacementReplacingTakesTheItemOut) {
    Inventory(1);
    NewBag(1, 1, 0, 30, 4);
    NewItem(6);
    Place(1, 6, 30, 2);
    Take();
    NewItem(6);  // 352 for a known item
    EXPECT_EQ(ItCliIsItemInBag(6), 1u);
    EXPECT_EQ(ItCliGetItemSlot(6), 2u);
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x10000103, {6}}}));
    // Unlike 352, 353 puts a new record in place of the old, so the placement in slot 2 is lost
    // and announced as a removal.
    Wire w(353);
    Send(General(w, 6, 100, 2));
    // The old record left its bag before it was freed; the new one lies in none.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EE, {1, 6, 0, 2}}}));
    EXPECT_EQ(ItCliIsItemInBag(6), 0u);
    EXPECT_EQ(ItCliGetBagFilled(0), 0u);
    ItemId ids[4];
    uint32_t count = 9;
    ItCliGetOwnerItems(1, 4, ids, &count);  // reads every slot of the bag
    EXPECT_EQ(count, 0u);
}

TEST_F(ItemMessages, ReplacingWithDetailsAlsoLeavesNoSlotBehind) {
    Inventory(1);
    NewBag(1, 1, 0, 30, 4);
    Send(Both(355, 6, 100, {}));
    Place(1, 6, 30, 1);
    // The record is swapped while it lies in slot 1, so that slot and the filled count both have
    // to be cleared.
    Send(Both(356, 6, 100, {}));
    TArray<ItemId> ids;
    EXPECT_EQ(ItCliGetBagContents(0, &ids), 4u);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(ItCliGetBagFilled(0), 0u);
}

TEST_F(ItemMessages, DetailsWithoutModifiersGiveAnEmptyList) {
    NewItem(3, 43);
    Send(Details(354, 3, {}));
    // This pointer is used again after two more messages, which works because 354 updates the
    // record in place; the replacing forms free it.
    ItemClient::CItem* item = Item(3);
    // Even an empty list holds one closing word, 0xC0000000. That is why one modifier gives a
    // count of 2 further down.
    ASSERT_EQ(item->modifiers.Count(), 1u);
    EXPECT_EQ(item->modifiers[0], 0xC0000000u);
    EXPECT_EQ(ItCliGetItemBookIndex(3), 33u);
    EXPECT_EQ(ItCliGetItemQuantity(3), 3u);
    uint32_t value = 0;
    EXPECT_EQ(ItCliGetItemValue(3, &value), 1u);
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(ItCliGetItemValueMarked(3, &value), 0u);
    EXPECT_TRUE(Take().empty());  // 354 announces nothing
    Send(Details(354, 3, {Mod(647, 2), Mod(648, 5)}));
    Send(Details(354, 3, {Mod(648, 6)}));  // the list is replaced, not extended
    EXPECT_EQ(item->modifiers.Count(), 2u);
    EXPECT_EQ(ItCliGetItemBookIndex(3), 33u);
    EXPECT_EQ(ItCliGetItemMod648(3), 6u);
}

TEST_F(ItemMessages, ModifierGettersReadTheFirstMatchOrTheirDefault) {
    NewItem(3, 8);
    // Mod603Arg reads from bit 8 up, so 12 << 8 comes back as 12. Of the two 598 entries the first
    // wins, and 587 and 614, which are not sent, give the defaults 14 and 0.
    Send(Details(354, 3, {Mod(603, 12 << 8), Mod(598, 0x2ABCD), Mod(598, 1), Mod(590, 0x321)}));
    EXPECT_EQ(ItCliGetItemMod603Arg(3), 12u);
    EXPECT_EQ(ItCliGetItemMod598(3), 0x2ABCDu);
    EXPECT_EQ(ItCliGetItemMod587Arg(3), 14u);
    EXPECT_EQ(ItCliGetItemMod614(3), 0u);
    uint32_t dyes = 0;
    EXPECT_EQ(ItCliGetItemDyeColors(3, &dyes), 0x321u);
    EXPECT_EQ(dyes, 0x321u);
}

TEST_F(ItemMessages, ItemTextsComeFromTheStoreOnlyForTheStoredForm) {
    NewItem(3, 2);
    Send(Details(354, 3, {}));
    const char16_t *text = nullptr, *description = nullptr;
    ItCliGetItemText(3, 0xFD, 0, 0, &text, &description);
    // Pointers are compared, not characters: the getter must hand out the item's own stored string
    // instead of building a new one.
    EXPECT_EQ(text, Item(3)->line2.c_str());
    EXPECT_EQ(description, Item(3)->line3.c_str());
    ItCliGetItemText(3, 0xFF, 0, 0, &text, nullptr);
    EXPECT_EQ(text, Item(3)->line1.c_str());
    ItCliGetItemText(3, 0xFF, 2, 0, &text, &description);  // an amount rebuilds
    EXPECT_NE(text, Item(3)->line1.c_str());
    EXPECT_EQ(ItCliGetItemDescription(3, 3, 0), Item(3)->line1.c_str());
}

TEST_F(ItemMessages, DescriptionsGainTheInscriptionAndThePvpNoteWhenAsked) {
    NewItem(3, 2, 0x40000000);
    Send(Details(354, 3, {}));
    Send(Wire(315).U32(3).Str(u"hi"));
    EXPECT_EQ(ItCliHasInscription(3), 1u);
    const std::u16string line3 = Item(3)->line3;
    const std::u16string inscription = TextEncodeStringArgs(2503, TextParamStr1, u"hi");
    const std::u16string note = TextEncodeString(77462);
    auto join = [](const std::u16string& a, const std::u16string& b) {
        return a.empty() ? b : std::u16string(TextConcat(a.c_str(), b.c_str()));
    };
    // The masks differ in one bit each: 0xE5 has 0x04 over 0xE1 and adds the inscription, 0xF5 has
    // 0x10 over 0xE5 and adds the note behind it. Each result is copied into a string so that
    // contents are compared, not pointers.
    EXPECT_EQ(std::u16string(ItCliGetItemDescriptionText(3, 0xE5, 0)), join(line3, inscription));
    EXPECT_EQ(std::u16string(ItCliGetItemDescriptionText(3, 0xF5, 0)), join(join(line3, inscription), note));
    EXPECT_EQ(std::u16string(ItCliGetItemDescriptionText(3, 0xE1, 0)), line3.empty() ? u"" : line3);
}

TEST_F(ItemMessages, EveryPvpRowBuildsItsTexts) {
    for (uint32_t row = 0; row < ConstPvpItemCount; ++row) {
        const char16_t *text = nullptr, *description = nullptr;
        ItCliGetPvpItemText(row, 0xFF, &text, &description);
        ASSERT_NE(text, nullptr) << row;
        uint32_t argument = 0, low = 0;
        const uint32_t found = ItCliGetPvpItemMod633(row, &argument, &low);
        if (row == 0) {
            EXPECT_EQ(found, 0u);  // row 0 is empty: the defaults
            EXPECT_EQ(argument, 51u);
        }
    }
    for (uint32_t row = 0; row < ConstPvpUpgradeCount; ++row) {
        const PvpUpgradeRow* r = ConstGetPvpUpgrade(row);
        const char16_t *text = nullptr, *description = nullptr;
        ItCliGetPvpUpgradeText(row, 0xFD, r->modifierCount, r->modifiers, &text, &description);
        ASSERT_NE(description, nullptr) << row;
    }
}

TEST_F(ItemMessages, ServerFaultsAreLoggedAndDropped) {
    LogReader* log = LogCaptureOpen(0);
    Wire zero(352);
    Send(General(zero, 5, 0, 17));
    Send(Both(355, 6, 0, {}));
    Wire far(352);
    // An id equal to ItCliItemIdLimit is already out of range, and the empty item array below
    // shows that no room was made for it.
    Send(General(far, ItCliItemIdLimit, 9, 2));
    Send(Details(354, 77, {}));             // unknown item
    Send(Wire(314).U32(77).U32(3));         // unknown item
    Send(Wire(310).U32(77).U16(1).U32(0));  // unknown item
    EXPECT_EQ(ItCliIsItemValid(5) + ItCliIsItemValid(6) + ItCliIsItemValid(ItCliItemIdLimit), 0u);
    EXPECT_EQ(ItCliGetContext()->items.Count(), 0u);
    std::vector<std::u16string> lines;
    int32_t level = 0;
    while (const char16_t* line = LogCaptureNext(log, &level))
        if (level == 2) lines.emplace_back(line);
    LogCaptureClose(log);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[0].find(u"FileId=0, type=17"), std::u16string::npos);
    EXPECT_NE(lines[1].find(u"FileId=0, item name="), std::u16string::npos);
}

TEST_F(ItemMessages, DestroyMessageKeepsTheItemWhenBothValuesAgree) {
    Inventory(1);
    NewBag(1, 1, 0, 30, 4);
    NewItem(6);
    Place(1, 6, 30, 3);
    Take();
    // The second value is the item to destroy. With 6 and 6 it is kept and only 0x100000F8 is
    // posted; with 40 and 6 it leaves its bag, is destroyed, and the last broadcast names 40.
    Send(Wire(351).U32(6).U32(6));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000F8, {6}}}));
    EXPECT_EQ(ItCliIsItemValid(6), 1u);
    Send(Wire(351).U32(40).U32(6));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000EE, {1, 6, 0, 3}}, {0x100000F6, {6}}, {0x100000F5, {40}}}));
    EXPECT_EQ(ItCliIsItemValid(6), 0u);
    EXPECT_EQ(ItCliGetBagFilled(0), 0u);
    // Zero is no item, so even this equal pair posts nothing.
    Send(Wire(351).U32(0).U32(0));
    EXPECT_TRUE(Take().empty());
}

TEST_F(ItemMessages, MoveRequestsGoOutAsWrittenAndNotOntoTheItemsOwnSlot) {
    Inventory(1);
    NewBag(1, 1, 0, 0x0102, 2);
    NewBag(1, 1, 1, 0x0304, 5);
    NewItem(0x00030C0D);
    Place(1, 0x00030C0D, 0x0102, 1);
    Sent();
    EXPECT_EQ(ItCliMoveItem(0x00030C0D, 0, 1), 0u);  // its own slot
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ItCliMoveItem(0x00030C0D, 3, 0), 0u);  // no bag at index 3
    // Slot 4 is the last of the five in bag index 1; what is sent is the bag's id 0x0304, low byte
    // first, not its index.
    EXPECT_EQ(ItCliMoveItem(0x00030C0D, 1, 4), 1u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{117, 0, 0x0D, 0x0C, 0x03, 0x00, 0x04, 0x03, 4}));
    EXPECT_EQ(ItCliMoveItem(0x00030C0D, -1, 0), 1u);  // first bag with room: index 0 holds one of two
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{117, 0, 0x0D, 0x0C, 0x03, 0x00, 0x02, 0x01, 0}));
    // The item has had no details, so its quantity is 1 and a part of 2 is refused.
    EXPECT_EQ(ItCliMoveItemPart(0x00030C0D, 2, 1, 0), 0u);  // more than the quantity
    EXPECT_EQ(ItCliSwapBags(-1, 2), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ItCliSwapBags(1, 2), 1u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{119, 0, 1, 2}));
    EXPECT_EQ(ItCliMoveGold(5, 0x01000000), 1u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{127, 0, 5, 0, 0, 0, 0, 0, 0, 1}));
    const ItemId dyes[] = {0x00030C0D};
    EXPECT_EQ(ItCliDyeItem(0x00030C0D, 1, dyes), 1u);
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{109, 0, 0x0D, 0x0C, 0x03, 0x00, 1, 0, 0x0D, 0x0C, 0x03, 0x00}));
    const uint32_t upgrades[] = {389, 2};
    EXPECT_EQ(ItCliSetAgentItems(1, 339, 2, upgrades, 7, 9, 0xFF), 1u);
    // After the message number come 1 and 339 as 16-bit values (339 is 0x53, 1), a 16-bit count,
    // the upgrades 389 and 2 at 16 bits each, and the last three arguments as single bytes.
    EXPECT_EQ(Sent(), (std::vector<uint8_t>{137, 0, 1, 0, 0x53, 1, 2, 0, 0x85, 1, 2, 0, 7, 9, 0xFF}));
}

TEST_F(ItemMessages, MerchantListsTakeThePendingOffersWhole) {
    Send(Wire(345).U32(1).U32(10).U32(11).U32(0));
    Send(Wire(345).U32(2).U32(20).U32(21).U32(0));
    Send(Wire(345).U32(1).U32(30).U32(31).U32(0));
    Send(Wire(345).U32(3).U32(40).U32(41).U32(0));
    // Closes the four offers gathered so far into list 1 with tag 9. They are moved, not copied,
    // which is why the next message finds nothing pending.
    Send(Wire(346).U8(1).U8(9));
    Send(Wire(346).U8(2).U8(8));  // nothing pending: empty, tagged, announced
    Send(Wire(346).U8(6).U8(8));  // no such list
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000F2, {1}}, {0x100000F2, {2}}}));
    const ItCliOffer* entries = nullptr;
    uint32_t tag = 0;
    EXPECT_EQ(ItCliGetOfferList(2, &entries, &tag), 0u);
    EXPECT_EQ(tag, 8u);
    ASSERT_EQ(ItCliGetOfferList(1, &entries, &tag), 4u);
    EXPECT_EQ(tag, 9u);
    // Replacing item 1 removes its first entry; the last entry takes its place.
    NewItem(1);
    Take();
    Wire w(353);
    Send(General(w, 1, 100, 2));
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000F2, {1}}}));
    ASSERT_EQ(ItCliGetOfferList(1, &entries, &tag), 3u);
    // The items were 1, 2, 1, 3. Taking out entry 0 moves 3 into its place and gives 3, 2, 1; the
    // second offer of item 1 stays.
    EXPECT_EQ(entries[0].item, 3u);
    EXPECT_EQ(entries[1].item, 2u);
    EXPECT_EQ(entries[2].item, 1u);
    ItCliReset();
    // The reset announces both tagged lists, even list 2, which held no entries.
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x100000F2, {1}}, {0x100000F2, {2}}}));
}

TEST_F(ItemMessages, FileTableRequestsOnlyWhenSomethingIsNew) {
    Send(Wire(316).U32(1).U32(500));
    Send(Wire(316).U32(1).U32(500));
    EXPECT_EQ(Rec().requests, (std::vector<std::vector<uint32_t>>{{500, 20}}));
    EXPECT_TRUE(Rec().idle.empty());  // no watch: nothing waits
    ItCliSetFileWatch();
    Send(Wire(316).U32(7).U32(501));
    Send(Wire(316).U32(8).U32(502));
    // One registration serves both files: the second arrives while the callback is still waiting.
    EXPECT_EQ(Rec().idle, (std::vector<bool>{true}));
    ASSERT_NE(Rec().idleCallback, nullptr);
    Rec().idleCallback();
    EXPECT_EQ(Take(), (std::vector<Posted>{{0x10000104, {7}}, {0x10000104, {8}}}));
    // A reset while downloads are pending unregisters the callback.
    Send(Wire(316).U32(9).U32(503));
    ItCliReset();
    // true for the first wait, true again because the callback had run before file 503 arrived,
    // false for the unregistering by the reset.
    EXPECT_EQ(Rec().idle, (std::vector<bool>{true, true, false}));
}

TEST_F(ItemMessages, AssignmentsRunOnTheAgentClockToTheNearestMillisecond) {
    // 2499.6 ms rounds up to 2500; cutting would give 2499. Negative and NaN input give 0, and
    // huge values stop at 0x7FFFFFFF.
    EXPECT_EQ(ItCliAssignDurationMs(2.4996f), 2500u);
    EXPECT_EQ(ItCliAssignDurationMs(-1.0f), 0u);
    EXPECT_EQ(ItCliAssignDurationMs(std::nanf("")), 0u);
    EXPECT_EQ(ItCliAssignDurationMs(1e30f), 0x7FFFFFFFu);
    NewItem(4);
    float seconds = 2.4996f;
    uint32_t bits;
    // The message carries the float's bits in a 32-bit field, so they are copied as they are
    // rather than converted.
    std::memcpy(&bits, &seconds, 4);
    Send(Wire(310).U32(4).U16(3).U32(bits));
    ASSERT_EQ(Item(4)->state & 1u, 1u);
    ItemClient::CTimer* timer = ItCliGetContext()->timers.First();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Pending().First()->dueTime - AgLite::AgGetClockNow(), 2500u);
    EXPECT_EQ(timer->value, 3u);
    // Zero seconds: set and cleared at once, and the timer is gone.
    Send(Wire(310).U32(4).U16(5).U32(0));
    EXPECT_EQ(Item(4)->state & 1u, 0u);
    EXPECT_EQ(ItCliGetContext()->timers.First(), nullptr);
    Send(Wire(310).U32(4).U16(6).U32(bits));
    Send(Wire(347).U32(4).U16(12));  // ends it
    EXPECT_EQ(Item(4)->state & 1u, 0u);
    EXPECT_EQ(ItCliGetContext()->timers.First(), nullptr);
    Send(Wire(310).U32(4).U16(6).U32(bits));
    Send(Wire(351).U32(0).U32(4));  // destroying the item ends it too
    EXPECT_EQ(ItCliGetContext()->timers.First(), nullptr);
}

// creationValue carries the item id, which ties an agent in the world to its item.
AgCreateData WorldAgent(AgentId id, ItemId item) {
    AgCreateData d = agtest::AgentTest::Standing(id, 0.0f, 0.0f, 4);
    d.creationValue = item;
    return d;
}

TEST_F(ItemMessages, WorldItemsFollowTheirAgents) {
    AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    NewItem(4);
    float seconds = 2.0f;
    uint32_t bits;
    std::memcpy(&bits, &seconds, 4);
    // The assignment begins before the agent exists, so the view hears of it only after its
    // creation: "create 20 4", then "timer 20 3".
    Send(Wire(310).U32(4).U16(3).U32(bits));
    ASSERT_TRUE(AgAdd(WorldAgent(20, 4)));
    AgFlushNotifications();
    EXPECT_EQ(Item(4)->worldAgent, 20u);
    // Ending the assignment gives "timer 20 0" and then "holder 20 12", the 12 being the message's
    // second value.
    Send(Wire(347).U32(4).U16(12));
    Send(Wire(362).U16(5).U16(20));
    Send(Wire(314).U32(4).U32(2));
    AgRemove(20);
    AgFlushNotifications();
    EXPECT_EQ(Item(4)->worldAgent, 0u);
    // An agent showing an item the client does not know is logged and shows nothing.
    ASSERT_TRUE(AgAdd(WorldAgent(21, 99)));
    AgFlushNotifications();
    AgRemove(21);
    AgFlushNotifications();
    // Agent 21 appears only as "destroy 21": with item 99 unknown no view was created for it, yet
    // its removal is still passed on.
    EXPECT_EQ(Rec().views, (std::vector<std::string>{"create 20 4", "timer 20 3", "timer 20 0", "holder 20 12",
                                                     "value 5 20", "refresh 20", "changed 4", "destroy 20",
                                                     "destroy 21"}));
}

// Views that start after the server's agents ask again: every item lying in the world
// is announced once more, items in no agent are not.
TEST_F(ItemMessages, AnnouncingAgainCreatesAViewForEachWorldItem) {
    AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    NewItem(4);
    NewItem(5);
    NewItem(6);
    ASSERT_TRUE(AgAdd(WorldAgent(20, 4)));
    ASSERT_TRUE(AgAdd(WorldAgent(21, 6)));
    AgFlushNotifications();
    Rec().views.clear();
    ItCliAnnounceViews();
    EXPECT_EQ(Rec().views, (std::vector<std::string>{"create 20 4", "create 21 6"}));
    AgRemove(20);
    AgRemove(21);
    AgFlushNotifications();
}

// Leaving the game takes the world's agents away while the item client still knows
// their items, then empties the item client: each item view goes once, quietly.
TEST_F(ItemMessages, LeavingTheGameRemovesWorldItemsBeforeTheirItems) {
    AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    NewItem(4);
    NewItem(5);
    ASSERT_TRUE(AgAdd(WorldAgent(20, 4)));
    ASSERT_TRUE(AgAdd(WorldAgent(21, 5)));
    AgFlushNotifications();
    Rec().views.clear();
    LogLines logs(2);
    // Puts the mission client in the game, so that there is a game to leave; the last check
    // expects it to be out again.
    MsCliGet()->instanceFlags |= MsInstInGame;
    MsCliLeaveGame();
    AgFlushNotifications();
    // The agent added last goes first. One line for each shows that emptying the item client
    // afterwards does not destroy the views again.
    EXPECT_EQ(Rec().views, (std::vector<std::string>{"destroy 21", "destroy 20"}));
    EXPECT_EQ(logs.Count("ItCliWorldItem"), 0);
    EXPECT_FALSE(AgIsIdValid(20));
    EXPECT_FALSE(ItCliIsItemValid(4));
    EXPECT_EQ(MsCliIsInGame(), 0u);
}

// Valid item messages with fields drawn from small ranges, so that they meet each
// other's items, bags and inventories; then the same stream with bytes changed.
TEST_F(ItemMessages, MutatedMessagesNeverReachAFatalCheck) {
    const CatModule* items = CatMutator::Module("item");
    ASSERT_NE(items, nullptr);
    // The fixed start value makes the same streams on each run, so a failure can be repeated.
    CatMutator mutator(0x1745);
    auto next = [&](uint32_t n) { return mutator.Next(n); };
    for (uint32_t round = 0; round < 120; ++round) {
        // Even rounds pass 0 and get valid messages, odd rounds pass 4 and get changed bytes.
        const std::vector<uint8_t> stream = mutator.Stream(*items, 40, round % 2 ? 4 : 0);
        const uint32_t seed = mutator.Seed();
        CatFeed feed;
        // The feed lives for one round only, so the item client is pointed at it here and given
        // back the fixture's connection before the round ends; otherwise it would keep a
        // connection to a destroyed feed.
        ItCliSetConnection(feed.Conn());
        const CatFeed::Outcome outcome = feed.DeliverSplit(stream.data(), stream.size(), seed);
        EXPECT_TRUE(outcome.sound);
        if (round % 3 == 0) {
            for (uint32_t k = 0; k < 8 && ItCliHasInventory(); ++k)
                if (ItCliIsItemValid(k)) ItCliMoveItem(k, -1, next(4));
        }
        // State builds up over ten rounds, so messages meet items left by earlier ones, then
        // starts empty again.
        if (round % 10 == 9) ItCliReset();
        ItCliSetConnection(feed_->Conn());
    }
}

}  // namespace
}  // namespace ittest
