// OsInput: the game window's message queue and its translation into input records,
// layout-independent key ids, key-state queries, relative mouse mode and key
// injection. Window procedures post messages; the event system reads and translates
// them once per run; the graphics back end compacts the queue after every present.
// Everything here belongs to the game window's thread and takes no lock.
#pragma once
#include <cstdint>

// Which window a message belongs to; the window layer's own number (0 is none).
using OsWindow = uintptr_t;

// Window message numbers as the records carry them.
constexpr uint32_t OsMsgMove = 0x0003;
constexpr uint32_t OsMsgSize = 0x0005;
constexpr uint32_t OsMsgActivate = 0x0006;
constexpr uint32_t OsMsgSetFocus = 0x0007;
constexpr uint32_t OsMsgKillFocus = 0x0008;
constexpr uint32_t OsMsgClose = 0x0010;
constexpr uint32_t OsMsgQuit = 0x0012;
constexpr uint32_t OsMsgActivateApp = 0x001C;
constexpr uint32_t OsMsgInputLangChange = 0x0051;
constexpr uint32_t OsMsgKeyDown = 0x0100;
constexpr uint32_t OsMsgKeyUp = 0x0101;
constexpr uint32_t OsMsgChar = 0x0102;
constexpr uint32_t OsMsgSysKeyDown = 0x0104;
constexpr uint32_t OsMsgSysKeyUp = 0x0105;
constexpr uint32_t OsMsgImeStartComposition = 0x010D;
constexpr uint32_t OsMsgImeEndComposition = 0x010E;
constexpr uint32_t OsMsgImeComposition = 0x010F;
constexpr uint32_t OsMsgTimer = 0x0113;
constexpr uint32_t OsMsgMouseMove = 0x0200;
constexpr uint32_t OsMsgLButtonDown = 0x0201;
constexpr uint32_t OsMsgLButtonUp = 0x0202;
constexpr uint32_t OsMsgLButtonDblClk = 0x0203;
constexpr uint32_t OsMsgRButtonDown = 0x0204;
constexpr uint32_t OsMsgRButtonUp = 0x0205;
constexpr uint32_t OsMsgRButtonDblClk = 0x0206;
constexpr uint32_t OsMsgMButtonDown = 0x0207;
constexpr uint32_t OsMsgMButtonUp = 0x0208;
constexpr uint32_t OsMsgMButtonDblClk = 0x0209;
constexpr uint32_t OsMsgMouseWheel = 0x020A;
constexpr uint32_t OsMsgXButtonDown = 0x020B;
constexpr uint32_t OsMsgXButtonUp = 0x020C;
constexpr uint32_t OsMsgXButtonDblClk = 0x020D;
constexpr uint32_t OsMsgCaptureChanged = 0x0215;
constexpr uint32_t OsMsgDeviceChange = 0x0219;
constexpr uint32_t OsMsgImeSetContext = 0x0281;
constexpr uint32_t OsMsgImeNotify = 0x0282;
constexpr uint32_t OsMsgMouseLeave = 0x02A3;
constexpr uint32_t OsMsgDevice8000 = 0x8000;  // from the graphics back ends
constexpr uint32_t OsMsgDevice8001 = 0x8001;
constexpr uint32_t OsMsgImeReading = 0x8002;  // the input method's own reading record
constexpr uint32_t OsMsgImeChar = 0x8003;     // a character that passed an input method

// The queued record: five words, each as wide as a pointer here (20 bytes on a
// 32-bit system). `data` is null except in records the input-method layer made or
// filled: there it is a MemAlloc block the record owns.
struct OsWinMsg {
    OsWindow window;
    uintptr_t message;
    uintptr_t wparam;
    intptr_t lparam;
    void* data;
};
static_assert(sizeof(OsWinMsg) == 5 * sizeof(void*));

enum OsInputKind : uint32_t {
    OsInputChar = 0,
    OsInputDeviceChange = 1,
    OsInputDevice8000 = 2,
    OsInputDevice8001 = 3,
    OsInputCandidateOpen = 4,
    OsInputCandidateChange = 5,
    OsInputCandidateClose = 6,
    OsInputImeChar = 7,
    OsInputImeState = 8,
    OsInputReading = 9,
    OsInputReadingClose = 10,
    OsInputTextSelection = 11,
    OsInputComposition = 12,
    OsInputKeyDown = 13,
    OsInputKeyUp = 14,
    OsInputFocusLost = 15,
    OsInputButtonDown = 16,
    OsInputMouseLeave = 17,
    OsInputMouseMove = 18,
    OsInputButtonUp = 19,
    OsInputCaptureLost = 20,
    OsInputWheel = 21,
    OsInputWindowMove = 22,
    OsInputAppActivate = 23,
    OsInputWindowActivate = 24,
    OsInputFocusGained = 25,
    OsInputWindowSize = 26,
    OsInputTimer = 27,
};

// The translated record: kind, x, y, code, flags, data (widened like OsWinMsg).
// Fields a kind does not name are left as they were.
struct OsInputRecord {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t code;
    uint32_t flags;
    void* data;  // a MemAlloc block the reader owns (kinds 4, 5, 9, 12)
};

// Kinds whose data is a block the reader frees: 4, 5, 9 and 12.
constexpr bool OsInputKindHasData(uint32_t kind) {
    return kind == OsInputCandidateOpen || kind == OsInputCandidateChange || kind == OsInputReading ||
           kind == OsInputComposition;
}

// OsKeyId: a physical key by its place on the US English layout, 0..116.
constexpr uint32_t OsKeyAlt = 0;
constexpr uint32_t OsKeyCtrl = 1;
constexpr uint32_t OsKeyShift = 2;
constexpr uint32_t OsKeyCapsLock = 5;
constexpr uint32_t OsKeyPrintScreen = 16;
constexpr uint32_t OsKeyEnter = 20;
constexpr uint32_t OsKeySpace = 21;
constexpr uint32_t OsKeyRight = 30;
constexpr uint32_t OsKeyF1 = 32;
constexpr uint32_t OsKeyF4 = 35;
constexpr uint32_t OsKeyNone = 116;
constexpr uint32_t OsKeyIdMax = 116;

constexpr uint32_t OsInputRepeatFlag = 0x4000;
constexpr uint32_t OsButtonCount = 5;

// Returns 1 when the window procedure must not pass the message on to the system.
uint32_t OsInputPostMessage(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// A ready record of the input-method layer; no close mark. Returns 1.
uint32_t OsInputPostRecord(const OsWinMsg& record);
// Compacts the queue; destroys the window when a queued close request was passed.
void OsInputEndFrame(OsWindow window);
// Takes one waiting system message and hands it to its window procedure; 0 when
// none was waiting. *quit becomes 1 when it was the quit message.
uint32_t OsInputPumpMessage(uint32_t* quit);
// The next record that translates to something; 0 when the queue is exhausted.
uint32_t OsInputGetNext(OsInputRecord* out);
uint32_t OsInputTranslate(const OsWinMsg& message, OsInputRecord* out);

uint32_t OsInputKeyFromMessage(uintptr_t wparam, intptr_t lparam);
// The character the key types in the current layout (upper-case letters, bit 31 for
// a dead key); 0 for an id without a table row.
uint32_t OsInputKeyToChar(uint32_t keyId);
// The US layout's virtual key for a set-1 scan code (0 for none).
uint32_t OsInputScanToUsVirtualKey(uint32_t scanCode);

// Only Alt, Ctrl, Shift, Space and Right; any other id is fatal. Any thread.
bool OsInputIsKeyDownAsync(uint32_t keyId);
bool OsInputIsShiftDown(uint32_t keyId);    // only Shift
bool OsInputIsKeyToggled(uint32_t keyId);   // only Caps Lock
// The developer key chord: Alt, Ctrl, Shift, Space and Right held together. Any thread.
bool OsInputKeyChordHeld();

uint32_t OsInputBeginRelativeMouse();
void OsInputEndRelativeMouse();
bool OsInputIsRelativeMouse();

void OsInputInjectPageDown();
void OsInputInjectPageUp();

// The edit control's bridge to the input method.
void OsInputEditSetText(const char16_t* text, uint32_t length);
void OsInputEditSetSelection(uint32_t caret, uint32_t anchor, uint32_t end);
uint32_t OsInputEditSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
