// The SDL window layer end to end: SDL events injected into SDL's queue under the
// display-less driver become window messages, input records and events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <thread>

#include "oslayer/sdl/sdlinput.h"
#include "platform/os/osclip.h"
#include "platform/input/osinput_test_util.h"

namespace {

// Each test starts from reset input and event state, a live window and an already pumped queue.
// The helpers only put an event into SDL's queue; it reaches the window layer when messages are
// pumped, so a test can line up several events and compare the whole result at once.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputResetForTest();
        EvtInputResetForTest();
        ASSERT_TRUE(SdlInputStartup("dummy"));
        window_ = SdlWindowCreate("Velmora", 800, 600, 0);
        ASSERT_NE(window_, 0u);
        PumpEvents();  // the window's first size and whatever SDL says at creation
    }
    void TearDown() override {
        SdlInputShutdown();
        OsInputResetForTest();
        EvtInputResetForTest();
    }

    SDL_Event Event(uint32_t type) {
        SDL_Event e = {};
        e.type = type;
        return e;
    }
    // SDL_PushEvent queues a copy and leaves SDL's own keyboard state alone, so the modifiers must
    // come from the caller: pushing left Alt first does not add KMOD_LALT to the next key.
    void Key(SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e = Event(down ? SDL_KEYDOWN : SDL_KEYUP);
        e.key.windowID = static_cast<Uint32>(window_);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void Window(uint8_t event) {
        SDL_Event e = Event(SDL_WINDOWEVENT);
        e.window.windowID = static_cast<Uint32>(window_);
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    void Motion(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
        SDL_Event e = Event(SDL_MOUSEMOTION);
        e.motion.windowID = static_cast<Uint32>(window_);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    void Button(uint8_t button, bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
        SDL_Event e = Event(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
        e.button.windowID = static_cast<Uint32>(window_);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void Text(uint32_t type, const char* utf8, int32_t start = 0) {
        SDL_Event e = Event(type);
        // Committed and composition text use different members of the SDL_Event union, and the
        // type decides which one is read. SDL_strlcpy cuts a string too long for the member's
        // array and still ends it with 0.
        if (type == SDL_TEXTINPUT) {
            e.text.windowID = static_cast<Uint32>(window_);
            SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        } else {
            e.edit.windowID = static_cast<Uint32>(window_);
            SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
            e.edit.start = start;
        }
        SDL_PushEvent(&e);
    }

    OsWindow window_ = 0;
};

struct SdlKeyCase {
    const char* name;
    SDL_Scancode scancode;
    uint16_t mod;
    uint32_t id;
};

// The id follows the scancode and not the lock state: keypad 7 is 102 with and without Num Lock.
// It is not unique either, as the Windows key and Pause share 116.
const SdlKeyCase kSdlKeys[] = {
    {"A", SDL_SCANCODE_A, KMOD_NONE, 65},
    {"F1", SDL_SCANCODE_F1, KMOD_NONE, 32},
    {"keypad 7 with Num Lock", SDL_SCANCODE_KP_7, KMOD_NUM, 102},
    {"keypad 7 without Num Lock", SDL_SCANCODE_KP_7, KMOD_NONE, 102},
    {"Home", SDL_SCANCODE_HOME, KMOD_NONE, 24},
    {"Windows key", SDL_SCANCODE_LGUI, KMOD_LGUI, 116},
    {"right Alt", SDL_SCANCODE_RALT, KMOD_RALT, 114},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, 105},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, 11},
    {"Pause", SDL_SCANCODE_PAUSE, KMOD_NONE, 116},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, 16},
};

TEST_F(SdlInputTest, KeyIdsOfSdlScancodes) {
    for (const SdlKeyCase& c : kSdlKeys) {
        // Press, repeat, release: the last two carry 0x4000, the first press does not. The release
        // also leaves no key held for the next row.
        Key(c.scancode, true, c.mod);
        Key(c.scancode, true, c.mod, true);
        Key(c.scancode, false, c.mod);
        const auto events = PumpEvents();
        ASSERT_EQ(events.size(), 3u) << c.name;
        const uint32_t mods = 0;
        EXPECT_EQ(events[0], KeyEvent(EvtTypeKeyDown, c.id, 0, mods)) << c.name;
        EXPECT_EQ(events[1], KeyEvent(EvtTypeKeyDown, c.id, 0x4000, mods)) << c.name;
        EXPECT_EQ(events[2], KeyEvent(EvtTypeKeyUp, c.id, 0x4000, 0)) << c.name;
    }
}

// A release with no press before it must still yield a full pair, or code that waits for the
// key-down would miss the key.
TEST_F(SdlInputTest, APrintScreenReleaseAloneGivesDownThenUp) {
    Key(SDL_SCANCODE_PRINTSCREEN, false);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyDown, 16, 0, 0),
                                                     KeyEvent(EvtTypeKeyUp, 16, 0x4000, 0)}));
}

// Three presses go in and one event comes out. Enter and F4 give nothing while Alt is down; Alt
// itself is reported with its own modifier bit already set.
TEST_F(SdlInputTest, AltEnterAndAltF4StayWithTheSystem) {
    Key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    Key(SDL_SCANCODE_F4, true, KMOD_LALT);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyDown, 0, 0, EvtModAlt)}));
}

TEST_F(SdlInputTest, MouseInA800By600Window) {
    // Positions become fractions of the window with y turned upwards: (400, 150) gives 400 / 800 =
    // 0.5 and 1 - 150 / 600 = 0.75. The last number is the mask of held buttons: 1 for left, 0
    // after its release, 8 (1 << 3) for X1, which is button 3. The repeated motion gives no event,
    // so five pushes make four.
    Button(SDL_BUTTON_LEFT, true, 400, 150);
    Motion(200, 300);
    Motion(200, 300);
    Button(SDL_BUTTON_LEFT, false, 200, 300);
    Button(SDL_BUTTON_X1, true, 0, 0);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{MouseEvent(EvtTypeButtonDown, 0, 0, 0.5f, 0.75f, 1),
                                                     MouseEvent(EvtTypeMouseMove, 5, 0, 0.25f, 0.5f, 1),
                                                     MouseEvent(EvtTypeButtonUp, 0, 0, 0.25f, 0.5f, 0),
                                                     MouseEvent(EvtTypeButtonDown, 3, 0, 0.0f, 1.0f, 8)}));
    Button(SDL_BUTTON_RIGHT, true, 0, 0, 2);  // a double click
    const auto events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EvtMousePayload click;
    std::memcpy(&click, events[0].payload.data(), sizeof click);
    EXPECT_EQ(click.flags, 1u);
}

// The record must take SDL's xrel and yrel. The absolute position stays at (0, 0), so a movement
// worked out from positions could not give 7 and -3.
TEST_F(SdlInputTest, RelativeMovementIsSdlsOwn) {
    ASSERT_EQ(OsInputBeginRelativeMouse(), 1u);
    Motion(0, 0, 7, -3);
    uint32_t quit = 0;
    // Messages are pumped by hand and not with PumpEvents(), so that the raw record is still
    // queued for OsInputGetNext.
    while (OsInputPumpMessage(&quit)) {
    }
    OsInputRecord record = {};
    ASSERT_EQ(OsInputGetNext(&record), 1u);
    EXPECT_EQ(record.kind, OsInputMouseMove);
    EXPECT_EQ(record.x, 7);
    EXPECT_EQ(record.y, -3);
    OsInputEndRelativeMouse();
    while (OsInputPumpMessage(&quit)) {
    }
    while (OsInputGetNext(&record)) {
    }
}

// No key-up is pushed here, so the layer has to make one, ahead of the activation and focus
// events. Its flags are 0, unlike the 0x4000 of a real release. Regaining focus does not press the
// key again.
TEST_F(SdlInputTest, LosingFocusWithAHeldKeyReleasesIt) {
    Key(SDL_SCANCODE_A, true);
    PumpEvents();
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyUp, 65, 0, 0),
                                                     WordEvent(EvtTypeAppActivate, 0),
                                                     {EvtTypeFocusLost, {}}}));
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{WordEvent(EvtTypeAppActivate, 1),
                                                     {EvtTypeFocusGained, {}}}));
}

// Builds the expected payload: eight header words, a ninth that sums words 6 and 7, each
// little-endian, then the UTF-16 text with its 0. Word 6 is the text's size in bytes: x, one unit
// and a surrogate pair make 4 units, and with the 0 that is 10 bytes. The head needs at least
// eight words, as nothing checks its size.
std::vector<uint8_t> Block(std::vector<uint32_t> head, std::u16string text) {
    std::vector<uint8_t> bytes;
    head.push_back(head[6] + head[7]);
    for (uint32_t w : head)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    text.push_back(0);
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

TEST_F(SdlInputTest, CompositionAsTheBlockAndCommittedTextAsCharacters) {
    // The caret behind x puts the composition at unit 1. SDL's start of 2 counts characters while
    // the block counts UTF-16 units: 1 + 1 + 2 = 4, so the selection runs from 1 to 4 with the
    // caret at 4.
    ImeEditSetText(u"x", 1);
    ImeEditSetSelection(1, 1, 1);
    Text(SDL_TEXTEDITING, "\xE3\x81\xAB\xF0\x9F\x98\x80", 2);  // a character and a surrogate pair
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeComposition,
                                                      Block({1, 4, 4, 1, 0, 0, 10, 0}, u"x\u306B\U0001F600")}}));
    // The commit takes the composition out of the text and types the characters, as
    // input-method characters: no key press of their own comes with them.
    Text(SDL_TEXTINPUT, "\xE6\x97\xA5\x7F\t!");
    // The DEL and the tab in the committed string are dropped. Two blocks come first: one without
    // the composed text but with the composing word still 1, then one with it 0.
    const EvtCharPayload day = {0x65E5, 0, 0, 0}, bang = {'!', 0, 0, 0};
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeComposition, Block({1, 1, 1, 1, 0, 0, 4, 0}, u"x")},
                                                     {EvtTypeComposition, Block({1, 1, 0, 0, 0, 0, 4, 0}, u"x")},
                                                     {EvtTypeImeChar, PayloadBytes(&day, sizeof day)},
                                                     {EvtTypeImeChar, PayloadBytes(&bang, sizeof bang)}}));
    // Text without a composition: a key's text while the key is down, else the input
    // method's (a commit with no key event; a pair as its two units).
    const EvtCharPayload a = {'a', 0, 0, 0}, high = {0xD840, 0, 0, 0}, low = {0xDC00, 0, 0, 0};
    Key(SDL_SCANCODE_A, true);
    PumpEvents();
    Text(SDL_TEXTINPUT, "a");
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeChar, PayloadBytes(&a, sizeof a)}}));
    Key(SDL_SCANCODE_A, false);
    PumpEvents();
    // 0x20000 - 0x10000 = 0x10000; its upper ten bits are 0x40 and its lower ten 0, hence the
    // units 0xD840 and 0xDC00.
    Text(SDL_TEXTINPUT, "\xF0\xA0\x80\x80");   // U+20000
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeImeChar, PayloadBytes(&high, sizeof high)},
                                                     {EvtTypeImeChar, PayloadBytes(&low, sizeof low)}}));
}

TEST_F(SdlInputTest, ClosingTheWindowDestroysItAndEndsTheGame) {
    Window(SDL_WINDOWEVENT_CLOSE);
    // Closing takes two pumps: the first destroys the window without an event, the second reports
    // the shutdown.
    EXPECT_TRUE(PumpEvents().empty());
    EXPECT_EQ(SdlWindowGet(window_), nullptr);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeShutdown, {}}}));
}

TEST_F(SdlInputTest, TheKeyChordIsSeenFromAnotherThread) {
    const SDL_Scancode chord[] = {SDL_SCANCODE_LALT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SPACE,
                                  SDL_SCANCODE_RIGHT};
    for (SDL_Scancode key : chord) Key(key, true);
    PumpEvents();
    bool held = false;
    // The query runs on a second thread, so the answer cannot come from per-thread state. join()
    // returns before held is read, which rules out a race on the plain bool.
    std::thread([&] { held = OsInputKeyChordHeld(); }).join();
    EXPECT_TRUE(held);
    Key(SDL_SCANCODE_SPACE, false);
    PumpEvents();
    std::thread([&] { held = OsInputKeyChordHeld(); }).join();
    EXPECT_FALSE(held);
}

TEST_F(SdlInputTest, KeyCharactersComeFromSdlsKeyMap) {
    EXPECT_EQ(OsInputKeyToChar(65), u'A');
    EXPECT_EQ(OsInputKeyToChar(14), u';');
    EXPECT_EQ(OsInputKeyToChar(21), u' ');
    EXPECT_EQ(OsInputKeyToChar(24), 0u);   // Home types nothing
    EXPECT_EQ(OsInputKeyToChar(19), 0u);   // nor does Delete
    EXPECT_EQ(OsInputKeyToChar(116), 0u);
}

TEST_F(SdlInputTest, TheClipboardIsSdls) {
    ASSERT_TRUE(OsClipboardSetText(u"h\u00E9llo \u65E5"));
    char* utf8 = SDL_GetClipboardText();
    EXPECT_STREQ(utf8, "h\xC3\xA9llo \xE6\x97\xA5");
    SDL_free(utf8);
    ASSERT_EQ(SDL_SetClipboardText("x\xC3\xA9"), 0);
    TArray<char16_t> text;
    // The count takes in the closing 0: two units and the 0 make 3.
    EXPECT_EQ(OsClipboardGetText(16, &text), 3u);
    EXPECT_EQ(std::u16string(text.Data()), u"x\u00E9");
}

}  // namespace
