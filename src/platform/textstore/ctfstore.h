// CtfTextStore: the text store that text services read and write under its lock
// protocol. It mirrors the focused edit control's text, selection, caret and
// rectangle, follows compositions, and after each edit session posts a composition
// block to the input queue. One store lives from CtfAttach to CtfShutdown; every
// call comes on the game thread, and the locks order calls, not threads.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "platform/input/oswindow.h"
#include "platform/textstore/ctfdataobject.h"
#include "platform/textstore/ctfframework.h"

constexpr uint32_t CtfMaxComposition = 255;  // units of the composition copy
constexpr uint32_t CtfAttributePositions = 256;
constexpr uint32_t CtfMaxDocument = 0x100000;  // units; longer texts are refused

class CtfTextStore {
public:
    explicit CtfTextStore(OsWindow window);
    CtfTextStore(const CtfTextStore&) = delete;
    CtfTextStore& operator=(const CtfTextStore&) = delete;

    // The store's calls, in the framework's slot order.
    CtfResult AdviseSink(const CtfGuid& iid, CtfStoreSink* sink, uint32_t mask);
    CtfResult UnadviseSink(CtfStoreSink* sink);
    CtfResult RequestLock(uint32_t flags, CtfResult* result);
    CtfResult GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags);
    CtfResult QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart, int32_t* outEnd);
    CtfResult GetSelection(uint32_t index, uint32_t count, CtfSelection* selection, uint32_t* fetched);
    CtfResult SetSelection(uint32_t count, const CtfSelection* selection);
    CtfResult GetText(int32_t start, int32_t end, char16_t* buffer, uint32_t bufferSize, uint32_t* count,
                      CtfRunInfo* runs, uint32_t runSize, uint32_t* runCount, int32_t* next);
    CtfResult SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                      CtfTextChange* change);
    CtfResult GetFormattedText(int32_t start, int32_t end, std::unique_ptr<CtfDataObject>* data);
    CtfResult GetEmbedded();
    CtfResult QueryInsertEmbedded(bool* insertable);
    CtfResult InsertEmbedded();
    CtfResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* outStart,
                                    int32_t* outEnd, CtfTextChange* change);
    CtfResult InsertEmbeddedAtSelection();
    CtfResult RequestSupportedAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids);
    CtfResult RequestAttrsAtPosition(int32_t position, uint32_t count, const CtfGuid* ids, uint32_t flags);
    CtfResult RequestAttrsTransitioningAtPosition();
    CtfResult FindNextAttrTransition();
    CtfResult RetrieveRequestedAttrs(uint32_t count, CtfAttrValue* values, uint32_t* fetched);
    CtfResult GetEndACP(int32_t* position);
    CtfResult GetActiveView(uint32_t* view);
    CtfResult GetACPFromPoint();
    CtfResult GetTextExt(uint32_t view, int32_t start, int32_t end, OsRect* rect, bool* clipped);
    CtfResult GetScreenExt(uint32_t view, OsRect* rect);
    CtfResult GetWnd(uint32_t view, OsWindow* window);

    // The composition-owner sink. Ranges arrive as {start, length}.
    CtfResult OnStartComposition(bool* ok);
    CtfResult OnUpdateComposition(int32_t viewStart, int32_t viewLength, bool hasNewRange, int32_t newStart,
                                  int32_t newLength);
    CtfResult OnEndComposition(int32_t viewStart, int32_t viewLength);
    // The end of an edit session: the display-attribute property's ranges inside the
    // ranges whose attributes changed.
    void OnEndEdit(const CtfPropertyRange* ranges, uint32_t count);

    // The program's side (the edit bridge and the manager).
    bool SetTextFromEdit(const char16_t* text, uint32_t length);
    bool SetSelectionFromEdit(uint32_t caret, uint32_t oneEnd, uint32_t otherEnd);
    void SetTextRect(const OsRect& rect) { rect_ = rect; }
    void TerminateComposition();
    bool CtfStoreAttach(uint32_t clientId);
    void CtfStoreDetach();

    // What the store holds, for the manager and the tests.
    uint32_t DocumentLength() const { return text_.Count() - 1; }
    const char16_t* Text() const { return text_.Data(); }
    CtfSelection Selection() const;
    uint32_t Caret() const { return caret_; }
    bool Locked() const { return lockFlags_ != 0; }
    bool Composing() const { return composing_; }
    uint32_t CompositionStart() const { return compStart_; }
    uint32_t CompositionEnd() const { return compEnd_; }
    const char16_t* CompositionText() const { return compText_; }

private:
    struct AttrEntry {
        uint32_t state = 0;  // bit 0 requested, bit 2 report the default
        CtfGuid id = {};
        CtfVariant value;
        CtfVariant fallback;
    };

    bool HasReadLock() const { return (lockFlags_ & CtfLockRead) != 0; }
    bool HasAnyLock() const { return (lockFlags_ & CtfLockReadWrite) != 0; }
    bool HasWriteLock() const { return (lockFlags_ & CtfLockWriteBit) != 0; }
    void EndLock();
    void MarkAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids);
    void ReplaceSelection(const char16_t* units, uint32_t count);
    void ClampSelection();
    void PostCompositionBlock();

    OsWindow window_;
    CtfStoreSink* sink_ = nullptr;
    uint32_t sinkMask_ = 0;
    uint32_t lockFlags_ = 0;
    bool pending_ = false;
    bool textChanged_ = false;
    AttrEntry attrs_[3];
    bool attached_ = false;
    uint32_t clientId_ = 0;
    uint32_t editCookie_ = 0;
    bool composing_ = false;
    char16_t compText_[CtfMaxComposition + 1] = {};
    uint32_t compLength_ = 0;
    uint32_t compStart_ = 0;
    uint32_t compEnd_ = 0;
    bool attrsValid_ = false;
    uint8_t attributes_[CtfAttributePositions] = {};
    TArray<char16_t> text_{256};  // the edit text and one 0 unit
    uint32_t selStart_ = 0;
    uint32_t selEnd_ = 0;
    uint32_t caret_ = 0;
    bool interim_ = false;
    OsRect rect_ = {};
};
