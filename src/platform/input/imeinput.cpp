// The composition mirror and the input-method messages. The window layer serves the
// input context (oswindow.h); candidate lists and reading strings come only from
// systems that report them, so without them those records are never made.
#include "platform/input/imeinput.h"

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/input/oswindow.h"
#include "platform/textstore/ctfmanager.h"
#include "platform/textstore/ctfstore.h"

namespace {

// Codes compared with the wparam of an OsMsgImeNotify message. The OsImeNotify values passed to
// Notify are requests going the other way.
constexpr uint32_t kNotifyOpenStatus = 1;
constexpr uint32_t kNotifyConversion = 2;
constexpr uint32_t kNotifyCloseCandidate = 4;
constexpr uint32_t kNotifyOpenCandidate = 5;
constexpr uint32_t kNotifyChangeCandidate = 3;
constexpr uint32_t kNotifySetConversion = 6;
constexpr uint32_t kNotifySetOpen = 8;
constexpr uint32_t kNotifyPrivate = 14;

// A copy of the edit's text and selection. The edit fills it through ImeEditSetText and
// ImeEditSetSelection, input-method messages change it in ReadComposition, and NewCompositionBlock
// sends the result back as one block.
struct ImeComposition {
    // The range [start, end) is the selection, or during a composition the composed text that the
    // next string replaces. Code that edits by it calls ClampSelection first.
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t caret = 0;
    // 1 after a composition string was read, 0 after a result string or the end of the
    // composition.
    uint32_t composing = 0;
    uint32_t korean = 0;
    uint32_t runCount = 0;
    ImeAttributeRun runs[ImeMaxRuns] = {};
    TArray<char16_t> text{256};  // the edit text, always ending in one 0 unit

    ImeComposition() { text.Add(0); }
    // Relies on the terminator: on an empty array the subtraction would wrap to 0xFFFFFFFF.
    uint32_t Length() const { return text.Count() - 1; }

    // Replaces [from, to) with n units; the range is clamped to the text.
    void Replace(uint32_t from, uint32_t to, const char16_t* units, uint32_t n) {
        const uint32_t length = Length();
        if (to > length) to = length;
        if (from > to) from = to;
        const uint32_t tail = text.Count() - to;  // terminator included
        const uint32_t count = from + n + tail;
        // Space is added before the tail moves and cut only after it, so the tail never leaves the
        // array, whichever way the length changes.
        if (count > text.Count()) text.AddSpace(count - text.Count());
        text.MoveElements(from + n, to, tail);
        if (count < text.Count()) text.Truncate(count);
        if (n) MemCopy(text.Data() + from, units, n * sizeof(char16_t));
    }
    // The end is limited before the start, so start <= end <= length holds afterwards. The caret
    // is limited by the length alone and may lie outside the range.
    void ClampSelection() {
        const uint32_t length = Length();
        if (end > length) end = length;
        if (start > end) start = end;
        if (caret > length) caret = length;
    }
};

// State shared by every function here, set up by ImeStartup and put back to its defaults by
// ImeShutdown. A null `composition` means not started, and functions that use the mirror then do
// nothing.
struct ImeState {
    ImeComposition* composition = nullptr;
    OsWindow window = 0;
    bool enabled = false;
    bool candidateOpen = false;
    // Text services serve the layout: every input-method-context path is skipped.
    bool textServices = false;
    uint32_t language = ImeLanguageNone;
};
ImeState g_ime;

// One string of the input context, at most ImeMaxString units; false without a context.
bool ReadString(OsWindow window, uint32_t which, TArray<char16_t>* text, uint32_t* cursor) {
    *cursor = 0;
    if (!OsInputWindowOps().imeRead(window, which, text, cursor)) return false;
    if (text->Count() > ImeMaxString) text->Truncate(ImeMaxString);
    return true;
}

// Applies a composition message to the mirror. One message may carry both strings: the result is
// put in first and the range collapses behind it, so the new composition starts after the
// committed text and does not replace it. A string that cannot be read ends the work there.
void ReadComposition(const OsWinMsg& record) {
    ImeComposition* c = g_ime.composition;
    if (!c) return;
    const auto lparam = static_cast<uint32_t>(record.lparam);
    if (!(lparam & (OsImeResultString | OsImeCompositionString))) return;
    if (lparam & OsImeResultString) {
        TArray<char16_t> result;
        uint32_t cursor;
        if (!ReadString(record.window, OsImeResultString, &result, &cursor)) return;
        c->ClampSelection();
        c->Replace(c->start, c->end, result.Data(), result.Count());
        // With "ab" before the range [2, 4) and a one-unit result, the text becomes three units
        // long and start and end both become 3.
        c->start = c->end = c->start + result.Count();
        c->composing = 0;
    }
    if (lparam & OsImeCompositionString) {
        TArray<char16_t> composition;
        uint32_t cursor;
        if (!ReadString(record.window, OsImeCompositionString, &composition, &cursor)) return;
        c->ClampSelection();
        c->Replace(c->start, c->end, composition.Data(), composition.Count());
        // The range now covers exactly the composed text, so the next string or the result
        // replaces it whole.
        c->end = c->start + composition.Count();
        // The cursor counts from the start of the composed text. It is limited again because
        // ReadString may have shortened the text without changing the cursor.
        c->caret = c->start + (cursor < composition.Count() ? cursor : composition.Count());
        c->korean = g_ime.language == ImeLanguageKorean ? 1 : 0;
        c->composing = 1;
    }
}

// Packs the mirror into one allocation: the head, the text, then the runs without padding, so a
// reader finds the runs at sizeof head + textBytes. No pointer to the block is kept here; it
// belongs to whoever receives the record.
void* NewCompositionBlock(const ImeComposition& c) {
    // The terminator is counted: two units of text take 6 bytes.
    const uint32_t textBytes = c.text.Count() * sizeof(char16_t);
    const uint32_t runBytes = c.runCount * sizeof(ImeAttributeRun);
    const ImeCompositionHead head = {c.start, c.end, c.caret, c.composing, c.korean,
                                     c.runCount, textBytes, runBytes};
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(sizeof head + textBytes + runBytes, 0));
    MemCopy(block, &head, sizeof head);
    MemCopy(block + sizeof head, c.text.Data(), textBytes);
    if (runBytes) MemCopy(block + sizeof head + textBytes, c.runs, runBytes);
    return block;
}

// Kind 8 from the window's context. No window layer here reports the open status or
// the conversion mode of a context, so the input method counts as closed.
uint32_t ConversionRecord(OsInputRecord* out) {
    out->kind = OsInputImeState;
    out->x = 0;
    out->code = 0;
    out->flags = g_ime.language;
    return 1;
}

// Passes on the block the message already carries, as a pointer and not a copy. A message without
// data makes no record.
uint32_t BlockRecord(const OsWinMsg& record, uint32_t kind, OsInputRecord* out) {
    if (!record.data) return 0;
    out->kind = kind;
    out->data = record.data;
    return 1;
}

void Notify(uint32_t action, uint32_t index, uint32_t value) {
    OsInputWindowOps().imeNotify(action, index, value);
}

void TerminateTextServicesComposition() {
    // Without a text store there is no composition to end, so the call does nothing.
    if (CtfTextStore* store = CtfStore()) store->TerminateComposition();
}

}  // namespace

void ImeStartup() {
    // Where a text-services framework is installed it serves every layout: the window
    // layers here know no old-style input-method layouts.
    g_ime.textServices = CtfStartup() != 0;
    // A repeated startup keeps the existing mirror and its text.
    if (!g_ime.composition) g_ime.composition = new ImeComposition;
}

void ImeAttachWindow(OsWindow window) {
    g_ime.window = window;
    if (CtfIsAvailable()) CtfAttach(window);
}

// The order matters: the state decides whether the window's context has to be switched off, and
// the reset would lose the mirror's pointer, so both come before `g_ime = {}`. A later ImeStartup
// makes a new mirror.
void ImeShutdown(OsWindow window) {
    if (g_ime.enabled && !g_ime.textServices) OsInputWindowOps().imeEnable(window, false);
    CtfShutdown();
    delete g_ime.composition;
    g_ime = {};
}

void ImeEnable(OsWindow window) {
    if (g_ime.textServices) {
        CtfFocusOn();
    } else {
        OsInputWindowOps().imeEnable(window, true);
    }
    // Remembered on both paths; ImeOnSetFocus reads it to bring text services back to this choice
    // when the window regains the focus.
    g_ime.enabled = true;
}

void ImeDisable(OsWindow window) {
    if (g_ime.textServices) {
        CtfFocusOff();
    } else {
        OsInputWindowOps().imeEnable(window, false);
    }
    g_ime.enabled = false;
}

// Without text services the choice is dropped, not kept for later.
void ImeSetOwnUi(bool programDraws) {
    if (g_ime.textServices) CtfSetOwnUi(programDraws);
}

bool ImeIsEnabled() { return g_ime.enabled; }

// Text services take no list number, so `list` matters only on the input-context path.
void ImeCancelCandidates(uint32_t list) {
    if (g_ime.textServices) return CtfCancelCandidates();
    Notify(OsImeNotifyCloseCandidate, list, 0);
}
void ImeSelectCandidate(uint32_t list, uint32_t index) {
    if (g_ime.textServices) return CtfSelectCandidate(index);
    Notify(OsImeNotifySelectCandidate, list, index);
}
// Text services ignore a page change. On the other path `index` serves twice: that candidate is
// selected and also becomes the first of the page.
void ImeSetCandidatePage(uint32_t list, uint32_t index) {
    if (g_ime.textServices) return;
    Notify(OsImeNotifySelectCandidate, list, index);
    Notify(OsImeNotifySetPageStart, list, index);
}
// Text services end a composition only by terminating it.
void ImeCancelComposition() {
    if (g_ime.textServices) return TerminateTextServicesComposition();
    Notify(OsImeNotifyComposition, OsImeCompositionCancel, 0);
}
// Under text services this makes the same call as ImeCancelComposition; only the input-context
// path tells keeping the text from dropping it.
void ImeCompleteComposition() {
    if (g_ime.textServices) return TerminateTextServicesComposition();
    Notify(OsImeNotifyComposition, OsImeCompositionComplete, 0);
}

// Looks at a message before the system does: 1 keeps it from the system, 0 lets it through. Under
// text services everything passes and the mirror stays as it is.
uint32_t ImePreprocess(OsWinMsg* record) {
    ED_ASSERT(record);
    if (g_ime.textServices) return 0;
    switch (record->message) {
        case OsMsgInputLangChange:
        case OsMsgImeStartComposition:
        case OsMsgImeEndComposition:
            return 1;
        case OsMsgImeComposition:
            // The strings are read here and ImeTranslate only packs the mirror, so a composition
            // message has to come through this function first.
            ReadComposition(*record);
            return 1;
        case OsMsgImeSetContext:
            return 0;  // only a pop-up window keeps the message from the system
        case OsMsgImeNotify:
            switch (record->wparam) {
                case kNotifyOpenStatus:
                case kNotifyConversion:
                case kNotifySetConversion:
                case kNotifySetOpen:
                    return 0;
                case kNotifyChangeCandidate:
                case kNotifyOpenCandidate:
                    // No list can be read here: the system shows its own.
                    if (record->lparam == 1) g_ime.candidateOpen = true;
                    return 0;
                case kNotifyCloseCandidate:
                    if (record->lparam != 1) return 0;
                    g_ime.candidateOpen = false;
                    return 1;
                case kNotifyPrivate:
                    return 0;
                default:
                    // Notifications not named above are kept from the system.
                    return 1;
            }
        default:
            return 0;
    }
}

// Turns a message into at most one input record and returns how many were made. With 0, `out` is
// left untouched.
uint32_t ImeTranslate(const OsWinMsg& record, OsInputRecord* out) {
    ED_ASSERT_MSG(out, "No input record");
    ImeComposition* c = g_ime.composition;
    if (!c || g_ime.textServices) return 0;
    switch (record.message) {
        case OsMsgInputLangChange:
            return ConversionRecord(out);
        case OsMsgImeSetContext:
            // Only a nonzero wparam makes a record; with zero there is nothing to report.
            return record.wparam ? ConversionRecord(out) : 0;
        case OsMsgImeEndComposition:
            // Collapses the range to its end, so the text composed last stays and a new
            // composition begins behind it.
            c->ClampSelection();
            c->start = c->end;
            c->caret = 0;
            c->composing = 0;
            c->korean = 0;
            c->runCount = 0;
            // The end is reported like any other change: the same block, now with `composing` 0
            // and no runs.
            [[fallthrough]];
        case OsMsgImeComposition:
            out->kind = OsInputComposition;
            out->data = NewCompositionBlock(*c);
            return 1;
        case OsMsgImeNotify:
            switch (record.wparam) {
                case kNotifyChangeCandidate: return BlockRecord(record, OsInputCandidateOpen, out);
                case kNotifyOpenCandidate: return BlockRecord(record, OsInputCandidateChange, out);
                case kNotifyCloseCandidate:
                    out->kind = OsInputCandidateClose;
                    out->code = 0;
                    out->flags = 0;
                    return 1;
                case kNotifySetConversion:
                case kNotifySetOpen:
                    return ConversionRecord(out);
                case kNotifyPrivate: return BlockRecord(record, OsInputReading, out);
                default: return 0;
            }
        case OsMsgImeReading:
            return BlockRecord(record, OsInputReading, out);
        default:
            return 0;
    }
}

// Applies the last ImeEnable or ImeDisable to the text services again. The input-context path does
// nothing on a focus change.
void ImeOnSetFocus(OsWindow) {
    if (!g_ime.textServices) return;
    if (g_ime.enabled) {
        CtfFocusOn();
    } else {
        CtfFocusOff();
    }
}
void ImeOnKillFocus(OsWindow) {}

// Replaces the whole mirror text. `length` counts units without a terminator, and `text` may be
// null when it is 0.
void ImeEditSetText(const char16_t* text, uint32_t length) {
    ImeComposition* c = g_ime.composition;
    if (!c) return;
    ED_ASSERT(text || length == 0);
    c->text.Truncate(0);
    if (length) MemCopy(c->text.AddSpace(length), text, length * sizeof(char16_t));
    // The terminator must be back before ClampSelection, which measures through Length. A
    // selection ending at 5 in "hello" then ends at 2 after the text becomes "hi".
    c->text.Add(0);
    c->ClampSelection();
}

// Takes the ends in either order: 7 and 3 become [3, 7). They are limited to the text mirrored
// now, so with new text ImeEditSetText comes first; a selection set before a longer text would be
// cut to the old length.
void ImeEditSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    ImeComposition* c = g_ime.composition;
    if (!c) return;
    c->caret = caret;
    c->start = start < end ? start : end;
    c->end = start < end ? end : start;
    c->ClampSelection();
}
