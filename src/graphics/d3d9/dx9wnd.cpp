// The game window over SDL: the window the device presents into, its style and
// rectangle, the colour cursor and cursor clipping, and the window procedure's
// reactions to moves, sizes, activation, display changes and the system keys. SDL's
// events reach the procedure through an event watch; the SDL layer still turns the
// same events into the input queue's messages.
#include <SDL.h>

#include <algorithm>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9later.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/input/osinput.h"
#include "platform/input/oswindow.h"

namespace {

// Counts the devices whose bank is not the hidden one, not the windows that exist; Dx9WndSetBank
// keeps it in step.
uint32_t g_openWindows = 0;
// Holds a device from Dx9WndCreate until Dx9WndDestroy. The event watch is installed exactly while
// this list has entries.
TArray<Dx9Device*> g_windows(4);

// Gives null before creation and once Dx9WndDestroy has zeroed the id, so callers test the result
// before using it.
SDL_Window* Sdl(const Dx9Device* dev) { return dev->window ? SdlWindowGet(dev->window) : nullptr; }

// Packs two 16-bit halves the way the window messages carry them: (-8, 30) becomes 0x001EFFF8, and
// Low and High give -8 and 30 back. Values outside -32768..32767 wrap.
intptr_t MakeLong(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) |
                                 ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
// The int16_t cast extends the sign; without it a window left of the main display would report x =
// 65528 instead of -8.
int32_t Low(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int32_t High(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// An id that belongs to no listed device gives null, and the watch then ignores the event.
Dx9Device* Find(uint32_t windowId) {
    for (Dx9Device* dev : g_windows)
        if (dev->window == windowId) return dev;
    return nullptr;
}

// SDL's events as the window messages the procedure knows.
int Watch(void*, SDL_Event* e) {
    // SDL calls a watch while an event is being queued, so these reactions run before the event is
    // polled.
    switch (e->type) {
        case SDL_WINDOWEVENT: {
            Dx9Device* dev = Find(e->window.windowID);
            if (!dev) break;
            switch (e->window.event) {
                case SDL_WINDOWEVENT_MOVED:
                    Dx9WndMessage(dev, OsMsgMove, 0, MakeLong(e->window.data1, e->window.data2));
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Dx9WndMessage(dev, OsMsgSize, 0, MakeLong(e->window.data1, e->window.data2));
                    break;
                // The size is passed as 0 here; the OsMsgSize case returns before storing it, so
                // the last real size survives minimising.
                case SDL_WINDOWEVENT_MINIMIZED: Dx9WndMessage(dev, OsMsgSize, Dx9SizeMinimized, 0); break;
                // Maximising is treated as a request for the full-screen bank, not as a larger
                // window.
                case SDL_WINDOWEVENT_MAXIMIZED: Dx9WndMessage(dev, Dx9MsgSysCommand, Dx9ScMaximize, 0); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: Dx9WndMessage(dev, OsMsgActivateApp, 1, 0); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: Dx9WndMessage(dev, OsMsgActivateApp, 0, 0); break;
                case SDL_WINDOWEVENT_CLOSE: Dx9WndMessage(dev, OsMsgClose, 0, 0); break;
                default: break;
            }
            break;
        }
        case SDL_DISPLAYEVENT:
            // The event names no window, so each device gets it; the handler drops it for banks
            // other than the windowed one.
            for (Dx9Device* dev : g_windows) Dx9WndMessage(dev, Dx9MsgDisplayChange, 0, 0);
            break;
        case SDL_KEYDOWN: {
            Dx9Device* dev = Find(e->key.windowID);
            if (!dev) break;
            const SDL_Keycode key = e->key.keysym.sym;
            const bool alt = (e->key.keysym.mod & KMOD_ALT) != 0;
            // Tab counts only without Alt, which leaves Alt+Tab to the system; lparam carries
            // Shift. SDL key codes ignore Shift, so letters arrive in lower case, as the handler's
            // test for 't' needs.
            if (key == SDLK_TAB && !alt)
                Dx9WndMessage(dev, OsMsgChar, '\t', (e->key.keysym.mod & KMOD_SHIFT) ? 1 : 0);
            else if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
                Dx9WndMessage(dev, Dx9MsgSysCommand, Dx9ScKeyMenu, '\r');
            else if (alt && key < 128 && ((key >= '0' && key <= '9') || (key >= 'a' && key <= 'z')))
                Dx9WndMessage(dev, Dx9MsgSysChar, static_cast<uintptr_t>(key), 0);
            break;
        }
        case SDL_MOUSEMOTION:
            if (Dx9Device* dev = Find(e->motion.windowID))
                Dx9WndMessage(dev, OsMsgMouseMove, 0, MakeLong(e->motion.x, e->motion.y));
            break;
        default: break;
    }
    // SDL ignores what an event watch returns, so this neither keeps nor drops the event.
    return 1;
}

// Stores a value in the device's current bank through the engine's callback; without that callback
// the change is not recorded.
void MarkValue(Dx9Device* dev, uint32_t index, uint32_t value) {
    if (auto set = Dx9Callbacks().DdiSetValue) set(dev->index, dev->bank, index, value, 1);
}

// Callers keep the result as the bank to return to if the new settings fail. With no callback
// nothing is switched and the current bank is returned.
uint32_t SelectBank(Dx9Device* dev, uint32_t bank) {
    auto select = Dx9Callbacks().DdiSelectBank;
    return select ? select(dev->index, bank, 0) : dev->bank;
}

// Tries the full-screen bank and, if its settings cannot be applied, selects the former bank and
// applies that again, so a failed switch does not leave the full-screen bank selected.
void Maximise(Dx9Device* dev) {
    if (dev->minimised) {
        if (SDL_Window* w = Sdl(dev)) SDL_RestoreWindow(w);
        dev->minimised = false;
    }
    const uint32_t previous = SelectBank(dev, Dx9BankFull);
    if (Dx9ApplySettings(dev, 0x80)) return;
    SelectBank(dev, previous);
    Dx9ApplySettings(dev, 0x80);
}

// Toggles between the full-screen and windowed banks; in any other bank, such as the hidden one,
// the key does nothing. A failed switch is rolled back as in Maximise.
void AltEnter(Dx9Device* dev) {
    if (dev->bank != Dx9BankFull && dev->bank != Dx9BankWindowed) return;
    const uint32_t target = dev->bank == Dx9BankFull ? Dx9BankWindowed : Dx9BankFull;
    const uint32_t previous = SelectBank(dev, target);
    if (Dx9ApplySettings(dev, 0x80)) return;
    if (target == Dx9BankFull) {
        // Some displays refuse the stored rate: the default rate is the second try.
        const uint32_t rate = Dx9GetValue(dev, 8, 0);
        // The stored rate is read first so that it can be put back if 0 fails as well. When 0
        // works it stays stored, and later switches use it too.
        Dx9SetValue(dev, Dx9BankFull, 8, 0);
        if (Dx9ApplySettings(dev, 0x80)) return;
        Dx9SetValue(dev, Dx9BankFull, 8, rate);
    }
    SelectBank(dev, previous);
    Dx9ApplySettings(dev, 0x80);
}

}  // namespace

uint32_t Dx9OpenWindows() { return g_openWindows; }

// Leaving and entering are counted separately: hidden to windowed adds 1, windowed to full screen
// takes 1 and adds 1, full screen to hidden takes 1. The count holds only if a device starts in
// the hidden bank.
void Dx9WndSetBank(Dx9Device* dev, uint32_t bank) {
    if (dev->bank != Dx9BankHidden) --g_openWindows;
    dev->bank = bank;
    if (bank != Dx9BankHidden) ++g_openWindows;
}

// Creates the window hidden at a placeholder size and then fits it to the display's work area. On
// failure the device is not listed and false is returned.
bool Dx9WndCreate(Dx9Device* dev) {
    if (!SdlInputStartup(Dx9VideoDriver())) return false;
    // The other program's window and the system-wide key settings are left alone.
    const char* title = Dx9Callbacks().DdiGetTitle ? Dx9Callbacks().DdiGetTitle(dev->index) : "";
    const OsWindow window = SdlWindowCreate(title ? title : "", 256, 256,
                                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window) return false;
    dev->window = static_cast<uint32_t>(window);
    // Added only for the first window, since a second registration would deliver each event twice.
    if (g_windows.Empty()) SDL_AddEventWatch(&Watch, nullptr);
    g_windows.Add(dev);
    // Needs dev->window to be set already, because the work area is taken from the display that
    // the window is on.
    Dx9WndReadDisplay(dev);
    SDL_Window* sdl = Sdl(dev);
    SDL_SetWindowPosition(sdl, dev->workArea.x, dev->workArea.y);
    SDL_SetWindowSize(sdl, std::max(dev->workArea.width, 1), std::max(dev->workArea.height, 1));
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL reports failure where it cannot tell the border sizes; they then count as 0.
    if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // Stored as left, top, right, bottom, which is not the order SDL returns them in.
    dev->borders[0] = left;
    dev->borders[1] = top;
    dev->borders[2] = right;
    dev->borders[3] = bottom;
    return true;
}

// Undoes Dx9WndCreate; a second call returns at once because the window id is already 0.
void Dx9WndDestroy(Dx9Device* dev) {
    if (!dev->window) return;
    if (dev->cursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(dev->cursor));
    dev->cursor = nullptr;
    if (SDL_Window* w = Sdl(dev)) SDL_SetWindowGrab(w, SDL_FALSE);
    // Must come before the device is forgotten, or the open-window count would stay too high.
    Dx9WndSetBank(dev, Dx9BankHidden);
    // Deleting moves later entries down, so the index steps back to look at the same slot again.
    // At i = 0 it wraps and the loop's increment brings it back to 0.
    for (uint32_t i = 0; i < g_windows.Count(); ++i)
        if (g_windows[i] == dev) g_windows.DeleteOrdered(i--);
    if (g_windows.Empty()) SDL_DelEventWatch(&Watch, nullptr);
    const uint32_t window = dev->window;
    // Cleared before the window is destroyed, so that code reached from the destruction finds no
    // window through this device.
    dev->window = 0;
    // The SDL layer ends the game (its quit message) when its game window goes.
    if (auto destroy = OsInputWindowOps().destroyWindow)
        destroy(window);
    else if (SDL_Window* w = SdlWindowGet(window))
        SDL_DestroyWindow(w);
}

void* Dx9WndHandle(const Dx9Device* dev) { return Sdl(dev); }

void Dx9WndSetTitle(Dx9Device* dev, const char* title) {
    if (SDL_Window* w = Sdl(dev)) SDL_SetWindowTitle(w, title ? title : "");
}

// The first flag is ignored. A popup has no border even when a frame is asked for.
void Dx9WndSetStyle(Dx9Device* dev, bool, bool popup, bool frame, bool topmost) {
    SDL_Window* w = Sdl(dev);
    if (!w) return;
    SDL_SetWindowBordered(w, (frame && !popup) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w, topmost ? SDL_TRUE : SDL_FALSE);
}

// In the full-screen bank the rectangle is ignored, as desktop full screen takes the display's own
// size. Otherwise full screen is left first, so that position and size apply to an ordinary
// window; sizes below 1 become 1.
void Dx9WndMove(Dx9Device* dev, int32_t x, int32_t y, int32_t width, int32_t height) {
    SDL_Window* w = Sdl(dev);
    if (!w) return;
    if (dev->bank == Dx9BankFull) {
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowPosition(w, x, y);
    SDL_SetWindowSize(w, std::max(width, 1), std::max(height, 1));
}

void Dx9WndShow(Dx9Device* dev, bool show) {
    if (SDL_Window* w = Sdl(dev)) show ? SDL_ShowWindow(w) : SDL_HideWindow(w);
}

// SDL measures the client area in screen coordinates, without borders. The rectangle is left
// untouched when false is returned.
bool Dx9WndClientRect(const Dx9Device* dev, Dx9Rect* rect) {
    SDL_Window* w = Sdl(dev);
    if (!w) return false;
    SDL_GetWindowPosition(w, &rect->x, &rect->y);
    SDL_GetWindowSize(w, &rect->width, &rect->height);
    return true;
}

// Refreshes the adapter mode and the work area. A lost device, no Direct3D or a failed query gives
// 1024 by 768; if SDL has no usable bounds, the work area becomes the whole of that mode.
void Dx9WndReadDisplay(Dx9Device* dev) {
    CD3d9* d3d = Dx9GetDirect3D();
    if (dev->lost || !d3d || D3dFailed(d3d->GetAdapterDisplayMode(dev->adapter.adapter, &dev->adapterMode)))
        dev->adapterMode = {1024, 768, 0, D3dFmtX8R8G8B8};
    SDL_Rect area{};
    // SDL returns a negative index on failure; the first display is used then.
    const int display = Sdl(dev) ? SDL_GetWindowDisplayIndex(Sdl(dev)) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0)
        area = {0, 0, static_cast<int>(dev->adapterMode.width), static_cast<int>(dev->adapterMode.height)};
    dev->workArea = {area.x, area.y, area.w, area.h};
}

// Replaces the cursor with a 32 by 32 ARGB image; null only removes the old one. The hot spot is
// read from the device, so it must be set before this call.
void Dx9WndSetCursor(Dx9Device* dev, const uint32_t colour[32 * 32]) {
    if (dev->cursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(dev->cursor));
    dev->cursor = nullptr;
    if (!colour || !dev->window) return;
    // The surface borrows the caller's pixels, with rows of 128 bytes. SDL copies them into the
    // cursor, so the surface can go right after.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(colour), 32, 32, 32, 32 * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    dev->cursor = SDL_CreateColorCursor(surface, dev->hotX, dev->hotY);
    SDL_FreeSurface(surface);
    if (dev->cursor) SDL_SetCursor(static_cast<SDL_Cursor*>(dev->cursor));
}

void Dx9WndClipCursor(Dx9Device* dev, bool clip) {
    if (SDL_Window* w = Sdl(dev)) SDL_SetWindowGrab(w, clip ? SDL_TRUE : SDL_FALSE);
}

// Returns true when the message is used up. While settings are being applied, moves and sizes are
// not stored and no second apply starts, so a change of settings cannot feed back into itself.
bool Dx9WndMessage(Dx9Device* dev, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const bool busy = Dx9SettingsInProgress();
    switch (message) {
        case OsMsgMove:
            // A minimised window's position is not stored, since it is not where the window will
            // come back.
            if (busy || dev->minimised) return false;
            MarkValue(dev, 6, static_cast<uint32_t>(Low(lparam)));
            MarkValue(dev, 7, static_cast<uint32_t>(High(lparam)));
            return false;
        case OsMsgSize:
            // Updated even while settings are in progress; any size message other than a minimise
            // clears it.
            dev->minimised = wparam == Dx9SizeMinimized;
            if (wparam == Dx9SizeMinimized || wparam == Dx9SizeMaximized || busy) return false;
            MarkValue(dev, 10, static_cast<uint32_t>(Low(lparam)));
            MarkValue(dev, 11, static_cast<uint32_t>(High(lparam)));
            return false;
        case OsMsgActivateApp:
            dev->active = wparam != 0;
            // The mouse is confined only while the game is active in full screen, so losing focus
            // frees it.
            Dx9WndClipCursor(dev, dev->active && dev->bank == Dx9BankFull);
            return false;
        case OsMsgClose: return true;
        case Dx9MsgDisplayChange:
            if (dev->bank != Dx9BankWindowed || busy) return false;
            Dx9WndReadDisplay(dev);
            Dx9ApplySettings(dev, 0x2005);
            return false;
        case OsMsgChar:
            // Tab is consumed only while the overlay is shown; otherwise it is reported as
            // unhandled.
            if (wparam != '\t' || !Dx9Later(dev).overlayShown(dev)) return false;
            Dx9Later(dev).overlayKey(dev, '\t', lparam != 0);
            return true;
        case Dx9MsgSysChar:
            // The overlay sees the key first, and Alt+T then still reaches the debug hook, whether
            // or not the overlay is shown.
            if (Dx9Later(dev).overlayShown(dev)) Dx9Later(dev).overlayKey(dev, static_cast<uint32_t>(wparam), false);
            if (wparam == 't' && Dx9Callbacks().DdiDebugHook) Dx9Callbacks().DdiDebugHook(dev->index);
            return false;
        case Dx9MsgSysCommand:
            if (wparam == Dx9ScMaximize) {
                // Reported as handled even when skipped because settings are in progress.
                if (!busy) Maximise(dev);
                return true;
            }
            if (wparam == Dx9ScKeyMenu) {
                if (lparam == '\r' && !busy) AltEnter(dev);
                return true;
            }
            return false;
        case OsMsgMouseMove:
            // Set again on each motion, so a cursor selected elsewhere in the meantime gives way
            // to the device's own.
            if (dev->cursor) SDL_SetCursor(static_cast<SDL_Cursor*>(dev->cursor));
            return false;
        default: return false;
    }
}
