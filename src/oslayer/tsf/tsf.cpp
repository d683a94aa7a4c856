// Forwarding from the framework's calls to the store and the manager.
#include "oslayer/tsf/tsf.h"

// Looks the store up anew on each call, so a store attached or detached between calls is noticed
// at once. Both paths return from the enclosing method, so nothing after the macro runs. The
// arguments are evaluated where the local named store is visible; a method parameter of that name
// would be hidden by it.
#define TSF_STORE_CALL(call)                      \
    do {                                          \
        CtfTextStore* store = CtfStore();         \
        if (!store) return CtfEUnexpected;        \
        return store->call;                       \
    } while (0)

CtfResult TsfTextStoreAcp::AdviseSink(const CtfGuid& iid, CtfStoreSink* sink, uint32_t mask) {
    TSF_STORE_CALL(AdviseSink(iid, sink, mask));
}
CtfResult TsfTextStoreAcp::UnadviseSink(CtfStoreSink* sink) { TSF_STORE_CALL(UnadviseSink(sink)); }
// There are two answers: the returned one and the one written through result. Without a store only
// the first is given, and result stays unwritten.
CtfResult TsfTextStoreAcp::RequestLock(uint32_t flags, CtfResult* result) {
    TSF_STORE_CALL(RequestLock(flags, result));
}
// As in the other forwarded calls, the out parameters are untouched when no store is attached, so
// callers must test the return value before reading them.
CtfResult TsfTextStoreAcp::GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) {
    TSF_STORE_CALL(GetStatus(dynamicFlags, staticFlags));
}
CtfResult TsfTextStoreAcp::QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart,
                                       int32_t* outEnd) {
    TSF_STORE_CALL(QueryInsert(start, end, count, outStart, outEnd));
}
CtfResult TsfTextStoreAcp::GetSelection(uint32_t index, uint32_t count, CtfSelection* selection,
                                        uint32_t* fetched) {
    TSF_STORE_CALL(GetSelection(index, count, selection, fetched));
}
CtfResult TsfTextStoreAcp::SetSelection(uint32_t count, const CtfSelection* selection) {
    TSF_STORE_CALL(SetSelection(count, selection));
}
// Buffer sizes and pointers go through unchecked; any limit on them is the store's to apply.
CtfResult TsfTextStoreAcp::GetText(int32_t start, int32_t end, char16_t* buffer, uint32_t bufferSize,
                                   uint32_t* count, CtfRunInfo* runs, uint32_t runSize, uint32_t* runCount,
                                   int32_t* next) {
    TSF_STORE_CALL(GetText(start, end, buffer, bufferSize, count, runs, runSize, runCount, next));
}
CtfResult TsfTextStoreAcp::SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text,
                                   uint32_t count, CtfTextChange* change) {
    TSF_STORE_CALL(SetText(flags, start, end, text, count, change));
}
// The caller's pointer is passed by address, so a data object put there by the store belongs to
// the caller. Without a store it keeps what it held.
CtfResult TsfTextStoreAcp::GetFormattedText(int32_t start, int32_t end, std::unique_ptr<CtfDataObject>* data) {
    TSF_STORE_CALL(GetFormattedText(start, end, data));
}
CtfResult TsfTextStoreAcp::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                                 int32_t* outStart, int32_t* outEnd, CtfTextChange* change) {
    TSF_STORE_CALL(InsertTextAtSelection(flags, text, count, outStart, outEnd, change));
}
CtfResult TsfTextStoreAcp::GetEndACP(int32_t* position) { TSF_STORE_CALL(GetEndACP(position)); }
CtfResult TsfTextStoreAcp::GetTextExt(uint32_t view, int32_t start, int32_t end, OsRect* rect, bool* clipped) {
    TSF_STORE_CALL(GetTextExt(view, start, end, rect, clipped));
}
CtfResult TsfTextStoreAcp::GetScreenExt(uint32_t view, OsRect* rect) { TSF_STORE_CALL(GetScreenExt(view, rect)); }
CtfResult TsfTextStoreAcp::GetWnd(uint32_t view, OsWindow* window) { TSF_STORE_CALL(GetWnd(view, window)); }

// The composition calls reach the same store as the text calls, so both work on one state.
CtfResult TsfTextStoreAcp::OnStartComposition(bool* ok) { TSF_STORE_CALL(OnStartComposition(ok)); }
// newStart and newLength are forwarded even when hasNewRange is false; the flag has to travel with
// them.
CtfResult TsfTextStoreAcp::OnUpdateComposition(int32_t viewStart, int32_t viewLength, bool hasNewRange,
                                               int32_t newStart, int32_t newLength) {
    TSF_STORE_CALL(OnUpdateComposition(viewStart, viewLength, hasNewRange, newStart, newLength));
}
CtfResult TsfTextStoreAcp::OnEndComposition(int32_t viewStart, int32_t viewLength) {
    TSF_STORE_CALL(OnEndComposition(viewStart, viewLength));
}
// Written out instead of using the macro because the answer is CtfOk whatever the store does with
// the ranges, not a result from the store.
CtfResult TsfTextStoreAcp::OnEndEdit(const CtfPropertyRange* ranges, uint32_t count) {
    CtfTextStore* store = CtfStore();
    if (!store) return CtfEUnexpected;
    store->OnEndEdit(ranges, count);
    return CtfOk;
}

// The element calls go to the manager's functions and need no attached store. A null show is
// refused before the manager hears of the element.
CtfResult TsfUiElementSink::BeginUIElement(uint32_t id, bool* show) {
    if (!show) return CtfEInvalidArg;
    CtfBeginUiElement(id, show);
    return CtfOk;
}
CtfResult TsfUiElementSink::UpdateUIElement(uint32_t id) {
    CtfUpdateUiElement(id);
    return CtfOk;
}
CtfResult TsfUiElementSink::EndUIElement(uint32_t id) {
    CtfEndUiElement(id);
    return CtfOk;
}

// The class id and the layout handle are dropped; the manager gets the other five values in their
// original order.
CtfResult TsfProfileSink::OnActivated(uint32_t profileType, uint16_t languageId, const CtfGuid&,
                                      const CtfGuid& category, const CtfGuid& profile, uintptr_t, uint32_t flags) {
    CtfOnProfileActivated(profileType, languageId, category, profile, flags);
    return CtfOk;
}

// Passes on only which compartment changed, not a new value.
CtfResult TsfCompartmentSink::OnChange(const CtfGuid& compartment) {
    CtfOnCompartmentChange(compartment);
    return CtfOk;
}
