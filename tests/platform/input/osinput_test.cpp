// The input queue and its translation: key ids from scan codes, translation rules,
// compaction with the close mark, capture and relative mode.
#include <gtest/gtest.h>

#include <set>

#include "base/core/mem.h"
#include "platform/input/osinput_test_util.h"
#include "support/fatal.h"

namespace {

// One key message and the id it must give. The extended flag tells apart keys that share a scan
// code.
struct KeyCase {
    const char* name;
    uint32_t virtualKey;
    uint32_t scan;
    bool extended;
    uint32_t id;
};

// Several rows differ in one input only. Scan code 0x47 gives 102 with virtual key 0x67 or 0x24,
// and the extended flag alone turns the latter into Home, 24. In the last row virtual key 0x51 at
// scan code 0x1E still gives 65, the id of the A position.
const KeyCase kKeyCases[] = {
    {"A", 0x41, 0x1E, false, 65},
    {"F1", 0x70, 0x3B, false, 32},
    {"F4", 0x73, 0x3E, false, 35},
    {"keypad 7 with Num Lock", 0x67, 0x47, false, 102},
    {"keypad 7 without Num Lock", 0x24, 0x47, false, 102},
    {"Home", 0x24, 0x47, true, 24},
    {"Windows key", 0x5B, 0x5B, true, 116},
    {"Pause", 0x13, 0x45, false, 116},
    {"Num Lock", 0x90, 0x45, true, 11},
    {"Print Screen by its virtual key", 0x2C, 0x37, true, 16},
    {"keypad Enter", 0x0D, 0x1C, true, 105},
    {"Enter", 0x0D, 0x1C, false, 20},
    {"right Alt", 0x12, 0x38, true, 114},
    {"right Ctrl", 0x11, 0x1D, true, 115},
    {"right Shift", 0x10, 0x36, false, 2},
    {"Delete", 0x2E, 0x53, true, 19},
    {"keypad point", 0x6E, 0x53, false, 92},
    {"keypad slash", 0x6F, 0x35, true, 93},
    {"slash", 0xBF, 0x35, false, 15},
    {"grave", 0xC0, 0x29, false, 17},
    {"a layout's own key on the A position", 0x51, 0x1E, false, 65},
};

TEST(OsInputKeys, IdsComeFromTheScanCodeNotTheLayoutsVirtualKey) {
    for (const KeyCase& c : kKeyCases)
        EXPECT_EQ(OsInputKeyFromMessage(c.virtualKey, KeyLp(c.scan, c.extended)), c.id) << c.name;
}

TEST(OsInputKeys, EveryIdIsReachableExceptTheUnusedOnes) {
    // The loop below passes virtual key 0, so the id that Print Screen gets from its virtual key
    // is put in beforehand.
    std::set<uint32_t> reached = {OsInputKeyFromMessage(0x2C, 0)};
    for (uint32_t scan = 0; scan < 0x100; ++scan)
        for (bool ext : {false, true}) reached.insert(OsInputKeyFromMessage(0, KeyLp(scan, ext)));
    std::set<uint32_t> expected;
    for (uint32_t id = 0; id <= 116; ++id) {
        // The three gaps hold 4, 7 and 5 ids, which leaves 101 of the 117 ids from 0 to 116 to be
        // reached.
        const bool unused = (id >= 44 && id <= 47) || (id >= 58 && id <= 64) || (id >= 107 && id <= 111);
        if (!unused) expected.insert(id);
    }
    // Comparing whole sets fails both ways: for an id that no key gives, and for a key that gives
    // an id in a gap or above 116.
    EXPECT_EQ(reached, expected);
}

TEST(OsInputKeys, KeyToCharGoesThroughTheCurrentLayout) {
    // Without a window layer the current layout is the US one.
    OsInputSetWindowOps(nullptr);
    // Letters come out in upper case and other keys as their unshifted character; zero means that
    // the key has none.
    EXPECT_EQ(OsInputKeyToChar(65), u'A');
    EXPECT_EQ(OsInputKeyToChar(48), u'0');
    EXPECT_EQ(OsInputKeyToChar(3), u'\'');
    EXPECT_EQ(OsInputKeyToChar(94), u'*');
    EXPECT_EQ(OsInputKeyToChar(21), u' ');
    EXPECT_EQ(OsInputKeyToChar(102), 0u);  // the key is Home in the layout
    EXPECT_EQ(OsInputKeyToChar(16), 0u);   // Print Screen has no row
    EXPECT_EQ(OsInputKeyToChar(116), 0u);
}

TEST(OsInputKeys, StateQueriesAcceptOnlyTheirKeys) {
    EXPECT_FALSE(OsInputIsKeyDownAsync(OsKeySpace));
    EXPECT_FATAL(OsInputIsKeyDownAsync(65), "Key has no asynchronous state");
    EXPECT_FATAL(OsInputIsShiftDown(OsKeyCtrl), "Key is not Shift");
    // Id 11 is Num Lock in the key table above, so another toggling key is refused as well.
    EXPECT_FATAL(OsInputIsKeyToggled(11), "Key is not Caps Lock");
}

// The kind, code and flags are compared only in rows where produces is true; the other rows leave
// them zero.
struct TranslateCase {
    const char* name;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    bool produces;
    uint32_t kind;
    uint32_t code;
    uint32_t flags;
};

// A repeat shows as 0x4000 in the flags, for characters and keys alike. Alt+Enter and Alt+F4 are
// swallowed on the way down, yet the release of Alt+Enter still gives a record. Activation values
// are reduced to 0 or 1: 2 becomes 1, while 0x10000, whose low half is 0, becomes 0. The last row
// depends on state as well, since a capture change counts only while a button is held.
const TranslateCase kTranslateCases[] = {
    {"character", OsMsgChar, 'a', 1, true, OsInputChar, 'a', 0},
    {"repeated character", OsMsgChar, 'a', KeyLp(0x1E, false, true), true, OsInputChar, 'a', 0x4000},
    {"Tab character", OsMsgChar, 9, 1, false, 0, 0, 0},
    {"Enter character", OsMsgChar, 13, 1, false, 0, 0, 0},
    {"Backspace character", OsMsgChar, 8, 1, false, 0, 0, 0},
    {"DEL character", OsMsgChar, 127, 1, false, 0, 0, 0},
    {"input-method character", OsMsgImeChar, 0x4E2D, 1, true, OsInputImeChar, 0x4E2D, 0},
    {"key down", OsMsgKeyDown, 0x41, KeyLp(0x1E), true, OsInputKeyDown, 65, 0},
    {"auto-repeat", OsMsgKeyDown, 0x41, KeyLp(0x1E, false, true), true, OsInputKeyDown, 65, 0x4000},
    {"Alt+Enter down", OsMsgSysKeyDown, 0x0D, KeyLp(0x1C), false, 0, 0, 0},
    {"Alt+F4 down", OsMsgSysKeyDown, 0x73, KeyLp(0x3E), false, 0, 0, 0},
    {"Alt+Enter up", OsMsgSysKeyUp, 0x0D, KeyLp(0x1C), true, OsInputKeyUp, 20, 0},
    {"Alt+A down", OsMsgSysKeyDown, 0x41, KeyLp(0x1E), true, OsInputKeyDown, 65, 0},
    {"processed by the input method", OsMsgKeyDown, 229, KeyLp(0x1E), false, 0, 0, 0},
    {"device arrival", OsMsgDeviceChange, 0x8000, 0, true, OsInputDeviceChange, 1, 0},
    {"device removal", OsMsgDeviceChange, 0x8004, 0, true, OsInputDeviceChange, 0, 0},
    {"other device change", OsMsgDeviceChange, 7, 0, false, 0, 0, 0},
    {"application activation", OsMsgActivateApp, 1, 0, true, OsInputAppActivate, 1, 0},
    {"minimised activation", OsMsgActivate, 0x10000, 0, true, OsInputWindowActivate, 0, 0},
    {"activation", OsMsgActivate, 2, 0, true, OsInputWindowActivate, 1, 0},
    {"timer", OsMsgTimer, 0, 0, true, OsInputTimer, 0, 0},
    {"unknown message", 0x0400, 0, 0, false, 0, 0, 0},
    {"capture change with no button held", OsMsgCaptureChanged, 0, 0, false, 0, 0, 0},
};

TEST_F(InputTest, TranslationTable) {
    for (const TranslateCase& c : kTranslateCases) {
        // A fresh zeroed record for each row keeps a field left over from the row before from
        // passing as a result.
        OsInputRecord record = {};
        const OsWinMsg message = {1, c.message, c.wparam, c.lparam, nullptr};
        EXPECT_EQ(OsInputTranslate(message, &record), c.produces ? 1u : 0u) << c.name;
        if (!c.produces) continue;
        EXPECT_EQ(record.kind, c.kind) << c.name;
        EXPECT_EQ(record.code, c.code) << c.name;
        EXPECT_EQ(record.flags, c.flags) << c.name;
    }
}

TEST_F(InputTest, SignedPositionsAndWheelInClientCoordinates) {
    OsInputRecord r = {};
    ASSERT_EQ(OsInputTranslate({1, OsMsgMove, 0, Lp(-20, 30), nullptr}, &r), 1u);
    EXPECT_EQ(r.kind, OsInputWindowMove);
    // The coordinates are signed 16-bit halves of one value: -20 travels as 0xFFEC and would read
    // as 65516 without sign extension.
    EXPECT_EQ(r.x, -20);
    EXPECT_EQ(r.y, 30);
    // The wheel's point is on the screen; the record's is in the window.
    ASSERT_EQ(OsInputTranslate({1, OsMsgMouseWheel, uintptr_t{0xFF88} << 16, Lp(150, 60), nullptr}, &r), 1u);
    EXPECT_EQ(r.kind, OsInputWheel);
    // The fake window's client area starts at (100, 50) on the screen, so the point (150, 60)
    // becomes (50, 10).
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 10);
    // The turn is the signed high half of wparam: 0xFF88 is 65416, and less 65536 that is -120.
    EXPECT_EQ(static_cast<int32_t>(r.code), -120);
    ASSERT_EQ(OsInputTranslate({1, OsMsgXButtonDown, uintptr_t{2} << 16, Lp(1, 2), nullptr}, &r), 1u);
    // The high half of wparam says which extra button it was, and the second one has code 4.
    EXPECT_EQ(r.code, 4u);
    ASSERT_EQ(OsInputTranslate({1, OsMsgRButtonDblClk, 0, Lp(1, 2), nullptr}, &r), 1u);
    // A double click arrives as an ordinary button press, told apart only by flag 1.
    EXPECT_EQ(r.kind, OsInputButtonDown);
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.flags, 1u);
}

TEST_F(InputTest, CaptureFollowsTheFirstDownAndTheLastUp) {
    OsInputRecord r = {};
    OsInputTranslate({1, OsMsgLButtonDown, 0, 0, nullptr}, &r);
    OsInputTranslate({1, OsMsgRButtonDown, 0, 0, nullptr}, &r);
    // The second press finds the capture already held and does not ask for it again.
    EXPECT_EQ(FakeWindow::captures, 1u);
    OsInputTranslate({1, OsMsgLButtonUp, 0, 0, nullptr}, &r);
    // One of the two buttons is still down, so a drag goes on receiving the mouse until the last
    // release.
    EXPECT_TRUE(FakeWindow::captured);
    OsInputTranslate({1, OsMsgRButtonUp, 0, 0, nullptr}, &r);
    EXPECT_FALSE(FakeWindow::captured);
    // A capture change with a button held ends the held buttons.
    OsInputTranslate({1, OsMsgMButtonDown, 0, 0, nullptr}, &r);
    // Losing the capture also forgets the middle button, which is why the same message gives
    // nothing the second time.
    ASSERT_EQ(OsInputTranslate({1, OsMsgCaptureChanged, 0, 0, nullptr}, &r), 1u);
    EXPECT_EQ(r.kind, OsInputCaptureLost);
    EXPECT_EQ(OsInputTranslate({1, OsMsgCaptureChanged, 0, 0, nullptr}, &r), 0u);
}

TEST_F(InputTest, RelativeModeReportsMovementFromTheCentreAndRecentres) {
    FakeWindow::cursor = {300, 200};
    ASSERT_EQ(OsInputBeginRelativeMouse(), 1u);
    EXPECT_TRUE(FakeWindow::relative);
    EXPECT_EQ(FakeWindow::cursor.x, 500);  // centre of the clip rectangle
    EXPECT_EQ(FakeWindow::cursor.y, 350);
    OsInputRecord r = {};
    // The client point (410, 290) is (510, 340) on the screen.
    ASSERT_EQ(OsInputTranslate({1, OsMsgMouseMove, 0, Lp(410, 290), nullptr}, &r), 1u);
    // The movement is the screen point less the centre: 510 - 500 = 10 and 340 - 350 = -10.
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, -10);
    OsInputEndRelativeMouse();
    EXPECT_FALSE(FakeWindow::relative);
    EXPECT_EQ(FakeWindow::cursor.x, 300);  // back where it was
    EXPECT_EQ(FakeWindow::cursor.y, 200);

    // When the cursor cannot be handled, the start reports 0 and relative mode stays off, so no
    // caller is left in a half-entered mode.
    FakeWindow::failCursor = true;
    EXPECT_EQ(OsInputBeginRelativeMouse(), 0u);
    EXPECT_FALSE(OsInputIsRelativeMouse());
}

TEST_F(InputTest, CloseIsTranslatedByDestroyingTheWindowAtOnce) {
    Post(OsMsgClose);
    OsInputRecord r;
    // The close request is used up inside the read: the window is destroyed and the caller gets no
    // record for it.
    EXPECT_EQ(OsInputGetNext(&r), 0u);
    EXPECT_EQ(FakeWindow::destroyed, std::vector<OsWindow>{1});
    // Read to the end, the queue is empty and its mark gone.
    EXPECT_EQ(OsMsgQueueViewForTest().closeMark, -1);
    // With the mark gone, the end of the frame must not destroy the window a second time.
    OsInputEndFrame(1);
    EXPECT_EQ(FakeWindow::destroyed.size(), 1u);
}

// ---- the queue ----

uint32_t Unread() { return (OsMsgQueueViewForTest().bytes - OsMsgQueueViewForTest().read) / sizeof(OsWinMsg); }

TEST_F(InputTest, AnUnreadRecordSurvivesOneEndOfFrameAndIsDroppedAtTheNext) {
    Post(OsMsgTimer);
    // A compaction cuts what was already there at the previous one. The timer record was posted
    // since then, so it stays, and the next call removes it.
    OsInputEndFrame(1);
    EXPECT_EQ(Unread(), 1u);
    Post(OsMsgSetFocus);  // written after the first compaction: one more frame to live
    OsInputEndFrame(1);
    EXPECT_EQ(Unread(), 1u);
    // The count is 1 after both frames, so only the kind read here proves that the timer went and
    // the focus record stayed.
    OsInputRecord r = {};
    ASSERT_EQ(OsInputGetNext(&r), 1u);
    EXPECT_EQ(r.kind, OsInputFocusGained);
}

TEST_F(InputTest, ReadingEverythingEmptiesTheQueue) {
    Post(OsMsgTimer);
    Post(OsMsgTimer);
    OsInputRecord r = {};
    // The read that finds nothing more also resets the queue, so both offsets are 0 before any end
    // of frame.
    while (OsInputGetNext(&r)) {
    }
    const OsMsgQueueView view = OsMsgQueueViewForTest();
    EXPECT_EQ(view.bytes, 0u);
    EXPECT_EQ(view.read, 0u);
    OsInputEndFrame(1);
    EXPECT_EQ(OsMsgQueueViewForTest().bytes, 0u);
}

TEST_F(InputTest, ReadRecordsAreCutAtTheNextCompaction) {
    Post(OsMsgTimer);
    Post(OsMsgTimer);
    OsInputRecord r = {};
    ASSERT_EQ(OsInputGetNext(&r), 1u);
    // Of two records one has been read; that one is cut and the unread one moves to the front,
    // which brings the read offset back to 0.
    OsInputEndFrame(1);
    const OsMsgQueueView view = OsMsgQueueViewForTest();
    EXPECT_EQ(view.bytes, sizeof(OsWinMsg));
    EXPECT_EQ(view.read, 0u);
}

// A close request must not get lost when nobody reads the queue. The first end of frame keeps it,
// and the second cuts it and destroys the window in its place.
TEST_F(InputTest, AnUnreadCloseCutAwayDestroysTheWindowAtThatCompaction) {
    Post(OsMsgClose);
    OsInputEndFrame(7);
    EXPECT_TRUE(FakeWindow::destroyed.empty());
    Post(OsMsgTimer);
    OsInputEndFrame(7);
    // A compaction destroys the window given to OsInputEndFrame, here 7.
    EXPECT_EQ(FakeWindow::destroyed, std::vector<OsWindow>{7});
    EXPECT_EQ(OsMsgQueueViewForTest().closeMark, -1);
}

TEST_F(InputTest, ACloseAtTheCutIsNotReportedTwice) {
    // The close request is the first record after the cut: it is not cut away, so
    // only its reading destroys the window.
    Post(OsMsgTimer);
    // After this call the timer record has outlived one frame, so the next cut falls exactly
    // between it and the close request.
    OsInputEndFrame(1);
    Post(OsMsgClose);
    OsInputEndFrame(1);  // cuts the timer record only
    EXPECT_TRUE(FakeWindow::destroyed.empty());
    // The mark moves down with its record. 0 is a valid position at the front of the queue, and -1
    // means that no close is waiting.
    EXPECT_EQ(OsMsgQueueViewForTest().closeMark, 0);
    OsInputRecord r;
    EXPECT_EQ(OsInputGetNext(&r), 0u);
    EXPECT_EQ(FakeWindow::destroyed, std::vector<OsWindow>{1});
}

TEST_F(InputTest, BlocksOfRecordsNobodyReadsAreFreed) {
    // The leak checker sees the block if a dropped record keeps it.
    OsWinMsg record = {1, OsMsgImeReading, 0, 0, MEM_ALLOC(64, 2)};
    // Posting hands the block over to the queue, which has to free it whether the record is read
    // or dropped; the test itself never frees it.
    OsInputPostRecord(record);
    OsInputEndFrame(1);
    // The unread record outlives the first end of frame, so it takes this second one to drop it
    // and its block.
    OsInputEndFrame(1);
    EXPECT_EQ(OsMsgQueueViewForTest().bytes, 0u);
    // A record that translates to nothing gives its block back when read.
    record = {1, OsMsgTimer + 1, 0, 0, MEM_ALLOC(64, 2)};
    OsInputPostRecord(record);
    OsInputRecord r;
    EXPECT_EQ(OsInputGetNext(&r), 0u);
}

TEST_F(InputTest, KeyInjectionAndTheEditRectangle) {
    // The injected press goes through the queue and is translated on reading, like a posted
    // message.
    OsInputInjectPageDown();
    OsInputRecord r = {};
    ASSERT_EQ(OsInputGetNext(&r), 1u);
    EXPECT_EQ(r.kind, OsInputKeyDown);
    EXPECT_EQ(r.code, OsKeyNone);  // scan code 0 names no key
    EXPECT_EQ(OsInputEditSetTextRect(0, 0, 10, 10), 0u);
}

}  // namespace
