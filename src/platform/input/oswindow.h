// The window system as the input layer sees it: one table of operations that the
// window layer (SDL here, Win32 elsewhere) installs when it starts. Until then a
// table with no window answers every call with "nothing there". The table is used
// on the game window's thread, except keyDownAsync, which any thread may call.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/input/osinput.h"

struct OsPoint {
    int32_t x;
    int32_t y;
};
struct OsRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Which string of the current composition to read.
constexpr uint32_t OsImeCompositionString = 0x8;
constexpr uint32_t OsImeCursorPos = 0x80;
constexpr uint32_t OsImeResultString = 0x800;

// Input-method notifications (actions and their values).
constexpr uint32_t OsImeNotifyCloseCandidate = 0x11;
constexpr uint32_t OsImeNotifySelectCandidate = 0x12;
constexpr uint32_t OsImeNotifyComposition = 0x15;
constexpr uint32_t OsImeNotifySetPageStart = 0x16;
constexpr uint32_t OsImeCompositionComplete = 1;
constexpr uint32_t OsImeCompositionCancel = 4;

struct OsWindowOps {
    // Takes one waiting system message and runs its window procedure; 0 when none.
    uint32_t (*pumpOne)(uint32_t* quit);
    void (*destroyWindow)(OsWindow window);
    void (*setCapture)(OsWindow window, bool capture);
    // Asks for a leave message; true when the system will send one.
    bool (*trackLeave)(OsWindow window);
    bool (*getCursorPos)(OsPoint* screen);
    void (*setCursorPos)(OsPoint screen);
    bool (*getClipRect)(OsRect* screen);
    // Hides the cursor and keeps it in the window (true) or shows it again.
    void (*setRelativeCursor)(bool relative);
    bool (*clientToScreen)(OsWindow window, OsPoint* point);
    bool (*screenToClient)(OsWindow window, OsPoint* point);
    // Key state by virtual key: as the hardware has it now, and as of the message
    // being handled; the toggle state of a lock key.
    bool (*keyDownAsync)(uint32_t virtualKey);
    bool (*keyDownSync)(uint32_t virtualKey);
    bool (*keyToggled)(uint32_t virtualKey);
    // The character a set-1 scan code (0x100 for an extended key) types in the
    // current layout; 0 for none.
    uint32_t (*scanToChar)(uint32_t scanCode);
    // A key-down of the virtual key with scan code 0, as if typed.
    void (*injectKey)(uint32_t virtualKey);
    // The window's input-method context: false when it has none. Appends the string
    // (OsImeCompositionString or OsImeResultString) and gives the cursor.
    bool (*imeRead)(OsWindow window, uint32_t which, TArray<char16_t>* text, uint32_t* cursor);
    void (*imeNotify)(uint32_t action, uint32_t index, uint32_t value);
    void (*imeEnable)(OsWindow window, bool enable);
    // Where the focused edit's caret is, in the window's client pixels (y down), so the
    // system places its own candidate window there; null when the layer has no such call.
    void (*imeSetRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

// Null restores the table without a window. Also serves the watchdog's key chord
// from the installed table.
void OsInputSetWindowOps(const OsWindowOps* ops);
const OsWindowOps& OsInputWindowOps();
