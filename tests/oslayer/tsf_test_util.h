// Helpers of the text-services tests: a framework double that answers as the system's
// framework would and records what the program asked of it, a store sink that runs a
// script while it holds the lock, and the records the input queue then yields.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "oslayer/tsf/tsf.h"
#include "platform/input/osinput_internal.h"

// A test sets the answers beforehand in failures, activateResult, language, compartments, elements
// and atomAttributes, and afterwards reads focus, advised, pageIndexes, terminated and released.
// The remaining calls give fixed answers and leave no trace.
struct FakeFramework : CtfFramework {
    // An object without an entry is created with CtfOk, so a test lists just the ones that should
    // fail.
    std::map<CtfObject, CtfResult> failures;
    CtfResult activateResult = CtfOk;
    std::vector<bool> focus;
    uint16_t language = 0x0411;  // Japanese
    // Two GUIDs with the same first word share one entry here.
    std::map<uint32_t, CtfVariant> compartments;  // by the GUID's first word
    std::vector<uint32_t> advised;                 // first words, in order
    std::map<uint32_t, CtfUiElement> elements;
    // One entry per SetPageIndex call, in call order, without the element's id.
    std::vector<std::vector<uint32_t>> pageIndexes;
    std::map<uint32_t, int32_t> atomAttributes;  // atom -> bAttr
    uint32_t terminated = 0;
    bool released = false;

    CtfResult Create(CtfObject o) override {
        auto it = failures.find(o);
        return it == failures.end() ? CtfOk : it->second;
    }
    // The id is written even when activateResult is a failure.
    CtfResult Activate(uint32_t, uint32_t* id) override {
        *id = 7;
        return activateResult;
    }
    void ReleaseAll() override { released = true; }
    void SetFocus(bool game) override { focus.push_back(game); }
    CtfResult CreateContext(uint32_t, CtfTextStore*, uint32_t* cookie) override {
        *cookie = 1;
        return CtfOk;
    }
    CtfResult PushContext() override { return CtfOk; }
    CtfResult AdviseEditSink() override { return CtfOk; }
    void ReleaseContext() override {}
    void TerminateCompositions() override { ++terminated; }
    // Whatever the GUID, the atom is 42, so a test that wants the registered GUID to have an
    // attribute sets atomAttributes[42].
    CtfResult RegisterGuid(const CtfGuid&, uint32_t* atom) override {
        *atom = 42;
        return CtfOk;
    }
    // The atom itself is stored as the GUID's first word, which is how DisplayAttribute finds its
    // way back: atom 42 becomes {42, 0, 0, {}} and then atomAttributes[42]. An atom without an
    // entry fails, though the GUID is still written.
    CtfResult GuidFromAtom(uint32_t atom, CtfGuid* guid) override {
        *guid = {atom, 0, 0, {}};
        return atomAttributes.count(atom) ? CtfOk : CtfEFail;
    }
    // at() throws for an unknown first word, so pass only GUIDs that GuidFromAtom returned with
    // CtfOk.
    CtfResult DisplayAttribute(const CtfGuid& guid, int32_t* attribute) override {
        *attribute = atomAttributes.at(guid.data1);
        return CtfOk;
    }
    bool ClientRect(OsWindow, OsRect* r) override {
        *r = {0, 0, 800, 600};
        return true;
    }
    // Puts the client area's origin at screen (100, 50): client (10, 20) becomes (110, 70).
    bool ClientToScreen(OsWindow, OsPoint* p) override {
        p->x += 100;
        p->y += 50;
        return true;
    }
    CtfResult CurrentLanguage(uint16_t* id) override {
        *id = language;
        return CtfOk;
    }
    // A compartment that was not set fails and leaves *v untouched.
    CtfResult CompartmentValue(const CtfGuid& g, CtfVariant* v) override {
        auto it = compartments.find(g.data1);
        if (it == compartments.end()) return CtfEFail;
        *v = it->second;
        return CtfOk;
    }
    // Cookies count up from 1, so none is zero. Unadvising does not shrink the list, which keeps
    // the full history.
    CtfResult AdviseCompartment(const CtfGuid& g, bool, uint32_t* cookie) override {
        advised.push_back(g.data1);
        *cookie = static_cast<uint32_t>(advised.size());
        return CtfOk;
    }
    void UnadviseCompartment(const CtfGuid&, uint32_t) override {}
    bool UiElement(uint32_t id, CtfUiElement* e) override {
        auto it = elements.find(id);
        if (it == elements.end()) return false;
        *e = it->second;
        return true;
    }
    // Besides recording the call, this writes the starts into the element, so the next UiElement
    // returns the new paging with no update flags pending. An unknown id gains an element through
    // operator[].
    void SetPageIndex(uint32_t id, const std::vector<uint32_t>& starts) override {
        pageIndexes.push_back(starts);
        elements[id].pageStarts = starts;
        elements[id].updatedFlags = 0;
    }
    void SelectCandidate(uint32_t, uint32_t) override {}
    void AbortCandidates(uint32_t) override {}
    CtfResult PeekMessage(OsWinMsg*, uint32_t* r) override {
        *r = 0;
        return CtfOk;
    }
    CtfResult GetMessage(OsWinMsg*, uint32_t* r) override {
        *r = 0;
        return CtfOk;
    }
    CtfResult TestKey(bool, uintptr_t, intptr_t, bool* eaten) override {
        *eaten = true;
        return CtfOk;
    }
    CtfResult Key(bool, uintptr_t, intptr_t, bool* eaten) override {
        *eaten = true;
        return CtfOk;
    }
};

// The framework's side of the store: runs the script under each granted lock.
struct ScriptSink : CtfStoreSink {
    std::vector<uint32_t> granted;
    uint32_t layoutChanges = 0;
    std::function<void(uint32_t)> script;
    // The flags are recorded before the script runs, so a lock granted from inside the script is
    // listed after the one that encloses it. An empty script is allowed.
    CtfResult OnLockGranted(uint32_t flags) override {
        granted.push_back(flags);
        if (script) script(flags);
        return CtfOk;
    }
    CtfResult OnLayoutChange(uint32_t, uint32_t) override {
        ++layoutChanges;
        return CtfOk;
    }
};

// One record of the input queue, its block copied out and freed.
struct QueuedRecord {
    uint32_t kind;
    int32_t x;
    uint32_t code;
    uint32_t flags;
    // Empty when the kind carries no data or its pointer was null.
    std::vector<uint8_t> block;
};

// Reads until the queue is empty. The caller supplies blockBytes because a record does not state
// here how long its block is; it is called only for records that have one, while the block is
// still allocated.
inline std::vector<QueuedRecord> DrainQueue(size_t blockBytes(const OsInputRecord&)) {
    std::vector<QueuedRecord> out;
    OsInputRecord r = {};
    while (OsInputGetNext(&r)) {
        QueuedRecord q = {r.kind, r.x, r.code, r.flags, {}};
        if (OsInputKindHasData(r.kind) && r.data) {
            const size_t n = blockBytes(r);
            const auto* p = static_cast<const uint8_t*>(r.data);
            q.block.assign(p, p + n);
            MemFree(r.data);
        }
        out.push_back(std::move(q));
        // Clears the freed data pointer before the record is reused.
        r = {};
    }
    return out;
}
