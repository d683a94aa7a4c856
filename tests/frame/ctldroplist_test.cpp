/*
 * Drives a drop-down control by key, mouse and selection messages and checks its selected index,
 * whether it is open, and what it reports to its parent. The fixture's parent frame runs
 * DropParentProc, which stores notifications in gDropNotes, and Take empties that record so the
 * next check sees just what came after. Item texts arrive some time after the items are added, so
 * tests call Settle before they rely on them. Popup rectangles are read after
 * FrProcessPositionQueue has placed the popup.
 */
#include "frame/ctldroplist/ctldroplist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ctllist/ctllist.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "support/ctllistfixture.h"
#include "support/fatal.h"

namespace {

struct DropNote {
    uint32_t code;
    intptr_t arg;
    bool operator==(const DropNote&) const = default;
};
std::vector<DropNote> gDropNotes;

// Codes seen here are 8 on opening, 6 with the new index on a selection made by key or click, and
// 7 on closing. Codes under 6 are left out of the record, and every message still goes on to the
// base.
uint32_t DropParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code >= 6) gDropNotes.push_back({n->code, reinterpret_cast<intptr_t>(n->arg)});
    }
    return FrameCallBase(msg, arg, out);
}

// Answers 1 when a belongs after b and 0 otherwise, equal texts included: "Charlie" against
// "Alpha" gives 1. The lengths are ignored, so both texts must end in a null.
uint32_t DropAlphabetical(const char16_t* a, uint32_t, const char16_t* b, uint32_t) {
    return std::u16string(a) > std::u16string(b) ? 1 : 0;
}

class CtlDropList : public CtlListTextTest {
protected:
    void SetUp() override {
        CtlListTextTest::SetUp();
        gDropNotes.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &DropParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    FrameId Drop(uint32_t style, std::initializer_list<const char16_t*> items, float y = 500) {
        const FrameId d = FrameCreate(parent, style, 1, &CtlDropListProc, nullptr, nullptr);
        FrameSetRect(d, 100, y, 200, 20);
        for (const char16_t* item : items) CtlDropListAddItem(d, Text(item), 0);
        Settle();
        return d;
    }
    // Goes straight to the control's handler, whatever has the focus. The result is 1 when the
    // control used the key and 0 when it did not.
    static uint32_t Key(FrameId d, uint32_t code) {
        FrKeyMsg k{code, 0, 0};
        return FrameHandlerSend(d, FrameMsgKeyDown, &k, nullptr);
    }
    static std::u16string ItemText(FrameId d, int32_t index) {
        char16_t buffer[32] = {};
        CtlDropListGetItemText(d, index, 32, buffer);
        return buffer;
    }
    static std::vector<DropNote> Take() {
        std::vector<DropNote> out;
        out.swap(gDropNotes);
        return out;
    }
    FrameId parent = 0;
};

TEST_F(CtlDropList, ArrowKeys) {
    const FrameId d = Drop(0, {u"One", u"Two", u"Three"});
    EXPECT_EQ(CtlQueryArgMsg70(d), -1);
    EXPECT_EQ(Key(d, 31), 0u);   // Up while closed reaches the base
    EXPECT_EQ(Key(d, 29), 0u);
    EXPECT_FALSE(CtlDropListIsOpen(d));
    EXPECT_EQ(Key(d, 28), 1u);   // Down while closed opens
    EXPECT_TRUE(CtlDropListIsOpen(d));
    EXPECT_EQ(Take(), (std::vector<DropNote>{{8, 0}}));
    // From -1 the four presses go to 0, 1, 2 and 2 again. The last is still used up, but with no
    // change of index there is no fourth note.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Key(d, 28), 1u);
    EXPECT_EQ(CtlQueryArgMsg70(d), 2);   // the last one stays
    EXPECT_EQ(Take(), (std::vector<DropNote>{{6, 0}, {6, 1}, {6, 2}}));
    EXPECT_EQ(CtlListGetSelected(FrameGetChild(d, 0)), 2);   // highlighted in the popup
    Key(d, 31);
    EXPECT_EQ(CtlQueryArgMsg70(d), 1);
    EXPECT_EQ(Key(d, 9), 1u);   // Escape closes
    EXPECT_FALSE(CtlDropListIsOpen(d));
    EXPECT_EQ(Take(), (std::vector<DropNote>{{6, 1}, {7, 0}}));
    EXPECT_EQ(Key(d, 9), 0u);
}

// B then E within a second: the first item beginning with "be" in any case; the buffer
// empties a second after the last key.
TEST_F(CtlDropList, TypeAhead) {
    const FrameId d = Drop(CtlDropListStyleTypeAhead, {u"Alpha", u"Bravo", u"Berry", u"bell"});
    CtlDropListOpen(d);
    EXPECT_TRUE(FrameHasFocus(d));
    Key(d, 'B');
    EXPECT_EQ(CtlQueryArgMsg70(d), 1);
    FrAdvanceTimers(0.5f);
    Key(d, 'E');
    EXPECT_EQ(CtlQueryArgMsg70(d), 2);
    // The last key restarts the second, so the buffer still holds "BE" and L makes it "BEL", which
    // fits "bell". Counted from the first key it would be empty by now.
    FrAdvanceTimers(0.7f);   // 1.2 s after the first key, 0.7 s after the last
    Key(d, 'L');
    EXPECT_EQ(CtlQueryArgMsg70(d), 3);
    FrAdvanceTimers(0.5f);
    // 0.5 + 0.51 puts 1.01 s after L, so A starts a new search and finds "Alpha".
    FrAdvanceTimers(0.51f);
    Key(d, 'A');
    EXPECT_EQ(CtlQueryArgMsg70(d), 0);
    // Closed, the letters go on to the base.
    CtlDropListClose(d);
    EXPECT_EQ(Key(d, 'B'), 0u);
    EXPECT_EQ(CtlQueryArgMsg70(d), 0);
}

// An item added with 65 is in the popup, but clicking it selects nothing; a
// selectable row clicked becomes the selection and closes the popup.
TEST_F(CtlDropList, UnselectableItemsAndClicks) {
    const FrameId d = Drop(0, {u"One", u"Two"});
    CtlDropListAddDisabledItem(d, Text(u"Off"), 3);
    Settle();
    CtlDropListOpen(d);
    const FrameId popup = FrameGetChild(d, 0);
    ASSERT_TRUE(popup);
    FrProcessPositionQueue();
    FrContentUpdate(0);
    EXPECT_EQ(CtlListGetRowCount(popup), 3u);
    float outer[4];
    FrameGetOuterRect(outer, popup);
    const float rowHeight = (outer[3] - outer[1]) / 3;
    auto mouse = [&](uint32_t msg, int32_t row, uint32_t held) {
        // y runs upward from the popup's lower edge while row 0 is on top. With three rows in a
        // height of 60, row 2 is pressed at 60 - 20 * 2.5 = 10.
        FrMouseMsg m{0, 0, 10, (outer[3] - outer[1]) - rowHeight * (float(row) + 0.5f), 1, held, 0};
        FrameHandlerSend(popup, msg, &m, nullptr);
    };
    // Drops the note from opening, so the empty check below is about the click alone.
    Take();
    mouse(FrameMsgPointerMoved, 2, 0);
    mouse(FrameMsgButtonDown, 2, 1);
    mouse(FrameMsgButtonUp, 2, 0);
    EXPECT_EQ(CtlQueryArgMsg70(d), -1);
    EXPECT_TRUE(Take().empty());
    mouse(FrameMsgPointerMoved, 1, 0);
    mouse(FrameMsgButtonDown, 1, 1);
    mouse(FrameMsgButtonUp, 1, 0);
    EXPECT_EQ(CtlQueryArgMsg70(d), 1);
    EXPECT_FALSE(CtlDropListIsOpen(d));
    EXPECT_EQ(Take(), (std::vector<DropNote>{{6, 1}, {7, 0}}));
    // The 3 given when "Off" was added comes back for index 2; index 3 is past the end and fatal.
    EXPECT_EQ(CtlQueryPairMsg72(d, 2), 3u);
    EXPECT_FATAL(CtlQueryPairMsg72(d, 3), "");
}

TEST_F(CtlDropList, PopupOpensAboveNearTheBottom) {
    const FrameId low = Drop(0, {u"One", u"Two"}, 5);
    const FrameId high = Drop(0, {u"One", u"Two"}, 500);
    // One popup at a time: the engine closes the other.
    float popup[4], drop[4];
    CtlDropListOpen(low);
    FrProcessPositionQueue();
    FrameGetOuterRect(popup, FrameGetChild(low, 0));
    FrameGetOuterRect(drop, low);
    // With y growing upward, index 1 is the lower edge and 3 the upper. At y 5 there is no room
    // below, so the popup stands on the control's upper edge; at 500 it hangs from the lower one.
    EXPECT_FLOAT_EQ(popup[1], drop[3]);
    EXPECT_GT(popup[3], popup[1]);
    CtlDropListOpen(high);
    FrProcessPositionQueue();
    EXPECT_FALSE(CtlDropListIsOpen(low));
    FrameGetOuterRect(popup, FrameGetChild(high, 0));
    FrameGetOuterRect(drop, high);
    EXPECT_FLOAT_EQ(popup[3], drop[1]);
    EXPECT_FLOAT_EQ(popup[0], drop[0]);
}

TEST_F(CtlDropList, SelectingEmptyAndSorting) {
    const FrameId empty = Drop(0, {});
    FrameSendMsg(empty, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{-1}), nullptr);
    EXPECT_EQ(CtlQueryArgMsg70(empty), -1);
    EXPECT_EQ(CtlQueryArgMsg68(empty), 0u);

    // Sorting keeps the selected item selected, wherever it goes.
    const FrameId d = Drop(0, {u"Charlie", u"Alpha", u"Bravo"});
    FrameSendMsg(d, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{0}), nullptr);
    FrameSendMsg(d, CtlMsgDropSort, reinterpret_cast<void*>(&DropAlphabetical), nullptr);
    EXPECT_EQ(ItemText(d, 0), u"Alpha");
    EXPECT_EQ(ItemText(d, 2), u"Charlie");
    // "Charlie" moves from 0 to 2, and to 3 once "Able" is sorted in ahead of it.
    EXPECT_EQ(CtlQueryArgMsg70(d), 2);
    // A new item sorts in as its text arrives.
    CtlDropListAddItem(d, Text(u"Able"), 0);
    Settle();
    EXPECT_EQ(ItemText(d, 0), u"Able");
    EXPECT_EQ(CtlQueryArgMsg70(d), 3);
    // Neither selecting by message nor an index shifted by sorting is reported to the parent.
    EXPECT_TRUE(Take().empty());
}

}  // namespace
