/*
 * CtlEditProc turns frame messages into calls on the CtlEditObject kept in the parameter slot;
 * typing, keys, mouse and control messages change its text, caret and anchor, and the selection
 * runs between the last two. Input method messages go to Composition and ImeWindow, and
 * CtlEditEndComposition closes what FocusGained opened. Child windows are made on demand and found
 * again by child id. A notification may destroy the frame and the object with it, so code that
 * goes on afterwards first tests Notify or FrameIsValid.
 */
#include "frame/ctledit/ctledit.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit_internal.h"
#include "frame/ctlime/ctlime.h"
#include "frame/ctlimecand/ctlimecand.h"
#include "frame/ctlimereading/ctlimereading.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"

namespace {

constexpr uint32_t kCapsLock = 5;
constexpr float kWarningFade = 0.15f;
constexpr uint32_t kChildStyle = 0x120;

FrameId Child(FrameId frame, uint32_t id) { return FrameGetChild(frame, id); }

// The Caps Lock warning of a password box, made the first time it shows.
}  // namespace

// The defaults are filled in before the message goes to the edit's top handler, so a handler
// replaces only what it wants to. It may also set a procedure to null or destroy the frame;
// callers have to check.
CtlEditChildProcs CtlEditAskChildProcs(FrameId frame) {
    CtlEditChildProcs procs{&CtlImeCandProc, &CtlImeReadingProc, &CtlScrollProc};
    FrameSendMsg(frame, CtlMsgEditChildProcs, nullptr, &procs);
    return procs;
}

// Showing creates the warning on first use; hiding only fades it, so the child stays and is used
// again. Hiding a warning that was never made does nothing.
void CtlEditShowWarning(CtlEditObject& e, bool show) {
    FrameId warning = Child(e.frame, CtlEditChildWarning);
    if (show && !warning) {
        // Other boxes never get the child, so later calls for them end here or at the test below.
        if (!e.Password()) return;
        CtlEditWarning w{nullptr, nullptr};
        FrameSendMsg(e.frame, CtlMsgEditWarning, nullptr, &w);
        // No text from the handlers means no warning. The frame is tested because a handler may
        // have destroyed the edit.
        if (!w.encoded || !FrameIsValid(e.frame)) return;
        warning = FrameCreate(e.frame, kChildStyle, CtlEditChildWarning, &CtlTextProc, const_cast<char16_t*>(w.encoded),
                              nullptr);
        if (!warning) return;
        if (w.extra) FrameAddHandler(warning, w.extra, 0);
        // Starts invisible, so that the fade below has something to fade in from.
        FrameSetOpacity(warning, 0);
        // A new layout gives the new child its place through PlaceWarning.
        FrameInvalidatePosition(e.frame);
    }
    if (!warning) return;
    // Fading from the present opacity avoids a jump when the direction changes midway: hidden at
    // 0.4, it goes from 0.4 to 0.
    FrameFade(warning, 0, FrameGetOpacity(warning), show ? 1.0f : 0.0f, kWarningFade);
}

namespace {

void FocusGained(CtlEditObject& e, uint32_t style) {
    if (FrKeyIsToggled(kCapsLock)) CtlEditShowWarning(e, true);
    // Showing the warning sends a message to the frame's handlers, which may have destroyed it.
    if (!FrameIsValid(e.frame)) return;
    // Selects the whole text, with the caret at its end. A read-only box and one with the
    // keep-selection style leave caret and anchor as they were.
    if (!e.readOnly && !(style & CtlEditStyleKeepSelection)) {
        e.anchor = 0;
        e.caret = e.Length();
    }
    e.Redraw();
    if (!e.Notify(CtlNotifyEditFocus)) return;
    if (style & CtlEditStyleTextServices) {
        // Marks the input method as opened by this edit; CtlEditEndComposition and detaching do
        // nothing to it without this flag.
        e.imeOpen = true;
        CtlIme().command(CtlImeOpen, 0, 0);
        CtlIme().setState(e.language, 5);
        // Sent once the input method is open, so that it starts with the present text and
        // selection.
        e.TextServicesUpdate();
    }
}

void FocusLost(CtlEditObject& e, uint32_t style) {
    CtlEditShowWarning(e, false);
    // The selection collapses to the caret, which itself does not move.
    if (!(style & CtlEditStyleKeepSelection)) e.anchor = e.caret;
    // False means that the parent destroyed the edit when told of the change, so e must not be
    // touched again.
    if (!CtlEditEndComposition(e, true)) return;
    e.Redraw();
    e.Notify(CtlNotifyEditBlur);
}

// Message 23: the input method's whole text and clauses.
void Composition(CtlEditObject& e, const FrImeCompositionMsg& c) {
    // CtlEditEndComposition sets the indicator to 0, so a composition that arrives after it is
    // dropped here.
    if (e.readOnly || !e.indicator) return;
    // A null text counts as empty, whatever its count says.
    uint32_t n = c.text ? c.textCount : 0;
    while (n && c.text[n - 1] == 0) --n;
    // The message carries the whole text, not a change to it, so everything is replaced.
    e.Replace(0, e.Length(), c.text, n);
    e.clauses.Truncate(0);
    for (uint32_t i = 0; i < c.clauseCount && c.clauses; ++i) {
        const FrImeClause& k = c.clauses[i];
        // Clauses are held to the trimmed length: with 5 units of which the last 2 are zero, n is
        // 3 and a clause from 1 to 5 is stored as 1 to 3.
        e.clauses.Add({std::min(k.start, n), std::min(k.end, n), k.attribute});
    }
    e.composing = c.words[3];
    e.targetSelection = c.words[4];
    // A Korean composition shows its syllable selected; others a caret in it.
    e.caret = std::min(c.words[4] ? c.words[1] : c.words[2], n);
    // With words[4] zero, anchor and caret both take words[2] and nothing is selected. Otherwise
    // words[0] and words[1] give the two ends: 1 and 2 select the one unit between them.
    e.anchor = std::min(c.words[4] ? c.words[0] : c.words[2], n);
    e.FilterAll();
    e.Redraw();
    e.Notify(CtlNotifyEditChanged);
}

// Passes the input method's data to the candidate or reading window. With create false, data for a
// window that does not exist is dropped.
void ImeWindow(CtlEditObject& e, uint32_t id, void* arg, bool create) {
    FrameId child = Child(e.frame, id);
    if (!child && create) {
        const CtlEditChildProcs procs = CtlEditAskChildProcs(e.frame);
        if (!FrameIsValid(e.frame)) return;
        const FrameProc proc = id == CtlEditChildCandidates ? procs.candidates : procs.reading;
        // A handler can suppress the window by answering with a null procedure.
        if (!proc) return;
        child = FrameCreate(e.frame, kChildStyle, id, proc, nullptr, nullptr);
    }
    if (child && arg) FrameSendMsg(child, 64, arg, nullptr);
    // Placed after the data has been delivered, so that the placing sees the window's new
    // contents.
    e.PlaceImeWindows();
}

// The multi-line box's scroll bar is docked at the right edge over the full height.
void PlaceScrollBar(const CtlEditObject& e, float width, float height) {
    const FrameId bar = Child(e.frame, CtlEditChildScroll);
    if (!bar || !(e.Style() & CtlEditStyleMultiLine)) return;
    float size[2];
    FrameMeasure(size, bar, 0, height);
    // In a box 200 wide, a bar that measures 12 starts at x 188.
    FrameSetRect(bar, width - size[0], 0, size[0], height);
}

void PlaceWarning(const CtlEditObject& e, float width, float height) {
    const FrameId warning = Child(e.frame, CtlEditChildWarning);
    if (!warning) return;
    float size[2];
    FrameMeasure(size, warning, 200, 0);
    // The right end stays 16 units from the box's right edge and the tops line up. In a box of 300
    // by 24, a warning of 80 by 30 goes to x 204, y -6, so it hangs 6 units below.
    FrameSetRect(warning, width - 16 - size[0], height - size[1], size[0], size[1]);
}

void Measure(const CtlEditObject& e, const FrameMeasureMsg& m) {
    const float fh = FrameGetFontHeight(e.frame);
    // An empty box asks for a square of one font height instead of nothing.
    if (e.Length() == 0) {
        m.desired[0] = m.desired[1] = fh;
        return;
    }
    // The text is measured as it is displayed, which need not be the stored text.
    const std::u16string shown = e.Displayed();
    const float area[4] = {0, 0, 1e6f, 1e6f};
    FrameMeasureText(m.desired, e.frame, shown.c_str(), -1, area, FrTextSingleLine, -1, 0, nullptr);
}

// Null or an empty text removes the hint. The language notification is registered only while there
// is a hint to decode again.
void SetHint(CtlEditObject& e, const char16_t* encoded) {
    if (!encoded || !*encoded) {
        e.hint.Clear();
        FrameUnregisterNotify(e.frame, FrNotifyLanguage);
    } else {
        FrameRegisterNotify(e.frame, FrNotifyLanguage);
        // Cookie 0 marks the hint: CtlNextCookie never returns it, and the decoded case accepts no
        // other.
        e.hint.SetEncoded(e.frame, encoded, 0);
    }
    e.Redraw();
}

void ReadOnlyChange(CtlEditObject& e, uint32_t value) {
    // Asked for before readOnly is set, because Composition ignores the input method's text once
    // it is.
    if (e.composing) CtlIme().command(CtlImeFinishComposition, 0, 0);
    e.readOnly = value;
    e.Redraw();
}

uint32_t ControlMsg(const FrameMsg* msg, CtlEditObject& e, void* arg, void* out) {
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    const bool oneSpace = (msg->style & CtlEditStyleOneSpace) != 0;
    // With the one-space style a final white character is kept while typing but hidden from
    // callers: a stored text of a, b, space is reported as ab with length 2.
    const bool trailingWhite = oneSpace && e.Length() && CtlEditIsWhite(e.Text()[e.Length() - 1]);
    switch (msg->msg) {
        case CtlMsgEditGetReadOnly:
            if (out) *static_cast<uint32_t*>(out) = e.readOnly;
            return 0;
        case CtlMsgEditGetText: {
            auto* buffer = static_cast<char16_t*>(out);
            if (!buffer || !value) return 0;
            // The terminator takes one unit of the buffer. For the stored text a, b, space with
            // the one-space style, a buffer of 10 gets ab and a buffer of 2 gets only a.
            const uint32_t n = std::min(e.Length() - (trailingWhite ? 1 : 0), value - 1);
            std::memcpy(buffer, e.Text(), n * sizeof(char16_t));
            buffer[n] = 0;
            return 0;
        }
        case CtlMsgEditGetLength:
            if (out) *static_cast<uint32_t*>(out) = e.Length() - (trailingWhite ? 1 : 0);
            return 0;
        case CtlMsgEditSetStyles: {
            ED_ASSERT(arg);
            const auto* s = static_cast<const CtlEditStyles*>(arg);
            ED_ASSERT(s->values || !s->count);
            // Setting equal styles again costs no redraw. With a count of 0 the pointer may be
            // null, so the comparison is skipped.
            const bool same = s->count == e.styles.Count() &&
                              (!s->count || std::memcmp(s->values, e.styles.Data(), s->count * 4) == 0);
            if (same) return 0;
            e.styles.Truncate(0);
            // The values are copied, so the caller's array is needed only during the message.
            for (uint32_t i = 0; i < s->count; ++i) e.styles.Add(s->values[i]);
            e.Redraw();
            return 0;
        }
        case CtlMsgEditSetMaxCount:
            ED_ASSERT(value != 0);
            e.maxCount = value;
            // A higher limit leaves the text alone; filtering runs only when the present text
            // exceeds the new one.
            if (e.text.Count() > value) e.FilterAll();
            e.Redraw();
            return 0;
        case CtlMsgEditSetReadOnly:
            ReadOnlyChange(e, value);
            return 0;
        case CtlMsgEditSetHint:
            SetHint(e, static_cast<const char16_t*>(arg));
            return 0;
        case CtlMsgEditSetSelection: {
            ED_ASSERT(arg);
            const auto* pair = static_cast<const uint32_t*>(arg);
            // Positions past the text are a caller's error and are asserted, not clamped.
            ED_ASSERT(pair[0] < e.text.Count() && pair[1] < e.text.Count());
            e.caret = pair[0];
            e.anchor = pair[1];
            e.Redraw();
            // The input method keeps its own idea of the selection and has to be told.
            e.TextServicesUpdate();
            return 0;
        }
        case CtlMsgEditSetText:
            ED_ASSERT(arg);
            e.SetText(static_cast<const char16_t*>(arg));
            return 0;
        case CtlMsgEditDrawText:
            FrameSetLayerTextFromRecord(e.frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

// Paints every kind itself and passes none to the base. The object may be null, since painting is
// dispatched before the object is checked.
uint32_t Paint(const FrameMsg* msg, const CtlEditObject* e, const FramePaintMsg& p) {
    const FrameId frame = msg->frame;
    const uint32_t kind = p.value0;
    ED_ASSERT(kind != 2);
    uint32_t colour = 0;
    float rect[4] = {p.rect[0], p.rect[1], p.rect[2], p.rect[3]};
    if (kind == CtlEditPaintBack) {
        // A read-only box keeps the plain background even with focus; without an object, focus
        // alone decides.
        const bool focused = FrameHasFocus(frame) && !(e && e->readOnly);
        colour = focused ? CtlEditFocusedBack : CtlEditBack;
        // Leaves one unit free on each side. A rectangle 2 units wide or less is empty after this
        // and is not painted.
        rect[0] += 1;
        rect[1] += 1;
        rect[2] -= 1;
        rect[3] -= 1;
    } else if (kind == CtlEditPaintCaret) {
        colour = CtlEditCaretColour;
    } else if (kind == CtlEditPaintSelection) {
        colour = CtlEditSelectionColour;
    } else if (kind == 3) {
        colour = 0x80FA3232;
    } else if (kind >= CtlEditPaintClauseBase && kind <= 11) {
        static constexpr uint32_t kClause[7] = {0x80C8C832, 0xFF64C864, 0x8064C864, 0xFF32C8C8,
                                                0x80FA3232, 0x4032C8C8, 0x40C8C832};
        // The table has seven entries and the last kind is 11, so the base kind has to be 5 or
        // more for the index to stay at 6 or below.
        colour = kClause[kind - CtlEditPaintClauseBase];
    }
    // A kind with no colour of its own leaves 0 and paints nothing.
    if (colour && rect[2] > rect[0] && rect[3] > rect[1]) FrPaintSolidRect(frame, p.value1, rect, colour);
    return 0;
}

}  // namespace

// Testing against all bits returns the frame's whole style.
uint32_t CtlEditObject::Style() const { return FrameTestStyle(frame, ~0u); }

void CtlEditObject::Redraw() { FrameInvalidate(frame); }

// False tells the caller that the frame is gone: it must return without touching the object.
bool CtlEditObject::Notify(uint32_t code, void* arg) const {
    // The parent may destroy the edit, and this object with it.
    const FrameId f = frame;
    FrameNotifyParent(f, code, arg, nullptr);
    return FrameIsValid(f) != 0;
}

// The input method is shared by the program, so only the focused edit may report its text to it.
void CtlEditObject::TextServicesUpdate() const {
    if (!(Style() & CtlEditStyleTextServices) || !FrameHasFocus(frame)) return;
    // The text goes first, because the selection's positions refer to it.
    CtlIme().setText(Text(), Length());
    CtlIme().setSelection(caret, caret, anchor);
}

void CtlEditObject::CaretRectUpdate() const {
    if (!(Style() & CtlEditStyleTextServices) || !FrameHasFocus(frame)) return;
    float outer[4], screen[2];
    FrameGetOuterRect(outer, frame);
    FrGetScreenSize(&screen[0], &screen[1]);
    const float px = FrGetPixelSize(), fh = FrameGetFontHeight(frame);
    const float left = outer[0] + caretX, bottom = outer[1] + caretY;
    // Turns frame units with y upwards into pixels counted from the top, 2 pixels wide. With a
    // screen height of 600, pixel size 0.5, font height 12, left 50 and bottom 100, the rectangle
    // is 100, 976, 102, 1000.
    CtlIme().setCaretRect(int32_t(left / px), int32_t((screen[1] - bottom - fh) / px), int32_t(left / px) + 2,
                          int32_t((screen[1] - bottom) / px));
}

// Replaces the whole text and ends a composition first, since its clauses refer to the old text.
// The parent is not notified.
void CtlEditObject::SetText(const char16_t* literal) {
    if (composing) CtlIme().command(CtlImeFinishComposition, 0, 0);
    composing = 0;
    targetSelection = 0;
    clauses.Truncate(0);
    const uint32_t n = uint32_t(std::char_traits<char16_t>::length(literal));
    Replace(0, Length(), literal, n);
    caret = anchor = Length();
    FilterAll();
    // Set again because filtering may have changed the length.
    caret = anchor = Length();
    Redraw();
}

void CtlEditObject::Created() { FrameSetChildOffset(frame, 0, 0); }

// Closes the input method for this edit; the text entered so far stays. The result is false only
// when the parent was notified and destroyed the edit.
bool CtlEditEndComposition(CtlEditObject& e, bool notify) {
    if (!e.imeOpen) return true;
    // Cleared first, so a nested call caused by the steps below returns at once.
    e.imeOpen = false;
    if (e.composing) {
        // The edit's own composition state is reset before the input method is told to cancel.
        e.composing = 0;
        e.targetSelection = 0;
        e.clauses.Truncate(0);
        CtlIme().command(CtlImeCancelComposition, 0, 0);
    }
    if (const FrameId cand = FrameGetChild(e.frame, CtlEditChildCandidates)) {
        FrameDestroy(cand);
        CtlIme().command(CtlImeCloseCandidates, 0, 0);
    }
    if (const FrameId reading = FrameGetChild(e.frame, CtlEditChildReading)) FrameDestroy(reading);
    CtlIme().command(CtlImeClose, 0, 0);
    CtlIme().setState(e.language, 0);
    // From here on Composition ignores late messages until a language message sets the indicator
    // again.
    e.indicator = 0;
    e.Redraw();
    return notify ? e.Notify(CtlNotifyEditChanged) : true;
}

uint32_t CtlEditProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            uint32_t& style = *q->style;
            // Combinations that contradict each other are refused when the class is queried,
            // before an object exists: text services in a password box, one-space without letters
            // or digits, and one-space together with no white space.
            ED_ASSERT(!((style & CtlEditStyleTextServices) && (style & CtlEditStylePassword)));
            ED_ASSERT(!(style & CtlEditStyleOneSpace) || (style & (CtlEditStyleLetters | CtlEditStyleDigits)));
            ED_ASSERT(!((style & CtlEditStyleOneSpace) && (style & CtlEditStyleNoWhiteSpace)));
            // Written back through the query's pointer, so an edit can be reached by Tab even when
            // its creator did not ask for it.
            style |= CtlStyleTabStop;
            q->baseProc = &CtlDefProc;
            return 0;
        }
        case FrameMsgAttach:
            *msg->param = (msg->style & CtlEditStyleMultiLine) ? CtlEditMakeMultiLine(frame) : new CtlEditObject(frame);
            return 0;
        case FrameMsgDetach: {
            CtlEditObject* e = CtlObject<CtlEditObject>(msg);
            // CtlEditEndComposition is not used here, as it would also redraw the frame and look
            // for child windows.
            if (e) {
                // The children are gone already: only the input method is told.
                if (e->imeOpen) {
                    if (e->composing) CtlIme().command(CtlImeCancelComposition, 0, 0);
                    CtlIme().command(CtlImeClose, 0, 0);
                    CtlIme().setState(e->language, 0);
                }
            }
            delete CtlTakeObject<CtlEditObject>(msg);
            return 0;
        }
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = m[1] = m[2] = m[3] = 4;
            return 0;
        }
        default:
            break;
    }
    CtlEditObject* e = CtlObject<CtlEditObject>(msg);
    if (msg->msg == FrameMsgPaint) return Paint(msg, e, *static_cast<const FramePaintMsg*>(arg));
    if (!e) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgChar:
            // The character arrives in 32 bits, of which the low 16 are used.
            CtlEditType(*e, char16_t(*static_cast<const uint32_t*>(arg) & 0xFFFF));
            return 0;
        case FrameMsgBuildLayers:
            e->Draw(*static_cast<const FrameBuildMsg*>(arg));
            return 0;
        case FrameMsgCreated:
            e->Created();
            break;
        case FrameMsgImeCandidates:
            // New data for a candidate window goes only to one that is open; the opened message
            // below is the one that creates it.
            ImeWindow(*e, CtlEditChildCandidates, arg, false);
            return 0;
        case FrameMsgImeCandidatesClosed:
            if (const FrameId c = Child(frame, CtlEditChildCandidates)) FrameDestroy(c);
            return 0;
        case FrameMsgImeCandidatesOpened:
            ImeWindow(*e, CtlEditChildCandidates, arg, true);
            return 0;
        case FrameMsgImeLanguage: {
            const auto* w = static_cast<const uint32_t*>(arg);
            // Repeated messages with the same values cause no redraw.
            if (w[0] != e->language || w[1] != e->indicator) {
                e->language = w[0];
                e->indicator = w[1];
                e->Redraw();
            }
            return 0;
        }
        case FrameMsgImeReadingClosed:
            if (const FrameId c = Child(frame, CtlEditChildReading)) FrameDestroy(c);
            return 0;
        case FrameMsgImeReading:
            ImeWindow(*e, CtlEditChildReading, arg, true);
            return 0;
        case FrameMsgImeSelection: {
            const auto* w = static_cast<const uint32_t*>(arg);
            e->caret = std::min(w[0], e->Length());
            // The message gives the caret and both ends of the selection, and the anchor is the
            // end where the caret is not: 5, 2, 5 puts the anchor at 2, while 2, 2, 5 puts it at
            // 5.
            e->anchor = std::min(w[0] == w[2] ? w[1] : w[2], e->Length());
            e->Redraw();
            return 0;
        }
        case FrameMsgImeComposition:
            Composition(*e, *static_cast<const FrImeCompositionMsg*>(arg));
            return 0;
        case FrameMsgKeyDown: {
            bool changed = false;
            const uint32_t before = e->caret;
            // False from KeyDown means that the key was consumed, so the base does not see it.
            // Other keys go on to the base, where Tab moves focus.
            if (!e->KeyDown(*static_cast<const FrKeyMsg*>(arg), &changed)) return 1;
            const uint32_t result = FrameCallBase(msg, arg, out);
            // The base may move focus, and the notifications that follow can destroy the edit.
            if (!FrameIsValid(frame)) return result;
            if (changed && !e->Notify(CtlNotifyEditChanged)) return result;
            e->Redraw();
            // The caret rectangle follows at the redraw, where the caret's place is known.
            if (e->caret != before || changed) e->TextServicesUpdate();
            return result;
        }
        case FrameMsgFocus:
            if (*static_cast<const uint32_t*>(arg)) {
                FocusGained(*e, msg->style);
            } else {
                FocusLost(*e, msg->style);
            }
            // Gaining or losing focus notifies the parent, which may have destroyed the frame; the
            // base must not be called then.
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgButtonDown: {
            // Focus first: gaining it selects everything, the press then places the caret.
            const uint32_t result = FrameCallBase(msg, arg, out);
            if (FrameIsValid(frame)) e->MouseDown(*static_cast<const FrMouseMsg*>(arg));
            return result;
        }
        case FrameMsgPointerMoved: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            // Only the left button drags a selection, and not during a composition, when the input
            // method decides where the caret is.
            if ((m->held & 1) && !e->composing) {
                const float dx = m->x - e->press[0], dy = m->y - e->press[1];
                // Ignores a message that repeats the last position, so that a pointer at rest does
                // not move the caret again.
                if (dx * dx + dy * dy > 1.1920929e-7f) {
                    e->press[0] = m->x;
                    e->press[1] = m->y;
                    e->MoveCaret(e->HitTest(m->x, m->y), true);
                }
            }
            break;
        }
        case FrameMsgWheel:
            e->Wheel(*static_cast<const int32_t*>(arg));
            return 0;
        case FrameMsgNotifyParent:
            e->ChildNotify(*static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case FrameMsgSized: {
            // The scroll bar, the warning and the input method windows are placed from the box's
            // size, so each needs a new place here.
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            PlaceScrollBar(*e, s->width, s->height);
            PlaceWarning(*e, s->width, s->height);
            e->PlaceImeWindows();
            break;
        }
        case FrameMsgMeasure:
            Measure(*e, *static_cast<const FrameMeasureMsg*>(arg));
            return 0;
        case FrameMsgFontChanged:
            e->Redraw();
            break;
        case FrameMsgTextDecoded: {
            const auto* d = static_cast<const FrameTextDecoded*>(arg);
            // Only the hint is decoded under cookie 0; an answer that it does not accept is
            // dropped.
            if (d->cookie != 0 || !e->hint.Accept(*d)) return 0;
            // The hint shows only in an empty box, so otherwise there is nothing to redraw.
            if (e->Length() == 0) e->Redraw();
            return 0;
        }
        case FrNotifyLanguage:
            // The hint keeps its encoded source, from which it is decoded again in the new
            // language.
            if (!e->hint.Empty()) e->hint.SetEncoded(frame, e->hint.Source().c_str(), 0);
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *e, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlEditGetText(FrameId edit, uint32_t length, char16_t* buffer) {
    ED_ASSERT(buffer && length);
    // A frame that ignores the message leaves an empty string in the buffer.
    buffer[0] = 0;
    FrameSendMsg(edit, CtlMsgEditGetText, reinterpret_cast<void*>(uintptr_t{length}), buffer);
}

// Relies on the length query being message 66; a frame that ignores it yields 0.
uint32_t CtlEditGetLength(FrameId edit) { return CtlQueryMsg66(edit); }

// The array may be temporary, as the edit copies it while the message is handled.
void CtlEditSetCharStyles(FrameId edit, uint32_t count, const uint32_t* values) {
    CtlEditStyles styles{count, values};
    FrameSendMsg(edit, CtlMsgEditSetStyles, &styles, nullptr);
}

void CtlEditSetSelection(FrameId edit, uint32_t caret, uint32_t anchor) {
    // The handler reads the caret first and the anchor second. Equal values only place the caret.
    uint32_t pair[2] = {caret, anchor};
    FrameSendMsg(edit, CtlMsgEditSetSelection, pair, nullptr);
}

void CtlEditSetText(FrameId edit, const char16_t* text) { CtlSendText(edit, CtlMsgEditSetText, text); }
