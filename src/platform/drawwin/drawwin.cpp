// The drawn windows' table, window procedure, repaint and pump.
#include "platform/drawwin/drawwin.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "platform/drawwin/drawwin_internal.h"

namespace {

// ---- the table without a window system ----
OsWindow NoCreate(const char*, int32_t, int32_t, bool) { return 0; }
void NoWindow(OsWindow) {}
bool NoIsWindow(OsWindow) { return false; }
bool NoMessage() { return false; }
void NoDispatch() {}
void NoPresent(OsWindow, const OsDrawTarget&) {}
void NoTimer(OsWindow, uint32_t) {}
bool NoRect(OsWindow, OsRect*) { return false; }
void NoMove(OsWindow, int32_t, int32_t) {}
uint32_t ButtonFace() { return 0xF0F0F0; }
uintptr_t NoFont(int32_t, bool, bool) { return 0; }
void NoDestroyFont(uintptr_t) {}
// Reports that the whole text fits, so a wrapped line is never cut by this table.
int32_t NoMeasure(uintptr_t, const char16_t*, uint32_t count, int32_t, uint32_t* fit) {
    if (fit) *fit = count;
    return 0;
}
void NoDraw(uintptr_t, const OsDrawTarget&, int32_t, int32_t, const OsRect&, const char16_t*, uint32_t,
            const uint8_t*) {}

// The entries are positional and must follow the order of OsDrawOps. Functions of the same shape
// serve several slots: NoWindow stands for destroy, killTimer, minimize and restore. Each slot is
// filled, so callers need no null test.
const OsDrawOps kNoOps = {&NoCreate, &NoWindow,  &NoIsWindow, &NoMessage,  &NoDispatch, &NoPresent,
                          &NoTimer,  &NoWindow,  &NoRect,     &NoRect,     &NoMove,     &NoIsWindow,
                          &NoWindow, &NoWindow,  &ButtonFace, &NoFont,     &NoDestroyFont,
                          &NoMeasure, &NoDraw};

// Only the address is kept, so an installed table must outlive its use.
std::atomic<const OsDrawOps*> g_ops{&kNoOps};

// A row is in use while its owner is set; its window may already be 0, because closing leaves the
// row in place. The free list holds the indexes of destroyed rows for reuse, last freed first.
struct Table {
    TArray<OsWindowRec> rows{5};
    TArray<uint32_t> free{64};
};
Table* g_table = nullptr;
OsWindow g_main = 0;

Table& T() {
    if (!g_table) g_table = new Table;
    return *g_table;
}

// With a width that is a multiple of 4, rows of width * 3 bytes are too and need no padding: 401
// becomes 404, or 1212 bytes. Zero and negative sizes give 0.
int32_t RoundUp4(int32_t v) { return v <= 0 ? 0 : int32_t((uint32_t(v) + 3) & ~3u); }

OsWindowRec* RowOfWindow(OsWindow window) {
    // Closed and free rows hold window 0, so a zero handle would otherwise match one of them.
    if (!window || !g_table) return nullptr;
    for (OsWindowRec& row : g_table->rows)
        if (row.window == window) return &row;
    return nullptr;
}

// When every row is free, both arrays are released.
void ReleaseIfEmpty() {
    if (!g_table) return;
    for (const OsWindowRec& row : g_table->rows)
        if (row.owner) return;
    delete g_table;
    g_table = nullptr;
}

void OnCreated(OsWindow window) { g_main = window; }

// May run twice for one window, once from OsMsgDestroy and once after the destroy operation; the
// second run finds the handle already 0 and changes nothing.
void OnDestroyed(OsWindowRec& row) {
    if (g_main == row.window) g_main = 0;
    row.window = 0;
}

// The repaint: the button face under whatever the owner draws, then to the window.
void Repaint(OsWindowRec& row) {
    // The painting flag stops a redraw requested inside Draw from recursing.
    if (row.painting || !row.window) return;
    const OsDrawOps& ops = OsDrawOpsGet();
    const uint32_t bytes = uint32_t(row.width) * uint32_t(row.height) * 3;
    // Made at the first paint and kept until OsWindowDestroy, since the row's size does not change
    // after creation.
    if (!row.bitmap) {
        row.bitmap = new TArray<uint8_t>();
        row.bitmap->SetCount(bytes, true);
    }
    uint8_t* pixels = row.bitmap->Data();
    const uint32_t face = ops.buttonFace();
    const uint8_t b = uint8_t(face), g = uint8_t(face >> 8), r = uint8_t(face >> 16);
    for (uint32_t i = 0; i < bytes; i += 3) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
    }
    // Text is measured and drawn only while this flag is set, and OsWindowDestroy refuses to run,
    // because the row and its pixels are still used after Draw returns.
    row.painting = true;
    row.owner->Draw(pixels, uint32_t(row.width));
    row.painting = false;
    // The owner may have closed its window while drawing.
    if (row.window) ops.present(row.window, {pixels, row.width, row.height});
}

}  // namespace

const OsDrawOps& OsDrawOpsGet() { return *g_ops.load(); }

void OsDrawSetOps(const OsDrawOps* ops) { g_ops.store(ops ? ops : &kNoOps); }

OsWindowRec& OsWindowRow(const COsWindow* owner) {
    // The row must name this same owner. An object that has no row holds UINT32_MAX, which fails
    // the range check.
    ED_ASSERT_MSG(owner && g_table && owner->row < g_table->rows.Count() &&
                      g_table->rows[owner->row].owner == owner,
                  "Not a drawn window");
    return g_table->rows[owner->row];
}

COsWindow* OsWindowCreate(COsWindow* owner, const char* title, int32_t width, int32_t height,
                          bool systemMenu) {
    ED_ASSERT_MSG(owner, "No window owner");
    Table& t = T();
    uint32_t index;
    if (!t.free.Empty()) {
        index = *t.free.Last();
        t.free.Truncate(t.free.Count() - 1);
    } else {
        index = t.rows.Count();
        t.rows.Add(OsWindowRec{});
    }
    OsWindowRec& row = t.rows[index];
    row = OsWindowRec{};
    row.owner = owner;
    row.width = RoundUp4(width);
    row.height = RoundUp4(height);
    row.fonts = new TArray<OsWindowFont>(32);
    owner->row = index;
    // OsWindowProc finds rows by handle, so a message arriving before the handle is stored below
    // is answered with false.
    const OsWindow window = OsDrawOpsGet().create(title ? title : "", row.width, row.height, systemMenu);
    if (!window) {
        LogPrintfA(2, "OsWindowCreate: the window system refused \"%s\"", title ? title : "");
        // Gives back the font list and the row, and the whole table if no other row is in use, so
        // neither row nor t may be used afterwards.
        OsWindowDestroy(owner);
        return nullptr;
    }
    // The creation message: the window becomes the main window.
    t.rows[index].window = window;
    OnCreated(window);
    return owner;
}

void OsWindowDestroy(COsWindow* owner) {
    OsWindowRec& row = OsWindowRow(owner);
    ED_ASSERT_MSG(!row.painting, "Window destroyed during its paint");
    const OsDrawOps& ops = OsDrawOpsGet();
    delete row.bitmap;
    if (row.fonts) {
        for (const OsWindowFont& font : *row.fonts) ops.destroyFont(font.font);
        delete row.fonts;
    }
    // After OsWindowClose or a close message there is no system window left, and only the row
    // remains to be freed.
    if (row.window) {
        // The copy keeps the handle for both calls even if OsMsgDestroy clears the row's field
        // meanwhile.
        const OsWindow window = row.window;
        ops.killTimer(window);
        ops.destroy(window);
        OnDestroyed(row);
    }
    const uint32_t index = owner->row;
    row = OsWindowRec{};
    owner->row = UINT32_MAX;
    // The index goes back before the release, which may delete the free list together with the
    // table.
    g_table->free.Add(index);
    ReleaseIfEmpty();
}

// Bitmap, fonts and row survive, so the owner must still call OsWindowDestroy. Unlike that call,
// this one is allowed inside Draw.
uint32_t OsWindowClose(COsWindow* owner) {
    OsWindowRec& row = OsWindowRow(owner);
    if (!row.window) return 0;
    const OsDrawOps& ops = OsDrawOpsGet();
    ops.killTimer(row.window);
    ops.destroy(row.window);
    OnDestroyed(row);
    return 1;
}

// Idle runs once each time the queue is found empty, not while dispatchOne waits. Without wait, an
// empty queue returns right after the idle round; a waiting message is dispatched without any Idle
// call.
uint32_t OsWindowPump(bool wait) {
    if (!g_table) return 0;
    bool open = false;
    for (const OsWindowRec& row : g_table->rows) open = open || row.window;
    if (!open) return 0;
    const OsDrawOps& ops = OsDrawOpsGet();
    // Destroying the last window in Idle releases the table, which is why the loop tests g_table
    // again on each round.
    if (!ops.messageWaiting()) {
        // An idle operation may create or destroy windows: walk by index.
        for (uint32_t i = 0; g_table && i < g_table->rows.Count(); ++i) {
            OsWindowRec& row = g_table->rows[i];
            if (row.window && row.owner) row.owner->Idle();
        }
        if (!wait) return 1;
    }
    ops.dispatchOne();
    return 1;
}

void OsWindowSetTimer(COsWindow* owner, uint32_t milliseconds) {
    OsWindowRec& row = OsWindowRow(owner);
    if (row.window) OsDrawOpsGet().setTimer(row.window, milliseconds);
}

void OsWindowKillTimer(COsWindow* owner) {
    OsWindowRec& row = OsWindowRow(owner);
    if (row.window) OsDrawOpsGet().killTimer(row.window);
}

void OsWindowRedraw(COsWindow* owner) {
    OsWindowRec& row = OsWindowRow(owner);
    if (row.window) Repaint(row);
}

OsWindow OsWindowHandle(const COsWindow* owner) { return OsWindowRow(owner).window; }

// The pixels belong to the row and are gone after OsWindowDestroy; closing the window leaves them
// readable.
const uint8_t* OsWindowBitmap(const COsWindow* owner, uint32_t* width, uint32_t* height) {
    const OsWindowRec& row = OsWindowRow(owner);
    if (width) *width = uint32_t(row.width);
    if (height) *height = uint32_t(row.height);
    return row.bitmap ? row.bitmap->Data() : nullptr;
}

bool OsWindowIsDrawn(OsWindow window) { return RowOfWindow(window) != nullptr; }

// Returns true for each message of a drawn window, including those that translate to no input
// record.
bool OsWindowProc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    OsWindowRec* row = RowOfWindow(window);
    if (!row) return false;
    const OsDrawOps& ops = OsDrawOpsGet();
    switch (message) {
    case OsMsgDestroy:
        OnDestroyed(*row);
        return true;
    case OsMsgPaint:
        Repaint(*row);
        return true;
    // The low four bits of wparam are the system's own in this message, so they are masked off:
    // 0xF103 still counts as 0xF100.
    case OsMsgSysCommand:
        // The keyboard menu (Alt) is swallowed.
        if ((wparam & 0xFFF0) == OsSysCommandKeyMenu) return true;
        break;
    case OsMsgClose:
        // The default procedure: the system window goes, the row stays.
        ops.killTimer(window);
        ops.destroy(window);
        OnDestroyed(*row);
        return true;
    default:
        // Mouse capture follows the buttons inside the translation.
        break;
    }
    OsInputRecord record{};
    if (row->owner && OsInputTranslate(OsWinMsg{window, message, wparam, lparam, nullptr}, &record)) {
        // Message may destroy the window and clear its row, so nothing after the call reads the
        // row.
        COsWindow* owner = row->owner;
        owner->Message(record);
        // The record's data lives only for the call; an owner that needs it later must copy it.
        if (OsInputKindHasData(record.kind)) MemFree(record.data);
    }
    return true;
}

void OsWindowCenter(OsWindow window) {
    const OsDrawOps& ops = OsDrawOpsGet();
    OsRect rect, screen;
    // If either rectangle is unavailable the window stays where it is.
    if (!ops.windowRect(window, &rect) || !ops.screenRect(window, &screen)) return;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int32_t sw = screen.right - screen.left, sh = screen.bottom - screen.top;
    // A window larger than the screen starts at the screen's edge. Otherwise, on a screen from
    // 1920 to 3200, a 400-wide window gets x = 440 and moves to 2360.
    const int32_t x = w > sw ? 0 : (sw - w) / 2;
    const int32_t y = h > sh ? 0 : (sh - h) / 2;
    ops.moveTo(window, screen.left + x, screen.top + y);
}

// Takes any system window, not only those in the table.
bool OsWindowMinimize(OsWindow window) {
    const OsDrawOps& ops = OsDrawOpsGet();
    if (!ops.isWindow(window)) return false;
    if (!ops.isMinimized(window)) ops.minimize(window);
    return true;
}

void OsWindowRestore(OsWindow window) {
    const OsDrawOps& ops = OsDrawOpsGet();
    if (ops.isWindow(window)) ops.restore(window);
}

OsWindow OsGetMainWindow() { return g_main; }

bool OsDrawTextCoverage(const char16_t* const* lines, uint32_t count, int32_t lineHeight, uint8_t* coverage,
                        int32_t width, int32_t rows) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(rows);
    // Cleared before the font is requested, so a false return leaves no coverage behind.
    std::fill(coverage, coverage + pixels, uint8_t{0});
    const OsDrawOps& ops = OsDrawOpsGet();
    const uintptr_t font = ops.createFont ? ops.createFont(lineHeight, false, false) : 0;
    if (!font) return false;
    // White on black: any channel of the drawing is the text's coverage.
    std::vector<uint8_t> bgr(pixels * 3, 0);
    const OsDrawTarget target{bgr.data(), width, rows};
    const OsRect all{0, 0, width, rows};
    const uint8_t white[3] = {255, 255, 255};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        while (lines[i][length]) ++length;
        ops.drawText(font, target, 0, static_cast<int32_t>(i) * lineHeight, all, lines[i], length, white);
    }
    // This font belongs to no window row, so it has to be destroyed here.
    ops.destroyFont(font);
    for (size_t p = 0; p < pixels; ++p) coverage[p] = bgr[p * 3 + 2];
    return true;
}
