// The store's calls as the framework makes them: advice, the lock protocol, text
// and selection, attribute requests and layout.
#include "platform/textstore/ctfstore.h"

#include "base/core/mem.h"
#include "platform/textstore/ctfmanager_internal.h"

namespace {

// Takes 64 bits so that callers can add a document length and a 32-bit count without the sum
// wrapping before the test.
bool ValidLength(uint64_t length) { return length <= CtfMaxDocument; }

}  // namespace

// The text starts as a lone 0 unit because DocumentLength() is Count() minus one and would wrap on
// an empty array. Each of the three attributes gets a fallback here, and that is the value a later
// request reports.
CtfTextStore::CtfTextStore(OsWindow window) : window_(window) {
    text_.Add(0);
    attrs_[0].id = CtfPropModeBias;
    attrs_[0].fallback.type = CtfVariant::Int32;
    uint32_t atom = 0;
    // The fallback of the mode bias is the atom of the null GUID. Without a framework, or when
    // registering fails, it is 0.
    if (CtfFramework* fw = CtfGetFramework(); fw && fw->RegisterGuid(CtfGuidNull, &atom) < 0) atom = 0;
    attrs_[0].fallback.value = static_cast<int32_t>(atom);
    attrs_[1].id = CtfAttrTextOrientation;
    attrs_[1].fallback = {CtfVariant::Int32, 0};
    attrs_[2].id = CtfAttrVerticalWriting;
    attrs_[2].fallback = {CtfVariant::Bool, 0};
}

// One sink at a time. Advising the same sink again only replaces its mask, and a different one is
// refused until UnadviseSink has removed the first. The interface id is checked only for a new
// sink.
CtfResult CtfTextStore::AdviseSink(const CtfGuid& iid, CtfStoreSink* sink, uint32_t mask) {
    if (!sink) return CtfEInvalidArg;
    if (sink_ == sink) {
        sinkMask_ = mask;
        return CtfOk;
    }
    if (sink_) return CtfConnectEAdviseLimit;
    if (!(iid == CtfIidTextStoreSink)) return CtfEInvalidArg;
    sink_ = sink;
    sinkMask_ = mask;
    return CtfOk;
}

CtfResult CtfTextStore::UnadviseSink(CtfStoreSink* sink) {
    if (!sink || sink != sink_) return CtfConnectENoConnection;
    sink_ = nullptr;
    sinkMask_ = 0;
    return CtfOk;
}

// Grants the lock by calling the sink from inside this call, so the whole edit session has run by
// the time it returns. The return value says whether the request was handled, while *result
// carries the session's own result or the reason it did not run.
CtfResult CtfTextStore::RequestLock(uint32_t flags, CtfResult* result) {
    if (!sink_) return CtfEUnexpected;
    if (!result) return CtfEInvalidArg;
    *result = CtfEFail;
    if (!lockFlags_) {
        // A request without the read bit would grant a lock that no check honours.
        lockFlags_ = (flags & CtfLockReadWrite) ? (flags & CtfLockReadWrite) : CtfLockRead;
        *result = sink_->OnLockGranted(flags);
        EndLock();
        return CtfOk;
    }
    // A lock is already held, so a caller that insists on running at once cannot be served.
    if (flags & CtfLockSync) {
        *result = CtfTsESynchronous;
        return CtfOk;
    }
    // The one request that can wait is an upgrade from a read lock to read-write. It is remembered
    // as a flag, not a queue, so several upgrades asked for in one session lead to a single later
    // grant. Other nested requests fail.
    if ((lockFlags_ & CtfLockReadWrite) == CtfLockRead && (flags & CtfLockReadWrite) == CtfLockReadWrite) {
        *result = CtfTsSAsync;
        pending_ = true;
        return CtfOk;
    }
    return CtfEFail;
}

// Releases the lock, then runs what was put off while it was held. The flags must be cleared
// first, or the RequestLock below would see a held lock and refuse the upgrade.
void CtfTextStore::EndLock() {
    lockFlags_ = 0;
    if (pending_) {
        // Cleared before the call because the granted session ends in EndLock too, and may have
        // queued an upgrade of its own.
        pending_ = false;
        CtfResult granted;
        RequestLock(CtfLockReadWrite, &granted);
    }
    // Reported after the lock is gone, so the sink can ask for a new one from its handler. If the
    // upgraded session above changed the text, its own EndLock has already reported and cleared
    // the flag, so one notice covers both sessions.
    if (textChanged_) {
        textChanged_ = false;
        if (sink_) sink_->OnLayoutChange(CtfLayoutChange, 0);
    }
}

CtfResult CtfTextStore::GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) {
    if (!dynamicFlags || !staticFlags) return CtfEInvalidArg;
    *dynamicFlags = 0;
    *staticFlags = CtfStaticRegions;
    return CtfOk;
}

// Accepts a range that lies wholly inside the text and hands it back unchanged. The length of the
// text to insert plays no part, and no lock is needed.
CtfResult CtfTextStore::QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* outStart, int32_t* outEnd) {
    if (!outStart || !outEnd) return CtfEInvalidArg;
    if (start < 0 || end < start || static_cast<uint32_t>(end) > DocumentLength()) return CtfEInvalidArg;
    *outStart = start;
    *outEnd = end;
    return CtfOk;
}

CtfSelection CtfTextStore::Selection() const {
    CtfSelection s;
    s.start = static_cast<int32_t>(selStart_);
    s.end = static_cast<int32_t>(selEnd_);
    s.interim = interim_ ? 1 : 0;
    // The active end is not stored but worked out from the caret: with a selection of 2 to 7 and
    // the caret at 2 it is the start. An empty selection with the caret on it also reports the
    // start, and an interim one reports none.
    s.activeEnd = interim_ ? CtfActiveEndNone : (selStart_ == caret_ ? CtfActiveEndStart : CtfActiveEndEnd);
    return s;
}

// There is a single selection, so at most one entry is written whatever count allows. *fetched
// stays 0 on each failure after the pointer checks.
CtfResult CtfTextStore::GetSelection(uint32_t index, uint32_t count, CtfSelection* selection, uint32_t* fetched) {
    if (!selection || !fetched) return CtfEInvalidArg;
    *fetched = 0;
    if (!HasReadLock()) return CtfTsENoLock;
    if (count == 0) return CtfOk;
    if (index != CtfDefaultSelection && index > 1) return CtfEInvalidArg;
    *selection = Selection();
    *fetched = 1;
    return CtfOk;
}

CtfResult CtfTextStore::SetSelection(uint32_t count, const CtfSelection* selection) {
    if (!selection || count > 1) return CtfEInvalidArg;
    // Moving the selection is a write: a read lock does not allow it.
    if (!HasWriteLock()) return CtfTsENoLock;
    if (count == 0) return CtfOk;
    if (selection->start < 0 || selection->end < selection->start) return CtfTsEInvalidPos;
    const uint32_t length = DocumentLength();
    // Positions past the text are pulled back to its end instead of refused: in a text of 5 units,
    // 3 to 9 becomes 3 to 5.
    selStart_ = static_cast<uint32_t>(selection->start) < length ? static_cast<uint32_t>(selection->start) : length;
    selEnd_ = static_cast<uint32_t>(selection->end) < length ? static_cast<uint32_t>(selection->end) : length;
    interim_ = selection->interim != 0;
    // An interim selection has no active end, so the caret goes to its end.
    caret_ = (selection->activeEnd == CtfActiveEndStart && !interim_) ? selStart_ : selEnd_;
    // During a composition no separate record is posted, because the block posted after the edit
    // session carries the selection and caret.
    if (!composing_) CtfPostSelection(window_, caret_, selStart_, selEnd_);
    return CtfOk;
}

// Copies as much of the range as fits and sets *next to where the following call should go on.
// With 10 units of text, start 4, end -1 and room for 3, it copies units 4 to 6, sets *count to 3
// and *next to 7. The copy gets no terminator.
CtfResult CtfTextStore::GetText(int32_t start, int32_t end, char16_t* buffer, uint32_t bufferSize, uint32_t* count,
                                CtfRunInfo* runs, uint32_t runSize, uint32_t* runCount, int32_t* next) {
    if (!count || !next || (bufferSize && !buffer) || (runSize && (!runs || !runCount))) return CtfEInvalidArg;
    if (!HasReadLock()) return CtfTsENoLock;
    const bool wantRuns = runs && runSize;
    *count = 0;
    if (wantRuns) *runCount = 0;
    *next = start;
    const uint32_t length = DocumentLength();
    if (start < 0 || static_cast<uint32_t>(start) > length) return CtfTsEInvalidPos;
    // Reading at the very end succeeds with nothing copied, which lets a caller loop on *next
    // until *count is 0.
    if (static_cast<uint32_t>(start) == length) return CtfOk;
    // An end before the start (as -1) means to the end; one past the text stops at it.
    const uint32_t from = static_cast<uint32_t>(start);
    uint32_t to = end < start ? length : static_cast<uint32_t>(end);
    if (to > length) to = length;
    uint32_t n = to - from;
    // Without a buffer the count is not cut, so the caller learns the length of the whole range.
    if (bufferSize) {
        if (n > bufferSize) n = bufferSize;
        MemCopy(buffer, text_.Data() + from, size_t{n} * sizeof(char16_t));
    }
    *count = n;
    if (wantRuns) {
        // The text has no hidden or embedded parts, so one plain run covers everything returned.
        runs[0] = {n, CtfRunPlain};
        *runCount = 1;
    }
    *next = static_cast<int32_t>(from + n);
    return CtfOk;
}

// Works by selecting the range and replacing the selection, so afterwards the selection covers the
// new text. The checks come before the selection is touched, so a refused call leaves it as it
// was.
CtfResult CtfTextStore::SetText(uint32_t, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                                CtfTextChange* change) {
    if (!text && count) return CtfEInvalidArg;
    if (!HasWriteLock()) return CtfTsENoLock;
    if (start < 0 || end < start) return CtfTsEInvalidPos;
    // Counts the replaced units as if they stayed, which makes this limit stricter than the one in
    // InsertTextAtSelection. That second check therefore cannot fail once this one has passed.
    if (!ValidLength(uint64_t{DocumentLength()} + count)) return CtfEInvalidArg;
    const uint32_t length = DocumentLength();
    selStart_ = static_cast<uint32_t>(start) < length ? static_cast<uint32_t>(start) : length;
    selEnd_ = static_cast<uint32_t>(end) < length ? static_cast<uint32_t>(end) : length;
    interim_ = false;
    static const char16_t kNone = 0;
    int32_t s, e;
    // Null text with a count of 0 is a plain deletion, but the insert call refuses a null pointer
    // with this flag, so it is given the address of a dummy unit.
    return InsertTextAtSelection(CtfInsertNoQuery, text ? text : &kNone, count, &s, &e, change);
}

// Copies the range into a temporary buffer through GetText, which applies the range rules, and
// wraps it in a data object. On failure *data is left empty.
CtfResult CtfTextStore::GetFormattedText(int32_t start, int32_t end, std::unique_ptr<CtfDataObject>* data) {
    if (!data) return CtfEInvalidArg;
    data->reset();
    if (!HasReadLock()) return CtfTsENoLock;
    TArray<char16_t> text;
    uint32_t count = 0;
    int32_t next = 0;
    // One unit more than the document, so the terminator written at buffer[count] fits even when
    // the whole text is copied.
    char16_t* buffer = text.AddSpace(DocumentLength() + 1);
    const CtfResult r = GetText(start, end, buffer, DocumentLength() + 1, &count, nullptr, 0, nullptr, &next);
    if (r < 0) return r;
    buffer[count] = 0;
    return CtfDataObjectCreate(buffer, data);
}

CtfResult CtfTextStore::GetEmbedded() {
    CtfReport("CoTextStoreACP::GetEmbedded Not implemented");
    return CtfENotImpl;
}

CtfResult CtfTextStore::QueryInsertEmbedded(bool* insertable) {
    if (!insertable) return CtfEInvalidArg;
    *insertable = false;
    return CtfOk;
}

CtfResult CtfTextStore::InsertEmbedded() {
    CtfReport("CoTextStoreACP::InsertEmbedded Not implemented");
    return CtfENotImpl;
}

// Replaces the selected units and keeps the terminator, which moves with the tail. For "abcd" with
// 1 to 3 replaced by "XYZ", the tail is 2 units ("d" and the 0), the new count is 1 + 3 + 2 = 6,
// and the result is "aXYZd". The selection must already be clamped, and units must not point into
// text_, which may be reallocated and shifted before they are read.
void CtfTextStore::ReplaceSelection(const char16_t* units, uint32_t n) {
    const uint32_t from = selStart_, to = selEnd_;
    const uint32_t tail = text_.Count() - to;  // the terminator included
    const uint32_t count = from + n + tail;
    // Growing must come before the move and shrinking after it, or the tail would be written past
    // the array or cut off before it is moved.
    if (count > text_.Count()) text_.AddSpace(count - text_.Count());
    text_.MoveElements(from + n, to, tail);
    if (count < text_.Count()) text_.Truncate(count);
    if (n) MemCopy(text_.Data() + from, units, size_t{n} * sizeof(char16_t));
}

// Three modes: query-only reports the selection and changes nothing, no-query inserts without
// needing the out positions, and neither flag does both.
CtfResult CtfTextStore::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                              int32_t* outStart, int32_t* outEnd, CtfTextChange* change) {
    if ((flags & CtfInsertNoQuery) && !text) return CtfEInvalidArg;
    if ((flags & CtfInsertNoQuery) && (flags & CtfInsertQueryOnly)) return CtfEInvalidArg;
    if (!text && count && !(flags & CtfInsertQueryOnly)) return CtfEInvalidArg;
    if (!(flags & CtfInsertNoQuery) && (!outStart || !outEnd)) return CtfEInvalidArg;
    if (flags & CtfInsertQueryOnly) {
        if (!HasAnyLock()) return CtfTsENoLock;
        *outStart = static_cast<int32_t>(selStart_);
        *outEnd = static_cast<int32_t>(selEnd_);
        return CtfOk;
    }
    // Changing the text needs the read-write lock; a read lock is refused.
    if (!HasWriteLock()) return CtfTsENoLock;
    // Must precede the length check and the replacement, since both subtract selection positions
    // from the text length and would wrap on a stale selection.
    ClampSelection();
    if (!ValidLength(uint64_t{DocumentLength()} - (selEnd_ - selStart_) + count)) return CtfEInvalidArg;
    // Kept because the change record needs the end before the edit. Replacing 2 to 5 with one unit
    // gives {2, 5, 3}.
    const uint32_t oldEnd = selEnd_;
    ReplaceSelection(text, count);
    const uint32_t newEnd = selStart_ + count;
    if (!(flags & CtfInsertNoQuery)) {
        *outStart = static_cast<int32_t>(selStart_);
        *outEnd = static_cast<int32_t>(newEnd);
    }
    // Only noted here; EndLock tells the sink once the lock is released.
    textChanged_ = true;
    if (change) *change = {static_cast<int32_t>(selStart_), static_cast<int32_t>(oldEnd), static_cast<int32_t>(newEnd)};
    selEnd_ = newEnd;
    if (caret_ > DocumentLength()) caret_ = DocumentLength();
    return CtfOk;
}

CtfResult CtfTextStore::InsertEmbeddedAtSelection() {
    CtfReport("CoTextStoreACP::InsertEmbeddedAtSelection Not supported");
    return CtfENotImpl;
}

// Starts a fresh request: entries that are not asked for are cleared too, so an earlier request
// that was never retrieved is dropped. Unknown ids are ignored.
void CtfTextStore::MarkAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids) {
    for (AttrEntry& entry : attrs_) {
        entry.value = {};
        entry.state = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (!(ids[i] == entry.id)) continue;
            if (flags & CtfAttrWantValue) {
                // Bits 0 and 2: requested, and to be answered from the fallback at retrieval.
                entry.state = 5;
            } else {
                entry.state = 1;
                entry.value = entry.fallback;
            }
            break;
        }
    }
}

CtfResult CtfTextStore::RequestSupportedAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids) {
    if (count && !ids) return CtfEInvalidArg;
    MarkAttrs(flags, count, ids);
    return CtfOk;
}

// The attributes are the same throughout the text, so the position is only checked for range.
CtfResult CtfTextStore::RequestAttrsAtPosition(int32_t position, uint32_t count, const CtfGuid* ids,
                                               uint32_t flags) {
    if (position < 0 || static_cast<uint32_t>(position) > DocumentLength()) return CtfTsEInvalidPos;
    return RequestSupportedAttrs(flags, count, ids);
}

CtfResult CtfTextStore::RequestAttrsTransitioningAtPosition() {
    CtfReport("CoTextStoreACP::RequestAttrsTransitioningAtPosition Not implemented");
    return CtfENotImpl;
}

CtfResult CtfTextStore::FindNextAttrTransition() {
    CtfReport("CoTextStoreACP::FindNextAttrTransition Not implemented");
    return CtfENotImpl;
}

// Hands out the requested entries and clears each as it goes. When count is too small the rest
// stay marked for the next call, and once all are taken the call returns 0 entries.
CtfResult CtfTextStore::RetrieveRequestedAttrs(uint32_t count, CtfAttrValue* values, uint32_t* fetched) {
    if (!fetched || (count && !values)) return CtfEInvalidArg;
    uint32_t n = 0;
    for (AttrEntry& entry : attrs_) {
        if (n >= count) break;
        if (!(entry.state & 1)) continue;
        values[n++] = {entry.id, 0, (entry.state & 4) ? entry.fallback : entry.value};
        entry.value = {};
        entry.state = 0;
    }
    *fetched = n;
    return CtfOk;
}

CtfResult CtfTextStore::GetEndACP(int32_t* position) {
    if (!HasAnyLock()) return CtfTsENoLock;
    if (!position) return CtfEInvalidArg;
    *position = static_cast<int32_t>(selEnd_);
    return CtfOk;
}

// The store has one view, numbered 0. The calls that take a view refuse any other number.
CtfResult CtfTextStore::GetActiveView(uint32_t* view) {
    if (!view) return CtfEInvalidArg;
    *view = 0;
    return CtfOk;
}

CtfResult CtfTextStore::GetACPFromPoint() {
    CtfReport("CoTextStoreACP::GetACPFromPoint Not implemented");
    return CtfENotImpl;
}

// Answers with the rectangle last given to SetTextRect, whatever range is asked for. That
// rectangle is in client coordinates, so it is compared with the client area first and converted
// to screen coordinates last. With a client area 100 wide, a right edge of 120 sets *clipped.
CtfResult CtfTextStore::GetTextExt(uint32_t view, int32_t, int32_t, OsRect* rect, bool* clipped) {
    if (!rect || !clipped || view != 0) return CtfEInvalidArg;
    CtfFramework* fw = CtfGetFramework();
    OsRect client;
    if (!window_ || !fw || !fw->ClientRect(window_, &client)) {
        CtfReport("CoTextStoreACP::GetTextExt Not supported");
        return CtfTsENoLayout;
    }
    if (!HasReadLock()) return CtfTsENoLock;
    *clipped = !(rect_.left >= client.left && rect_.top >= client.top && rect_.right <= client.right &&
                 rect_.bottom <= client.bottom);
    OsPoint topLeft = {rect_.left, rect_.top}, bottomRight = {rect_.right, rect_.bottom};
    if (!fw->ClientToScreen(window_, &topLeft) || !fw->ClientToScreen(window_, &bottomRight)) return CtfTsENoLayout;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return CtfOk;
}

// The view's extent is the whole client area in screen coordinates. No lock is needed, and *rect
// is zeroed first so that a failure leaves an empty rectangle.
CtfResult CtfTextStore::GetScreenExt(uint32_t view, OsRect* rect) {
    if (!rect) return CtfEInvalidArg;
    *rect = {};
    if (view != 0) return CtfEInvalidArg;
    CtfFramework* fw = CtfGetFramework();
    OsRect client;
    if (!window_ || !fw || !fw->ClientRect(window_, &client)) {
        CtfReport("CoTextStoreACP::GetTextExt Not supported");
        return CtfTsENoLayout;
    }
    OsPoint topLeft = {client.left, client.top}, bottomRight = {client.right, client.bottom};
    if (!fw->ClientToScreen(window_, &topLeft) || !fw->ClientToScreen(window_, &bottomRight)) return CtfTsENoLayout;
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return CtfOk;
}

CtfResult CtfTextStore::GetWnd(uint32_t view, OsWindow* window) {
    if (!window || view != 0) return CtfEInvalidArg;
    *window = window_;
    return CtfOk;
}

// Restores start <= end <= length. The end is limited first because the start is then limited
// against it: in a text of 4 units, 6 to 9 becomes 4 to 4.
void CtfTextStore::ClampSelection() {
    const uint32_t length = DocumentLength();
    if (selEnd_ > length) selEnd_ = length;
    if (selStart_ > selEnd_) selStart_ = selEnd_;
    if (caret_ > length) caret_ = length;
}

// Replaces the whole text with the edit control's, and refuses while the framework holds a lock,
// since the text must not change under an edit session.
bool CtfTextStore::SetTextFromEdit(const char16_t* text, uint32_t length) {
    if (lockFlags_ || (!text && length) || !ValidLength(length)) return false;
    lockFlags_ = CtfLockReadWrite;
    text_.Truncate(0);
    if (length) MemCopy(text_.AddSpace(length), text, size_t{length} * sizeof(char16_t));
    // The edit control counts its terminating 0; one is kept whatever it passes.
    if (!length || text_[length - 1] != 0) text_.Add(0);
    ClampSelection();
    EndLock();
    return true;
}

// The ends may come in either order: 7 and 2 are stored as 2 to 7. Unlike SetSelection this posts
// no record, so the edit control's own change is not sent back to it.
bool CtfTextStore::SetSelectionFromEdit(uint32_t caret, uint32_t oneEnd, uint32_t otherEnd) {
    if (lockFlags_) return false;
    lockFlags_ = CtfLockReadWrite;
    caret_ = caret;
    selStart_ = oneEnd < otherEnd ? oneEnd : otherEnd;
    selEnd_ = oneEnd < otherEnd ? otherEnd : oneEnd;
    ClampSelection();
    EndLock();
    return true;
}
