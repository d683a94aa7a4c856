#include "frame/key/frkey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "frame/rect/frrect.h"
#include "support/fatal.h"

namespace {

// Every key, focus and character message as {frame, message, first word}.
using Rec = std::tuple<FrameId, uint32_t, uint32_t>;
std::vector<Rec> gLog;

uint32_t ProcK(const FrameMsg* msg, void* arg, void*) {
    switch (msg->msg) {
    case FrameMsgKeyDown:
    case FrameMsgKeyUp: gLog.emplace_back(msg->frame, msg->msg, static_cast<FrKeyMsg*>(arg)->code); break;
    case FrameMsgFocus:
    case FrameMsgChar: {
        uint32_t w;
        std::memcpy(&w, arg, 4);
        gLog.emplace_back(msg->frame, msg->msg, w);
        break;
    }
    default: break;
    }
    return 0;
}

constexpr uint32_t kF5 = 36;
constexpr uint32_t kLetter = 60;

class FrameKeys : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrKeyReset();
        gLog.clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrKeyReset();
        FrRecycleIds();
    }
    static FrameId Make(FrameId parent = 0, uint32_t style = 0) {
        return FrameCreate(parent, style, 0, ProcK, nullptr, nullptr);
    }
    static void Press(uint32_t key, uint32_t mods = 0) { FrKeyOnDown(key, 0, mods); }
    static void Release(uint32_t key) { FrKeyOnUp(key, 0, 0); }
    static std::vector<Rec> Take() {
        std::vector<Rec> out;
        out.swap(gLog);
        return out;
    }
};

TEST_F(FrameKeys, BindingsAgainstTheFocusFrame) {
    struct Case { uint32_t key, flags; bool bindingWins; };
    const Case cases[] = {
        {kF5, 0, true},                  // function keys: the binding's own 0x40 wins
        {kLetter, 0, false},             // letters: the focus frame wins
        {kLetter, FrKeyPreferred, true},
        {kLetter, FrKeyAnyModifiers, false},
    };
    for (const Case& c : cases) {
        FrameId focus = Make(), bound = Make();
        ASSERT_EQ(FrameSetFocus(focus), 1u);
        FrameRegisterKey(bound, c.key, c.flags);
        Take();
        Press(c.key);
        Release(c.key);
        FrameId want = c.bindingWins ? bound : focus;
        EXPECT_EQ(Take(), (std::vector<Rec>{{want, FrameMsgKeyDown, c.key}, {want, FrameMsgKeyUp, c.key}}))
            << c.key << " " << c.flags;
        FrameDestroy(focus);
        FrameDestroy(bound);
    }
}

TEST_F(FrameKeys, ModifiersMustMatchExactlyUnlessAny) {
    struct Case { uint32_t flags, mods; bool delivered; };
    const Case cases[] = {
        {0, 0, true},     {0, 4, false},      {FrKeyShift, 4, true},    {FrKeyShift, 0, false},
        {FrKeyControl, 2, true}, {FrKeyAlt | FrKeyControl, 3, true}, {FrKeyAlt, 3, false},
        {FrKeyAnyModifiers, 7, true},
    };
    for (const Case& c : cases) {
        FrameId bound = Make();
        FrameRegisterKey(bound, kLetter, c.flags);
        Press(kLetter, c.mods);
        Release(kLetter);
        EXPECT_EQ(Take().size(), c.delivered ? 2u : 0u) << c.flags << " " << c.mods;
        FrameDestroy(bound);
    }
    // The modifier keys carry their own bit.
    FrameId shift = Make();
    FrameRegisterKey(shift, 2, 0);
    Press(2, 4);
    EXPECT_EQ(Take(), (std::vector<Rec>{{shift, FrameMsgKeyDown, 2}}));
}

TEST_F(FrameKeys, HeldKeyIgnoredUntilReleasedRepeatsOnlyWhereWanted) {
    FrameId focus = Make(), bound = Make();
    FrameSetFocus(focus);
    FrameRegisterKey(bound, kF5, 0);
    Take();
    Press(kLetter);
    Press(kLetter);                              // down again without a repeat: ignored
    FrKeyOnDown(kLetter, 0x4000, 0);             // a repeat reaches the focus frame
    FrKeyOnDown(kF5, 0x4000, 0);                 // a binding without 0x10 gets no repeat
    Release(kLetter);
    Press(kLetter);
    EXPECT_EQ(Take(), (std::vector<Rec>{{focus, FrameMsgKeyDown, kLetter},
                                        {focus, FrameMsgKeyDown, kLetter},
                                        {focus, FrameMsgKeyUp, kLetter},
                                        {focus, FrameMsgKeyDown, kLetter}}));
    FrameUnregisterKey(bound, kF5, 0);
    FrameRegisterKey(bound, kF5, FrKeyRepeats);
    FrKeyOnDown(kF5, 0x4000, 0);
    EXPECT_EQ(Take(), (std::vector<Rec>{{bound, FrameMsgKeyDown, kF5}}));
}

TEST_F(FrameKeys, KeyMapSendsAPhysicalKeyToTheBoundCode) {
    FrameId bound = Make(), focus = Make();
    FrameRegisterKey(bound, 60, FrKeyPreferred);
    FrameSetFocus(focus);
    uint32_t map[FrKeyCount];
    FrKeyGetMap(FrKeyCount, map);
    for (uint32_t i = 0; i < FrKeyCount; ++i) EXPECT_EQ(map[i], i);
    map[50] = 60;
    FrKeySetMap(FrKeyCount, map);
    Take();
    Press(50);
    // The map changes back while the key is down: the release still carries 60.
    map[50] = 50;
    FrKeySetMap(FrKeyCount, map);
    Release(50);
    EXPECT_EQ(Take(), (std::vector<Rec>{{bound, FrameMsgKeyDown, 60}, {bound, FrameMsgKeyUp, 60}}));
    EXPECT_FATAL(FrKeySetMap(116, map), nullptr);
    EXPECT_FATAL(FrKeyGetMap(118, map), nullptr);

    map[3] = map[70] = 60;
    FrKeySetMap(FrKeyCount, map);
    uint32_t pos = 0, index = 0;
    std::vector<uint32_t> found;
    while (FrKeyMapFindNext(60, &pos, &index)) found.push_back(index);
    EXPECT_EQ(found, (std::vector<uint32_t>{3, 60, 70}));
    EXPECT_EQ(pos, FrKeyCount);
}

// A key the map sends to a game action reaches the frame that bound the action, press
// and release alike; codes between the keys and the actions stay refused.
TEST_F(FrameKeys, KeyMapSendsAPhysicalKeyToABoundAction) {
    FrameId walker = Make();
    FrameRegisterKey(walker, 173, FrKeyAnyModifiers);
    uint32_t map[FrKeyCount];
    FrKeyGetMap(FrKeyCount, map);
    map[87] = 173;
    map[31] = 173;
    FrKeySetMap(FrKeyCount, map);
    Take();
    Press(87);
    Press(31);
    Release(87);
    Release(31);
    EXPECT_EQ(Take(), (std::vector<Rec>{{walker, FrameMsgKeyDown, 173}, {walker, FrameMsgKeyDown, 173},
                                        {walker, FrameMsgKeyUp, 173}, {walker, FrameMsgKeyUp, 173}}));
    EXPECT_FATAL(FrameRegisterKey(walker, 120, 0), nullptr);
    EXPECT_FATAL(FrameRegisterKey(walker, 262, 0), nullptr);
    for (uint32_t i = 0; i < FrKeyCount; ++i) map[i] = i;
    FrKeySetMap(FrKeyCount, map);
}

TEST_F(FrameKeys, ReleaseReachesThePressedFrameAfterAFocusChange) {
    FrameId a = Make(), b = Make();
    FrameSetFocus(a);
    Take();
    Press(kLetter);
    FrameSetFocus(b);
    Release(kLetter);
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgKeyDown, kLetter},
                                        {a, FrameMsgFocus, 0},
                                        {b, FrameMsgFocus, 1},
                                        {a, FrameMsgKeyUp, kLetter}}));
    EXPECT_EQ(FrameHasFocus(a), 0u);
    EXPECT_EQ(FrameHasFocus(b), 1u);
    // Hidden frames are refused the focus; hiding takes it from the frame and its subtree.
    FrameShow(a, 0);
    EXPECT_EQ(FrameSetFocus(a), 0u);
    EXPECT_EQ(FrameGetFocus(), b);
    FrameId child = Make(b);
    FrameSetFocus(child);
    FrameShow(b, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameHasFocus(child), 0u);
}

TEST_F(FrameKeys, CharactersFollowTheKeysTheFocusFrameHolds) {
    FrameId focus = Make(), bound = Make();
    FrameSetFocus(focus);
    FrameRegisterKey(bound, kLetter, FrKeyPreferred);
    Take();
    const uint32_t ch[3] = {'a', 0, 0};
    FrKeyOnChar(ch, 12);                       // nothing held: no character
    Press(kLetter);                            // went to the binding
    FrKeyOnChar(ch, 12);
    Release(kLetter);
    Press(kLetter + 1);                        // the focus frame holds this one
    FrKeyOnChar(ch, 12);
    FrKeyOnPostedChar(ch, 12);                 // posted characters need no held key
    Release(kLetter + 1);
    FrKeyOnPostedChar(ch, 12);
    EXPECT_EQ(Take(), (std::vector<Rec>{{bound, FrameMsgKeyDown, kLetter},
                                        {bound, FrameMsgKeyUp, kLetter},
                                        {focus, FrameMsgKeyDown, kLetter + 1},
                                        {focus, FrameMsgChar, 'a'},
                                        {focus, FrameMsgChar, 'a'},
                                        {focus, FrameMsgKeyUp, kLetter + 1},
                                        {focus, FrameMsgChar, 'a'}}));
    // A receiver takes characters first; flagged ones only with 0x10, consumed either way.
    FrameId receiver = Make();
    FrameSetCharReceiver(receiver, 0);
    const uint32_t flagged[3] = {'b', 0x4000, 0};
    FrKeyOnChar(ch, 12);
    FrKeyOnChar(flagged, 12);
    FrameSetCharReceiver(receiver, FrCharWithFlags);
    FrKeyOnChar(flagged, 12);
    EXPECT_EQ(Take(), (std::vector<Rec>{{receiver, FrameMsgChar, 'a'}, {receiver, FrameMsgChar, 'b'}}));
}

TEST_F(FrameKeys, ModalDialogTakesAndGivesBackTheFocus) {
    FrameId window = Make(), other = Make();
    FrameSetFocus(window);
    FrameRegisterKey(other, kLetter, FrKeyPreferred);
    FrameId dialog = Make(0, FrameStyleModal | FrameStyleTopLevel);
    FrameId button = Make(dialog);
    FrameRegisterKey(button, kLetter + 1, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    Take();
    Press(kLetter);                // bound outside the dialog: nowhere
    Press(kLetter + 1);            // inside: delivered
    Release(kLetter);
    Release(kLetter + 1);
    EXPECT_EQ(Take(), (std::vector<Rec>{{button, FrameMsgKeyDown, kLetter + 1}, {button, FrameMsgKeyUp, kLetter + 1}}));
    EXPECT_EQ(FrameSetFocus(other), 1u);
    Press(kLetter + 2);            // a focus frame outside the dialog still accepts keys
    Release(kLetter + 2);
    EXPECT_EQ(Take(), (std::vector<Rec>{{other, FrameMsgFocus, 1},
                                        {other, FrameMsgKeyDown, kLetter + 2},
                                        {other, FrameMsgKeyUp, kLetter + 2}}));
    FrameDestroy(dialog);
    EXPECT_EQ(FrameGetFocus(), window);   // the focus the dialog cleared comes back
    // A saved frame destroyed meanwhile leaves no focus.
    FrameId third = Make(0, FrameStyleModal | FrameStyleTopLevel);
    FrameDestroy(window);
    FrameDestroy(third);
    EXPECT_EQ(FrameGetFocus(), 0u);
    window = Make();
    FrameSetFocus(window);
    FrameId second = Make(0, FrameStyleModal | FrameStyleTopLevel);
    EXPECT_EQ(FrameGetFocus(), 0u);
    FrameDestroy(second);
    EXPECT_EQ(FrameGetFocus(), window);
}

TEST_F(FrameKeys, HoldersReleasedOnDisableDestroyAndDeactivation) {
    FrameId a = Make(), b = Make(), c = Make();
    FrameRegisterKey(a, 70, 0);
    FrameRegisterKey(b, 71, 0);
    FrameRegisterKey(c, 72, 0);
    FrameRegisterKey(c, 73, 0);
    for (uint32_t k = 70; k <= 73; ++k) Press(k);
    Take();
    FrameEnable(a, 0);
    EXPECT_EQ(Take(), (std::vector<Rec>{{a, FrameMsgKeyUp, 70}}));
    // A destroyed frame's handlers are detached before its held keys are let go.
    FrameDestroy(b);
    EXPECT_TRUE(Take().empty());
    // Deactivating the window: the input layer sends a key-up for every held key.
    for (uint32_t k = 70; k <= 73; ++k) Release(k);
    EXPECT_EQ(Take(), (std::vector<Rec>{{c, FrameMsgKeyUp, 72}, {c, FrameMsgKeyUp, 73}}));
    // Disabled frames take no keys.
    FrameEnable(c, 0);
    Press(72);
    EXPECT_TRUE(Take().empty());
}

// A destroyed frame leaves nothing in the key tables: the next frame given its id hears
// none of its bindings, characters or held keys.
TEST_F(FrameKeys, WhatADestroyedFrameHeldGoesWithItsId) {
    struct Case {
        const char* what;
        void (*hook)(FrameId frame);
        std::vector<Rec> (*heardOnDestroy)(FrameId frame);
        void (*after)();
    };
    const uint32_t ch[3] = {'c', 0, 0};
    static const uint32_t* chars = ch;
    const Case cases[] = {
        {"a binding", [](FrameId f) { FrameRegisterKey(f, kLetter, 0); },
         [](FrameId) { return std::vector<Rec>{}; }, [] { Press(kLetter); Release(kLetter); }},
        {"a character receiver", [](FrameId f) { FrameSetCharReceiver(f, 0); },
         [](FrameId) { return std::vector<Rec>{}; }, [] { FrKeyOnChar(chars, 12); }},
        {"a key held through the focus",
         [](FrameId f) {
             FrameSetFocus(f);
             Press(kLetter);
         },
         [](FrameId) { return std::vector<Rec>{}; }, [] { Release(kLetter); }},
    };
    for (const Case& c : cases) {
        const FrameId gone = Make();
        c.hook(gone);
        Take();
        FrameDestroy(gone);
        EXPECT_EQ(Take(), c.heardOnDestroy(gone)) << c.what;
        FrRecycleIds();
        const FrameId next = Make();
        ASSERT_EQ(next, gone) << c.what;   // ids are handed out again, last freed first
        c.after();
        EXPECT_TRUE(Take().empty()) << c.what;
        FrameDestroy(next);
        FrRecycleIds();
    }
}

TEST_F(FrameKeys, EscapeConsumedByTheMouseComponent) {
    FrameId focus = Make();
    FrameSetFocus(focus);
    Take();
    auto saved = FrKeyEscapeHook;
    static int calls = 0;
    calls = 0;
    FrKeyEscapeHook = [] { return ++calls == 1 ? 1u : 0u; };
    Press(FrKeyEscape);
    Press(FrKeyEscape);
    FrKeyEscapeHook = saved;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Take(), (std::vector<Rec>{{focus, FrameMsgKeyDown, FrKeyEscape}}));
}

TEST_F(FrameKeys, RegisteringAndUnregistering) {
    FrameId a = Make(), b = Make();
    FrameRegisterKey(a, kLetter, 0);
    FrameRegisterKey(a, kLetter, FrKeyShift);
    FrameRegisterKey(b, kLetter, FrKeyAnyModifiers);
    FrameRegisterKey(b, kLetter, FrKeyShift);   // b's any-modifier binding already covers it
    Press(kLetter, 4);
    Release(kLetter);
    EXPECT_EQ(std::get<0>(Take().at(0)), a);   // exact beats any-modifier
    FrameUnregisterKey(a, kLetter, FrKeyShift);
    Press(kLetter, 4);
    Release(kLetter);
    EXPECT_EQ(std::get<0>(Take().at(0)), b);
    FrameUnregisterAllKeys(b);
    Press(kLetter, 4);
    EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

// Capturing the keys: the frame takes the focus, so key presses reach it, and its
// characters come before the focus frame's; released, characters follow the focus again.
TEST_F(FrameKeys, CaptureIsACharacterReceiverWithTheFocus) {
    const FrameId other = Make(), captor = Make();
    FrameSetFocus(other);
    Take();
    FrameCaptureKeys(captor, 0);
    EXPECT_TRUE(FrameHasFocus(captor));
    Press(kLetter);
    const uint32_t ch[3] = {'c', 0, 0};
    FrKeyOnChar(ch, 12);
    Release(kLetter);
    EXPECT_EQ(Take(), (std::vector<Rec>{{other, FrameMsgFocus, 0},
                                        {captor, FrameMsgFocus, 1},
                                        {captor, FrameMsgKeyDown, kLetter},
                                        {captor, FrameMsgChar, 'c'},
                                        {captor, FrameMsgKeyUp, kLetter}}));
    FrameReleaseKeys(captor);
    FrameSetFocus(other);
    Take();
    FrKeyOnChar(ch, 12);   // nothing held by the focus frame: no receiver, no character
    EXPECT_TRUE(Take().empty());
}

}  // namespace
