// Start, attach and shut-down of text services, the focus, the open state posted
// for keyboard profiles and compartments, the pump and key calls, and the
// translation of the records text services post.
#include "platform/textstore/ctfmanager.h"

#include <cstdarg>
#include <cstdio>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/textstore/ctfframework.h"
#include "platform/textstore/ctfmanager_internal.h"
#include "platform/textstore/ctfmanager_state.h"
#include "platform/textstore/ctfstore.h"

// The state shared by all the calls below. CtfStartup resets it whole; CtfShutdown leaves
// shuttingDown set, so posts stay blocked until the next start.
CtfState g_ctf;

namespace {

// Marks a listed compartment that has no live advise, so its entry can be kept and tried again.
constexpr uint32_t kNotAdvised = 0xFFFFFFFF;
CtfFramework* g_framework = nullptr;
CtfReportHook g_report = nullptr;

// The low 10 bits are the primary language and the bits above them the sublanguage: 0x0411 gives
// 17, Japanese.
uint16_t PrimaryLanguage(uint16_t languageId) { return languageId & 0x3FF; }
constexpr uint16_t kLangChinese = 4, kLangJapanese = 17, kLangKorean = 18;

void Post(uint32_t message, void* block) {
    OsInputPostRecord({g_ctf.window, message, 0, 0, block});
}

// A failed query gives 0 as well, so callers can't tell it from a closed state.
int32_t CompartmentInt(const CtfGuid& compartment) {
    CtfVariant value;
    if (g_framework->CompartmentValue(compartment, &value) < 0) return 0;
    // Only a 32-bit integer is an open state; anything else reads as closed.
    return value.type == CtfVariant::Int32 ? value.value : 0;
}

void PostConversion(uint16_t languageId, bool open) {
    // Checked before the allocation, so a dropped record leaves no block to free.
    if (!g_ctf.focused || g_ctf.shuttingDown) return;
    auto* block = static_cast<CtfReadyRecord*>(MEM_ALLOC(sizeof(CtfReadyRecord), 0));
    *block = CtfConversionRecord(languageId, open);
    Post(CtfMsgReadyRecord, block);
}

void PostOpenState(uint16_t languageId) {
    // Korean counts as open only at exactly 1, the others at any nonzero value: a 2 reads as
    // closed for Korean and open elsewhere.
    const bool open = PrimaryLanguage(languageId) == kLangKorean ? CompartmentInt(CtfCompartmentKorean) == 1
                                                                  : CompartmentInt(CtfCompartmentOpenClose) != 0;
    PostConversion(languageId, open);
}

// Advises the compartment, or re-advises it in its entry when it is listed.
void AdviseCompartment(const CtfGuid& guid) {
    CtfCompartmentEntry* entry = nullptr;
    for (uint32_t i = 0; i < g_ctf.compartmentCount; ++i) {
        if (g_ctf.compartments[i].guid == guid) entry = &g_ctf.compartments[i];
    }
    // The old advise is dropped before the new one is made, so one compartment does not hold two
    // advises and report each change twice.
    if (entry && entry->cookie != kNotAdvised) g_framework->UnadviseCompartment(guid, entry->cookie);
    uint32_t cookie = kNotAdvised;
    const bool advised = g_framework->AdviseCompartment(guid, false, &cookie) >= 0;
    if (entry) {
        // When the new advise fails the entry stays, marked kNotAdvised; the next call reuses it
        // and ClearCompartments passes over it.
        entry->cookie = advised ? cookie : kNotAdvised;
    } else if (advised && g_ctf.compartmentCount < 2) {
        g_ctf.compartments[g_ctf.compartmentCount++] = {guid, cookie};
    }
}

void ClearCompartments() {
    for (uint32_t i = 0; i < g_ctf.compartmentCount; ++i) {
        const CtfCompartmentEntry& entry = g_ctf.compartments[i];
        if (entry.cookie != kNotAdvised) g_framework->UnadviseCompartment(entry.guid, entry.cookie);
    }
    g_ctf.compartmentCount = 0;
}

// One object to create at start. The failure text takes the result code as its %d; a step that is
// not required is reported and passed over.
struct StartStep {
    CtfObject object;
    const char* failure;
    bool required;
};
// Created from top to bottom. ThreadManagerEx is not listed because CtfAttach makes it once there
// is a window.
constexpr StartStep kStartSteps[] = {
    {CtfObject::ThreadManager, "Creating CLSID_TF_ThreadMgr failed (%d)", true},
    {CtfObject::CategoryManager, "Creating CLSID_TF_CategoryMgr failed (%d)", true},
    {CtfObject::KeystrokeManager, "Creating KeyMgr failed (%d)", false},
    {CtfObject::MessagePump, "Creating MsgPump failed (%d)", true},
    {CtfObject::DisplayAttributeManager, "Create Display AttrMgr failed (%d)", true},
    {CtfObject::EmptyDocumentManager, "Create Empty DocumentMgr failed (%d)", true},
    {CtfObject::GameDocumentManager, "Create DocumentMgr failed (%d)", false},
    {CtfObject::UiElementSink, "UIElementSink failed (%d)", true},
    {CtfObject::ProfileManager, "Create CLSID_TF_InputProcessorProfiles failed (%d)", true},
    {CtfObject::ProfileSink, "Create ITfInputProcessorProfileActivationSink Advise failed (%d)", true},
};

// Offers the key with TestKey first and sends it with Key only if the framework wants it. A result
// of 0 means the key was not eaten, also when a call fails or there is no keystroke manager.
uint32_t KeyCall(bool down, const OsWinMsg& message) {
    if (!g_ctf.available || !g_ctf.keystrokes) return 0;
    bool eaten = false;
    if (g_framework->TestKey(down, message.wparam, message.lparam, &eaten) < 0 || !eaten) return 0;
    // Cleared so that the answer comes from Key itself and not from what TestKey left behind.
    eaten = false;
    if (g_framework->Key(down, message.wparam, message.lparam, &eaten) < 0) return 0;
    return eaten ? 1 : 0;
}

}  // namespace

void CtfSetFramework(CtfFramework* framework) { g_framework = framework; }
CtfFramework* CtfGetFramework() { return g_framework; }
void CtfSetReportHook(CtfReportHook hook) { g_report = hook; }

void CtfReport(const char* format, ...) {
    if (!g_report) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 255 characters and stay terminated.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_report(text);
}

// Chinese is split by sublanguage: 0x0404 has sub 1 and gives 2, 0x0804 has sub 2 and gives 3, and
// any other Chinese gives 0. Japanese and Korean ignore the sublanguage.
uint32_t CtfImeLanguage(uint16_t languageId) {
    const uint16_t sub = languageId >> 10;
    switch (PrimaryLanguage(languageId)) {
        case kLangChinese: return sub == 1 ? 2 : sub == 2 ? 3 : 0;
        case kLangJapanese: return 4;
        case kLangKorean: return 1;
        default: return 0;
    }
}

// Packs the open state into code and the CtfImeLanguage value into flags; open Korean, 0x0412,
// gives code 1 and flags 1.
CtfReadyRecord CtfConversionRecord(uint16_t languageId, bool open) {
    CtfReadyRecord record = {};
    record.kind = OsInputImeState;
    record.x = 1;
    record.code = open ? 1 : 0;
    record.flags = CtfImeLanguage(languageId);
    return record;
}

// Returns 1 at once when already started, so a repeated call keeps the running state. Otherwise
// the state is wiped before the steps run, which also lifts the shuttingDown mark of an earlier
// shutdown.
uint32_t CtfStartup() {
    if (g_ctf.available) return 1;
    g_ctf = {};
    if (!g_framework) return 0;
    for (const StartStep& step : kStartSteps) {
        const CtfResult r = g_framework->Create(step.object);
        if (r >= 0) {
            if (step.object == CtfObject::KeystrokeManager) g_ctf.keystrokes = true;
            continue;
        }
        CtfReport(step.failure, r);
        if (step.required) {
            // Objects made by the earlier steps are released together, and available stays false,
            // so the other calls do nothing.
            g_framework->ReleaseAll();
            return 0;
        }
    }
    g_ctf.available = true;
    return 1;
}

bool CtfIsAvailable() { return g_ctf.available; }

void CtfAttach(OsWindow window) {
    // An existing store means the window is already attached; a second call changes nothing, not
    // even the window.
    if (!g_ctf.available || g_ctf.store) return;
    g_ctf.window = window;
    if (const CtfResult r = g_framework->Create(CtfObject::ThreadManagerEx); r < 0) {
        CtfReport("Creating ThreadMgrEx failed (%d)", r);
        // Text services stay available without a store here, so the CtfStore calls return 0 and a
        // later attach can try again.
        return;
    }
    if (const CtfResult r = g_framework->Activate(CtfActivateUiElementsOnly, &g_ctf.clientId); r < 0) {
        // Reported only: the store is still made and attached.
        CtfReport("Activate ThreadMgr failed (%d)", r);
    }
    // Owned by g_ctf and deleted in CtfShutdown.
    g_ctf.store = new CtfTextStore(window);
    g_ctf.store->CtfStoreAttach(g_ctf.clientId);
    AdviseCompartment(CtfCompartmentOpenClose);
    AdviseCompartment(CtfCompartmentKorean);
}

void CtfShutdown() {
    if (!g_ctf.available) return;
    // Set before the store is detached, so whatever the detach posts through this file is dropped,
    // and CtfPostBlock frees its block.
    g_ctf.shuttingDown = true;
    if (g_ctf.store) {
        g_ctf.store->CtfStoreDetach();
        delete g_ctf.store;
        g_ctf.store = nullptr;
    }
    // The cookies are handed back while the framework's objects still exist, so this has to come
    // before ReleaseAll.
    ClearCompartments();
    g_framework->ReleaseAll();
    g_ctf.available = false;
    g_ctf.focused = false;
}

void CtfFocusOn() {
    if (!g_ctf.available) return;
    g_framework->SetFocus(true);
    // Must be set before PostOpenState, because PostConversion drops records while the focus is
    // off.
    g_ctf.focused = true;
    uint16_t language = 0;
    if (g_framework->CurrentLanguage(&language) >= 0) PostOpenState(language);
}

void CtfFocusOff() {
    if (!g_ctf.available) return;
    g_framework->SetFocus(false);
    g_ctf.focused = false;
}

uint32_t CtfPeekMessage(OsWinMsg* message) {
    ED_ASSERT(message);
    uint32_t result = 0;
    if (!g_ctf.available || g_framework->PeekMessage(message, &result) < 0) return 0;
    return result;
}

uint32_t CtfGetMessage(OsWinMsg* message) {
    ED_ASSERT(message);
    uint32_t result = 0;
    if (!g_ctf.available || g_framework->GetMessage(message, &result) < 0) return 0;
    return result;
}

uint32_t CtfKeyDown(const OsWinMsg& message) { return KeyCall(true, message); }
uint32_t CtfKeyUp(const OsWinMsg& message) { return KeyCall(false, message); }

void CtfSelectCandidate(uint32_t index) {
    // elementId is used only while an element is shown; at other times the call does nothing.
    if (g_ctf.available && g_ctf.shown) g_framework->SelectCandidate(g_ctf.elementId, index);
}

void CtfCancelCandidates() {
    if (g_ctf.available && g_ctf.shown) g_framework->AbortCandidates(g_ctf.elementId);
}

void CtfSetOwnUi(bool programDraws) {
    // ownUi holds the opposite of programDraws, so equality with !programDraws means nothing
    // changes. On a real change the running composition is ended first, before the flag flips.
    if (!g_ctf.available || g_ctf.ownUi == !programDraws) return;
    if (g_ctf.store) g_ctf.store->TerminateComposition();
    g_ctf.ownUi = !programDraws;
}

void CtfOnProfileActivated(uint32_t profileType, uint16_t languageId, const CtfGuid& category,
                           const CtfGuid& profile, uint32_t flags) {
    // Only activations, bit 0 of flags, in the keyboard category are followed.
    if (!g_ctf.available || !(flags & 1) || !(category == CtfCategoryKeyboardTip)) return;
    if (!(profileType & 1)) {
        // Language 0 is not Korean, so the open state comes from CtfCompartmentOpenClose and the
        // record carries 0 as its language.
        PostOpenState(0);
        return;
    }
    PostOpenState(languageId);
    g_ctf.label = !(profile == CtfProfileNoLabels);
    // Compartments already listed are re-advised in their own entries, so repeated profile changes
    // do not lengthen the list.
    AdviseCompartment(CtfCompartmentOpenClose);
    AdviseCompartment(CtfCompartmentKorean);
}

void CtfOnCompartmentChange(const CtfGuid& compartment) {
    if (!g_ctf.available) return;
    uint16_t language = 0;
    if (g_framework->CurrentLanguage(&language) < 0) return;
    if (PrimaryLanguage(language) == kLangKorean) {
        // With Korean active, changes to other compartments are ignored. For other languages any
        // reported change leads to a fresh read of CtfCompartmentOpenClose.
        if (!(compartment == CtfCompartmentKorean)) return;
        PostConversion(language, CompartmentInt(CtfCompartmentKorean) == 1);
        return;
    }
    PostConversion(language, CompartmentInt(CtfCompartmentOpenClose) != 0);
}

// Sends the caret in x and the two ends in code and flags, the fields CtfTranslate copies out.
// Dropped while the focus is off or during shutdown.
void CtfPostSelection(OsWindow window, uint32_t caret, uint32_t start, uint32_t end) {
    if (!g_ctf.focused || g_ctf.shuttingDown) return;
    auto* block = static_cast<CtfReadyRecord*>(MEM_ALLOC(sizeof(CtfReadyRecord), 2));
    block->kind = OsInputTextSelection;
    block->x = static_cast<int32_t>(caret);
    block->code = start;
    block->flags = end;
    OsInputPostRecord({window, CtfMsgReadyRecord, 0, 0, block});
}

// Takes the block over either way: it is freed here during shutdown and otherwise travels with the
// posted record. The focus is not checked, unlike in CtfPostSelection.
void CtfPostBlock(OsWindow window, uint32_t message, void* block) {
    if (g_ctf.shuttingDown) {
        MemFree(block);
        return;
    }
    OsInputPostRecord({window, message, 0, 0, block});
}

bool CtfShuttingDown() { return g_ctf.shuttingDown; }

// Returns 1 when out was filled. A 0 means an unknown message or a missing block, and out is then
// untouched.
uint32_t CtfTranslate(const OsWinMsg& message, OsInputRecord* out) {
    ED_ASSERT_MSG(out, "No input record");
    // Passes the block's pointer on in out->data instead of copying the contents, unlike the ready
    // record below.
    auto blockRecord = [&](uint32_t kind) -> uint32_t {
        if (!message.data) return 0;
        out->kind = kind;
        out->data = message.data;
        return 1;
    };
    switch (message.message) {
        case CtfMsgReadyRecord: {
            if (!message.data) return 0;
            CtfReadyRecord ready;
            // The queue reader frees the block: the input record does not take it over.
            MemCopy(&ready, message.data, sizeof ready);
            out->kind = ready.kind;
            out->x = ready.x;
            out->y = ready.y;
            out->code = ready.code;
            out->flags = ready.flags;
            // Cleared because the data was copied out, so the reader of the record does not see a
            // pointer to the block.
            out->data = nullptr;
            return 1;
        }
        case CtfMsgComposition: return blockRecord(OsInputComposition);
        case CtfMsgCandidateFirst: return blockRecord(OsInputCandidateChange);
        case CtfMsgCandidateUpdate: return blockRecord(OsInputCandidateOpen);
        case CtfMsgReading: return blockRecord(OsInputReading);
        case CtfMsgCandidateClose:
        case CtfMsgReadingClose:
            out->kind = message.message == CtfMsgCandidateClose ? OsInputCandidateClose : OsInputReadingClose;
            out->code = 0;
            out->flags = 0;
            return 1;
        default:
            return 0;
    }
}

CtfTextStore* CtfStore() { return g_ctf.store; }

// Gives 0 both when no store is attached and when the store refuses the edit; CtfStoreSetSelection
// does the same.
uint32_t CtfStoreSetText(const char16_t* text, uint32_t length) {
    return g_ctf.store && g_ctf.store->SetTextFromEdit(text, length) ? 1 : 0;
}

uint32_t CtfStoreSetSelection(uint32_t caret, uint32_t oneEnd, uint32_t otherEnd) {
    return g_ctf.store && g_ctf.store->SetSelectionFromEdit(caret, oneEnd, otherEnd) ? 1 : 0;
}

uint32_t CtfStoreSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!g_ctf.store) return 0;
    g_ctf.store->SetTextRect({left, top, right, bottom});
    return 1;
}
