// Simple drawn windows: fixed-size, centred top-level windows whose whole client area
// is a 24-bit bitmap the owner object redraws, one-line text in fonts made per window,
// a message pump and a timer. The window system is a table of operations the window
// layer installs (SDL with FreeType here); until then no window can be made. The
// windows and their table belong to the thread that creates them and runs the pump.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"
#include "platform/input/oswindow.h"

// The owner object: derive from it. The three operations, in slot order, do nothing
// by default. Draw receives the top-down bitmap (blue, green, red per pixel, no row
// padding since the width is a multiple of 4) and its width in pixels.
class COsWindow {
public:
    virtual void Idle() {}
    virtual void Message(const OsInputRecord& record) {}
    virtual void Draw(uint8_t* pixels, uint32_t width) {}

    uint32_t row = UINT32_MAX;  // in the window table; set by OsWindowCreate

protected:
    ~COsWindow() = default;
};

// Creates the visible, centred window; the size is rounded up to multiples of 4. Null,
// logged, when the window system refuses.
COsWindow* OsWindowCreate(COsWindow* owner, const char* title, int32_t width, int32_t height,
                          bool systemMenu);
// Deletes the bitmap and the fonts, destroys the window and frees the row. Fatal during
// a paint of that window.
void OsWindowDestroy(COsWindow* owner);
// Destroys only the system window (the row stays); 0 when it had none.
uint32_t OsWindowClose(COsWindow* owner);
// 0 when no window of the table is open; else 1 after one step (see the .cpp).
uint32_t OsWindowPump(bool wait);
void OsWindowSetTimer(COsWindow* owner, uint32_t milliseconds);
void OsWindowKillTimer(COsWindow* owner);
// Repaints at once when the window exists.
void OsWindowRedraw(COsWindow* owner);
// The system window of the owner; 0 once it has been closed.
OsWindow OsWindowHandle(const COsWindow* owner);
// The owner's bitmap and its size; null before the first paint.
const uint8_t* OsWindowBitmap(const COsWindow* owner, uint32_t* width, uint32_t* height);

// Fonts of the window: the index of the new font.
uint32_t OsWindowAddFont(COsWindow* owner, int32_t height, bool bold, bool underline);
int32_t OsWindowFontHeight(const COsWindow* owner, uint32_t font);
// 0 when the system language is not known, else 1 (height up to 11), 2 (12 to 17), 3.
uint32_t OsWindowTextSizeClass(const COsWindow* owner, uint32_t font);
// The text's width, at most the window's; 0 outside a paint.
int32_t OsWindowTextWidth(const COsWindow* owner, uint32_t font, const char* text);

// Text flags.
constexpr uint32_t OsTextCenter = 1;
constexpr uint32_t OsTextRight = 2;
constexpr uint32_t OsTextVCenter = 4;
constexpr uint32_t OsTextBottom = 8;
constexpr uint32_t OsTextWrap = 16;

// Draws the first line of the text (UTF-8) (up to a line feed) in the rectangle; with
// OsTextWrap only what fits, cut at a blank except in East Asian settings. The colour
// is blue, green, red. next (when asked) is where the following line starts. Only
// during a paint (the draw operation); returns the drawn width.
int32_t OsWindowDrawText(COsWindow* owner, uint32_t font, const uint8_t colour[3], const OsRect& rect,
                         uint32_t flags, const char* text, const char** next);

// The code-page and user languages the text rules read (numbered as in osurl.h); by
// default the system's. Negative values return to the system's.
void OsWindowSetLanguages(int32_t codePageLanguage, int32_t userLanguage);
void OsWindowGetLanguages(int32_t* codePageLanguage, int32_t* userLanguage);
// Whether lines break between any two characters (settings without blanks between words).
bool OsWindowBreaksAnywhere();

// Any window: centre it on its screen, kept on screen.
void OsWindowCenter(OsWindow window);
// False when the handle is not a window; minimises it unless it already is.
bool OsWindowMinimize(OsWindow window);
void OsWindowRestore(OsWindow window);
// The most recently created window that still exists, or 0.
OsWindow OsGetMainWindow();

// ---- the window system's side ----

// Window messages of the drawn windows beyond those of the input queue.
constexpr uint32_t OsMsgCreate = 0x0001;
constexpr uint32_t OsMsgDestroy = 0x0002;
constexpr uint32_t OsMsgPaint = 0x000F;
constexpr uint32_t OsMsgSysCommand = 0x0112;
constexpr uint32_t OsSysCommandKeyMenu = 0xF100;

struct OsDrawTarget {
    uint8_t* pixels;  // blue, green, red; top-down, rows of width * 3 bytes
    int32_t width;
    int32_t height;
};

struct OsDrawOps {
    // A visible window whose client area is width x height, centred on the screen.
    OsWindow (*create)(const char* title, int32_t width, int32_t height, bool systemMenu);
    void (*destroy)(OsWindow window);
    bool (*isWindow)(OsWindow window);
    bool (*messageWaiting)();
    // Waits for one system message and hands the window messages it makes to
    // OsWindowProc (messages of other windows go to their own procedures).
    void (*dispatchOne)();
    // Copies the bitmap to the window's client area.
    void (*present)(OsWindow window, const OsDrawTarget& bitmap);
    // Timer 1 of the window: OsMsgTimer every period until killed.
    void (*setTimer)(OsWindow window, uint32_t milliseconds);
    void (*killTimer)(OsWindow window);
    // The outer rectangle of the window and of the screen that holds it.
    bool (*windowRect)(OsWindow window, OsRect* rect);
    bool (*screenRect)(OsWindow window, OsRect* rect);
    void (*moveTo)(OsWindow window, int32_t x, int32_t y);
    bool (*isMinimized)(OsWindow window);
    void (*minimize)(OsWindow window);
    void (*restore)(OsWindow window);
    uint32_t (*buttonFace)();  // 0xRRGGBB
    // Fonts: 0 is none. Height as the system takes it (negative: the characters'
    // height; positive: the cell's).
    uintptr_t (*createFont)(int32_t height, bool bold, bool underline);
    void (*destroyFont)(uintptr_t font);
    // The width of the text; *fit (when asked) counts the characters from the start
    // whose advance stays within maxWidth.
    int32_t (*measure)(uintptr_t font, const char16_t* text, uint32_t count, int32_t maxWidth, uint32_t* fit);
    // Draws the text with its cell's top-left at x, y, transparent, within the clip.
    void (*drawText)(uintptr_t font, const OsDrawTarget& target, int32_t x, int32_t y, const OsRect& clip,
                     const char16_t* text, uint32_t count, const uint8_t colour[3]);
};
// Null restores the table without a window system.
void OsDrawSetOps(const OsDrawOps* ops);
// Lines of text in the drawn windows' font with a cell `lineHeight` pixels high, line i
// from row i x lineHeight, as coverage: one byte a pixel, `width` a row, `rows` rows,
// cleared first. False (all clear) without a window system's fonts.
bool OsDrawTextCoverage(const char16_t* const* lines, uint32_t count, int32_t lineHeight, uint8_t* coverage,
                        int32_t width, int32_t rows);
// The window procedure of the drawn windows; false when the window is not one of them.
bool OsWindowProc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Whether the handle belongs to a drawn window.
bool OsWindowIsDrawn(OsWindow window);
