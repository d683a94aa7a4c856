// The install folder dialog as a drawn window: the location label and a typed path,
// OK and Cancel. A drawn window has no folder tree; the user types or edits the path.
#include "platform/drawwin/drawctl.h"
#include "platform/install/infolder.h"
#include "platform/install/install.h"

#include "base/core/str.h"
#include "base/file/pathparts.h"
#include "platform/os/osstr.h"

namespace {

constexpr int32_t kWidth = 480, kHeight = 130;
constexpr OsRect kLabel = {12, 12, kWidth - 12, 28};
constexpr OsRect kEdit = {12, 32, kWidth - 12, 56};
// Buttons are placed from the right and bottom edges: OK spans x 296 to 380 and Cancel 388 to 468,
// both y 90 to 116, leaving a gap of 8.
constexpr OsRect kOk = {kWidth - 184, kHeight - 40, kWidth - 100, kHeight - 14};
constexpr OsRect kCancel = {kWidth - 92, kHeight - 40, kWidth - 12, kHeight - 14};

// Edits a private copy of the path. Only Ok writes to the caller's buffer, so closing in any other
// way leaves it untouched.
class CFolderDialog : public COsWindow {
public:
    CFolderDialog(uint32_t size, char16_t* path) : size_(size), result_(path) {
        StrCopy(edit_, path, PathChars);
    }
    void Message(const OsInputRecord& r) override {
        if (r.kind == OsInputChar) {
            const uint32_t n = StrLen(edit_);
            // Leaves room for the terminator: the last character accepted goes to PathChars - 2.
            // Once the buffer is full, further typing is dropped.
            if (n + 1 < PathChars) {
                edit_[n] = char16_t(r.code);
                edit_[n + 1] = 0;
            }
            OsWindowRedraw(this);
        } else if (r.kind == OsInputKeyDown && r.code == 18) {  // Backspace
            const uint32_t n = StrLen(edit_);
            // With empty text, n - 1 would wrap round and write outside the buffer.
            if (n) edit_[n - 1] = 0;
            OsWindowRedraw(this);
        } else if (r.kind == OsInputKeyDown && r.code == 20) {  // Enter is OK
            Ok();
        } else if (r.kind == OsInputKeyDown && r.code == 9) {  // Escape is Cancel
            OsWindowClose(this);
        } else if (r.kind == OsInputButtonUp && r.code == 0) {
            if (OsRectContains(kOk, r.x, r.y)) Ok();
            else if (OsRectContains(kCancel, r.x, r.y)) OsWindowClose(this);
        }
    }
    void Draw(uint8_t* pixels, uint32_t width) override {
        const OsCanvas canvas{pixels, width, uint32_t(kHeight)};
        uint8_t black[3] = {0, 0, 0};
        char label[512];
        OsStripMnemonic(label, InGetText(1), sizeof label);
        OsWindowDrawText(this, font, black, kLabel, OsTextVCenter, label, nullptr);
        OsCanvasFill(canvas, kEdit, 0xFFFFFF);
        OsCanvasFrame(canvas, kEdit, 0x7A7A7A);
        // Sized for the worst case of three UTF-8 bytes for each UTF-16 unit.
        char shown[PathChars * 3];
        OsWideToCodePage(shown, edit_, sizeof shown, OsCodePageUtf8);
        OsWindowDrawText(this, font, black, {kEdit.left + 4, kEdit.top, kEdit.right - 4, kEdit.bottom}, OsTextVCenter,
                         shown, nullptr);
        OsDrawButton(this, canvas, font, kOk, InGetText(InTextOk), true, false);
        OsDrawButton(this, canvas, font, kCancel, InGetText(InTextCancel), false, false);
    }
    void Ok() {
        // Validation gets a copy, so a rejected path leaves the typed text as it was for the user
        // to correct.
        char16_t path[PathChars];
        StrCopy(path, edit_, PathChars);
        if (!InValidateFolder(OsWindowHandle(this), PathChars, path)) return;  // the dialog stays
        // The caller's buffer has its own size, which need not be PathChars.
        StrCopy(result_, path, size_);
        accepted = true;
        OsWindowClose(this);
    }
    char16_t* Edit() { return edit_; }

    uint32_t font = 0;
    bool accepted = false;

private:
    uint32_t size_;
    char16_t* result_;
    char16_t edit_[PathChars];
};

}  // namespace

// The path is both the initial text and the result. False means cancelled or no window, with the
// path unchanged.
bool InBrowseFolder(uint32_t size, char16_t* path) {
    CFolderDialog dialog(size, path);
    char caption[512];
    OsStripMnemonic(caption, InGetText(3), sizeof caption);
    if (!OsWindowCreate(&dialog, caption, kWidth, kHeight, true)) return false;
    OsWindowCenter(OsWindowHandle(&dialog));
    // The font is added to an existing window, so this has to follow OsWindowCreate.
    dialog.font = OsWindowAddFont(&dialog, -12, false, false);
    // Ends when closing clears the handle or when the pump returns false. In the latter case the
    // window may still exist, hence the destroy below, and accepted stays false unless Ok had
    // already run.
    while (OsWindowHandle(&dialog) && OsWindowPump(true)) {}
    OsWindowDestroy(&dialog);
    return dialog.accepted;
}
