// CtfFramework: the system's text-services framework as the text store and the
// manager see it. A platform layer (src/oslayer/tsf on top of the system's framework,
// or a test) installs one; until then none is installed, text services do not start
// and the input-method path of ImeInput serves alone. Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/oswindow.h"
#include "platform/textstore/ctftypes.h"

class CtfTextStore;

// The sink the framework advises on the text store.
class CtfStoreSink {
public:
    virtual ~CtfStoreSink() = default;
    virtual CtfResult OnLockGranted(uint32_t lockFlags) = 0;
    virtual CtfResult OnLayoutChange(uint32_t change, uint32_t view) = 0;
};

// The framework objects made at start, in the order the manager makes them.
enum class CtfObject : uint32_t {
    ThreadManager,
    CategoryManager,
    KeystrokeManager,
    MessagePump,
    DisplayAttributeManager,
    EmptyDocumentManager,
    GameDocumentManager,
    UiElementSink,        // made and advised on the thread manager
    ProfileManager,
    ProfileSink,          // made and advised on the thread manager
    ThreadManagerEx,
};

enum class CtfElementKind : uint32_t { None, CandidateList, Reading, Other };

// A UI element as the framework's UI-element manager answers for it.
struct CtfUiElement {
    CtfElementKind kind = CtfElementKind::None;
    CtfGuid guid = {};
    // Candidate list.
    uint32_t updatedFlags = 0;  // bit 3: the page index changed
    uint32_t count = 0;
    bool hasSelection = false;
    uint32_t selection = 0;
    uint32_t currentPage = 0;
    std::vector<uint32_t> pageStarts;
    std::vector<std::u16string> candidates;  // by index, count of them
    // Reading information.
    bool hasString = false;
    std::u16string string;
    bool vertical = false;
    bool hasErrorIndex = false;
    uint32_t errorIndex = 0;
};

class CtfFramework {
public:
    virtual ~CtfFramework() = default;
    // Start and end: each object in turn; Release undoes everything Create made.
    virtual CtfResult Create(CtfObject object) = 0;
    virtual CtfResult Activate(uint32_t flags, uint32_t* clientId) = 0;
    virtual void ReleaseAll() = 0;
    // The game's document (true) or the empty one takes the thread's focus.
    virtual void SetFocus(bool gameDocument) = 0;
    // Context of the game's document, holding the store.
    virtual CtfResult CreateContext(uint32_t clientId, CtfTextStore* store, uint32_t* editCookie) = 0;
    virtual CtfResult PushContext() = 0;
    virtual CtfResult AdviseEditSink() = 0;
    virtual void ReleaseContext() = 0;
    virtual void TerminateCompositions() = 0;
    // Category manager: GUID atoms; display-attribute manager: bAttr of an attribute GUID.
    virtual CtfResult RegisterGuid(const CtfGuid& guid, uint32_t* atom) = 0;
    virtual CtfResult GuidFromAtom(uint32_t atom, CtfGuid* guid) = 0;
    virtual CtfResult DisplayAttribute(const CtfGuid& guid, int32_t* attribute) = 0;
    // The window as text services see it.
    virtual bool ClientRect(OsWindow window, OsRect* client) = 0;
    virtual bool ClientToScreen(OsWindow window, OsPoint* point) = 0;
    // Profiles and compartments.
    virtual CtfResult CurrentLanguage(uint16_t* languageId) = 0;
    virtual CtfResult CompartmentValue(const CtfGuid& compartment, CtfVariant* value) = 0;
    virtual CtfResult AdviseCompartment(const CtfGuid& compartment, bool global, uint32_t* cookie) = 0;
    virtual void UnadviseCompartment(const CtfGuid& compartment, uint32_t cookie) = 0;
    // UI elements: false when the element is gone.
    virtual bool UiElement(uint32_t id, CtfUiElement* element) = 0;
    virtual void SetPageIndex(uint32_t id, const std::vector<uint32_t>& starts) = 0;
    virtual void SelectCandidate(uint32_t id, uint32_t index) = 0;
    virtual void AbortCandidates(uint32_t id) = 0;
    // Message pump and keystroke manager.
    virtual CtfResult PeekMessage(OsWinMsg* message, uint32_t* result) = 0;
    virtual CtfResult GetMessage(OsWinMsg* message, uint32_t* result) = 0;
    virtual CtfResult TestKey(bool down, uintptr_t wparam, intptr_t lparam, bool* eaten) = 0;
    virtual CtfResult Key(bool down, uintptr_t wparam, intptr_t lparam, bool* eaten) = 0;
};

// Null uninstalls. The manager must be stopped while the framework changes.
void CtfSetFramework(CtfFramework* framework);
CtfFramework* CtfGetFramework();

// Diagnostics of text services: formatted and handed to a hook that shows nothing
// unless one is installed (tests install one to read them).
using CtfReportHook = void (*)(const char* text);
void CtfSetReportHook(CtfReportHook hook);
void CtfReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
