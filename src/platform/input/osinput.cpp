// Translation of window messages into input records, with the mouse state it keeps
// (held buttons, capture, leave tracking, relative mode), the message pump and the
// window system's table of operations.
#include <atomic>

#include "base/core/edassert.h"
#include "platform/exec/exethread.h"
#include "platform/input/imeinput.h"
#include "platform/input/osinput_internal.h"
#include "platform/input/oswindow.h"
#include "platform/textstore/ctfmanager.h"

namespace {

// ---- the window system before a window layer starts: nothing is there ----
uint32_t NoPump(uint32_t*) { return 0; }
void NoWindow(OsWindow) {}
void NoCapture(OsWindow, bool) {}
bool NoLeave(OsWindow) { return false; }
bool NoCursor(OsPoint*) { return false; }
void NoSetCursor(OsPoint) {}
bool NoRect(OsRect*) { return false; }
void NoRelative(bool) {}
bool NoConvert(OsWindow, OsPoint*) { return false; }
bool NoKey(uint32_t) { return false; }
void NoInject(uint32_t) {}
bool NoImeRead(OsWindow, uint32_t, TArray<char16_t>*, uint32_t*) { return false; }
void NoImeNotify(uint32_t, uint32_t, uint32_t) {}
void NoImeEnable(OsWindow, bool) {}

// Entries are positional and must follow the order of OsWindowOps. Callers call the slots without
// a null test, so each needs a function; the exception is the last one, which
// OsInputEditSetTextRect tests first. scanToChar has a real answer here, so key characters still
// resolve on the US layout.
const OsWindowOps kNoWindowOps = {
    &NoPump,    &NoWindow,    &NoCapture, &NoLeave, &NoCursor,        &NoSetCursor,
    &NoRect,    &NoRelative,  &NoConvert, &NoConvert, &NoKey,         &NoKey,
    &NoKey,     &OsInputUsScanToChar,     &NoInject, &NoImeRead,      &NoImeNotify,
    &NoImeEnable, nullptr,
};
// Atomic because the key-state queries may run on any thread while the window thread swaps the
// table. The release store pairs with the acquire load in OsInputWindowOps, so a reader that sees
// a new pointer also sees the table's contents.
std::atomic<const OsWindowOps*> g_ops{&kNoWindowOps};

struct MouseState {
    // Bit n stands for button number n of ButtonOf, 0 to 4. Zero means the window needs no mouse
    // capture.
    uint32_t held = 0;       // buttons down and not yet up
    bool tracking = false;   // a leave message has been asked for
    bool relative = false;
    OsPoint saved = {};      // cursor position when relative mode began
    // In screen coordinates, like the clip rectangle it comes from. Relative moves are measured
    // from it.
    OsPoint centre = {};     // the last re-centre point
};
MouseState g_mouse;

// The words are sign-extended because coordinates can be negative, for instance on a monitor left
// of the primary one: 0x0005FFFE gives x = -2 here and y = 5 from HighWord.
int32_t LowWord(intptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int32_t HighWord(intptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// Puts the cursor in the middle of the clip rectangle and remembers that point for the next
// relative move. The sum is taken in 64 bits so that two large edges can't overflow: 100 and 900
// give 500. Without a rectangle it returns false and leaves both cursor and centre alone.
bool Recentre() {
    const OsWindowOps& ops = OsInputWindowOps();
    OsRect clip;
    if (!ops.getClipRect(&clip)) return false;
    g_mouse.centre = {static_cast<int32_t>((int64_t{clip.left} + clip.right) / 2),
                      static_cast<int32_t>((int64_t{clip.top} + clip.bottom) / 2)};
    ops.setCursorPos(g_mouse.centre);
    return true;
}

// Button number of a mouse-button message, or -1.
int32_t ButtonOf(uint32_t message, uintptr_t wparam) {
    switch (message) {
        case OsMsgLButtonDown: case OsMsgLButtonUp: case OsMsgLButtonDblClk: return 0;
        case OsMsgMButtonDown: case OsMsgMButtonUp: case OsMsgMButtonDblClk: return 1;
        case OsMsgRButtonDown: case OsMsgRButtonUp: case OsMsgRButtonDblClk: return 2;
        case OsMsgXButtonDown: case OsMsgXButtonUp: case OsMsgXButtonDblClk:
            // Both extra buttons share one message; the high word of wparam tells them apart, so
            // 0x00010000 is button 3 and 0x00020000 is button 4.
            return ((wparam >> 16) & 0xFFFF) == 1 ? 3 : 4;
        default: return -1;
    }
}

bool IsButtonUp(uint32_t message) {
    return message == OsMsgLButtonUp || message == OsMsgMButtonUp || message == OsMsgRButtonUp ||
           message == OsMsgXButtonUp;
}
bool IsDoubleClick(uint32_t message) {
    return message == OsMsgLButtonDblClk || message == OsMsgMButtonDblClk || message == OsMsgRButtonDblClk ||
           message == OsMsgXButtonDblClk;
}

// Capture spans the whole time that at least one button is held, so a drag outside the window
// still delivers its release. Left down takes held from 0 to 1 and captures; right down makes it
// 5; left up leaves 4, still captured; right up gives 0 and releases.
uint32_t TranslateButton(const OsWinMsg& m, int32_t button, OsInputRecord* out) {
    const OsWindowOps& ops = OsInputWindowOps();
    const uint32_t bit = 1u << button;
    out->x = LowWord(m.lparam);
    out->y = HighWord(m.lparam);
    out->code = static_cast<uint32_t>(button);
    if (IsButtonUp(m.message)) {
        out->kind = OsInputButtonUp;
        out->flags = 0;
        // Cleared before the capture is let go: the capture-changed message this causes then finds
        // held at 0 and isn't reported as a lost capture.
        g_mouse.held &= ~bit;
        if (!g_mouse.held) ops.setCapture(m.window, false);
    } else {
        out->kind = OsInputButtonDown;
        // The system sends a double click in place of the second press, so it must count as a
        // press here too, or the following release would have no partner.
        out->flags = IsDoubleClick(m.message) ? 1 : 0;
        if (!g_mouse.held) ops.setCapture(m.window, true);
        g_mouse.held |= bit;
    }
    return 1;
}

uint32_t TranslateMove(const OsWinMsg& m, OsInputRecord* out) {
    const OsWindowOps& ops = OsInputWindowOps();
    // One request lasts until the leave message, which clears the flag. If the request fails, the
    // flag stays false and the next move tries again.
    if (!g_mouse.tracking) g_mouse.tracking = ops.trackLeave(m.window);
    OsPoint point = {LowWord(m.lparam), HighWord(m.lparam)};
    if (g_mouse.relative) {
        // The message carries client coordinates while the centre is in screen coordinates, so the
        // point is converted before the two are subtracted. If that fails, the move is dropped.
        if (!ops.clientToScreen(m.window, &point)) return 0;
        point.x -= g_mouse.centre.x;
        point.y -= g_mouse.centre.y;
        // Must follow the subtraction, since it overwrites the centre. With the centre at (500,
        // 400), a cursor at (507, 398) gives (7, -2) and then returns to the middle, so the screen
        // edge never stops the motion.
        Recentre();
    }
    out->kind = OsInputMouseMove;
    out->x = point.x;
    out->y = point.y;
    return 1;
}

// Only the press of the reserved Alt combinations is held back; their release still comes out as a
// key-up record, so a reader must accept a release without a press.
uint32_t TranslateKey(const OsWinMsg& m, OsInputRecord* out) {
    const uint32_t id = OsInputKeyFromMessage(m.wparam, m.lparam);
    // Alt+Enter and Alt+F4 stay with the system.
    if (m.message == OsMsgSysKeyDown && (id == OsKeyEnter || id == OsKeyF4)) return 0;
    if (m.wparam == 229) return 0;  // the input method took the key
    const bool down = m.message == OsMsgKeyDown || m.message == OsMsgSysKeyDown;
    out->kind = down ? OsInputKeyDown : OsInputKeyUp;
    out->code = id;
    // Bit 30 of lparam, the key's previous state, lands on 0x4000 after the shift. On a press it
    // marks auto-repeat; on a release the system sets it every time, so it tells nothing there.
    out->flags = static_cast<uint32_t>(m.lparam >> 16) & OsInputRepeatFlag;
    return 1;
}

void SetKind(OsInputRecord* out, uint32_t kind) { out->kind = kind; }

}  // namespace

void OsInputSetWindowOps(const OsWindowOps* ops) {
    // The pointer is kept and the table isn't copied, so it must outlive its use. Null puts the
    // empty table back, which keeps OsInputWindowOps free of null.
    g_ops.store(ops ? ops : &kNoWindowOps, std::memory_order_release);
    // The watchdog asks the window layer's keyboard for its developer key chord.
    ExeSetKeyChordProbe(ops ? &OsInputKeyChordHeld : nullptr);
}

const OsWindowOps& OsInputWindowOps() { return *g_ops.load(std::memory_order_acquire); }

// Returns 1 when out holds a record and 0 when the message yields none. Some messages act even
// then: a close request destroys the window and produces no record.
uint32_t OsInputTranslate(const OsWinMsg& m, OsInputRecord* out) {
    ED_ASSERT_MSG(out, "No input record");
    const OsWindowOps& ops = OsInputWindowOps();
    const uint32_t message = static_cast<uint32_t>(m.message);
    switch (message) {
        case OsMsgClose:
            ops.destroyWindow(m.window);
            return 0;
        case OsMsgInputLangChange:
        case OsMsgImeStartComposition:
        case OsMsgImeEndComposition:
        case OsMsgImeComposition:
        case OsMsgImeSetContext:
        case OsMsgImeNotify:
        case OsMsgImeReading:
            return ImeTranslate(m, out);
        case CtfMsgReadyRecord:
        case CtfMsgComposition:
        case CtfMsgCandidateFirst:
        case CtfMsgCandidateUpdate:
        case CtfMsgCandidateClose:
        case CtfMsgReading:
        case CtfMsgReadingClose:
            return CtfTranslate(m, out);
        case OsMsgChar:
        case OsMsgImeChar: {
            const uint32_t unit = m.wparam & 0xFFFF;
            // Control characters are dropped; Backspace, Tab, Enter and Escape reach the reader as
            // key records instead.
            if (unit < 32 || unit == 127) return 0;
            out->kind = message == OsMsgChar ? OsInputChar : OsInputImeChar;
            out->code = unit;
            out->flags = static_cast<uint32_t>(m.lparam >> 16) & OsInputRepeatFlag;
            return 1;
        }
        case OsMsgKeyDown:
        case OsMsgKeyUp:
        case OsMsgSysKeyDown:
        case OsMsgSysKeyUp:
            return TranslateKey(m, out);
        case OsMsgCaptureChanged:
            // With no button held this is the echo of our own release. Otherwise the capture was
            // lost during a press, and one record covers all the held buttons.
            if (!g_mouse.held) return 0;
            g_mouse.held = 0;
            SetKind(out, OsInputCaptureLost);
            return 1;
        case OsMsgMouseMove:
            return TranslateMove(m, out);
        case OsMsgMouseLeave:
            g_mouse.tracking = false;
            *out = {};
            out->kind = OsInputMouseLeave;
            return 1;
        case OsMsgMouseWheel: {
            OsPoint point = {LowWord(m.lparam), HighWord(m.lparam)};
            // Unlike the other mouse messages, the wheel reports its position in screen
            // coordinates.
            if (!ops.screenToClient(m.window, &point)) return 0;
            out->kind = OsInputWheel;
            out->x = point.x;
            out->y = point.y;
            // The wheel delta is signed and keeps its sign through the cast: a high word of 0xFF88
            // is -120 and is stored as 0xFFFFFF88. The reader has to cast it back to int32_t.
            out->code = static_cast<uint32_t>(HighWord(static_cast<intptr_t>(m.wparam)));
            return 1;
        }
        case OsMsgSetFocus:
            ImeOnSetFocus(m.window);
            SetKind(out, OsInputFocusGained);
            return 1;
        case OsMsgKillFocus:
            ImeOnKillFocus(m.window);
            SetKind(out, OsInputFocusLost);
            return 1;
        case OsMsgDeviceChange:
            if (m.wparam != 0x8000 && m.wparam != 0x8004) return 0;
            out->kind = OsInputDeviceChange;
            out->code = m.wparam == 0x8000 ? 1 : 0;
            return 1;
        case OsMsgActivateApp:
            out->kind = OsInputAppActivate;
            out->code = static_cast<uint32_t>(m.wparam);
            return 1;
        case OsMsgActivate:
            out->kind = OsInputWindowActivate;
            // The high word only says whether the window is minimised, so it is masked off:
            // 0x00010000 still counts as deactivated.
            out->code = (m.wparam & 0xFFFF) != 0 ? 1 : 0;
            return 1;
        case OsMsgMove:
        case OsMsgSize:
            out->kind = message == OsMsgMove ? OsInputWindowMove : OsInputWindowSize;
            out->x = LowWord(m.lparam);
            out->y = HighWord(m.lparam);
            return 1;
        case OsMsgTimer:
            SetKind(out, OsInputTimer);
            return 1;
        case OsMsgDevice8000:
            SetKind(out, OsInputDevice8000);
            return 1;
        case OsMsgDevice8001:
            SetKind(out, OsInputDevice8001);
            return 1;
        default: {
            const int32_t button = ButtonOf(message, m.wparam);
            if (button >= 0) return TranslateButton(m, button, out);
            return 0;
        }
    }
}

uint32_t OsInputPumpMessage(uint32_t* quit) {
    ED_ASSERT(quit);
    uint16_t before = 0;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(before));
#endif
    const uint32_t taken = OsInputWindowOps().pumpOne(quit);
#if defined(__x86_64__) || defined(__i386__)
    // A window procedure or a system component must not leave the game thread at
    // another floating-point precision.
    uint16_t after = 0;
    __asm__ volatile("fnstcw %0" : "=m"(after));
    if ((after ^ before) & 0x300) {
        // Only the two precision bits are put back; other changes to the control word stay. Before
        // 0x027F and after 0x037F differ in 0x100, so 0x027F is loaded.
        const uint16_t restored = static_cast<uint16_t>((after & ~0x300) | (before & 0x300));
        __asm__ volatile("fldcw %0" : : "m"(restored));
    }
#endif
    return taken;
}

uint32_t OsInputBeginRelativeMouse() {
    if (g_mouse.relative) return 1;
    const OsWindowOps& ops = OsInputWindowOps();
    OsPoint saved;
    // Read before Recentre moves the cursor, and stored only once that succeeded, so a failed
    // start changes no mode state. A second call returns early and keeps the first saved position.
    if (!ops.getCursorPos(&saved)) return 0;
    if (!Recentre()) return 0;
    g_mouse.saved = saved;
    ops.setRelativeCursor(true);
    g_mouse.relative = true;
    return 1;
}

void OsInputEndRelativeMouse() {
    if (!g_mouse.relative) return;
    const OsWindowOps& ops = OsInputWindowOps();
    g_mouse.relative = false;
    ops.setRelativeCursor(false);
    ops.setCursorPos(g_mouse.saved);
}

bool OsInputIsRelativeMouse() { return g_mouse.relative; }

// Forgets the state only; it neither releases the capture nor moves the cursor back.
void OsInputResetMouseState() { g_mouse = {}; }

void OsInputInjectPageDown() { OsInputWindowOps().injectKey(0x22); }
void OsInputInjectPageUp() { OsInputWindowOps().injectKey(0x21); }

// With text services attached the text store mirrors the edit control; else the
// input-method composition does.
void OsInputEditSetText(const char16_t* text, uint32_t length) {
    // Asked on every call, so a store attached later receives the next text.
    if (CtfStore()) {
        CtfStoreSetText(text, length);
        return;
    }
    ImeEditSetText(text, length);
}
void OsInputEditSetSelection(uint32_t caret, uint32_t anchor, uint32_t end) {
    if (CtfStore()) {
        CtfStoreSetSelection(caret, anchor, end);
        return;
    }
    ImeEditSetSelection(caret, anchor, end);
}
// Text services place the candidate window by the text's rectangle; without them the
// window layer places the system's own.
uint32_t OsInputEditSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Called without testing for a store: a result of 0 leads on to the window layer, and 0 is
    // returned only when neither takes the rectangle.
    if (CtfStoreSetTextRect(left, top, right, bottom)) return 1;
    const auto set = OsInputWindowOps().imeSetRect;
    if (!set) return 0;
    set(left, top, right, bottom);
    return 1;
}
