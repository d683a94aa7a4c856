// The auto-complete edit with its default list: a scroll view holding a selectable frame
// list of selectable texts.
#include "frame/ctleditautocomplete/ctleditautocomplete.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/ctlview/ctlview.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/rootfixture.h"

namespace {

// Each test gets a top-level parent of 1000 by 1000. The edit box is made per test, because its
// height on the screen decides which way the list opens.
class CtlEditAutoComplete : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, nullptr, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    // y is the bottom edge, since y grows upwards. The queue is processed so that the edit's
    // rectangle is settled before the list is placed against it.
    FrameId Edit(float y = 500) {
        const FrameId e = FrameCreate(parent, 0, 1, &CtlEditAutoCompleteProc, nullptr, nullptr);
        FrameSetRect(e, 100, y, 300, 30);
        FrProcessPositionQueue();
        return e;
    }
    // The strings lie one after another, each ended by a zero, and the size counts those zeros:
    // "abbey", "Abel" and "Cain" make 6 + 5 + 5 = 16. Callers must give the literal's length, or
    // the string would stop at the first zero.
    static void Set(FrameId e, const std::u16string& strings) {
        CtlEditAutoCompleteSet(e, strings.data(), uint32_t(strings.size()));
    }
    // Sends characters straight to the edit's handler, with no key-down before them.
    static void Type(FrameId e, const std::u16string& s) {
        for (char16_t c : s) {
            uint32_t words[3] = {c, 0, 0};
            FrameHandlerSend(e, FrameMsgChar, words, nullptr);
        }
    }
    static void Key(FrameId e, uint32_t code) {
        FrKeyMsg k{code, 0, 0};
        FrameHandlerSend(e, FrameMsgKeyDown, &k, nullptr);
    }
    static std::u16string Text(FrameId e) {
        char16_t buffer[64];
        CtlEditGetText(e, 64, buffer);
        return buffer;
    }
    // The list exists only while suggestions are open, so 0 means closed. Child 0 is the scroll
    // view, and the list is its content.
    static FrameId List(FrameId e) {
        const FrameId view = FrameGetChild(e, 0);
        return view ? CtlViewGetContent(view) : 0;
    }
    // The enabled items in list order, as child id to frame.
    static std::vector<std::pair<uint32_t, FrameId>> Enabled(FrameId list) {
        std::vector<std::pair<uint32_t, FrameId>> out;
        FrameId item = 0;
        uint32_t id = 0;
        // Each step searches on from the id found last; the loop ends when the search hands back
        // frame 0.
        CtlFrameListFindEnabledItem(list, CtlListFirst, 0, &item, &id);
        while (item) {
            out.emplace_back(id, item);
            CtlFrameListFindEnabledItem(list, CtlListAfter, id, &item, &id);
        }
        return out;
    }
    // 0 can stand for no selection because the ids given to suggestions start at 1.
    static uint32_t Selected(FrameId list) {
        uint32_t id = 0;
        return CtlFrameListGetSelection(list, &id) ? id : 0;
    }
    FrameId parent = 0;
};

TEST_F(CtlEditAutoComplete, TypingCompletesBackspaceDoesNotUpTakesTheLast) {
    const FrameId e = Edit();
    Set(e, std::u16string(u"abbey\0Abel\0Cain\0", 16));
    FrameSetFocus(e);
    EXPECT_EQ(FrameGetChild(e, 0), 0u);   // nothing typed yet
    Type(e, u"ab");
    const FrameId list = List(e);
    ASSERT_NE(list, 0u);
    // Ids follow the order in the set, so abbey is 1, Abel 2 and Cain 3. Matching ignores case,
    // and Cain is left out because it is disabled, not because it is gone.
    const auto shown = Enabled(list);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 2u);   // 'Abel' sorts first
    EXPECT_EQ(shown[1].first, 1u);
    // The suggestion replaces the typed letters too, so "ab" takes the capital of "Abel". That is
    // why "Ab" is left after the next key.
    EXPECT_EQ(Text(e), u"Abel");
    Key(e, 18);   // the selected 'el' goes, and nothing completes again
    EXPECT_EQ(Text(e), u"Ab");
    EXPECT_EQ(Selected(list), 0u);
    Key(e, 31);   // Up without a selection: the last enabled suggestion
    EXPECT_EQ(Text(e), u"abbey");
    EXPECT_EQ(Selected(list), 1u);
    Key(e, 28);   // past the last: the typed text comes back
    EXPECT_EQ(Text(e), u"Ab");
    EXPECT_EQ(Selected(list), 0u);
    Key(e, 28);
    EXPECT_EQ(Text(e), u"Abel");
    EXPECT_EQ(Selected(list), 2u);
    // Taking a suggestion sets the text and closes the list.
    FrameNotifyParent(shown[1].second, CtlNotifySelActivate, nullptr, nullptr);
    EXPECT_EQ(Text(e), u"abbey");
    EXPECT_EQ(FrameGetChild(e, 0), 0u);
}

TEST_F(CtlEditAutoComplete, NewSetKeepsRepeatedItemsAndIds) {
    const FrameId e = Edit();
    Set(e, std::u16string(u"Abel\0Cain\0Seth\0", 15));
    FrameSetFocus(e);
    // No name starts with x, yet the list still opens with its items disabled, so all three frames
    // can be fetched by id.
    Type(e, u"x");
    const FrameId list = List(e);
    ASSERT_NE(list, 0u);
    std::map<uint32_t, FrameId> before;
    for (uint32_t id = 1; id <= 3; ++id) before[id] = CtlFrameListGetItem(list, id);
    // Abel and Seth keep ids 1 and 3, and Cain's frame goes. Enos gets 4, not the freed 2, so an
    // old id never comes to mean another string here.
    Set(e, std::u16string(u"abel\0Seth\0Enos\0", 15));
    EXPECT_EQ(CtlFrameListGetItem(list, 1), before[1]);   // 'abel' is 'Abel' for the table
    EXPECT_EQ(CtlFrameListGetItem(list, 3), before[3]);
    EXPECT_EQ(CtlFrameListGetItem(list, 2), 0u);
    const FrameId enos = CtlFrameListGetItem(list, 4);
    ASSERT_NE(enos, 0u);
    EXPECT_FALSE(FrameIsEnabled(enos));   // 'Enos' does not start with 'x'
}

TEST_F(CtlEditAutoComplete, NearTheScreensBottomTheListOpensAbove) {
    // The edit covers 10 to 40, leaving 10 units below it, too few for the list.
    const FrameId low = Edit(10);
    Set(low, std::u16string(u"Abel\0Adam\0", 10));
    FrameSetFocus(low);
    Type(low, u"a");
    const FrameId view = FrameGetChild(low, 0);
    ASSERT_NE(view, 0u);
    FrProcessPositionQueue();
    float l[4], o[4];
    FrameGetOuterRect(l, view);
    FrameGetOuterRect(o, low);
    // Rectangles are left, bottom, right, top: the list's bottom edge rests on the edit's top.
    EXPECT_FLOAT_EQ(l[1], o[3]);
    FrameSetFocus(0);
    EXPECT_EQ(FrameGetChild(low, 0), 0u);   // focus loss closes it
    FrameDestroy(low);
    const FrameId high = Edit(500);
    Set(high, std::u16string(u"Abel\0", 5));
    FrameSetFocus(high);
    Type(high, u"a");
    FrProcessPositionQueue();
    FrameGetOuterRect(l, FrameGetChild(high, 0));
    FrameGetOuterRect(o, high);
    // With room below, the list's top edge meets the edit's bottom instead.
    EXPECT_FLOAT_EQ(l[3], o[1]);
}

}  // namespace
