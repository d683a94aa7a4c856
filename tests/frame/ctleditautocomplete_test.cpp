// The auto-complete edit over a small stand-in for the selectable frame list (the frame
// list control is built elsewhere): it answers the list messages the edit sends.
#include "frame/ctleditautocomplete/ctleditautocomplete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/key/frkey.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "support/rootfixture.h"

namespace {

struct AcStandIn {
    std::vector<std::pair<uint32_t, FrameId>> items;   // in list order
    uint32_t (*order)(FrameId, FrameId) = nullptr;
    uint32_t selected = 0;   // child id, 0 none
    void Sort() {
        if (order)
            std::stable_sort(items.begin(), items.end(),
                             [this](const auto& a, const auto& b) { return order(b.second, a.second) != 0; });
    }
};
std::map<FrameId, AcStandIn> gAcLists;

uint32_t AcListProc(const FrameMsg* msg, void* arg, void* out) {
    AcStandIn& l = gAcLists[msg->frame];
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    switch (msg->msg) {
        case 65: {
            const auto* spec = static_cast<const CtlAcItemSpec*>(arg);
            const FrameId item = FrameCreate(msg->frame, spec->style | 0x300, spec->childId, spec->proc, spec->param,
                                             nullptr);
            l.items.emplace_back(spec->childId, item);
            l.Sort();
            if (out) *static_cast<FrameId*>(out) = item;
            return 0;
        }
        case 66:
            for (size_t i = 0; i < l.items.size(); ++i)
                if (l.items[i].first == value) {
                    FrameDestroy(l.items[i].second);
                    l.items.erase(l.items.begin() + ptrdiff_t(i));
                    break;
                }
            return 0;
        case 68: {
            const auto* q = static_cast<const uintptr_t*>(arg);
            const auto mode = uint32_t(q[0]);
            const auto id = uint32_t(q[1]);
            std::vector<std::pair<uint32_t, FrameId>> order = l.items;
            if (mode == 1 || mode == 3) std::reverse(order.begin(), order.end());
            bool after = mode >= 2;
            FrameId found = 0;
            uint32_t foundId = 0;
            for (const auto& [itemId, item] : order) {
                if (after && FrameIsEnabled(item)) {
                    found = item;
                    foundId = itemId;
                    break;
                }
                if (itemId == id) after = true;
            }
            *reinterpret_cast<FrameId*>(q[2]) = found;
            *reinterpret_cast<uint32_t*>(q[3]) = foundId;
            return 0;
        }
        case 69:
            for (const auto& [id, item] : l.items)
                if (id == value) *static_cast<FrameId*>(out) = item;
            return 0;
        case 78:
            l.order = reinterpret_cast<uint32_t (*)(FrameId, FrameId)>(arg);
            l.Sort();
            return 0;
        case 79: {
            const auto* pair = static_cast<const uintptr_t*>(arg);
            for (const auto& [id, item] : l.items)
                if (id == pair[0]) FrameEnable(item, uint32_t(pair[1]));
            return 0;
        }
        case 80:
            l.selected = 0;
            return 0;
        case 81: {
            auto* answer = static_cast<uint32_t*>(out);
            answer[0] = l.selected != 0;
            answer[1] = l.selected;
            return 0;
        }
        case 82:
            l.selected = value;
            return 0;
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            if (n->code == 7) {
                l.selected = n->childId;
            } else if (n->code >= 6) {
                FrameNotifyRecord copy = *n;
                FrameNotifyParent(msg->frame, 6, &copy, nullptr);
            }
            return 0;
        }
        case FrameMsgMeasure: {
            const auto* m = static_cast<const FrameMeasureMsg*>(arg);
            m->desired[0] = m->width;
            m->desired[1] = 20.0f * float(l.items.size());
            return 0;
        }
        case FrameMsgDetach:
            gAcLists.erase(msg->frame);
            return 0;
        default:
            return 0;
    }
}

uint32_t AcSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlEditAutoCompleteProc;
        return 0;
    }
    if (msg->msg == CtlMsgAcConfig) static_cast<CtlAcConfig*>(out)->container = &AcListProc;
    return FrameCallBase(msg, arg, out);
}

class CtlEditAutoComplete : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gAcLists.clear();
        parent = FrameCreate(0, FrameStyleTopLevel, 0, nullptr, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    FrameId Edit(float y = 500) {
        const FrameId e = FrameCreate(parent, 0, 1, &AcSkinProc, nullptr, nullptr);
        FrameSetRect(e, 100, y, 300, 30);
        FrProcessPositionQueue();
        return e;
    }
    static void Set(FrameId e, const std::u16string& strings) {
        CtlEditAutoCompleteSet(e, strings.data(), uint32_t(strings.size()));
    }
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
    static AcStandIn& ListOf(FrameId e) { return gAcLists[FrameGetChild(e, 0)]; }
    FrameId parent = 0;
};

TEST_F(CtlEditAutoComplete, TypingCompletesBackspaceDoesNotUpTakesTheLast) {
    const FrameId e = Edit();
    Set(e, std::u16string(u"abbey\0Abel\0", 11));
    FrameSetFocus(e);
    EXPECT_EQ(FrameGetChild(e, 0), 0u);   // nothing typed yet
    Type(e, u"ab");
    ASSERT_NE(FrameGetChild(e, 0), 0u);
    AcStandIn& list = ListOf(e);
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(FrameGetChildId(list.items[0].second), 2u);   // 'Abel' sorts first
    EXPECT_TRUE(FrameIsEnabled(list.items[0].second) && FrameIsEnabled(list.items[1].second));
    EXPECT_EQ(Text(e), u"Abel");
    Key(e, 18);   // the selected 'el' goes, and nothing completes again
    EXPECT_EQ(Text(e), u"Ab");
    EXPECT_EQ(ListOf(e).selected, 0u);
    Key(e, 31);
    EXPECT_EQ(Text(e), u"abbey");
    EXPECT_EQ(ListOf(e).selected, 1u);
    Key(e, 28);   // past the last: the typed text comes back
    EXPECT_EQ(Text(e), u"Ab");
    EXPECT_EQ(ListOf(e).selected, 0u);
    // Clicking a suggestion takes it and closes the list.
    FrameNotifyParent(ListOf(e).items[1].second, CtlNotifySelActivate, nullptr, nullptr);
    EXPECT_EQ(Text(e), u"abbey");
    EXPECT_EQ(FrameGetChild(e, 0), 0u);
}

TEST_F(CtlEditAutoComplete, NewSetKeepsRepeatedItemsAndIds) {
    const FrameId e = Edit();
    Set(e, std::u16string(u"Abel\0Cain\0Seth\0", 15));
    FrameSetFocus(e);
    Type(e, u"x");
    ASSERT_NE(FrameGetChild(e, 0), 0u);
    std::map<uint32_t, FrameId> before;
    for (const auto& [id, item] : ListOf(e).items) before[id] = item;
    Set(e, std::u16string(u"abel\0Seth\0Enos\0", 15));
    std::map<uint32_t, FrameId> after;
    for (const auto& [id, item] : ListOf(e).items) after[id] = item;
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], before[1]);   // 'abel' is 'Abel' for the table
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after.count(2), 0u);
    EXPECT_NE(after[4], 0u);
    EXPECT_FALSE(FrameIsEnabled(after[4]));   // 'Enos' does not start with 'x'
}

TEST_F(CtlEditAutoComplete, NearTheScreensBottomTheListOpensAbove) {
    const FrameId low = Edit(10);
    Set(low, std::u16string(u"Abel\0Adam\0", 10));
    FrameSetFocus(low);
    Type(low, u"a");
    const FrameId list = FrameGetChild(low, 0);
    ASSERT_NE(list, 0u);
    FrProcessPositionQueue();
    float l[4], o[4];
    FrameGetOuterRect(l, list);
    FrameGetOuterRect(o, low);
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
    EXPECT_FLOAT_EQ(l[3], o[1]);
}

}  // namespace
