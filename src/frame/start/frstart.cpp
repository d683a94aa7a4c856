/*
 * Ties the platform's event queue to the frame engine and owns the engine's start and stop.
 * FrInitialize registers a table of hooks; each handler drops its event unless the engine runs,
 * checks the payload's size where it reads words from it, and passes the data to the key, mouse,
 * cursor or loop code or dispatches it as a notification. The shared state is one record, whose
 * initialized flag goes up last at start and down last at shutdown. FrSetDevice may be called only
 * between the two.
 */
#include "frame/start/frstart.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/api/frapi.h"
#include "frame/cache/frcache.h"
#include "frame/capture/frcapture.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlimagelist/ctlimagelist.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctltext/ctltext.h"
#include "frame/cursor/frcursor.h"
#include "frame/font/frfont.h"
#include "frame/form/frform.h"
#include "frame/key/frkey.h"
#include "frame/layout/frlayout.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "platform/event/evt.h"
#include "platform/event/evtinput.h"
#include "platform/event/evttypes.h"

namespace {

constexpr uint32_t kCapsLock = 5;

struct StartGlobals {
    // Gate for every handler: events that arrive before the start has finished are dropped.
    bool initialized = false;
    // Null while the interface runs without drawing.
    HGrDevice device = nullptr;
    uint32_t language = 0;
    // Language of the latest input language event, kept so that only a change is announced; 0
    // after each start.
    uint32_t inputLanguage = 0;
};

StartGlobals& S() {
    static StartGlobals globals;
    return globals;
}

// Reads the 32-bit word at a word index, not a byte offset: index 2 takes bytes 8 to 11. Copied
// because the payload need not be aligned. Nothing is bounds-checked here, so the caller must have
// tested the size first.
uint32_t Word(const void* payload, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(payload) + 4 * index, 4);
    return w;
}

void OnTime(const EvtDispatchInfo* info, const void* payload) {
    if (!S().initialized) return;
    ED_ASSERT_MSG(info->size == 4, "Time event data is not 4 bytes");
    FrOnTimeEvent(Word(payload, 0));
}

void OnFrame(const EvtDispatchInfo* info, const void*) {
    if (!S().initialized) return;
    FrOnFrameEvent(info->flags);
}

void OnRelativeMouse(const EvtDispatchInfo* info, const void* payload) {
    if (!S().initialized || info->size < 4) return;
    FrCursorShow(Word(payload, 0) ? 1 : 0);
}

// Serves several text input events; the type goes along so that the key code can tell them apart.
void OnInput(const EvtDispatchInfo* info, const void* payload) {
    if (S().initialized) FrKeyOnIme(info->type, payload, info->size);
}

void OnKeyDown(const EvtDispatchInfo* info, const void* payload) {
    if (!S().initialized || info->size < sizeof(EvtKeyPayload)) return;
    FrKeyOnDown(Word(payload, 0), Word(payload, 1), Word(payload, 2));
}

void OnKeyUp(const EvtDispatchInfo* info, const void* payload) {
    if (!S().initialized || info->size < sizeof(EvtKeyPayload)) return;
    FrKeyOnUp(Word(payload, 0), Word(payload, 1), Word(payload, 2));
}

void OnChar(const EvtDispatchInfo* info, const void* payload) {
    if (S().initialized) FrKeyOnChar(payload, info->size);
}

void OnPostedChar(const EvtDispatchInfo* info, const void* payload) {
    if (S().initialized) FrKeyOnPostedChar(payload, info->size);
}

// Fills `out` and returns true, or returns false and leaves it unwritten, so callers may read it
// only after true. The bytes are copied as they are: the assertion compares sizes only, so both
// structs must also keep their fields in the same order.
bool Pointer(const EvtDispatchInfo* info, const void* payload, FrPointer* out) {
    if (!S().initialized || info->size < sizeof(EvtMousePayload)) return false;
    static_assert(sizeof(FrPointer) == sizeof(EvtMousePayload));
    std::memcpy(out, payload, sizeof *out);
    return true;
}

void OnButtonDown(const EvtDispatchInfo* info, const void* payload) {
    FrPointer p;
    if (Pointer(info, payload, &p)) FrMouseOnButtonDown(p);
}

void OnButtonUp(const EvtDispatchInfo* info, const void* payload) {
    FrPointer p;
    if (Pointer(info, payload, &p)) FrMouseOnButtonUp(p);
}

void OnMouseMove(const EvtDispatchInfo* info, const void* payload) {
    FrPointer p;
    if (Pointer(info, payload, &p)) FrMouseOnMove(p);
}

void OnMouseRelative(const EvtDispatchInfo* info, const void* payload) {
    FrPointer p;
    // Relative motion counts only while `held` is nonzero; it is tested second because Pointer has
    // to fill p first.
    if (Pointer(info, payload, &p) && p.held) FrMouseOnRelative(p);
}

void OnWheel(const EvtDispatchInfo* info, const void* payload) {
    FrPointer p;
    if (Pointer(info, payload, &p)) FrMouseOnWheel(p);
}

void OnMouseLeave(const EvtDispatchInfo*, const void*) {
    if (S().initialized) FrMouseOnLeave();
}

void OnInputLanguage(const EvtDispatchInfo* info, const void* payload) {
    auto& g = S();
    // Twelve bytes cover the words 0 to 2 read below.
    if (!g.initialized || info->size < 12) return;
    const uint32_t first = Word(payload, 0), next = Word(payload, 2);
    // Runs only while mode value 2 is 0. The block sets it to 1, so later events skip it until
    // something puts it back to 0.
    if (g.device && next == 3 && first == 0 && GrDevGetModeValue(g.device, 0, 2) == 0) {
        GrDevSetModeValue(g.device, 0, 2, 1);
        GrDevSetModeValue(g.device, 0, 5, 0);
    }
    // Passed on even when the language is the same as before; only the notification below depends
    // on a change.
    FrKeyOnIme(info->type, payload, info->size);
    const uint32_t before = g.inputLanguage;
    // Stored before the dispatch, so an event for the same language raised by a receiver is not
    // announced again.
    g.inputLanguage = next;
    if (before != next) {
        FrInputLanguageMsg msg{before, next};
        FrNotifyDispatch(FrNotifyInputLanguage, &msg, nullptr);
    }
}

void OnPosted(const EvtDispatchInfo* info, const void* payload) {
    // This test also keeps the subtraction of the head's size further down from wrapping below
    // zero.
    if (!S().initialized || info->size < sizeof(EvtPostHead)) return;
    EvtPostHead head;
    std::memcpy(&head, payload, sizeof head);
    // Posted events may come from a playback file: the head must not promise more than follows.
    if (head.size > info->size - sizeof head) {
        LogPrintfA(2, "FrOnPostedEvent: posted data of %u bytes holds only %u", head.size,
                   uint32_t(info->size - sizeof head));
        return;
    }
    // The message points into the event's payload instead of copying it: a receiver must copy
    // whatever it wants to keep. Bytes beyond head.size are not announced.
    FrPostedMsg msg{head.code, head.target, head.size, static_cast<const uint8_t*>(payload) + sizeof head};
    FrNotifyDispatch(FrNotifyPosted, &msg, nullptr);
}

void OnWindowSize(const EvtDispatchInfo* info, const void* payload) {
    if (!S().initialized) return;
    ED_ASSERT_MSG(info->size == 8, "Window size event data is not 8 bytes");
    FrOnWindowSize(Word(payload, 0), Word(payload, 1));
}

// One table drives both registering and unregistering, so a handler added to it is also removed at
// shutdown.
struct Hook {
    uint32_t type;
    EvtHandlerProc proc;
};
// In the order the engine registers them.
constexpr Hook kHooks[] = {
    {EvtTypeBeforeRun, &OnTime},        {EvtTypeAfterRun, &OnFrame},
    {EvtTypeChar, &OnChar},            {EvtTypeRelativeMouse, &OnRelativeMouse},
    {EvtTypeCandidateClose, &OnInput},  {EvtTypeCandidateOpen, &OnInput},
    {EvtTypeCandidateChange, &OnInput}, {EvtTypeImeChar, &OnPostedChar},
    {EvtTypeImeState, &OnInputLanguage}, {EvtTypeReading, &OnInput},
    {EvtTypeReadingClose, &OnInput},    {EvtTypeTextSelection, &OnInput},
    {EvtTypeComposition, &OnInput},     {EvtTypeKeyDown, &OnKeyDown},
    {EvtTypeKeyUp, &OnKeyUp},          {EvtTypeButtonDown, &OnButtonDown},
    {EvtTypeMouseLeave, &OnMouseLeave},      {EvtTypeMouseMove, &OnMouseMove},
    {EvtTypeMouseRelative, &OnMouseRelative},   {EvtTypeButtonUp, &OnButtonUp},
    {EvtTypeWheel, &OnWheel},           {EvtTypePost, &OnPosted},
    {EvtTypeWindowSize, &OnWindowSize},
};

}  // namespace

// Starts the engine once; another start needs FrShutdown first. The device may be null only when
// none exists.
void FrInitialize(HGrDevice device) {
    auto& g = S();
    ED_ASSERT_MSG(!g.initialized, "Frame engine initialised twice");
    // Without a back end the client goes on without drawing; a device that exists must be given.
    ED_ASSERT_MSG(device || !GrDevExists(), "FrInitialize without the graphics device");
    if (!device) LogPrintfA(1, "Graphics: no device (the interface runs without drawing)");
    // The input state starts over with each start; the language stays with the fonts.
    g.inputLanguage = 0;
    if (EvtIsPlayback()) FrCaptureStart(device);
    if (device) ED_ASSERT_MSG(GrDevValidate(device), "Failed to validate Gr device");
    g.device = device;
    FrLoopSetDevice(device);
    FrKeyReset();
    FrMouseReset();
    // The key code reaches the mouse code's escape handling through this pointer.
    FrKeyEscapeHook = &FrMouseEscape;
    // Layout spacing follows the line height of font 0.
    FrLayoutLineHeight = [] {
        float h = 0;
        FrFontGet(0, nullptr, &h, nullptr);
        return h;
    };
    // Events delivered from here on are still ignored until the flag is set at the end.
    for (const Hook& hook : kHooks) EvtRegisterHandler(hook.type, hook.proc, 0);
    int32_t width = 0, height = 0;
    EvtGetWindowSize(&width, &height);
    // Both sides must be positive before the casts, as a negative size would become a huge
    // unsigned one. The last argument tells a real window size from the 1024 by 768 fallback.
    if (width > 0 && height > 0) FrLoopSetInitialSize(uint32_t(width), uint32_t(height), true);
    else FrLoopSetInitialSize(1024, 768, false);
    FrCursorSetDevice(device);
    // The engine's own procedures answer no hit test: frames made of them are hit by
    // their rectangles without being asked.
    for (FrameProc proc : {&FrSolidPaintProc, &CtlDefProc, &CtlDefGroupProc, &CtlBtnProc, &CtlImgProc,
                           &CtlTextProc, &CtlImageListProc})
        FrProcIgnoresHitTests(proc);
    FrRootCreate();
    // A recorded session plays back without the player's cursor.
    if (EvtIsPlayback()) FrCursorShow(0);
    g.initialized = true;
}

// Does nothing when the engine is not running, so a second call is harmless. The language is kept
// for a later start.
void FrShutdown() {
    auto& g = S();
    if (!g.initialized) return;
    // Unhooked so that a later start in the same context is not called twice per event.
    for (const Hook& hook : kHooks) EvtUnregisterHandler(hook.type, hook.proc);
    // The frames go first, while the device is still set and FrIsInitialized still answers 1, so
    // code run by their destruction finds the engine up.
    FrRootDestroy();
    FrCacheReset();
    FrFontFlush();
    FrFlushTextureCache();
    FrKeyReset();
    FrMouseReset();
    FrCaptureStop();
    // Forms belong to the frames just destroyed; a later start loads its file again.
    FrFormClear();
    // The device is let go only after the caches and fonts have been emptied.
    FrLoopSetDevice(nullptr);
    FrCursorSetDevice(nullptr);
    g.device = nullptr;
    g.initialized = false;
}

// Swaps the device of a running engine; null leaves it running without one.
void FrSetDevice(HGrDevice device) {
    auto& g = S();
    ED_ASSERT_MSG(g.initialized, "FrSetDevice before FrInitialize");
    g.device = device;
    FrLoopSetDevice(device);
    FrCursorSetDevice(device);
    // The command list binds views only while a device exists.
    FrCacheDiscardCommands();
}

uint32_t FrIsInitialized() { return S().initialized ? 1 : 0; }

// Accepts key codes 0 to 116.
uint32_t FrKeyIsToggled(uint32_t key) {
    ED_ASSERT(key <= 116);
    // The platform keeps a toggle state for Caps Lock only; it refuses every other key.
    if (key != kCapsLock) return 0;
    return EvtIsKeyToggled(key) ? 1 : 0;
}

uint32_t FrMouseButtonIsDown(uint32_t button) {
    ED_ASSERT(button <= 4);
    return EvtIsButtonDown(button) ? 1 : 0;
}

// Bit 0 of the flags limits the call to the notification: the stored language, the layout and the
// nonclient texts stay as they are. Bit 1 is handed to the receivers as 0 or 1. So flags 2 applies
// the language and sends 1, while flags 3 only sends 1.
void FrSetLanguage(uint32_t language, uint32_t flags) {
    if (!(flags & 1)) {
        // Stored before the layout is redone, so that code run by it already reads the new
        // language.
        S().language = language;
        FrReapplyScreenSize();
        FrNonclientRefreshTexts();
    }
    FrLanguageMsg msg{language, (flags >> 1) & 1};
    FrNotifyDispatch(FrNotifyLanguage, &msg, nullptr);
}

uint32_t FrGetLanguage() { return S().language; }

