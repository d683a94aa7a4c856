// The edit box's object as its source files share it; not for use outside this folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "base/containers/array.h"
#include "frame/content/frcontent.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"

struct CtlEditClause {
    uint32_t start, end, attribute;
};

// Layers of what the edit paints.
inline constexpr uint32_t CtlEditStyleLayer = 4, CtlEditCaretLayer = 7, CtlEditSelectionLayer = 8,
                          CtlEditIndicatorLayer = 9;

// What a drawing marks: the selection [selA, selB) on its layer, and the caret.
struct CtlEditMarks {
    uint32_t selA, selB, caretAt;
    bool drawCaret;
    uint32_t selLayer;
};

class CtlEditObject {
public:
    explicit CtlEditObject(FrameId f) : frame(f) { text.Add(u'\0'); }
    virtual ~CtlEditObject() = default;
    CtlEditObject(const CtlEditObject&) = delete;
    CtlEditObject& operator=(const CtlEditObject&) = delete;

    // The slots the multi-line box overrides.
    virtual uint32_t HitTest(float x, float y);
    virtual void SetText(const char16_t* literal);
    virtual void Draw(const FrameBuildMsg& build);
    virtual void Created();
    // Returns false when a notification destroyed the frame.
    virtual bool KeyDown(const FrKeyMsg& key, bool* changed);
    virtual void MouseDown(const FrMouseMsg& mouse);
    virtual void Wheel(int32_t) {}
    virtual void ChildNotify(const FrameNotifyRecord&) {}
    // The text changed: [start, end) became n characters.
    virtual void Edited(uint32_t, uint32_t, uint32_t) {}
    // Something shown changed: draws again at the next update.
    virtual void Redraw();

    uint32_t Length() const { return text.Count() - 1; }
    const char16_t* Text() const { return text.Data(); }
    uint32_t SelStart() const { return caret < anchor ? caret : anchor; }
    uint32_t SelEnd() const { return caret < anchor ? anchor : caret; }
    uint32_t Style() const;
    bool Password() const { return (Style() & CtlEditStylePassword) != 0; }
    bool HintShown() const { return Length() == 0 && !composing && hint.IsDecoded(); }
    // What the box shows: the hint, "*" per character of a password, or the text.
    std::u16string Displayed() const;
    // Replaces [start, end) with n characters, which are not filtered here.
    void Replace(uint32_t start, uint32_t end, const char16_t* s, uint32_t n);
    // The whole text through the filter, cut to the maximum; feeds the text services.
    void FilterAll();
    uint32_t Room() const;
    // Notifies the parent; false when that destroyed the frame.
    bool Notify(uint32_t code, void* arg = nullptr) const;
    void TextServicesUpdate() const;
    // Where the input method places its own windows: the caret in screen pixels.
    void CaretRectUpdate() const;
    void MoveCaret(uint32_t to, bool keepAnchor);
    // Width of the first n displayed characters laid out as one line.
    float Advance(const std::u16string& shown, uint32_t n) const;
    void PlaceImeWindows() const;
    // The selection and caret drawn over the first `shown` displayed characters.
    CtlEditMarks Marks(uint32_t shown) const;
    // The style runs, then the composition clauses, each as span(kind, start, end) over
    // the first `shown` displayed characters; false when span stopped it (frame gone).
    // The input-method indicator (when on): a square from x = left, centred on mid; false
    // when the frame is gone.
    bool PaintIndicator(float left, float mid) const;
    bool PaintRuns(uint32_t shown, const std::function<bool(uint32_t, uint32_t, uint32_t)>& span) const;

    FrameId frame;
    uint32_t caret = 0;
    uint32_t anchor = 0;
    TArray<CtlEditClause> clauses{21};
    uint32_t composing = 0;
    uint32_t targetSelection = 0;
    uint32_t indicator = 0;
    uint32_t language = 0;
    float caretX = 0, caretY = 0;
    float scroll = 0;
    uint32_t maxCount = CtlEditDefaultMaxCount;
    uint32_t readOnly = 0;
    TArray<char16_t> text{128};
    CtlSourceText hint;
    TArray<uint32_t> styles{64};
    float press[2] = {};
    bool imeOpen = false;   // the input method was opened for this edit
};

// Shared by the source files of the edit.
void CtlEditCopy(CtlEditObject& e);
void CtlEditPaste(CtlEditObject& e);
void CtlEditType(CtlEditObject& e, char16_t c);
// Ends composition; notifies 6 when asked (false when that destroyed the frame).
bool CtlEditEndComposition(CtlEditObject& e, bool notify);
bool CtlEditIsWhite(char16_t c);
// The Caps Lock warning of a password box fades in (made the first time) or out.
void CtlEditShowWarning(CtlEditObject& e, bool show);
CtlEditObject* CtlEditMakeMultiLine(FrameId frame);
// The child procedures a handler above may replace (message 75), defaults filled in.
CtlEditChildProcs CtlEditAskChildProcs(FrameId frame);
