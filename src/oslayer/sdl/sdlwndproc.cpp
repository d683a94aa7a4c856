// The game window's procedure: SDL events become the window messages the input
// queue holds, with the words and bits the translation reads from them.
#include <algorithm>

#include "base/core/str.h"
#include "oslayer/sdl/sdlinput_internal.h"
#include "platform/input/osinput.h"
#include "platform/input/oswindow.h"

namespace {

// Packs low into bits 0 to 15 and high into bits 16 to 31. The masks keep a negative coordinate
// from spilling into the other half: (-1, 2) gives 0x0002FFFF. A reader must take each half as a
// signed 16-bit value to get -1 back.
intptr_t MakeLong(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

void Post(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    OsInputPostMessage(window, message, wparam, lparam);
}

// Keeps keysDown as a set of scancodes: a repeated press finds its code and adds nothing, and a
// release of an unlisted key is ignored. Text() tests whether the list is empty, so a duplicate
// left behind would make later typing look wrong.
void NoteHeld(const SDL_KeyboardEvent& key) {
    if (!SdlInputStarted()) return;   // keys the tests hand straight to the procedure
    std::vector<uint16_t>& down = SdlState().keysDown;
    const auto code = static_cast<uint16_t>(key.keysym.scancode);
    const auto at = std::find(down.begin(), down.end(), code);
    if (key.type == SDL_KEYDOWN && at == down.end()) down.push_back(code);
    else if (key.type == SDL_KEYUP && at != down.end()) down.erase(at);
}

void Key(const SDL_KeyboardEvent& key) {
    NoteHeld(key);
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    SdlKeyMessage(key, &message, &wparam, &lparam);
    Post(key.windowID, message, wparam, lparam);
}

// Does nothing unless a composition is open, so callers need not check first. With cancel, the
// emptied text is announced before the end message.
void EndComposition(uint32_t window, bool cancel) {
    SdlInputState& s = SdlState();
    if (!s.composing) return;
    if (cancel) {
        // The composition leaves the edit text before the composition ends.
        s.composition.Truncate(0);
        // The cursor is an index into the text just emptied, so it goes back to 0 before the
        // message that tells readers to look at both.
        s.cursor = 0;
        Post(window, OsMsgImeComposition, 0, OsImeCompositionString | OsImeCursorPos);
    }
    s.composing = false;
    Post(window, OsMsgImeEndComposition, 0, 0);
}

// SDL gives the cursor in characters; the composition counts UTF-16 units.
uint32_t UnitsOfChars(const TArray<char16_t>& text, int32_t chars) {
    // A high surrogate with a unit after it counts as one character of two units. For "a", a
    // surrogate pair and "b", chars 2 gives 1 + 2 = 3. A negative count gives 0, and one past the
    // end stops at the text's length.
    uint32_t units = 0;
    for (int32_t c = 0; c < chars && units < text.Count(); ++c) {
        const bool pair = text[units] >= 0xD800 && text[units] < 0xDC00 && units + 1 < text.Count();
        units += pair ? 2 : 1;
    }
    return units;
}

void Editing(uint32_t window, const char* text, int32_t start) {
    SdlInputState& s = SdlState();
    TArray<char16_t> units;
    SdlUtf8ToUtf16(text, &units);
    // An empty edit text closes the composition, or does nothing if none was open.
    if (units.Empty()) {
        EndComposition(window, true);
        return;
    }
    // The start message goes out once per composition, ahead of its first text.
    if (!s.composing) {
        s.composing = true;
        Post(window, OsMsgImeStartComposition, 0, 0);
    }
    // The swap comes before the cursor is worked out, because UnitsOfChars must walk the new text.
    // The old text leaves with the local array.
    s.composition.Swap(units);
    s.cursor = UnitsOfChars(s.composition, start);
    Post(window, OsMsgImeComposition, 0, OsImeCompositionString | OsImeCursorPos);
}

void Text(uint32_t window, const char* text) {
    // Committed text replaces the composition shown so far. Text an input method commits
    // (after a composition, or with no key down) arrives as input-method characters, which
    // reach the focus frame without a key press of their own; a key's text as characters.
    const bool fromIme = SdlState().composing || SdlState().keysDown.empty();
    // fromIme has to be taken before this call, which clears composing.
    EndComposition(window, true);
    TArray<char16_t> units;
    SdlUtf8ToUtf16(text, &units);
    // One message per UTF-16 unit, so a character outside the basic plane arrives as two messages,
    // high surrogate first.
    for (char16_t unit : units) Post(window, fromIme ? OsMsgImeChar : OsMsgChar, unit, 1);
}

void Window(const SDL_WindowEvent& e) {
    const uint32_t w = e.windowID;
    SdlInputState& s = SdlState();
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: Post(w, OsMsgSize, 0, MakeLong(e.data1, e.data2)); break;
        case SDL_WINDOWEVENT_MOVED: Post(w, OsMsgMove, 0, MakeLong(e.data1, e.data2)); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Gaining focus activates the application and then the window; losing it goes the
            // other way round. The keyboard focus message comes last in both.
            Post(w, OsMsgActivateApp, 1, 0);
            Post(w, OsMsgActivate, 1, 0);
            Post(w, OsMsgSetFocus, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            s.keysDown.clear();   // their releases go elsewhere
            if (s.captured) {
                // The flag is cleared before the message is posted, so whoever handles the message
                // finds the capture already gone.
                s.captured = false;
                SDL_CaptureMouse(SDL_FALSE);
                Post(w, OsMsgCaptureChanged, 0, 0);
            }
            Post(w, OsMsgActivate, 0, 0);
            Post(w, OsMsgActivateApp, 0, 0);
            Post(w, OsMsgKillFocus, 0, 0);
            break;
        case SDL_WINDOWEVENT_LEAVE: Post(w, OsMsgMouseLeave, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: Post(w, OsMsgClose, 0, 0); break;
        default: break;
    }
}

void Motion(const SDL_MouseMotionEvent& e) {
    int32_t x = e.x, y = e.y;
    // With the centre at (400, 300), a movement of (-3, 5) is posted as (397, 305).
    if (SdlState().relative && SdlRelativeCentre(e.windowID, &x, &y)) {
        // The movement as a point beside the centre the cursor is held at.
        x += e.xrel;
        y += e.yrel;
    }
    Post(e.windowID, OsMsgMouseMove, 0, MakeLong(x, y));
}

void Button(const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // SDL counts clicks in a quick series, and every second press is the double one: four fast
    // presses give down, double, down, double. Releases are never double.
    const bool dbl = down && e.clicks >= 2 && e.clicks % 2 == 0;
    uint32_t message;
    uintptr_t wparam = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT: message = down ? (dbl ? OsMsgLButtonDblClk : OsMsgLButtonDown) : OsMsgLButtonUp; break;
        case SDL_BUTTON_MIDDLE: message = down ? (dbl ? OsMsgMButtonDblClk : OsMsgMButtonDown) : OsMsgMButtonUp; break;
        case SDL_BUTTON_RIGHT: message = down ? (dbl ? OsMsgRButtonDblClk : OsMsgRButtonDown) : OsMsgRButtonUp; break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = down ? (dbl ? OsMsgXButtonDblClk : OsMsgXButtonDown) : OsMsgXButtonUp;
            // The high word tells the two side buttons apart, since they share their messages:
            // 0x10000 for X1, 0x20000 for X2.
            wparam = uintptr_t{e.button == SDL_BUTTON_X1 ? 1u : 2u} << 16;
            break;
        default: return;
    }
    Post(e.windowID, message, wparam, MakeLong(e.x, e.y));
}

void Wheel(const SDL_MouseWheelEvent& e) {
    // One wheel notch is 120 units. A flipped direction is negated so that the sign means the same
    // on every system, and a purely sideways scroll has y 0 and posts nothing.
    int32_t delta = e.y * 120;
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
    if (delta == 0) return;
    OsPoint point = {e.mouseX, e.mouseY};
    // Wheel messages carry screen coordinates, unlike the other mouse messages here, so the event
    // is dropped when the window's position cannot be applied.
    if (!OsInputWindowOps().clientToScreen(e.windowID, &point)) return;
    // The signed delta sits in the high word: one notch back is -120, or 0xFF88, giving
    // 0xFF880000.
    const uintptr_t wparam = (static_cast<uint32_t>(delta) & 0xFFFF) << 16;
    Post(e.windowID, OsMsgMouseWheel, wparam, MakeLong(point.x, point.y));
}

}  // namespace

// Builds a key message in the Win32 layout without posting it. It also records the key through
// SdlNoteKey, so a call is not a pure conversion. A key with scan code 0x1E and no Alt gives
// 0x001E0001 on its first press, 0x401E0001 on a repeat and 0xC01E0001 on release.
void SdlKeyMessage(const SDL_KeyboardEvent& key, uint32_t* message, uintptr_t* wparam, intptr_t* lparam) {
    const bool down = key.type == SDL_KEYDOWN;
    SdlNoteKey(key.keysym.scancode, down);
    const uint32_t scan = SdlScanToSet1(key.keysym.scancode);
    // The lookup sees only the low eight bits, without the extended mark at 0x100. Print Screen
    // and Pause then replace its answer with fixed codes.
    uint32_t virtualKey = OsInputScanToUsVirtualKey(scan & 0xFF);
    if (key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) virtualKey = 0x2C;
    if (key.keysym.scancode == SDL_SCANCODE_PAUSE) virtualKey = 0x13;
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    uint32_t bits = 1 | ((scan & 0xFF) << 16);
    if (scan & 0x100) bits |= 1u << 24;
    if (alt) bits |= 1u << 29;
    // Bit 30 says the key was down before this event, which holds for repeats and for releases;
    // bit 31 marks the release itself.
    if (!down || key.repeat) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    // Alt chords and F10 belong to the system's menu keys.
    const bool system = alt || key.keysym.scancode == SDL_SCANCODE_F10;
    *message = down ? (system ? OsMsgSysKeyDown : OsMsgKeyDown) : (system ? OsMsgSysKeyUp : OsMsgKeyUp);
    *wparam = virtualKey;
    *lparam = static_cast<intptr_t>(bits);
}

void SdlWindowProc(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: Window(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: Key(event.key); break;
        case SDL_TEXTINPUT: Text(event.text.windowID, event.text.text); break;
        case SDL_TEXTEDITING: Editing(event.edit.windowID, event.edit.text, event.edit.start); break;
        case SDL_TEXTEDITING_EXT:
            // A null text is handled as an empty one and so ends the composition.
            Editing(event.editExt.windowID, event.editExt.text ? event.editExt.text : "", event.editExt.start);
            // SDL hands this text over as a heap block that the receiver frees. Editing has
            // converted it by now, and the same event must not be passed in twice.
            SDL_free(event.editExt.text);
            break;
        case SDL_MOUSEMOTION: Motion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: Button(event.button); break;
        case SDL_MOUSEWHEEL: Wheel(event.wheel); break;
        default: break;
    }
}
