// The drawn windows' window system over SDL: windows with a software surface, their
// events as window messages, timer 1 on SDL's timer thread (it only queues an event).
#include "oslayer/sdl/sdldraw.h"

#include "base/containers/array.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "oslayer/sdl/sdldraw_internal.h"
#include "oslayer/sdl/sdlinput.h"
#include "oslayer/sdl/sdlinput_internal.h"
#include "oslayer/sdl/sdlxlost.h"
#include "platform/os/osstr.h"

namespace {

// One entry per drawn window. Find hands out pointers into the array of these, so none may be kept
// across an Add or a DeleteUnordered.
struct DrawnWindow {
    uint32_t id;          // SDL window id, the window's handle
    SDL_TimerID timer;    // 0 without one
    uint32_t generation;  // of the timer, so a killed timer's queued ticks are dropped
};

struct DrawState {
    TArray<DrawnWindow> windows;
    uint32_t timerEvent = 0;  // our registered SDL event type
    // Shared by all windows and raised with each killed timer, so a window's new stamp differs
    // from those on ticks already queued.
    uint32_t generation = 0;
    bool driverNamed = false;  // by the program or the user
};
// Null before SdlDrawStartup and after SdlDrawShutdown. Create uses it unchecked, because the
// operations are installed only once it is set.
DrawState* g_drawState = nullptr;

DrawnWindow* Find(OsWindow window) {
    if (!g_drawState) return nullptr;
    for (DrawnWindow& w : g_drawState->windows)
        if (w.id == window) return &w;
    return nullptr;
}

// Resolves only windows listed here: the game window's id gives null although SDL knows it. The
// operations that call SdlWindowGet instead accept any SDL window.
SDL_Window* Sdl(OsWindow window) {
    return Find(window) ? SDL_GetWindowFromID(static_cast<Uint32>(window)) : nullptr;
}

// Packs two signed 16-bit halves. Masking keeps a negative low half from spilling into the high
// one: (-5, 10) gives 0x000AFFFB.
intptr_t DrawMakeLong(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

// The event is queued, not handled on the spot, so the paint comes after Create has returned the
// handle to its caller.
void PushExposed(uint32_t id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&e);
}

// Runs on SDL's timer thread, so it calls no window code and only queues an event. The parameter
// carries the window id in its low 32 bits and the timer's generation above them.
Uint32 TimerTick(Uint32 interval, void* param) {
    const uintptr_t packed = reinterpret_cast<uintptr_t>(param);
    SDL_Event e{};
    e.type = g_drawState ? g_drawState->timerEvent : 0;
    e.user.windowID = uint32_t(packed);
    e.user.code = int32_t(packed >> 32);
    if (e.type) SDL_PushEvent(&e);
    // Returning the interval keeps the timer repeating; 0 would end it.
    return interval;
}

// ---- the operations ----
OsWindow Create(const char* title, int32_t width, int32_t height, bool systemMenu) {
    // The title is the program's narrow text, UTF-8 as SDL takes it; read leniently
    // and written back whole.
    char16_t wide[512];
    OsCodePageToWide(wide, title, 512, OsCodePageUtf8);
    // 512 UTF-16 units need at most three bytes each, hence 1536; a surrogate pair takes four
    // bytes for its two units.
    char utf8[1536];
    StrToUtf8(utf8, wide, sizeof utf8);
    // SDL windows always carry the system's own menu; the flag has nothing to change.
    SDL_Window* sdl = SDL_CreateWindow(utf8, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_SHOWN);
    if (!sdl) {
        LogPrintfA(2, "SdlDraw: SDL refused the window: %s", SDL_GetError());
        return 0;
    }
    const uint32_t id = SDL_GetWindowID(sdl);
    // SdlDrawDispatch recognises a drawn window by this entry, so it must exist before the
    // window's first event is dispatched.
    g_drawState->windows.Add(DrawnWindow{id, 0, 0});
    // The first paint, as a system asks for one when a window appears.
    PushExposed(id);
    return id;
}

void KillTimer(OsWindow window) {
    DrawnWindow* w = Find(window);
    if (!w || !w->timer) return;
    SDL_RemoveTimer(w->timer);
    w->timer = 0;
    // Ticks already queued still carry the old number. If they were stamped 0 and the window now
    // holds 1, SdlDrawDispatch drops them, and the next timer is stamped 1.
    w->generation = ++g_drawState->generation;
}

void Destroy(OsWindow window) {
    DrawnWindow* w = Find(window);
    if (!w) return;
    // The timer goes before the window and its entry, because KillTimer finds the timer through
    // that entry.
    KillTimer(window);
    SdlWindowDestroy(SDL_GetWindowFromID(w->id));
    // The index comes from the entry's place in the array. The order of entries does not matter,
    // since Find searches by id.
    const uint32_t index = uint32_t(w - g_drawState->windows.Data());
    g_drawState->windows.DeleteUnordered(index);
}

bool IsWindow(OsWindow window) { return Sdl(window) != nullptr; }

bool MessageWaiting() {
    // Peeking does not gather new input by itself, so the system's events are pumped into SDL's
    // queue first. The event stays queued, and one for the game window counts too.
    SDL_PumpEvents();
    SDL_Event e;
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

void DispatchOne() {
    SDL_Event e;
    // Blocks until an event arrives; callers that must not wait ask MessageWaiting first.
    if (!SDL_WaitEvent(&e)) return;
    if (SdlDrawDispatch(e)) return;
    // Other windows' events go to the game window's procedure when it runs.
    if (e.type != SDL_QUIT && SdlInputStarted()) SdlWindowProc(e);
}

void Present(OsWindow window, const OsDrawTarget& bitmap) {
    SDL_Window* sdl = Sdl(window);
    if (!sdl) return;
    // This surface belongs to the window and must not be freed. It is fetched anew for each call
    // because a resize makes the earlier one invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    // Wraps the caller's pixels without copying them, so freeing the source leaves them alone.
    // Rows are packed at width * 3 bytes without padding, the layout SdlFontDraw also writes.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(bitmap.pixels, bitmap.width, bitmap.height, 24,
                                                             bitmap.width * 3, SDL_PIXELFORMAT_BGR24);
    if (!surface || !source) {
        LogPrintfA(2, "SdlDraw: no surface to present to: %s", SDL_GetError());
        // SDL_FreeSurface ignores null, so this serves whichever of the two surfaces is missing.
        SDL_FreeSurface(source);
        return;
    }
    SDL_BlitSurface(source, nullptr, surface, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(sdl);
}

void SetTimer(OsWindow window, uint32_t milliseconds) {
    DrawnWindow* w = Find(window);
    if (!w) return;
    // A window has one timer at most. The old one must go before the packing below, because
    // KillTimer changes the generation that is packed.
    KillTimer(window);
    // Window 3 with generation 2 packs to 0x0000000200000003, which TimerTick splits again.
    const uintptr_t packed = uintptr_t(w->id) | (uintptr_t(w->generation) << 32);
    // An interval of 0 becomes 1, because TimerTick returns its interval and SDL takes a returned
    // 0 as the end of the timer.
    w->timer = SDL_AddTimer(milliseconds ? milliseconds : 1, &TimerTick, reinterpret_cast<void*>(packed));
    if (!w->timer) LogPrintfA(2, "SdlDraw: SDL refused the timer: %s", SDL_GetError());
}

// Gives the outer rectangle: SDL reports the client area's position and size, and the borders are
// added on each side.
bool DrawWindowRect(OsWindow window, OsRect* rect) {
    SDL_Window* sdl = SdlWindowGet(window);
    if (!sdl) return false;
    int x, y, w, h;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &w, &h);
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);  // 0 where SDL cannot tell
    *rect = {x - left, y - top, x + w + right, y + h + bottom};
    return true;
}

bool ScreenRect(OsWindow window, OsRect* rect) {
    SDL_Window* sdl = SdlWindowGet(window);
    if (!sdl) return false;
    const int display = SDL_GetWindowDisplayIndex(sdl);
    SDL_Rect bounds;
    // When SDL cannot tell the window's display, its negative index is replaced by display 0.
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
    *rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
}

void MoveTo(OsWindow window, int32_t x, int32_t y) {
    SDL_Window* sdl = SdlWindowGet(window);
    if (!sdl) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    // SDL places the client area, while the caller gives the outer corner. With a left border of 8
    // and a top one of 30, (100, 100) puts the client area at (108, 130), and DrawWindowRect
    // reports (100, 100) again.
    SDL_SetWindowPosition(sdl, x + left, y + top);
}

bool IsMinimized(OsWindow window) {
    SDL_Window* sdl = SdlWindowGet(window);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED);
}

void Minimize(OsWindow window) {
    if (SDL_Window* sdl = SdlWindowGet(window)) SDL_MinimizeWindow(sdl);
}

void Restore(OsWindow window) {
    if (SDL_Window* sdl = SdlWindowGet(window)) SDL_RestoreWindow(sdl);
}

uint32_t ButtonFace() { return 0xF0F0F0; }

// Filled by position, so the order here must follow the fields of OsDrawOps.
const OsDrawOps kOps = {&Create,      &Destroy,     &IsWindow,      &MessageWaiting, &DispatchOne,
                        &Present,     &SetTimer,    &KillTimer,     &DrawWindowRect,     &ScreenRect,
                        &MoveTo,      &IsMinimized, &Minimize,      &Restore,        &ButtonFace,
                        &SdlFontCreate, &SdlFontDestroy, &SdlFontMeasure, &SdlFontDraw};

void Send(uint32_t window, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    OsWindowProc(window, message, wparam, lparam);
}

void WindowEvent(const SDL_WindowEvent& e) {
    const uint32_t w = e.windowID;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: Send(w, OsMsgPaint); break;
    case SDL_WINDOWEVENT_CLOSE: Send(w, OsMsgClose); break;
    case SDL_WINDOWEVENT_MOVED: Send(w, OsMsgMove, 0, DrawMakeLong(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Send(w, OsMsgActivateApp, 1);
        Send(w, OsMsgActivate, 1);
        Send(w, OsMsgSetFocus);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Send(w, OsMsgActivate, 0);
        Send(w, OsMsgActivateApp, 0);
        Send(w, OsMsgKillFocus);
        break;
    default: break;
    }
}

void ButtonEvent(const SDL_MouseButtonEvent& e) {
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    uint32_t message;
    switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? OsMsgLButtonDown : OsMsgLButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? OsMsgRButtonDown : OsMsgRButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? OsMsgMButtonDown : OsMsgMButtonUp; break;
    // Further buttons have no message here and leave before the unset variable is read.
    default: return;
    }
    Send(e.windowID, message, 0, DrawMakeLong(e.x, e.y));
}

uint32_t EventWindow(const SDL_Event& e) {
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    // The timer's event type is only known at run time, so it cannot be a case label. Events
    // without a window give 0, which is no window's id.
    default: return g_drawState && e.type == g_drawState->timerEvent ? e.user.windowID : 0;
    }
}

}  // namespace

// True means the event is used up. PumpOne and DispatchOne offer each event here first, PumpOne
// after taking out SDL_QUIT, and pass it on to the game window's procedure only on false.
bool SdlDrawDispatch(const SDL_Event& e) {
    if (!g_drawState) return false;
    const uint32_t window = EventWindow(e);
    DrawnWindow* drawn = window ? Find(window) : nullptr;
    if (!drawn) {
        // A late tick or event of a drawn window already gone is dropped here.
        return window && e.type == g_drawState->timerEvent;
    }
    switch (e.type) {
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
        SdlKeyMessage(e.key, &message, &wparam, &lparam);
        Send(window, message, wparam, lparam);
        break;
    }
    case SDL_TEXTINPUT: {
        TArray<char16_t> units;
        SdlUtf8ToUtf16(e.text.text, &units);
        // One message goes out per UTF-16 unit, so a character beyond U+FFFF arrives as two.
        for (char16_t unit : units) Send(window, OsMsgChar, unit, 1);
        break;
    }
    case SDL_MOUSEMOTION: Send(window, OsMsgMouseMove, 0, DrawMakeLong(e.motion.x, e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: ButtonEvent(e.button); break;
    default:
        // A tick counts only if the window still has a timer and the tick bears its generation.
        // Other events that end here, such as the mouse wheel, send nothing but are still used up.
        if (e.type == g_drawState->timerEvent && uint32_t(e.user.code) == drawn->generation && drawn->timer)
            Send(window, OsMsgTimer, 1);
        break;
    }
    return true;
}

bool SdlDrawStartup(const char* videoDriver) {
    // A second call succeeds without effect, and its driver argument is ignored.
    if (g_drawState) return true;
    // Must come before the video starts, as SDL picks its driver then. The override priority beats
    // the user's environment variable.
    if (videoDriver) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, videoDriver, SDL_HINT_OVERRIDE);
    // The drawn windows' surfaces stay in memory: an accelerated one would make a GL
    // context of its own current and leave the game window's GL layer without its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL counts these starts, so this one stands beside SdlInputStartup's own, and each shutdown
    // gives back only its share.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        LogPrintfA(2, "SdlDrawStartup: SDL video failed: %s", SDL_GetError());
        return false;
    }
    SdlDisplayLossInstall();
    if (!SdlFontStartup()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        return false;
    }
    g_drawState = new DrawState;
    g_drawState->timerEvent = SDL_RegisterEvents(1);
    g_drawState->driverNamed = videoDriver || SDL_getenv("SDL_VIDEODRIVER");
    // Comes last, because the operations need both the state and the fonts.
    OsDrawSetOps(&kOps);
    return true;
}

bool SdlDrawUnseen() {
    if (!g_drawState || g_drawState->driverNamed) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy"));
}

void SdlDrawShutdown() {
    if (!g_drawState) return;
    // The operations are withdrawn first, so no call through the table reaches windows that are
    // being torn down.
    OsDrawSetOps(nullptr);
    for (const DrawnWindow& w : g_drawState->windows) {
        // Timers are removed before the state is deleted, because TimerTick reads g_drawState.
        if (w.timer) SDL_RemoveTimer(w.timer);
        SdlWindowDestroy(SDL_GetWindowFromID(w.id));
    }
    delete g_drawState;
    g_drawState = nullptr;
    SdlFontShutdown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
}
