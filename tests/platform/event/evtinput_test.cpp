// Input records to events: positions, key and button rules, deactivation, the
// composition block, relative mode on a running context, and the dispatched state.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>

#include "base/diag/log.h"
#include "platform/event/evt_test_util.h"
#include "platform/input/osinput_test_util.h"
#include "support/fatal.h"

namespace {

// 3 << 30 does not fit a 32-bit int, so the shift is done in intptr_t.
constexpr intptr_t kReleased = intptr_t{3} << 30;  // previous state and transition bits

TEST_F(InputTest, AClickInAWindowOf800By600) {
    Size(800, 600);
    // Window messages count y from the top, events from the bottom: x is 400 / 800 = 0.5 and y is
    // 1 - 150 / 600 = 0.75. The last value of the expected event is the mask of held buttons, with
    // the left button as bit 0.
    Post(OsMsgLButtonDown, 0, Lp(400, 150));
    const int32_t size[2] = {800, 600};
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeWindowSize, PayloadBytes(size, 8)},
                                                     MouseEvent(EvtTypeButtonDown, 0, 0, 0.5f, 0.75f, 1)}));
    int32_t w = 0, h = 0;
    EvtGetWindowSize(&w, &h);
    EXPECT_EQ(w, 0);  // nothing dispatched yet
}

// Without a size there is nothing to scale by, so positions come out as 0. The wheel event still
// shows mask 1, because the left button is down.
TEST_F(InputTest, BeforeTheFirstSizeEveryPositionIsZero) {
    Post(OsMsgLButtonDown, 0, Lp(400, 150));
    // The wheel distance travels in the upper 16 bits of the first parameter.
    Post(OsMsgMouseWheel, uintptr_t{120} << 16, Lp(500, 200));
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{MouseEvent(EvtTypeButtonDown, 0, 0, 0, 0, 1),
                                                     MouseEvent(EvtTypeWheel, 120, 0, 0, 0, 1)}));
}

TEST_F(InputTest, TwoMovesToTheSamePointGiveOneMoveEvent) {
    Size(200, 100);
    Post(OsMsgMouseMove, 0, Lp(50, 25));
    Post(OsMsgMouseMove, 0, Lp(50, 25));
    Post(OsMsgMouseMove, 0, Lp(100, 25));
    const auto events = PumpEvents();
    // One size event and two moves: the repeated point is dropped. Moves carry button 5, one past
    // the highest real button, since no button caused them.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1], MouseEvent(EvtTypeMouseMove, 5, 0, 0.25f, 0.75f, 0));
    EXPECT_EQ(events[2], MouseEvent(EvtTypeMouseMove, 5, 0, 0.5f, 0.75f, 0));
}

TEST_F(InputTest, APrintScreenReleaseAloneGivesDownThenUp) {
    // Windows reports only the release of Print Screen, so the key-down has to be made up from it.
    // The release keeps 0x4000, which is bit 30 of the message parameter moved down by 16, while
    // the made-up key-down has no flags.
    Post(OsMsgKeyUp, 0x2C, KeyLp(0x37, true) | kReleased);
    Post(OsMsgKeyUp, 0x41, KeyLp(0x1E) | kReleased);  // any other key not down: nothing
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyDown, 16, 0, 0),
                                                     KeyEvent(EvtTypeKeyUp, 16, 0x4000, 0)}));
}

// The mask is brought up to date before the event is built: Ctrl's own key-down already carries 2,
// and its key-up carries 0. The repeated A differs from the first only by the previous-state flag
// 0x4000.
TEST_F(InputTest, KeysCarryTheModifierMaskAndRepeatsEachGiveAnEvent) {
    Post(OsMsgKeyDown, 0x11, KeyLp(0x1D));
    Post(OsMsgKeyDown, 0x41, KeyLp(0x1E));
    Post(OsMsgKeyDown, 0x41, KeyLp(0x1E, false, true));
    Post(OsMsgChar, 'a', 1);
    Post(OsMsgKeyUp, 0x11, KeyLp(0x1D) | kReleased);
    const EvtCharPayload ch = {'a', 0, 0, EvtModCtrl};
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyDown, 1, 0, 2),
                                                     KeyEvent(EvtTypeKeyDown, 65, 0, 2),
                                                     KeyEvent(EvtTypeKeyDown, 65, 0x4000, 2),
                                                     {EvtTypeChar, PayloadBytes(&ch, sizeof ch)},
                                                     KeyEvent(EvtTypeKeyUp, 1, 0x4000, 0)}));
}

TEST_F(InputTest, DeactivationReleasesEveryHeldKeyLowestFirst) {
    Post(OsMsgKeyDown, 0x41, KeyLp(0x1E));
    Post(OsMsgKeyDown, 0x10, KeyLp(0x2A));
    // The two key-downs are taken out here, so the comparison below sees only what the
    // deactivation gives.
    PumpEvents();
    Post(OsMsgActivate, 1);  // activation gives nothing
    Post(OsMsgActivate, 0);
    Post(OsMsgKeyUp, 0x41, KeyLp(0x1E) | kReleased);  // A is up already
    // Shift has id 2 and comes before A with 65, although A was pressed first. These releases come
    // from no key message, so their flags are 0, and the late key-up of A finds the key already
    // released.
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{KeyEvent(EvtTypeKeyUp, 2, 0, 0),
                                                     KeyEvent(EvtTypeKeyUp, 65, 0, 0)}));
}

TEST_F(InputTest, CaptureLossReleasesHeldButtons) {
    Size(100, 100);
    Post(OsMsgLButtonDown, 0, Lp(10, 10));
    Post(OsMsgRButtonDown, 0, Lp(10, 10));
    Post(OsMsgCaptureChanged);
    const auto events = PumpEvents();
    // The size and the two button-downs come first. The message for the lost capture has no
    // position, so both releases use the last one, 10 / 100 and 1 - 10 / 100. Both also show an
    // empty mask, even the first, which comes before the right button's own release.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], MouseEvent(EvtTypeButtonUp, 0, 0, 0.1f, 0.9f, 0));
    EXPECT_EQ(events[4], MouseEvent(EvtTypeButtonUp, 2, 0, 0.1f, 0.9f, 0));
}

TEST_F(InputTest, WindowAndFocusMessages) {
    // Any nonzero parameter counts as active: 5 goes in and the event's word is 1.
    Post(OsMsgActivateApp, 5);
    Post(OsMsgSetFocus);
    Post(OsMsgKillFocus);
    Post(OsMsgMouseLeave);
    // Window positions can be negative, on a monitor left of the main one for example, so the
    // packed 16-bit halves must keep their sign.
    Post(OsMsgMove, 0, Lp(-3, 4));
    Post(OsMsgDeviceChange, 0x8000);  // no event
    Post(OsMsgTimer);                 // no event
    Post(OsMsgDevice8001);
    const int32_t moved[2] = {-3, 4};
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{WordEvent(EvtTypeAppActivate, 1),
                                                     {EvtTypeFocusGained, {}},
                                                     {EvtTypeFocusLost, {}},
                                                     {EvtTypeMouseLeave, {}},
                                                     {EvtTypeWindowMove, PayloadBytes(moved, 8)},
                                                     {EvtTypeDevice8001, {}}}));
}

TEST_F(InputTest, AQuitTakenByThePumpComesAfterEveryRecord) {
    Post(OsMsgSetFocus);
    FakeWindow::quitAfter = 2;
    const auto events = PumpEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EvtTypeFocusGained);
    EXPECT_EQ(events[1].type, EvtTypeShutdown);
}

// The composition event: the block's eight words, their text and run sizes summed as
// a ninth, then the mirrored text with its terminator.
std::vector<uint8_t> CompositionPayload(std::vector<uint32_t> head, std::u16string text) {
    // `head` must hold eight words, because words 6 and 7 are read for the sum. Word 6 is the text
    // size in bytes with the terminator, and the caller has to work it out to match `text`.
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    for (uint32_t w : head) word(w);
    word(head[6] + head[7]);
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The terminator is one UTF-16 unit, so it takes two zero bytes.
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

TEST_F(InputTest, CompositionArrivesAsTheCompositionBlock) {
    ImeEditSetText(u"ab", 2);
    // The selection is empty and sits between a and b. Two characters go in at 1, so the
    // composition runs from 1 to 3, and the caret is at 1 + 1 = 2. The text is then four units and
    // a terminator, 10 bytes.
    ImeEditSetSelection(1, 1, 1);
    FakeWindow::composition = u"\u304B\u306A";
    FakeWindow::cursorInComposition = 1;
    Post(OsMsgImeStartComposition);  // no event
    Post(OsMsgImeComposition, 0, OsImeCompositionString);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeComposition,
                                                      CompositionPayload({1, 3, 2, 1, 0, 0, 10, 0}, u"a\u304B\u306Ab")}}));
    // The result replaces the composition; start and end move behind it, the caret stays.
    FakeWindow::result = u"\u6F22";
    // The two composed characters between 1 and 3 give way to one, so start and end both become 2.
    // The fourth word falls back to 0, and three units with the terminator take 8 bytes.
    Post(OsMsgImeComposition, 0, OsImeResultString);
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeComposition,
                                                      CompositionPayload({2, 2, 2, 0, 0, 0, 8, 0}, u"a\u6F22b")}}));
}

TEST_F(InputTest, EndingACompositionKeepsItsTextAndClearsTheCaret) {
    ImeEditSetText(u"xy", 2);
    ImeEditSetSelection(2, 2, 2);
    FakeWindow::composition = u"q";
    Post(OsMsgImeComposition, 0, OsImeCompositionString);
    Post(OsMsgImeEndComposition);
    const auto events = PumpEvents();
    ASSERT_EQ(events.size(), 2u);
    // The composed q stays in the text at 2, and start and end move behind it to 3. The caret word
    // goes to 0 and not to the end of the text.
    EXPECT_EQ(events[1].payload, CompositionPayload({3, 3, 0, 0, 0, 0, 8, 0}, u"xyq"));
}

TEST_F(InputTest, CompositionWithoutAContextOrPastTheEditTextIsHandledSafely) {
    FakeWindow::hasContext = false;
    Post(OsMsgImeComposition, 0, OsImeCompositionString);
    // An event still arrives without an input context. It holds no text, only the 2 bytes of the
    // terminator.
    EXPECT_EQ(PumpEvents()[0].payload, CompositionPayload({0, 0, 0, 0, 0, 0, 2, 0}, u""));
    FakeWindow::hasContext = true;
    // A selection past the text is held to its end.
    ImeEditSetText(u"ab", 2);
    // All three positions lie past the two characters and are held to 2, so c goes in at the end
    // and the range is 2 to 3. The caret offset of 50 is held to the composition's length of 1,
    // which puts it at 3.
    ImeEditSetSelection(9, 7, 8);
    FakeWindow::composition = u"c";
    FakeWindow::cursorInComposition = 50;
    Post(OsMsgImeComposition, 0, OsImeCompositionString);
    EXPECT_EQ(PumpEvents()[0].payload, CompositionPayload({2, 3, 3, 1, 0, 0, 8, 0}, u"abc"));
}

TEST_F(InputTest, ACompositionBlockTooLargeForAnEventIsDroppedAndLogged) {
    // 40000 units and the terminator take 80002 bytes, before the nine head words are counted.
    std::u16string text(40000, u'x');
    ImeEditSetText(text.c_str(), static_cast<uint32_t>(text.size()));
    // The reader is opened ahead of the pump, so that the line logged during the pump can be read
    // from it.
    LogReader* log = LogCaptureOpen(0);
    Post(OsMsgImeComposition, 0, OsImeCompositionString);
    EXPECT_TRUE(PumpEvents().empty());
    int32_t level = 0;
    const char16_t* line = LogCaptureNext(log, &level);
    // The test has to stop on a null line, because the string below is built from this pointer.
    ASSERT_TRUE(line);
    EXPECT_EQ(level, 2);
    EXPECT_NE(std::u16string(line).find(u"EvtPumpInput"), std::u16string::npos);
    LogCaptureClose(log);
}

TEST_F(InputTest, DispatchedStateFollowsDispatchedEventsAndChecksThem) {
    const EvtKeyPayload a = {65, 0, EvtModShift};
    // The payload goes straight to the tracking step, without a pump or a context. The modifiers
    // are taken from the payload: Shift itself was not pressed here, and yet the mask reports it.
    EvtInputTrack(EvtTypeKeyDown, sizeof a, &a);
    EXPECT_TRUE(EvtIsKeyDown(65));
    EXPECT_EQ(EvtGetModifiers(), EvtModShift);
    EvtInputTrack(EvtTypeKeyUp, sizeof a, &a);
    EXPECT_FALSE(EvtIsKeyDown(65));
    EXPECT_FALSE(EvtIsKeyDown(116));
    // A recording may carry anything: out-of-range ids and short payloads are ignored.
    const EvtKeyPayload bad = {5000, 0, 0};
    EvtInputTrack(EvtTypeKeyDown, sizeof bad, &bad);
    // The id does not fit the key table, and the second call also claims fewer bytes than a key
    // payload has. Neither may reach the stored state or end the program.
    EvtInputTrack(EvtTypeKeyDown, 4, &bad);
    const EvtMousePayload click = {0, 0, 0.25f, 0.5f, 0xFFFFFFFF, 0};
    EvtInputTrack(EvtTypeButtonDown, sizeof click, &click);
    // The held buttons come from the payload's mask and not from its button field, which names
    // button 0 here.
    EXPECT_TRUE(EvtIsButtonDown(4));
    float x, y;
    EvtGetMousePos(&x, &y);
    EXPECT_EQ(x, 0.25f);
    // A relative event holds a distance in the fields where others hold a position. The stored
    // position must stay at 0.25 and 0.5.
    const EvtMousePayload relative = {5, 0, 9.0f, 9.0f, 0, 0};
    EvtInputTrack(EvtTypeMouseRelative, sizeof relative, &relative);  // not a position
    EvtGetMousePos(&x, &y);
    EXPECT_EQ(y, 0.5f);
    const int32_t size[2] = {640, 480};
    EvtInputTrack(EvtTypeWindowSize, sizeof size, size);
    int32_t w, h;
    EvtGetWindowSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // Queries by the program are strict where recorded data is forgiven: a bad id is fatal here.
    // 116 passed above, so 117 is the first id out of range, and likewise button 5 after 4.
    EXPECT_FATAL(EvtIsKeyDown(117), "Key id out of range");
    EXPECT_FATAL(EvtIsKeyToggled(117), "Key id out of range");
    EXPECT_FATAL(EvtIsKeyToggled(65), "Key is not Caps Lock");
    EXPECT_FATAL(EvtIsButtonDown(5), "Mouse button out of range");
}

TEST_F(InputTest, InputMethodStateRecords) {
    Post(OsMsgImeNotify, 6);  // conversion state: no context reports it open here
    Post(OsMsgImeNotify, 4, 1);
    const EvtImeState closed = {0, 0, 0};
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeImeState, PayloadBytes(&closed, 12)},
                                                     {EvtTypeCandidateClose, {}}}));
    EvtSetImeMode({0, 7, 3});
    EXPECT_EQ(EvtGetImeMode(), 7u);
    EXPECT_EQ(EvtGetImeModeFlags(), 3u);
}

TEST_F(InputTest, AReadingBlockBecomesItsEventAndIsFreed) {
    // {horizontal, count 2, error -1, entry bytes 8}, then two entries.
    const uint32_t block[6] = {1, 2, 0xFFFFFFFF, 8, 0x41, 0x42};
    // The block comes from the allocator and not from the stack because posting it hands it over.
    // The input layer frees it, so the test must not.
    void* data = MEM_ALLOC(sizeof block, 0);
    MemCopy(data, block, sizeof block);
    OsInputPostRecord({1, OsMsgImeReading, 0, 0, data});
    EXPECT_EQ(PumpEvents(), (std::vector<InputEvent>{{EvtTypeReading, PayloadBytes(block, sizeof block)}}));
}

// ---- relative mode on a running context ----

class EvtInputContextTest : public EvtTest, protected InputEnv {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        Start();
    }
    void TearDown() override {
        // Contexts end first, while the input environment still stands, because ending them means
        // polling them and a poll may pump input.
        EvtTest::TearDown();
        Stop();
    }
};

TEST_F(EvtInputContextTest, RelativeModeWhileItsButtonIsHeld) {
    // Begins the mode from inside the dispatch of the click, where the button already counts as
    // held. The test for button 0 keeps the later right click from beginning it again.
    CallLog::onEvent = [](const EvtDispatchInfo* info, const void* payload) {
        if (info->type != EvtTypeButtonDown) return;
        EvtMousePayload click;
        std::memcpy(&click, payload, sizeof click);
        if (click.button == 0) EvtBeginRelativeMouse(0);
    };
    StartContext({EvtTypeRelativeMouse, EvtTypeMouseRelative, EvtTypeButtonDown, EvtTypeMouseMove,
                  EvtTypeButtonUp, EvtTypeWheel});
    Poll(0);
    Size(800, 600);
    Post(OsMsgLButtonDown, 0, Lp(400, 300));
    Poll(20);
    ASSERT_TRUE(FakeWindow::relative);
    // Drops the start call and the click, so the indexes below count from here. The event
    // announcing the mode is still to come: it is dispatched in the next poll and becomes
    // calls[0].
    CallLog::calls.clear();

    Post(OsMsgMouseWheel, uintptr_t{120} << 16, Lp(500, 350));  // nothing in relative mode
    Post(OsMsgMouseMove, 0, Lp(440, 240));  // 40 right and 60 up of the centre
    Post(OsMsgRButtonDown, 0, Lp(400, 300));
    Post(OsMsgRButtonUp, 0, Lp(400, 300));  // not a holder: only its button-up
    // Ending the mode is announced before the button-up that caused it, so a handler of that
    // button-up already sees the mode ended. The right button's release gives no such
    // announcement.
    Post(OsMsgLButtonUp, 0, Lp(400, 300));  // the holder: the mode ends
    Poll(20);
    EXPECT_FALSE(FakeWindow::relative);
    ASSERT_EQ(CallLog::Types(), (std::vector<uint32_t>{EvtTypeRelativeMouse, EvtTypeMouseRelative, EvtTypeButtonDown,
                                                       EvtTypeButtonUp, EvtTypeRelativeMouse, EvtTypeButtonUp}));
    EXPECT_EQ(Word(CallLog::calls[0].payload, 0), 0u);  // the mode began
    // The distance is scaled by the window size, with up as positive: 40 / 800 = 0.05 and 60 / 600
    // = 0.1. The mask is 1 for the left button.
    const InputEvent move = MouseEvent(EvtTypeMouseRelative, 5, 0, 0.05f, 0.1f, 1);
    EXPECT_EQ(CallLog::calls[1].payload, move.payload);
    EvtMousePayload down;
    std::memcpy(&down, CallLog::calls[2].payload.data(), sizeof down);
    // There is no pointer position in relative mode, so this click carries infinity as x, which
    // lies outside any window, and a plain 0.5 as y.
    EXPECT_TRUE(std::isinf(down.x));
    EXPECT_EQ(down.y, 0.5f);
    EXPECT_EQ(Word(CallLog::calls[4].payload, 0), 1u);  // the mode ended
}

TEST_F(EvtInputContextTest, RelativeModeNeedsAHeldButton) {
    // The call is made in the start procedure so that a context is running, which leaves the
    // missing button as the cause of the failure.
    CallLog::onStart = [] { EXPECT_FATAL(EvtBeginRelativeMouse(0), "Relative mouse mode without a held button"); };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
}

}  // namespace

namespace {

// Whatever the window system sends and whatever a recording replays, the input layer
// neither ends the program nor keeps anything.
TEST_F(InputTest, MutationLoopOverMessagesAndDispatchedPayloads) {
    const uint32_t kMessages[] = {OsMsgMove, OsMsgSize, OsMsgActivate, OsMsgSetFocus, OsMsgKillFocus,
                                  OsMsgActivateApp, OsMsgKeyDown, OsMsgKeyUp, OsMsgChar, OsMsgSysKeyDown,
                                  OsMsgSysKeyUp, OsMsgImeStartComposition, OsMsgImeEndComposition,
                                  OsMsgImeComposition, OsMsgTimer, OsMsgMouseMove, OsMsgLButtonDown,
                                  OsMsgLButtonUp, OsMsgRButtonDblClk, OsMsgMButtonUp, OsMsgMouseWheel,
                                  OsMsgXButtonDown, OsMsgXButtonUp, OsMsgCaptureChanged, OsMsgDeviceChange,
                                  OsMsgImeSetContext, OsMsgImeNotify, OsMsgMouseLeave, OsMsgDevice8000,
                                  OsMsgImeChar, OsMsgInputLangChange, 0x1234};
    // A fixed seed makes a failure repeatable with the same build.
    std::mt19937 random(14);
    FakeWindow::composition = u"ab";
    for (int round = 0; round < 300; ++round) {
        // The first hundred rounds run without relative mode, so the same kinds of message meet
        // the input layer both before and after it begins.
        if (round == 100) OsInputBeginRelativeMouse();
        for (int i = 0; i < 20; ++i) {
            const uint32_t message = kMessages[random() % std::size(kMessages)];
            // Three parameters in four stay below 300, where key codes and small flags lie. Fully
            // random values alone would seldom hit one.
            Post(message, random() % 4 == 0 ? random() : random() % 300, static_cast<intptr_t>(random()));
        }
        PumpEvents();
        // Frames end only every seventh round, so state also builds up over several pumps.
        if (round % 7 == 0) OsInputEndFrame(1);

        uint8_t payload[32];
        for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
        // The size is at most 31, so it stays within the 32-byte buffer, but it is often too short
        // for the type. The type stays below EvtTypeCount, while the contents may be anything.
        EvtInputTrack(random() % EvtTypeCount, random() % sizeof payload, payload);
    }
    OsInputEndRelativeMouse();
    // The answers do not matter. Each id up to and including OsKeyIdMax must still pass the range
    // check after all the random payloads.
    for (uint32_t key = 0; key <= OsKeyIdMax; ++key) EvtIsKeyDown(key);
}

}  // namespace
