// Tsf: the program's objects as the system's text-services framework calls them,
// without COM: the text store in the framework's slot order, the composition-owner
// and text-edit sinks, the UI-element, profile-activation and compartment sinks.
// A system layer (a Windows build's COM shims, or a test) holds these and calls them
// on the game thread; they serve the store and manager of platform/textstore.
#pragma once
#include <cstdint>

#include "platform/textstore/ctfframework.h"
#include "platform/textstore/ctfmanager.h"
#include "platform/textstore/ctfstore.h"

// The text store as the framework sees it. Every call answers CtfEUnexpected while
// no store is attached.
class TsfTextStoreAcp {
public:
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
    CtfResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* outStart,
                                    int32_t* outEnd, CtfTextChange* change);
    CtfResult GetEndACP(int32_t* position);
    CtfResult GetTextExt(uint32_t view, int32_t start, int32_t end, OsRect* rect, bool* clipped);
    CtfResult GetScreenExt(uint32_t view, OsRect* rect);
    CtfResult GetWnd(uint32_t view, OsWindow* window);

    // ITfContextOwnerCompositionSink and the text-edit sink's end of an edit session.
    CtfResult OnStartComposition(bool* ok);
    CtfResult OnUpdateComposition(int32_t viewStart, int32_t viewLength, bool hasNewRange, int32_t newStart,
                                  int32_t newLength);
    CtfResult OnEndComposition(int32_t viewStart, int32_t viewLength);
    CtfResult OnEndEdit(const CtfPropertyRange* ranges, uint32_t count);

    // The store itself, for the calls not listed here (attributes, embedded objects).
    CtfTextStore* Store() const { return CtfStore(); }
};

// The UI-element sink.
struct TsfUiElementSink {
    CtfResult BeginUIElement(uint32_t id, bool* show);
    CtfResult UpdateUIElement(uint32_t id);
    CtfResult EndUIElement(uint32_t id);
};

// The profile-activation sink.
struct TsfProfileSink {
    CtfResult OnActivated(uint32_t profileType, uint16_t languageId, const CtfGuid& classId,
                          const CtfGuid& category, const CtfGuid& profile, uintptr_t layout, uint32_t flags);
};

// The compartment sink list's event sink.
struct TsfCompartmentSink {
    CtfResult OnChange(const CtfGuid& compartment);
};
