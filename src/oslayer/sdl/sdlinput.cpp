// SDL's video as the window system of the input layer: start-up, the game window
// and the table of window operations.
#include "oslayer/sdl/sdlinput.h"

#include <atomic>

#include "base/diag/log.h"
#include "base/core/str.h"
#include "oslayer/sdl/sdldraw_internal.h"
#include "oslayer/sdl/sdlinput_internal.h"
#include "oslayer/sdl/sdlxlost.h"
#include "platform/input/imeinput.h"
#include "platform/os/osstr.h"
#include "platform/input/oswindow.h"

namespace {

// Lives from SdlInputStartup to SdlInputShutdown. The window operations use it unchecked, because
// their table is installed only in between.
SdlInputState* g_state = nullptr;
// Alt, Ctrl, Shift, Space, Right as the last key events left them; read by any thread.
std::atomic<uint32_t> g_asyncKeys{0};

constexpr uint32_t kAsyncAlt = 1, kAsyncCtrl = 2, kAsyncShift = 4, kAsyncSpace = 8, kAsyncRight = 16;

// Left and right keys share a bit, so the last event of either decides it. Keys that are not
// tracked give 0.
uint32_t AsyncBit(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return kAsyncAlt;
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return kAsyncCtrl;
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return kAsyncShift;
        case SDL_SCANCODE_SPACE: return kAsyncSpace;
        case SDL_SCANCODE_RIGHT: return kAsyncRight;
        default: return 0;
    }
}

// ---- the window operations ----
uint32_t PumpOne(uint32_t* quit) {
    SDL_Event event;
    // Returns 0 only when the queue is empty, so a caller can repeat until then. An event that has
    // no effect still counts as 1.
    if (!SDL_PollEvent(&event)) return 0;
    if (event.type == SDL_QUIT) {
        *quit = 1;
        return 1;
    }
    // Drawn windows get the first look; whatever they do not claim belongs to the game window's
    // procedure.
    if (SdlDrawDispatch(event)) return 1;
    SdlWindowProc(event);
    return 1;
}

void DestroyWindow(OsWindow window) {
    SDL_Window* sdl = SdlWindowGet(window);
    if (!sdl) return;  // already gone
    SdlWindowDestroy(sdl);
    // Only the game window's end queues a quit, which PumpOne later reports through its quit flag.
    // Once the id is 0, SdlWindowGet returns null, and operations on the game window fail instead
    // of reaching a destroyed one.
    if (g_state->gameWindow == window) {
        // The game ends with its window.
        g_state->gameWindow = 0;
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

void SetCapture(OsWindow, bool capture) {
    g_state->captured = capture;
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool TrackLeave(OsWindow) { return true; }  // SDL always reports the leave

bool GetCursorPos(OsPoint* screen) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *screen = {x, y};
    return true;
}

// The client area in screen coordinates, without borders, unlike DrawWindowRect.
bool WindowRect(OsRect* rect) {
    SDL_Window* sdl = SdlWindowGet(g_state->gameWindow);
    if (!sdl) return false;
    int x, y, w, h;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &w, &h);
    *rect = {x, y, x + w, y + h};
    return true;
}

void SetCursorPos(OsPoint screen) {
    if (g_state->relative) return;  // SDL holds the cursor itself meanwhile
    SDL_Window* sdl = SdlWindowGet(g_state->gameWindow);
    // Where the platform cannot move the cursor globally, it is moved within the game window.
    // Screen (500, 400) with the window at (300, 250) becomes (200, 150).
    if (SDL_WarpMouseGlobal(screen.x, screen.y) != 0 && sdl) {
        int x, y;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_WarpMouseInWindow(sdl, screen.x - x, screen.y - y);
    }
}

void SetRelativeCursor(bool relative) {
    g_state->relative = relative;
    // Without SDL's relative mode the hidden cursor still reports its movement.
    if (SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) != 0)
        SDL_ShowCursor(relative ? SDL_DISABLE : SDL_ENABLE);
}

// Shifts the point by the window's client origin: sign 1 takes client to screen, -1 the reverse.
// The point is untouched when there is no window.
bool Offset(OsWindow window, OsPoint* point, int32_t sign) {
    SDL_Window* sdl = SdlWindowGet(window);
    if (!sdl) return false;
    int x, y;
    SDL_GetWindowPosition(sdl, &x, &y);
    point->x += sign * x;
    point->y += sign * y;
    return true;
}
bool ClientToScreen(OsWindow window, OsPoint* point) { return Offset(window, point, 1); }
bool ScreenToClient(OsWindow window, OsPoint* point) { return Offset(window, point, -1); }

bool KeyDownAsync(uint32_t virtualKey) {
    // Relaxed order is enough, since the bits stand alone and announce no other data. This makes
    // the call usable from any thread.
    const uint32_t keys = g_asyncKeys.load(std::memory_order_relaxed);
    switch (virtualKey) {
        case 0x12: return keys & kAsyncAlt;
        case 0x11: return keys & kAsyncCtrl;
        case 0x10: return keys & kAsyncShift;
        case 0x20: return keys & kAsyncSpace;
        case 0x27: return keys & kAsyncRight;
        default: return false;
    }
}

// Reads SDL's modifier state instead of the atomic bits and knows only Shift, Ctrl and Alt; other
// keys report false.
bool KeyDownSync(uint32_t virtualKey) {
    const SDL_Keymod mod = SDL_GetModState();
    switch (virtualKey) {
        case 0x10: return mod & KMOD_SHIFT;
        case 0x11: return mod & KMOD_CTRL;
        case 0x12: return mod & KMOD_ALT;
        default: return false;
    }
}

// Tells whether Caps Lock or Num Lock is switched on, not whether the key is held.
bool KeyToggled(uint32_t virtualKey) {
    const SDL_Keymod mod = SDL_GetModState();
    if (virtualKey == 0x14) return mod & KMOD_CAPS;
    if (virtualKey == 0x90) return mod & KMOD_NUM;
    return false;
}

uint32_t ScanToChar(uint32_t scanCode) {
    const SDL_Scancode scancode = SdlScanFromSet1(scanCode);
    if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
    // Keys without a character carry SDLK_SCANCODE_MASK in their keycode. Delete has a character
    // code of its own and is left out by name.
    if (key <= 0 || (key & SDLK_SCANCODE_MASK) || key == SDLK_DELETE) return 0;
    // Letters are returned as capitals: 'a' is 97, and 97 - 97 + 65 is 'A'.
    if (key >= 'a' && key <= 'z') return static_cast<uint32_t>(key - 'a' + 'A');
    return static_cast<uint32_t>(key);
}

void InjectKey(uint32_t virtualKey) {
    // Goes to the input queue as a key-down without a matching key-up, and leaves the asynchronous
    // key bits alone.
    OsInputPostMessage(g_state->gameWindow, OsMsgKeyDown, virtualKey, 0);
}

bool ImeRead(OsWindow window, uint32_t which, TArray<char16_t>* text, uint32_t* cursor) {
    if (!window || window != g_state->gameWindow) return false;
    // Results come as characters here, never through the input context.
    if (which == OsImeCompositionString) {
        for (char16_t unit : g_state->composition) text->Add(unit);
        *cursor = g_state->cursor;
    }
    return true;
}

void ImeNotify(uint32_t action, uint32_t index, uint32_t) {
    // SDL can drop a composition but neither finish it nor page its candidates.
    if (action == OsImeNotifyComposition && index == OsImeCompositionCancel) SDL_ClearComposition();
}

void ImeEnable(OsWindow, bool enable) {
    if (enable) {
        SDL_StartTextInput();
    } else {
        SDL_ClearComposition();
    }
}

void ImeSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // An empty or reversed rectangle becomes one pixel in that direction: left 40 and right 40
    // give a width of 1.
    SDL_Rect rect{left, top, right > left ? right - left : 1, bottom > top ? bottom - top : 1};
    SDL_SetTextInputRect(&rect);
}

// Filled by position, so the order must follow the fields of OsWindowOps.
const OsWindowOps kSdlOps = {
    &PumpOne,      &DestroyWindow, &SetCapture,     &TrackLeave,     &GetCursorPos, &SetCursorPos,
    &WindowRect,   &SetRelativeCursor, &ClientToScreen, &ScreenToClient, &KeyDownAsync, &KeyDownSync,
    &KeyToggled,   &ScanToChar,    &InjectKey,      &ImeRead,        &ImeNotify,    &ImeEnable,
    &ImeSetRect,
};

}  // namespace

// Only valid once started; callers that cannot be sure ask SdlInputStarted first.
SdlInputState& SdlState() { return *g_state; }

bool SdlInputStarted() { return g_state != nullptr; }

void SdlNoteKey(SDL_Scancode scancode, bool down) {
    const uint32_t bit = AsyncBit(scancode);
    if (!bit) return;
    if (down) {
        // The bit changes in one atomic step, so a reader on another thread never sees the other
        // keys disturbed.
        g_asyncKeys.fetch_or(bit, std::memory_order_relaxed);
    } else {
        g_asyncKeys.fetch_and(~bit, std::memory_order_relaxed);
    }
}

bool SdlRelativeCentre(uint32_t windowId, int32_t* x, int32_t* y) {
    OsRect clip;
    if (!WindowRect(&clip)) return false;
    // The sum is taken in 64 bits so it cannot overflow. A window spanning 100 to 740 and 50 to
    // 530 has its centre at (420, 290), which becomes (320, 240) in client coordinates.
    OsPoint centre = {static_cast<int32_t>((int64_t{clip.left} + clip.right) / 2),
                      static_cast<int32_t>((int64_t{clip.top} + clip.bottom) / 2)};
    if (!ScreenToClient(windowId, &centre)) return false;
    *x = centre.x;
    *y = centre.y;
    return true;
}

// Appends to the output and leaves it as it was for an empty text.
void SdlUtf8ToUtf16(const char* text, TArray<char16_t>* out) {
    const uint32_t bytes = StrLenA(text);
    if (!bytes) return;
    // A UTF-16 unit never stands for less than one byte.
    TArray<char16_t> buffer;
    // A two-byte character takes one unit and a four-byte one takes two, so the byte count is
    // enough room; the extra unit is for the terminator.
    char16_t* units = buffer.AddSpace(bytes + 1);
    const uint32_t count = OsCodePageToWide(units, text, bytes + 1, OsCodePageUtf8);
    for (uint32_t i = 0; i < count; ++i) out->Add(units[i]);
}

bool SdlInputStartup(const char* videoDriver) {
    if (g_state) return true;
    // Set before the video starts, because SDL chooses its driver then.
    if (videoDriver) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, videoDriver, SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogPrintfA(2, "SdlInputStartup: SDL video failed: %s", SDL_GetError());
        return false;
    }
    SdlDisplayLossInstall();
    g_state = new SdlInputState;
    // Clears keys left marked as down by an earlier run.
    g_asyncKeys.store(0);
    // The state must exist by now, since these operations use it without a check.
    OsInputSetWindowOps(&kSdlOps);
    SdlClipboardInstall(true);
    SdlErrorBoxInstall(true);
    ImeStartup();
    return true;
}

void SdlInputShutdown() {
    if (!g_state) return;
    // Comes first, while the game window and the state it is taken from still exist.
    ImeShutdown(g_state->gameWindow);
    SdlClipboardInstall(false);
    SdlErrorBoxInstall(false);
    OsInputSetWindowOps(nullptr);
    // If the window was already destroyed, its id is 0 and this is skipped.
    if (SDL_Window* sdl = SdlWindowGet(g_state->gameWindow)) SDL_DestroyWindow(sdl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete g_state;
    g_state = nullptr;
}

void SdlWindowDestroy(SDL_Window* window) {
    if (!window) return;
    // Noted before the destruction, since SDL may have dropped the context afterwards.
    SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext current = SDL_GL_GetCurrentContext();
    SDL_DestroyWindow(window);
    // Restores only a context that was current on another window and has been lost. If the
    // destroyed window was itself the current one, there is nothing left to bind it to.
    if (current && currentWindow && currentWindow != window && SDL_GL_GetCurrentContext() != current)
        SDL_GL_MakeCurrent(currentWindow, current);
}

OsWindow SdlWindowCreate(const char* title, int32_t width, int32_t height, uint32_t sdlFlags) {
    if (!g_state) return 0;
    SDL_Window* sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, sdlFlags);
    if (!sdl) {
        LogPrintfA(2, "SdlWindowCreate: SDL refused the window: %s", SDL_GetError());
        return 0;
    }
    const uint32_t id = SDL_GetWindowID(sdl);
    // The window operations and the input-method context work on this id from here on.
    g_state->gameWindow = id;
    ImeAttachWindow(id);
    // SDL may grant another size than requested, so the real one is asked for. 640 by 480 is
    // posted as 0x01E00280, width in the low half.
    int w, h;
    SDL_GetWindowSize(sdl, &w, &h);
    // The window's first size, as a system sends it when a window is made.
    OsInputPostMessage(id, OsMsgSize, 0, static_cast<intptr_t>((static_cast<uint32_t>(w) & 0xFFFF) |
                                                               ((static_cast<uint32_t>(h) & 0xFFFF) << 16)));
    return id;
}

SDL_Window* SdlWindowGet(OsWindow window) {
    // An OsWindow can be wider than SDL's 32-bit id. Without this test 0x100000001 would be cut to
    // 1 and name a different window.
    if (!window || window > 0xFFFFFFFFu) return nullptr;
    return SDL_GetWindowFromID(static_cast<Uint32>(window));
}
