/*
 * Exercises a list that stacks child frames, and its selectable variant, and judges both by what
 * can be seen from outside: item rectangles, sibling order, what the parent hears and what the
 * items are told. The parent and item procedures write to shared logs, which a test empties before
 * the step it wants to check. Item sizes and sort keys come from tables filled as items are added,
 * so a test can change either and ask for a new layout or order. Rectangles are settled only once
 * the position queue has been processed, so that must happen before they are read.
 */
#include "frame/ctlframelist/ctlframelist.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "frame/ctldef/ctldef.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/fatal.h"
#include "support/measured.h"
#include "support/rootfixture.h"

namespace {

// What the list's parent heard, and what items were told.
struct FlNote {
    uint32_t code;
    uintptr_t value;   // 6: the item's own code; 7, 8: the child id
    bool operator==(const FlNote&) const = default;
};
std::vector<FlNote> gFlNotes;
// 64 tells an item it is no longer selected, 65 that it is.
std::vector<std::pair<uint32_t, uint32_t>> gFlItemMsgs;   // {child id, 64 or 65}
std::map<uint32_t, int> gFlKeys;                          // sort keys by child id
// Counts calls of the order procedure, which shows whether a sort took place at all.
int gFlCompares = 0;

// Code 6 wraps an item's own notification, so its argument is a second record whose code is kept.
// Above 6 the argument is the child id itself, carried in the pointer, and must not be followed.
// Lower codes are left out.
uint32_t FlParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code == CtlListNotifyItem) gFlNotes.push_back({6, static_cast<const FrameNotifyRecord*>(n->arg)->code});
        else if (n->code > 6) gFlNotes.push_back({n->code, reinterpret_cast<uintptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

// Logs the two selection messages and ends them there; the rest goes to the measured procedure,
// which answers with the size from the table.
uint32_t FlItemProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgItemUnselected || msg->msg == CtlMsgItemSelected) {
        gFlItemMsgs.emplace_back(FrameGetChildId(msg->frame), msg->msg);
        return 0;
    }
    return MeasuredProc(msg, arg, out);
}

// Returns 1 only if a must come after b. Equal keys give 0, so how ties fall is up to the list.
uint32_t FlLargerAfter(FrameId a, FrameId b) {
    ++gFlCompares;
    return gFlKeys[FrameGetChildId(a)] > gFlKeys[FrameGetChildId(b)] ? 1 : 0;
}

class CtlFrameList : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gFlNotes.clear();
        gFlItemMsgs.clear();
        gFlKeys.clear();
        gFlCompares = 0;
        MeasuredSizes().clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &FlParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // Also makes the new list the one that Add, Order and the selection helpers work on. It covers
    // 100 to 300 across and 100 to 200 upwards, so stacking starts at 200.
    FrameId List(uint32_t style = 0, FrameProc proc = &CtlFrameListProc) {
        list = FrameCreate(parent, style, 1, proc, nullptr, nullptr);
        FrameSetRect(list, 100, 100, 200, 100);
        FrProcessPositionQueue();
        return list;
    }
    FrameId Add(uint32_t id, float height = 10, int key = 0) {
        // The key must be in place before the item is added, because a list with an order
        // procedure compares it at once. The size can wait, as it is stored by frame and read at
        // layout.
        gFlKeys[id] = key;
        const FrameId item = CtlFrameListAdd(list, 0, id, &FlItemProc, nullptr);
        MeasuredSizes()[item] = {50, height};
        return item;
    }
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> ids;
        // The list keeps its order in the sibling chain itself, so walking the chain gives the
        // item order, disabled items included.
        for (FrameId c = FrameGetRelative(list, FrRelCreatedFirst, 0); c; c = FrameGetRelative(list, FrRelCreatedNext, c))
            ids.push_back(FrameGetChildId(c));
        return ids;
    }
    static float Bottom(FrameId f) { return Outer(f)[1]; }
    // Swapping hands over the log and leaves it empty, so the next call returns only what came
    // after this one.
    static std::vector<FlNote> Take() {
        std::vector<FlNote> out;
        out.swap(gFlNotes);
        return out;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> TakeItemMsgs() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        out.swap(gFlItemMsgs);
        return out;
    }
    FrameId parent = 0, list = 0;
};

TEST_F(CtlFrameList, StacksItemsFromTheTop) {
    List();
    const FrameId a = Add(1, 10), b = Add(2, 20), c = Add(3, 30);
    FrProcessPositionQueue();
    // In the list 100 high at y 100: 90, 70 and 40 inside it.
    EXPECT_EQ(Outer(a), (std::vector<float>{100, 190, 300, 200}));
    // Heights of 10, 20 and 30 are taken off the top edge in turn: 200 - 10 = 190, then 170, then
    // 140.
    EXPECT_EQ(Bottom(b), 170);
    EXPECT_EQ(Bottom(c), 140);
    float r[4];
    CtlFrameListGetItemRect(list, 2, r);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{100, 170, 300, 190}));
    float size[2];
    // The list takes the offered width of 300, and its height is the sum 10 + 20 + 30.
    FrameMeasure(size, list, 300, 0);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{300, 60}));

    // A disabled item keeps its place and leaves the stacking; enabling re-lays at once.
    CtlFrameListEnableItem(list, 2, 0);
    FrProcessPositionQueue();
    EXPECT_EQ(Bottom(b), 170);
    // With item 2 out of the stack, item 3 follows item 1 directly: 190 - 30 = 160.
    EXPECT_EQ(Bottom(c), 160);
    EXPECT_EQ(CtlQueryMsg72(list, 2), 0u);
    CtlFrameListEnableItem(list, 2, 1);
    FrProcessPositionQueue();
    EXPECT_EQ(Bottom(c), 140);
}

TEST_F(CtlFrameList, KeepDisabledAndWidestStyles) {
    // The first style keeps disabled items in the stack; the second reports the widest item's
    // width instead of the width offered, which makes an empty list 0 wide.
    List(CtlListStyleKeepDisabled | CtlListStyleWidest);
    float size[2];
    FrameMeasure(size, list, 300, 0);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{0, 0}));
    Add(1, 10);
    const FrameId b = Add(2, 20);
    // The widest item is the one disabled below, so the width of 80 shows that it is measured as
    // well as stacked.
    MeasuredSizes()[b] = {80, 20};
    const FrameId c = Add(3, 30);
    CtlFrameListEnableItem(list, 2, 0);
    FrProcessPositionQueue();
    EXPECT_EQ(Bottom(c), 140);
    FrameMeasure(size, list, 300, 0);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{80, 60}));
}

TEST_F(CtlFrameList, EmptyListMeasuresTheAvailableWidthAndSaysEmpty) {
    List();
    float size[2];
    FrameMeasure(size, list, 300, 0);
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{300, 0}));
    EXPECT_EQ(CtlQueryMsg71(list), 1u);
    Add(4);
    EXPECT_EQ(CtlQueryMsg71(list), 0u);
    // Message 64 removes every item, after which the list calls itself empty again.
    CtlSendMsg64(list);
    EXPECT_EQ(CtlQueryMsg71(list), 1u);
}

TEST_F(CtlFrameList, OrderProcedureKeepsEqualItemsInArrivalOrder) {
    List();
    // Set while the list is empty, so each item is put in its place as it arrives.
    CtlSendMsg78(list, reinterpret_cast<uintptr_t>(&FlLargerAfter));
    Add(1, 10, 5);
    Add(2, 10, 3);
    Add(3, 10, 4);
    Add(4, 10, 3);
    // An item goes in front of those with an equal key when it is inserted: item 4 stands before
    // item 2, both with key 3.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{4, 2, 3, 1}));   // 3, 3, 4, 5 with the second 3 first
    FrProcessPositionQueue();
    EXPECT_EQ(Bottom(CtlFrameListGetItem(list, 4)), 190);

    // Re-keying one item and placing it alone.
    gFlKeys[4] = 9;
    // Changing a key moves nothing by itself; message 75 takes the one item and finds its place
    // anew. With key 9, item 4 goes behind item 1, whose key is 5.
    CtlSendMsg75(list, 4);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 3, 1, 4}));
    gFlKeys[1] = 0;
    CtlSendMsg75(list, 1);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST_F(CtlFrameList, SettingTheSameOrderTwiceSortsOnce) {
    List();
    const int keys[] = {7, 1, 7, 3, 9, 0, 3, 3, 8, 2, 7};
    for (uint32_t i = 0; i < 11; ++i) Add(i + 1, 10, keys[i]);
    // These items came in without an order procedure, so setting one has to sort the whole list.
    CtlSendMsg78(list, reinterpret_cast<uintptr_t>(&FlLargerAfter));
    // Unlike single insertion, the full sort leaves equal keys as they stood: 4, 7, 8 for key 3
    // and 1, 3, 11 for key 7.
    EXPECT_EQ(Order(), (std::vector<uint32_t>{6, 2, 10, 4, 7, 8, 1, 3, 11, 9, 5}));
    const int compares = gFlCompares;
    EXPECT_GT(compares, 0);
    CtlSendMsg78(list, reinterpret_cast<uintptr_t>(&FlLargerAfter));
    // Setting the procedure already in use costs no comparison, so callers may repeat it freely.
    EXPECT_EQ(gFlCompares, compares);
    CtlSendMsg78(list, 0);   // null keeps the order
    // With no order procedure set, items can be placed by hand and stay put: item 5 goes to the
    // front and item 6 behind item 9.
    CtlFrameListMoveItem(list, 5, CtlListFirst, 0);
    CtlFrameListMoveItem(list, 6, CtlListAfter, 9);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 2, 10, 4, 7, 8, 1, 3, 11, 9, 6}));
    CtlSendMsg74(list);   // no order procedure: nothing moves
    EXPECT_EQ(Order().front(), 5u);
    EXPECT_EQ(gFlCompares, compares);
}

TEST_F(CtlFrameList, FindsItemsAndSkipsDisabledOnes) {
    List();
    for (uint32_t id : {1u, 2u, 3u, 4u}) Add(id);
    CtlFrameListEnableItem(list, 2, 0);
    CtlFrameListEnableItem(list, 4, 0);
    struct Case {
        bool enabledOnly;
        uint32_t mode, from, want;
    };
    const Case cases[] = {
        {false, CtlListAfter, 1, 2}, {false, CtlListBefore, 3, 2}, {false, CtlListFirst, 0, 1},
        {false, CtlListLast, 0, 4},  {true, CtlListAfter, 1, 3},   {true, CtlListLast, 0, 3},
        {true, CtlListAfter, 3, 0},  {false, CtlListAfter, 4, 0},
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that both results are written, including the zeros when nothing
        // is found.
        FrameId item = 99;
        uint32_t id = 99;
        if (c.enabledOnly) CtlFrameListFindEnabledItem(list, c.mode, c.from, &item, &id);
        else CtlFrameListFindItem(list, c.mode, c.from, &item, &id);
        EXPECT_EQ(id, c.want) << c.mode << " " << c.from;
        // For a wanted id of 0 this looks up an id no item has, so the frame must be 0 as well.
        EXPECT_EQ(item, CtlFrameListGetItem(list, c.want));
    }
    FrameId item;
    // An unknown mode, or an id the list does not hold, ends the program; it is not reported as
    // nothing found. Callers must pass ids that exist.
    EXPECT_FATAL(CtlFrameListFindItem(list, 7, 1, &item, nullptr), "");
    EXPECT_FATAL(CtlFrameListFindItem(list, CtlListAfter, 42, &item, nullptr), "");
    EXPECT_FATAL(CtlSendMsg66(list, 42), "");
}

TEST_F(CtlFrameList, ItemNotificationsReachTheParentAsSix) {
    List();
    const FrameId a = Add(1);
    FrameNotifyParent(a, 12, nullptr, nullptr);
    EXPECT_EQ(Take(), (std::vector<FlNote>{{6, 12}}));
}

class CtlFrameListSel : public CtlFrameList {
protected:
    // Adding items can already cause notes, so both logs are emptied and the test starts from
    // silence.
    void Sel(uint32_t style) {
        List(style, &CtlFrameListSelectableProc);
        for (uint32_t id : {1u, 2u, 3u}) Add(id);
        Take();
        TakeItemMsgs();
    }
    uint32_t Selected() const {
        uint32_t id = 0;
        return CtlFrameListGetSelection(list, &id) ? id : 0;
    }
};

TEST_F(CtlFrameListSel, RemovingTheSelectedItemMovesTheSelection) {
    Sel(CtlListStyleMoveSelection);
    CtlSendMsg82(list, 2);
    EXPECT_EQ(Take(), (std::vector<FlNote>{{8, 2}}));
    EXPECT_EQ(TakeItemMsgs(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 65}}));
    CtlSendMsg66(list, 2);   // the middle: the third takes it
    EXPECT_EQ(Selected(), 3u);
    // The old item's loss is reported before the new item's gain, and the items are told in the
    // same order.
    EXPECT_EQ(Take(), (std::vector<FlNote>{{7, 2}, {8, 3}}));
    EXPECT_EQ(TakeItemMsgs(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 64}, {3, 65}}));
    CtlSendMsg66(list, 3);   // the last: the one before it
    EXPECT_EQ(Selected(), 1u);
    CtlSendMsg66(list, 1);   // the only one: cleared
    EXPECT_EQ(Selected(), 0u);
    // Holds the last two removals together: 3 gives way to 1, then 1 goes with nothing left to
    // follow it.
    EXPECT_EQ(Take(), (std::vector<FlNote>{{7, 3}, {8, 1}, {7, 1}}));
}

TEST_F(CtlFrameListSel, WithoutMoveStyleLeavingClearsAndDisabledItemsAreSkipped) {
    Sel(0);
    CtlSendMsg82(list, 1);
    // Disabling counts as leaving the list. Without the move style the selection is cleared and no
    // neighbour takes it.
    CtlFrameListEnableItem(list, 1, 0);
    EXPECT_EQ(Selected(), 0u);
    // Destroying the parent takes the first list along, and the log is cleared of whatever that
    // caused. The second half then starts on a new parent.
    FrameDestroy(parent);
    gFlNotes.clear();
    parent = FrameCreate(0, FrameStyleTopLevel, 0, &FlParentProc, nullptr, nullptr);
    FrameSetRect(parent, 0, 0, 1000, 1000);
    Sel(CtlListStyleMoveSelection);
    CtlFrameListEnableItem(list, 2, 0);
    CtlSendMsg82(list, 1);
    Take();
    CtlSendMsg66(list, 1);   // skips the disabled second
    EXPECT_EQ(Selected(), 3u);
    // Selecting a disabled item is a fatal error, so callers must check or enable it first.
    EXPECT_FATAL(CtlSendMsg82(list, 2), "");
}

TEST_F(CtlFrameListSel, ItemRequestsAndTheFirstItemStyle) {
    List(CtlListStyleSelectFirst, &CtlFrameListSelectableProc);
    Add(5);
    // The first item added is selected without being asked for; adding the second leaves that
    // choice alone.
    EXPECT_EQ(Selected(), 5u);
    const FrameId b = Add(6);
    EXPECT_EQ(Selected(), 5u);
    Take();
    TakeItemMsgs();
    // An item does not select itself: it asks through a notification to its parent, and the list
    // makes the change.
    FrameNotifyParent(b, CtlItemAskSelect, nullptr, nullptr);
    EXPECT_EQ(Selected(), 6u);
    Take();
    TakeItemMsgs();
    // Asking for the selection it has: no messages at all.
    FrameNotifyParent(b, CtlItemAskSelect, nullptr, nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(TakeItemMsgs().empty());
    FrameNotifyParent(b, CtlItemAskDeselect, nullptr, nullptr);
    EXPECT_EQ(Selected(), 0u);
    EXPECT_EQ(Take(), (std::vector<FlNote>{{7, 6}}));
    CtlSendMsg82(list, 5);
    // Message 80 clears the selection but leaves the items in the list.
    CtlSendMsg80(list);
    EXPECT_EQ(Selected(), 0u);
}

// A selected item destroyed directly leaves a stale selection; clearing it later sends
// nothing to the dead item and still tells the parent.
TEST_F(CtlFrameListSel, SelectedItemDestroyedDirectlyIsClearedWithoutAMessage) {
    Sel(CtlListStyleMoveSelection);
    CtlSendMsg82(list, 2);
    Take();
    TakeItemMsgs();
    // Goes around the list's own removal message, so the move style does not act and no neighbour
    // is selected.
    FrameDestroy(CtlFrameListGetItem(list, 2));
    CtlSendMsg80(list);
    EXPECT_TRUE(TakeItemMsgs().empty());
    EXPECT_EQ(Take(), (std::vector<FlNote>{{7, 2}}));
    // A new selection after a stale one: only the new item hears.
    CtlSendMsg82(list, 3);
    FrameDestroy(CtlFrameListGetItem(list, 3));
    CtlSendMsg82(list, 1);
    // Item 3 heard that it was selected before it died. Had the list written to it afterwards, a
    // {3, 64} would stand between these two.
    EXPECT_EQ(TakeItemMsgs(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 65}, {1, 65}}));
    CtlSendMsg64(list);
    EXPECT_EQ(Selected(), 0u);
}

}  // namespace

// Stands outside the unnamed namespace but can still use its fixture and helpers, whose names are
// visible to the end of the file.
TEST_F(CtlFrameListSel, AnAdoptedItemKeepsItselfTakesItsPlaceAndItsFormerListLetsGo) {
    Sel(CtlListStyleMoveSelection);
    // Kept because the member is pointed at the new list below, and back again for the last
    // checks.
    const FrameId former = list;
    const FrameId moved = CtlFrameListGetItem(former, 2);
    CtlSendMsg82(former, 2);
    // The new list orders its items by key; the arrival goes between the two there.
    const FrameId next = FrameCreate(parent, 0, 2, &CtlFrameListSelectableProc, nullptr, nullptr);
    FrameSetRect(next, 400, 100, 200, 100);
    FrameSendMsg(next, CtlMsgListSetOrder, reinterpret_cast<void*>(&FlLargerAfter), nullptr);
    list = next;
    Add(10, 10, 1);
    Add(30, 10, 3);
    // Filed under 20, the id the item will have after the move, since the order procedure looks
    // keys up by current child id. It must be there before the adoption, which sorts the item in.
    gFlKeys[20] = 2;
    FrProcessPositionQueue();
    Take();
    TakeItemMsgs();

    CtlFrameListAdopt(next, moved, 20);
    FrProcessPositionQueue();
    // The same frame under a new id: it was moved, not made again, so handles to it stay valid.
    EXPECT_EQ(CtlFrameListGetItem(next, 20), moved);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{10, 20, 30}));
    // Laid out in its new place, at its measured height (what its procedure answers).
    EXPECT_EQ(Outer(moved), (std::vector<float>{400, 180, 600, 190}));
    // The former list let go of it: its selection moved on, the rest closed up.
    list = former;
    EXPECT_EQ(CtlFrameListGetItem(former, 2), 0u);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 3}));
    // Adoption counts as removal for the former list, so its move style passes the selection from
    // item 2 to item 3.
    EXPECT_EQ(Selected(), 3u);
    // Item 3 has moved up into the gap: 200 - 10 - 10 = 180.
    EXPECT_EQ(Bottom(CtlFrameListGetItem(former, 3)), 180);
}
