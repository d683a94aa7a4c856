/*
 * Shows a message through the installed procedure, or through a drawn window when none is set. The
 * drawn box lives on the stack of the call, which pumps window messages until input closes the
 * window and then destroys it.
 */
#include "platform/drawwin/osmsgbox.h"

#include <atomic>
#include <cstdio>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "platform/drawwin/drawctl.h"

namespace {

std::atomic<OsMessageBoxProc> g_proc{nullptr};

constexpr int32_t kWidth = 420, kHeight = 150;
constexpr OsRect kText = {16, 16, kWidth - 16, kHeight - 50};
// In the 420 by 150 window the button spans x 170 to 250 and y 110 to 134, below the text, which
// ends at y 100.
constexpr OsRect kOk = {kWidth / 2 - 40, kHeight - 40, kWidth / 2 + 40, kHeight - 16};

class CMessageBox : public COsWindow {
public:
    explicit CMessageBox(const char* text) : text_(text) {}
    void Message(const OsInputRecord& r) override {
        const bool key = r.kind == OsInputKeyDown && (r.code == 20 || r.code == 9 || r.code == 21);  // Enter, Esc, Space
        const bool click = r.kind == OsInputButtonUp && r.code == 0 && OsRectContains(kOk, r.x, r.y);
        if (key || click) OsWindowClose(this);
    }
    void Draw(uint8_t* pixels, uint32_t width) override {
        const OsCanvas canvas{pixels, width, uint32_t(kHeight)};
        OsDrawParagraph(this, font, 0x000000, kText, text_);
        OsDrawButton(this, canvas, font, kOk, "OK", true, false);
    }
    uint32_t font = 0;

private:
    // Borrowed, not copied; the caller's string must last until the box is gone.
    const char* text_;
};

void DrawnMessageBox(OsWindow, const char* text, const char* caption) {
    CMessageBox box(text);
    if (!OsWindowCreate(&box, caption, kWidth, kHeight, true)) {
        LogPrintfA(2, "OsMessageBox: %s: %s", caption, text);
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    box.font = OsWindowAddFont(&box, -12, false, false);
    while (OsWindowHandle(&box) && OsWindowPump(true)) {}
    OsWindowDestroy(&box);
}

}  // namespace

void OsMessageBox(OsWindow parent, const char* text, const char* caption) {
    // Loaded once, so a change from another thread cannot fall between the null test and the call.
    const OsMessageBoxProc proc = g_proc.load();
    (proc ? proc : &DrawnMessageBox)(parent ? parent : OsGetMainWindow(), text ? text : "", caption ? caption : "");
}

void OsSetMessageBoxProc(OsMessageBoxProc proc) { g_proc.store(proc); }
