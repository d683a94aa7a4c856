#include "platform/crashdlg/crashdlg.h"

#include <chrono>
#include <cstring>
#include <string>

#include "base/core/str.h"
#include "platform/drawwin/drawctl.h"
#include "platform/drawwin/osmsgbox.h"

namespace {

// The dialog's layout in dialog units of an 8-point dialog font, and their pixels.
struct Control {
    uint32_t id;
    int32_t x, y, w, h;
};
constexpr Control kControls[] = {
    {CrashIdText1, 10, 3, 399, 24},    {CrashIdText2, 10, 30, 399, 16},  {CrashIdDetails, 10, 49, 66, 14},
    {CrashIdSend, 212, 49, 120, 14},   {CrashIdDontSend, 339, 49, 70, 14}, {CrashIdReply, 212, 64, 185, 10},
    {CrashIdNotesLabel, 10, 73, 399, 8}, {CrashIdNotes, 10, 84, 399, 33}, {CrashIdReport, 10, 121, 399, 126},
};
constexpr int32_t kDialogW = 420, kDialogH = 122;
// Showing the details adds the distance from the notes' bottom to the report's.
constexpr int32_t kGrowDu = (121 + 126) - (84 + 33);
constexpr uint32_t kNotesChars = 512;
constexpr uint32_t kTimerMs = 50;

int32_t PxX(int32_t du) { return du * 3 / 2; }
int32_t PxY(int32_t du) { return du * 13 / 8; }

const Control* Find(uint32_t id) {
    for (const Control& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The report edit shows the text from its start; carriage returns are not drawn.
void WithoutCr(char* out, const char* text, uint32_t capacity) {
    uint32_t n = 0;
    for (const char* p = text; *p && n + 1 < capacity; ++p)
        if (*p != '\r') out[n++] = *p;
    out[n] = 0;
}

}  // namespace

CCrashDialog::~CCrashDialog() {
    if (row != UINT32_MAX) OsWindowDestroy(this);
}

OsRect CCrashDialog::ControlRect(uint32_t id) const {
    const Control* c = Find(id);
    if (!c) return {0, 0, 0, 0};
    return {PxX(c->x), PxY(c->y), PxX(c->x + c->w), PxY(c->y + c->h)};
}

bool CCrashDialog::Visible(uint32_t id) const {
    switch (id) {
    case CrashIdSend: return sendShown_;
    case CrashIdDontSend: return dontSendShown_;
    case CrashIdReply: return replyShown_;
    case CrashIdReport: return details_;
    case CrashIdDetails: return !details_;
    default: return Find(id) != nullptr;
    }
}

void CCrashDialog::Open(bool details) {
    const int32_t height = kDialogH + (details ? kGrowDu : 0);
    if (!OsWindowCreate(this, params_->caption, PxX(kDialogW), PxY(height), true)) return;
    // The dialog font is 8 points, 11 pixels at the usual 96 dots per inch.
    uiFont_ = OsWindowAddFont(this, -11, false, false);
    reportFont_ = OsWindowAddFont(this, -12, false, false);
}

bool CCrashDialog::Create() {
    StrCopyA(sendText_, EdGetDialogText(0), sizeof sendText_);
    Open(false);
    return row != UINT32_MAX;
}

void CCrashDialog::RunModal() {
    while (row != UINT32_MAX && !closed_ && OsWindowHandle(this)) OsWindowPump(true);
    EdDialogDestroy(params_);
    if (row != UINT32_MAX) OsWindowDestroy(this);
}

void CCrashDialog::Idle() {
    if (!growPending_) return;
    // A fixed-size window grows by being made again at the new size.
    growPending_ = false;
    OsWindowDestroy(this);
    Open(true);
}

void CCrashDialog::Press(uint32_t id) {
    if (!Visible(id)) return;
    switch (id) {
    case CrashIdDetails:
        details_ = true;
        growPending_ = true;
        break;
    case CrashIdSend:
        // Once a send is under way the same button closes the dialog.
        if (params_->state == EdSendNotStarted) StartSend();
        else closed_ = true;
        break;
    case CrashIdDontSend: closed_ = true; break;
    case CrashIdReply:
        if (replyEnabled_) reply_ = !reply_;
        break;
    default: break;
    }
    if (closed_) OsWindowClose(this);
    else OsWindowRedraw(this);
}

void CCrashDialog::StartSend() {
    params_->includeReply = reply_;
    // The notes are UTF-8 as the mail carries them; line feeds become the mail's line
    // ends, and a note that no longer fits is cut between whole characters.
    char utf8[sizeof notes_];
    uint32_t n = 0;
    for (const char* p = notes_; *p;) {
        uint32_t length = 1;
        while ((p[length] & 0xC0) == 0x80) ++length;
        const uint32_t need = length + (*p == '\n' ? 1 : 0);
        if (n + need + 1 > sizeof utf8) break;
        if (*p == '\n') utf8[n++] = '\r';
        for (uint32_t i = 0; i < length; ++i) utf8[n++] = *p++;
    }
    utf8[n] = 0;
    if (!EdDialogStartSend(params_, utf8, NowMs())) return;
    OsWindowSetTimer(this, kTimerMs);
    replyShown_ = false;
    dontSendShown_ = false;
    replyEnabled_ = false;
    notesEnabled_ = false;
    Tick();
}

void CCrashDialog::Tick() {
    char text[512];
    if (EdDialogTick(params_, NowMs(), text, sizeof text)) StrCopyA(sendText_, text, sizeof sendText_);
    if (params_->state == EdSendSending) {
        OsWindowRedraw(this);
        return;
    }
    OsWindowKillTimer(this);
    sendShown_ = false;
    OsWindowRedraw(this);
    const bool sent = params_->state == EdSendSent;
    OsMessageBox(OsWindowHandle(this), EdGetDialogText(sent ? 6 : 7), params_->caption);
    // Sent: the dialog closes. Failed: it stays until the user closes it.
    if (sent) {
        closed_ = true;
        OsWindowClose(this);
    }
}

void CCrashDialog::Type(uint32_t unit) {
    if (!notesEnabled_) return;
    // Characters typed one unit at a time: half of a surrogate pair cannot be kept.
    if (unit >= 0xD800 && unit <= 0xDFFF) return;
    uint32_t characters = 0;
    for (const char* p = notes_; *p; ++p) characters += (*p & 0xC0) != 0x80;
    if (characters >= kNotesChars) return;
    const char16_t wide[2] = {char16_t(unit), 0};
    const uint32_t length = StrLenA(notes_);
    StrToUtf8(notes_ + length, wide, sizeof notes_ - length);
    OsWindowRedraw(this);
}

void CCrashDialog::Message(const OsInputRecord& r) {
    switch (r.kind) {
    case OsInputButtonUp:
        if (r.code != 0) break;
        for (const Control& c : kControls) {
            if ((c.id < 1000 || c.id == CrashIdDetails || c.id == CrashIdReply) &&
                OsRectContains(ControlRect(c.id), r.x, r.y)) {
                Press(c.id);
                break;
            }
        }
        break;
    case OsInputChar: Type(r.code); break;
    case OsInputKeyDown:
        if (r.code == 9) {  // Escape: the dialog's cancel, whatever is shown
            closed_ = true;
            OsWindowClose(this);
        } else if (r.code == 20 && notesEnabled_) {  // Enter: a new line in the notes
            Type('\n');
        } else if (r.code == 18 && notesEnabled_) {  // Backspace
            // The whole last character goes.
            uint32_t length = StrLenA(notes_);
            while (length && (notes_[length - 1] & 0xC0) == 0x80) --length;
            if (length) notes_[length - 1] = 0;
            OsWindowRedraw(this);
        }
        break;
    case OsInputTimer:
        if (params_->state == EdSendSending) Tick();
        break;
    default: break;
    }
}

void CCrashDialog::Draw(uint8_t* pixels, uint32_t width) {
    uint32_t height = 0;
    OsWindowBitmap(this, nullptr, &height);
    const OsCanvas canvas{pixels, width, height};
    OsDrawParagraph(this, uiFont_, 0x000000, ControlRect(CrashIdText1), EdGetDialogText(2));
    OsDrawParagraph(this, uiFont_, 0x000000, ControlRect(CrashIdText2), EdGetDialogText(3));
    if (Visible(CrashIdDetails))
        OsDrawButton(this, canvas, uiFont_, ControlRect(CrashIdDetails), EdGetDialogText(9), false, false);
    if (sendShown_) OsDrawButton(this, canvas, uiFont_, ControlRect(CrashIdSend), sendText_, true, false);
    if (dontSendShown_)
        OsDrawButton(this, canvas, uiFont_, ControlRect(CrashIdDontSend), EdGetDialogText(1), false, false);
    if (replyShown_)
        OsDrawCheckBox(this, canvas, uiFont_, ControlRect(CrashIdReply), EdGetDialogText(5), reply_, replyEnabled_);
    char label[512];
    OsStripMnemonic(label, EdGetDialogText(4), sizeof label);
    OsDrawParagraph(this, uiFont_, 0x000000, ControlRect(CrashIdNotesLabel), label);

    const OsRect notes = ControlRect(CrashIdNotes);
    OsCanvasFill(canvas, notes, notesEnabled_ ? 0xFFFFFF : 0xF4F4F4);
    OsCanvasFrame(canvas, notes, 0x7A7A7A);
    const OsRect inside = {notes.left + 3, notes.top + 2, notes.right - 3, notes.bottom - 2};
    OsDrawParagraph(this, uiFont_, notesEnabled_ ? 0x000000 : 0x6D6D6D, inside, notes_);
    if (details_) {
        const OsRect report = ControlRect(CrashIdReport);
        OsCanvasFill(canvas, report, 0xF4F4F4);  // read-only
        OsCanvasFrame(canvas, report, 0x7A7A7A);
        // What fits of the report's start: no more than the box can hold is copied.
        std::string shown(16384, '\0');
        WithoutCr(shown.data(), params_->text ? params_->text : "", uint32_t(shown.size()));
        OsDrawParagraph(this, reportFont_, 0x000000, {report.left + 3, report.top + 2, report.right - 3, report.bottom - 2},
                        shown.c_str());
    }
}

int32_t CrashDialogRunFile(const char* path) {
    EdDialogRequest request;
    if (!EdReadDialogRequest(path, &request)) return 1;
    EdDialogParams params;
    EdApplyDialogRequest(request, &params);
    CCrashDialog dialog(&params);
    if (!dialog.Create()) return 1;
    dialog.RunModal();
    return 0;
}
