// The key-binding page: moving a key between actions, the capture field's handling of
// Backspace, Escape, Return, Tab and key 116, and when default and undo are offered.
#include "ui/options/optkey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlview/ctlview.h"
#include "frame/key/frkey.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"

namespace {

// Values the field reported to its parent, in order of arrival. The frame procedure is a plain
// function with no test object at hand, so it records here, and SetUp empties the list before each
// test.
std::vector<int32_t> g_optKeyCaptured;

uint32_t OptKeyParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg != FrameMsgNotifyParent) return 0;
    const auto* note = static_cast<const FrameNotifyRecord*>(arg);
    if (note->code == OptKeyNotifyCaptured)
        g_optKeyCaptured.push_back(int32_t(reinterpret_cast<intptr_t>(note->arg)));
    return 0;
}

// Answers only the playback question; every other member of the host keeps its value-initialized
// state.
PrefHost OptKeyPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return true; };
    return host;
}
// PrefSetHost is given this object's address, so it lives at namespace scope and outlasts each
// test.
const PrefHost kOptKeyPrefHost = OptKeyPrefHost();

class OptKeyTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefSetHost(&kOptKeyPrefHost);
        PrefLoad();
        // Comes after PrefLoad, so a test starts from the default bindings whatever the load
        // brought in.
        PrefReplaceKeyMap(ConstKeyCount, ConstGetDefaultKeyMap());
        g_optKeyCaptured.clear();
    }
    void TearDown() override {
        // Tests rebind keys in the shared preferences, so the default map goes back while the host
        // is still installed.
        PrefReplaceKeyMap(ConstKeyCount, ConstGetDefaultKeyMap());
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
    }
    // A key the default map binds to an action, and another action.
    static void BoundPair(uint32_t* key, uint32_t* action, uint32_t* other) {
        const uint32_t* map = ConstGetDefaultKeyMap();
        // The lowest bound key wins, and entries outside the action range are skipped. The other
        // action always differs: a key on ConstActionFirst gets ConstActionFirst + 1, a key on any
        // later action gets ConstActionFirst.
        for (uint32_t k = 0; k < ConstKeyCount; ++k)
            if (map[k] >= ConstActionFirst && map[k] <= ConstActionLast) {
                *key = k;
                *action = map[k];
                *other = map[k] == ConstActionFirst ? ConstActionFirst + 1 : ConstActionFirst;
                return;
            }
        // FAIL compiles only in a function returning void, which is why the results leave through
        // pointers.
        FAIL() << "the default map binds nothing";
    }
    // Hands the key-down straight to the frame's own handler, so no keyboard focus has to be set
    // up first.
    static void Key(FrameId frame, uint32_t code) {
        FrKeyMsg m{code, 0, 0};
        FrameHandlerSend(frame, FrameMsgKeyDown, &m, nullptr);
    }
};

TEST_F(OptKeyTest, BindingAKeyOfAnotherActionMovesIt) {
    uint32_t key = 0, from = 0, to = 0;
    BoundPair(&key, &from, &to);
    OptKeyModel m;
    m.Open();
    // Sets directly what the page fills in from its action list and its capture field, so the
    // model is tested without any frames.
    m.action = to;
    m.captured = int32_t(key);
    ASSERT_TRUE(m.CanBind());
    m.Bind();
    EXPECT_EQ(m.captured, OptKeyNone);
    // The map holds one action per key, so binding must add the key to the new action and take it
    // from the old one.
    const std::vector<uint32_t> toKeys = m.KeysOf(to), fromKeys = m.KeysOf(from);
    EXPECT_NE(std::find(toKeys.begin(), toKeys.end(), key), toKeys.end());
    EXPECT_EQ(std::find(fromKeys.begin(), fromKeys.end(), key), fromKeys.end());
    // Stored at once.
    EXPECT_EQ(PrefGetKeyMap()[key], to);
    // A key already on the action, no key and key 116 cannot be bound.
    m.captured = int32_t(key);
    // The action is still the new one, which owns this key since the Bind above.
    EXPECT_FALSE(m.CanBind());
    m.captured = OptKeyNone;
    EXPECT_FALSE(m.CanBind());
    m.captured = int32_t(OptKeyIgnored);
    EXPECT_FALSE(m.CanBind());
}

// The first member says whether the field already holds a key when the next one arrives, since the
// same key can act differently then.
struct OptKeyFieldCase {
    bool shows;
    uint32_t key;
    OptKeyFieldAct act;
};
// Keys 9, 20 and 22 are captured by an empty field but passed on by one that shows a key. Key 50
// is captured even over a shown key, so it replaces it, and key code 0 counts as a real key.
const OptKeyFieldCase kOptKeyFieldCases[] = {
    {false, 18, OptKeyFieldAct::Capture}, {true, 18, OptKeyFieldAct::Clear},   {false, 116, OptKeyFieldAct::Ignore},
    {true, 116, OptKeyFieldAct::Ignore},  {true, 9, OptKeyFieldAct::Pass},     {true, 20, OptKeyFieldAct::Pass},
    {true, 22, OptKeyFieldAct::Pass},     {false, 9, OptKeyFieldAct::Capture}, {false, 20, OptKeyFieldAct::Capture},
    {false, 22, OptKeyFieldAct::Capture}, {true, 50, OptKeyFieldAct::Capture}, {false, 0, OptKeyFieldAct::Capture},
};

TEST_F(OptKeyTest, FieldRulesByKeyAndState) {
    for (const OptKeyFieldCase& c : kOptKeyFieldCases)
        EXPECT_EQ(OptKeyFieldKeyDown(c.shows, c.key), c.act) << c.key << (c.shows ? " shown" : " empty");
}

TEST_F(OptKeyTest, FieldCapturesClearsAndIgnores) {
    const FrameId parent = FrameCreate(0, 0, 1, &OptKeyParentProc, nullptr, nullptr);
    const FrameId field = FrameCreate(parent, 0, OptKeyChildField, &OptKeyFieldProc, nullptr, nullptr);
    Key(field, 18);   // empty: Backspace is a key like any other
    Key(field, 116);  // never
    Key(field, 18);   // shown: clears
    Key(field, 9);    // empty: Escape is captured
    // Four presses leave three records: key 116 reports nothing and a clear reports -1. The 9 also
    // proves the clear emptied the field, because a field still showing 18 would have passed it
    // on.
    EXPECT_EQ(g_optKeyCaptured, (std::vector<int32_t>{18, -1, 9}));
    FrameDestroy(parent);
}

TEST_F(OptKeyTest, PageOffersDefaultAndUndoAsTheMapDiffers) {
    uint32_t key = 0, from = 0, to = 0;
    BoundPair(&key, &from, &to);
    const FrameId page = FrameCreate(0, 0, 1, &DlgKeyProc, nullptr, nullptr);
    // The model exists only while the page does: it is there after creation and null again once
    // the page is destroyed.
    ASSERT_NE(OptKeyGetModel(), nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildUndo)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildDefault)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildBind)));

    // Plays the action list's selection notice, code 8, with the chosen action carried in the
    // pointer argument itself.
    FrameNotifyParent(FrameGetChild(page, OptKeyChildActions), 8, reinterpret_cast<void*>(intptr_t(to)), nullptr);
    EXPECT_EQ(OptKeyGetModel()->action, to);
    Key(FrameGetChild(page, OptKeyChildField), key);
    EXPECT_EQ(OptKeyGetModel()->captured, int32_t(key));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, OptKeyChildBind)));
    CtlSendMsg64(FrameGetChild(page, OptKeyChildBind));
    EXPECT_EQ(PrefGetKeyMap()[key], to);
    EXPECT_EQ(OptKeyGetModel()->captured, OptKeyNone);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildBind)));
    // The page opened on the default map, so one binding makes the map differ both from the
    // defaults and from its state at opening; the two buttons therefore turn on together here.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, OptKeyChildUndo)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, OptKeyChildDefault)));
    FrameId bound = 0;
    // The bound list hands back its content frame, whose children are numbered by key code, so a
    // nonzero child means the key is listed.
    FrameSendMsg(FrameGetChild(page, OptKeyChildBound), CtlMsgViewGetContent, nullptr, &bound);
    EXPECT_NE(FrameGetChild(bound, key), 0u);

    // Undo returns the key to its first action, which is also its default, so both buttons go off
    // again.
    CtlSendMsg64(FrameGetChild(page, OptKeyChildUndo));
    EXPECT_EQ(PrefGetKeyMap()[key], from);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildUndo)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, OptKeyChildDefault)));
    FrameDestroy(page);
    EXPECT_EQ(OptKeyGetModel(), nullptr);
}

}  // namespace
