// Typing, the character filter, keys, the clipboard and the mouse of the edit box.
#include <algorithm>
#include <cstring>

#include "base/charclass/charclass.h"
#include "base/core/edassert.h"
#include "frame/ctledit/ctledit_internal.h"
#include "frame/ctlime/ctlime.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "platform/clipboard/clipboard.h"

namespace {

constexpr uint32_t kKeysCapsLock = 5, kEscape = 9, kBackspace = 18, kDelete = 19, kEnter = 20, kTab = 22, kEnd = 23,
                   kHome = 24, kLeft = 29, kRight = 30, kPadEnter = 105;
constexpr uint32_t kAlt = 1, kCtrl = 2, kShift = 4;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

}  // namespace

bool CtlEditIsWhite(char16_t c) { return (c >= 9 && c <= 13) || c == 32; }

char16_t CtlEditFilterChar(uint32_t style, char16_t before, char16_t c, char16_t after) {
    if ((c < 32 || c == 127) && !(c == 10 && (style & CtlEditStyleMultiLine))) c = u' ';
    const uint32_t caseBits = style & CtlEditStyleCapitalise;
    if (caseBits == CtlEditStyleCapitalise && IsAsciiLetter(c)) {
        c = (before == 0 || CtlEditIsWhite(before)) ? Upper(c) : Lower(c);
    } else if (caseBits == CtlEditStyleLower) {
        c = Lower(c);
    } else if (caseBits == CtlEditStyleUpper) {
        c = Upper(c);
    }
    if (c == 10 && (style & CtlEditStyleNoLineFeed)) return 0;
    const bool white = CtlEditIsWhite(c);
    if (white && (style & CtlEditStyleNoWhiteSpace)) return 0;
    if (style & CtlEditStyleOneSpace) {
        if (white) {
            if (before == 0 || CtlEditIsWhite(before) || CtlEditIsWhite(after)) return 0;
            return u' ';
        }
    }
    const uint32_t classes = style & (CtlEditStyleLetters | CtlEditStyleDigits);
    if (classes) {
        // The single spaces of 0x40000 are its own rule; the classes name the rest.
        if (white && (style & CtlEditStyleOneSpace)) return c;
        const bool letter = StrIsLetter(c) != 0, digit = c >= u'0' && c <= u'9';
        if ((classes & CtlEditStyleLetters) && letter) return c;
        if ((classes & CtlEditStyleDigits) && digit) return c;
        return 0;
    }
    return c;
}

void CtlEditObject::Replace(uint32_t start, uint32_t end, const char16_t* s, uint32_t n) {
    ED_ASSERT(start <= end && end <= Length());
    const uint32_t old = text.Count(), removed = end - start, tail = old - end;
    if (n > removed) {
        text.SetCount(old + n - removed, false);
        text.MoveElements(start + n, end, tail);
    } else if (n < removed) {
        text.MoveElements(start + n, end, tail);
        text.Truncate(old - removed + n);
    }
    if (n) std::memcpy(text.Data() + start, s, n * sizeof(char16_t));
    Edited(start, end, n);
}

uint32_t CtlEditObject::Room() const {
    const uint64_t free = uint64_t{maxCount} + (SelEnd() - SelStart());
    return free > text.Count() ? uint32_t(free - text.Count()) : 0;
}

void CtlEditObject::FilterAll() {
    const uint32_t style = Style();
    uint32_t out = 0;
    const uint32_t n = Length();
    uint32_t newCaret = caret, newAnchor = anchor;
    char16_t* t = text.Data();
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t before = out ? t[out - 1] : 0;
        const char16_t c = CtlEditFilterChar(style, before, t[i], t[i + 1]);
        if (!c) {
            if (caret > i) --newCaret;
            if (anchor > i) --newAnchor;
            Edited(out, out + 1, 0);
            continue;
        }
        t[out++] = c;
    }
    t[out] = 0;
    text.Truncate(out + 1);
    caret = newCaret;
    anchor = newAnchor;
    if (text.Count() > maxCount) {
        // The cut never splits a pair: its first half goes with it.
        uint32_t keep = maxCount - 1;
        if (keep && FrTextIsHighSurrogate(text[keep - 1])) --keep;
        Edited(keep, Length(), 0);
        text.Truncate(keep + 1);
        text[keep] = 0;
    }
    caret = std::min(caret, Length());
    anchor = std::min(anchor, Length());
    TextServicesUpdate();
}

void CtlEditObject::MoveCaret(uint32_t to, bool keepAnchor) {
    caret = std::min(to, Length());
    if (!keepAnchor) anchor = caret;
    Redraw();
}

void CtlEditType(CtlEditObject& e, char16_t c) {
    if (e.readOnly) return;
    CtlEditShowWarning(e, false);
    if (e.Room() == 0) return;
    const uint32_t start = e.SelStart(), end = e.SelEnd();
    // A pair arrives as two characters: its first half only with room for both, its second
    // only right after a first half waiting for it.
    if (FrTextIsHighSurrogate(c) && e.Room() < 2) return;
    if (FrTextIsLowSurrogate(c) &&
        !(start && FrTextIsHighSurrogate(e.Text()[start - 1]) && !FrTextIsLowSurrogate(e.Text()[end])))
        return;
    const char16_t before = start ? e.Text()[start - 1] : 0;
    const char16_t filtered = CtlEditFilterChar(e.Style(), before, c, e.Text()[end]);
    if (!filtered) return;
    e.Replace(start, end, &filtered, 1);
    e.caret = e.anchor = start + 1;
    if (e.Style() & (CtlEditStyleLower | CtlEditStyleUpper | CtlEditStyleOneSpace)) e.FilterAll();
    else e.TextServicesUpdate();
    e.Redraw();
    e.Notify(CtlNotifyEditChanged);
}

void CtlEditCopy(CtlEditObject& e) {
    if (e.Password()) return;
    if (e.HintShown()) {
        ClipboardSetText(e.hint.Shown());
        return;
    }
    if (e.SelStart() == e.SelEnd()) return;
    const std::u16string part(e.Text() + e.SelStart(), e.SelEnd() - e.SelStart());
    ClipboardSetText(part.c_str());
}

void CtlEditPaste(CtlEditObject& e) {
    TArray<char16_t> clip;
    ClipboardGetText(e.Room() + 1, &clip);
    uint32_t n = clip.Count();
    while (n && clip[n - 1] == 0) --n;
    if (n && FrTextIsHighSurrogate(clip[n - 1])) --n;   // the room ended inside a pair
    const uint32_t start = e.SelStart();
    e.Replace(start, e.SelEnd(), clip.Data(), n);
    e.caret = e.anchor = start + n;
    e.FilterAll();
}

namespace {

// Ctrl+Left: back over white space, then over the word.
uint32_t WordBack(const CtlEditObject& e, uint32_t i) {
    while (i && CtlEditIsWhite(e.Text()[i - 1])) --i;
    while (i && !CtlEditIsWhite(e.Text()[i - 1])) --i;
    return i;
}

// Ctrl+Right: past the word and the white space after it.
uint32_t WordForward(const CtlEditObject& e, uint32_t i) {
    const uint32_t n = e.Length();
    while (i < n && !CtlEditIsWhite(e.Text()[i])) ++i;
    while (i < n && CtlEditIsWhite(e.Text()[i])) ++i;
    return i;
}

void DeleteSelection(CtlEditObject& e) {
    const uint32_t start = e.SelStart();
    e.Replace(start, e.SelEnd(), nullptr, 0);
    e.caret = e.anchor = start;
}


}  // namespace

bool CtlEditObject::KeyDown(const FrKeyMsg& key, bool* changed) {
    const uint32_t mods = key.modifiers;
    if (mods & kAlt) return true;
    const bool shift = (mods & kShift) != 0, ctrl = (mods & kCtrl) != 0;
    const bool selection = SelStart() != SelEnd();
    switch (key.code) {
        case kKeysCapsLock:
            CtlEditShowWarning(*this, FrKeyIsToggled(kKeysCapsLock) != 0);
            break;
        case kEscape:
            return Notify(CtlNotifyEditEscape);
        case kBackspace:
            if (readOnly) break;
            if (selection) {
                DeleteSelection(*this);
            } else if (caret) {
                const uint32_t from = FrTextCharBefore(Text(), caret);
                Replace(from, caret, nullptr, 0);
                caret = anchor = from;
            }
            FilterAll();
            *changed = true;
            break;
        case kDelete:
            if (readOnly) break;
            if (selection) {
                DeleteSelection(*this);
            } else if (caret < Length()) {
                Replace(caret, FrTextCharAfter(Text(), Length(), caret), nullptr, 0);
            }
            FilterAll();
            *changed = true;
            break;
        case kEnter:
        case kPadEnter:
            return Notify(CtlNotifyEditEnter);
        case kTab:
            return Notify(CtlNotifyEditTab);
        case kEnd:
            MoveCaret(Length(), shift);
            break;
        case kHome:
            MoveCaret(0, shift);
            break;
        case kLeft:
            if (ctrl) MoveCaret(WordBack(*this, caret), shift);
            else if (selection && !shift) MoveCaret(SelStart(), false);
            else MoveCaret(FrTextCharBefore(Text(), caret), shift);
            break;
        case kRight:
            if (ctrl) MoveCaret(WordForward(*this, caret), shift);
            else if (selection && !shift) MoveCaret(SelEnd(), false);
            else MoveCaret(FrTextCharAfter(Text(), Length(), caret), shift);
            break;
        case 'A':
            if (ctrl) {
                anchor = 0;
                caret = Length();
            }
            break;
        case 'C':
            if (ctrl) CtlEditCopy(*this);
            break;
        case 'V':
            if (ctrl && !readOnly && !(Style() & CtlEditStyleNoPaste)) {
                CtlEditPaste(*this);
                *changed = true;
            }
            break;
        case 'X':
            if (ctrl && !readOnly && !Password()) {
                CtlEditCopy(*this);
                if (SelStart() != SelEnd()) {
                    DeleteSelection(*this);
                    FilterAll();
                    *changed = true;
                }
            }
            break;
        default:
            break;
    }
    return true;
}

void CtlEditObject::MouseDown(const FrMouseMsg& mouse) {
    if (mouse.button != 0) return;
    if (composing) {
        CtlIme().command(CtlImeFinishComposition, 0, 0);
        return;
    }
    press[0] = mouse.x;
    press[1] = mouse.y;
    const uint32_t hit = HitTest(mouse.x, mouse.y);
    if (mouse.doubleClick & 1) {
        uint32_t start = hit;
        while (start && !CtlEditIsWhite(Text()[start - 1])) --start;
        anchor = start;
        caret = WordForward(*this, start);
        Redraw();
        return;
    }
    MoveCaret(hit, (mouse.word & kShift) != 0);
}
