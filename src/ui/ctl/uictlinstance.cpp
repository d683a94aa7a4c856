/*
 * Translates a numeric frame message into a virtual call on the bound object and then hands the
 * message to the base handler. The id indexes a byte table that yields a case, and CallHandler
 * switches on that case to cast the arguments and pick the method. The object's lifetime is
 * managed by the caller, UiCtlInstanceProc, which counts dispatches around this call.
 */
#include "ui/ctl/uictlinstance.h"

namespace {

// The dispatcher's cases: one per handler and one without.
enum Case : uint8_t {
    // Must stay 0: table elements without an initialiser become 0 and so mean no handler.
    kNone,
    kFrameBegin, kTimeStep, kPaint, kChar, kCloseQuery, kUpdateLayers, kCreate, kDestroy,
    kEnableChanged, kGetMargins, kKeyDown, kKeyMapChanged, kLanguageChanged, kMouseDown,
    kHoverChanged, kMouseMove, kMouseUp, kEventData, kChildNotify, kNotify, kMoved, kUpdate,
    kCacheDraw, kShowChanged, kSizeChanged, kMeasure, kTextDecoded, kTimer,
};

// Message ids 1..61 to their case; index 0 is id 1.
constexpr uint8_t kCases[61] = {
    kPaint, kNone, kChar, kNone, kNone, kNone, kCloseQuery, kUpdateLayers, kCreate, kNone,   // 1-10
    kDestroy, kEnableChanged, kGetMargins, kNone, kNone, kNone, kNone, kNone, kNone, kNone,  // 11-20
    kNone, kNone, kNone, kKeyDown, kNone, kNone, kNone, kMouseDown, kHoverChanged, kNone,   // 21-30
    kNone, kNone, kNone, kNone, kNone, kMouseMove, kNone, kMouseUp, kNone, kChildNotify,    // 31-40
    kNotify, kMoved, kCacheDraw, kShowChanged, kSizeChanged, kMeasure, kNone, kTextDecoded,  // 41-48
    kTimer, kNone, kNone, kNone, kNone, kFrameBegin, kTimeStep, kNone, kKeyMapChanged,       // 49-57
    kLanguageChanged, kNone, kEventData, kUpdate,                                           // 58-61
};
// The size alone does not prove the rows right. An entry left out would still compile, shifting
// the ids after it by one and leaving the last at kNone. For a check, id 40 is index 39, the end
// of the fourth row, kChildNotify.
static_assert(sizeof(kCases) == 61);

// Close query and margins answer through the out pointer and so receive it instead of the
// argument; notify receives both. Pointers are passed on unchecked, so a handler sees whatever the
// sender gave, null included.
void CallHandler(UiCtlInstance* o, uint8_t which, void* p, void* out) {
    switch (which) {
        case kFrameBegin: o->OnFrameBegin(p); break;
        case kTimeStep: o->OnTimeStep(p); break;
        case kPaint: o->OnPaint(p); break;
        case kChar: o->OnChar(p); break;
        case kCloseQuery: o->OnCloseQuery(static_cast<uint32_t*>(out)); break;
        case kUpdateLayers: o->OnUpdateLayers(p); break;
        case kCreate: o->OnCreate(p); break;
        case kDestroy: o->OnDestroy(); break;
        case kEnableChanged: o->OnEnableChanged(p); break;
        case kGetMargins: o->OnGetMargins(static_cast<float*>(out)); break;
        case kKeyDown: o->OnKeyDown(p); break;
        case kKeyMapChanged: o->OnKeyMapChanged(); break;
        case kLanguageChanged: o->OnLanguageChanged(p); break;
        case kMouseDown: o->OnMouseDown(p); break;
        case kHoverChanged: o->OnHoverChanged(p); break;
        case kMouseMove: o->OnMouseMove(p); break;
        case kMouseUp: o->OnMouseUp(p); break;
        case kEventData: o->OnEventData(p); break;
        case kChildNotify: o->OnChildNotify(static_cast<const FrameNotifyRecord*>(p)); break;
        case kNotify: o->OnNotify(static_cast<const FrameNotifyRecord*>(p), out); break;
        case kMoved: o->OnMoved(p); break;
        case kUpdate: o->OnUpdate(p); break;
        case kCacheDraw: o->OnCacheDraw(p); break;
        case kShowChanged: o->OnShowChanged(p); break;
        case kSizeChanged: o->OnSizeChanged(p); break;
        case kMeasure: o->OnMeasure(p); break;
        case kTextDecoded: o->OnTextDecoded(p); break;
        case kTimer: o->OnTimer(p); break;
        default: break;
    }
}

}  // namespace

uint32_t UiCtlInstanceDispatch(UiCtlInstance* instance, const FrameMsg* msg, void* param, void* out) {
    const uint32_t id = msg->msg;
    // The lower bound matters as much as the upper: id 0 would wrap to a huge index.
    if (id >= 1 && id <= 61) CallHandler(instance, kCases[id - 1], param, out);
    // Reached even if the handler destroyed its frame. The object is not touched after
    // CallHandler, and the result returned is the base handler's alone.
    return FrameCallBase(msg, param, out);
}
