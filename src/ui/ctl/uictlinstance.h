// Binds one object of a game window or game control class to one frame for the life
// of that frame: UiCtlInstanceProc<T> makes the object when the procedure is attached
// (message 9), turns the engine's messages into calls of its virtual handlers (each
// empty by default) and then always passes them on to the lower handler, and frees it
// after message 11. A class may consume messages of its own (control messages from
// 64, window commands 0x20000000 + n, game notifications 0x10000000 + n) by declaring
// IsOwnMessage and OnOwnMessage. A handler may destroy its own frame (FrameDestroy,
// FrameClose) from any message: the object then outlives the detach until the
// outermost of its dispatches returns, so its members stay usable meanwhile.
// Game thread only.
#pragma once
#include <cstdint>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "frame/api/frapi.h"

class UiCtlInstance {
public:
    FrameId frameId = 0;

    // Handlers in slot order; arguments are the message's argument (param) or its out
    // pointer (out). Results are ignored.
    virtual void OnFrameBegin(const void* /*param*/) {}
    virtual void OnTimeStep(const void* /*param*/) {}
    virtual void OnPaint(const void* /*param*/) {}
    virtual void OnChar(const void* /*param*/) {}
    virtual void OnCloseQuery(uint32_t* /*veto*/) {}
    virtual void OnUpdateLayers(const void* /*param*/) {}
    virtual void OnCreate(void* /*param*/) {}
    virtual void OnDestroy() {}
    virtual void OnEnableChanged(const void* /*param*/) {}
    virtual void OnGetMargins(float* /*margins*/) {}
    virtual void OnKeyDown(const void* /*param*/) {}
    virtual void OnKeyMapChanged() {}
    virtual void OnLanguageChanged(const void* /*param*/) {}
    virtual void OnMouseDown(const void* /*param*/) {}
    virtual void OnHoverChanged(const void* /*param*/) {}
    virtual void OnMouseMove(const void* /*param*/) {}
    virtual void OnMouseUp(const void* /*param*/) {}
    virtual void OnEventData(const void* /*param*/) {}
    virtual void OnChildNotify(const FrameNotifyRecord* /*param*/) {}
    virtual void OnNotify(const FrameNotifyRecord* /*param*/, void* /*out*/) {}
    virtual void OnMoved(const void* /*param*/) {}
    virtual void OnUpdate(const void* /*param*/) {}
    virtual void OnCacheDraw(const void* /*param*/) {}
    virtual void OnShowChanged(const void* /*param*/) {}
    virtual void OnSizeChanged(const void* /*param*/) {}
    virtual void OnMeasure(const void* /*param*/) {}
    virtual void OnTextDecoded(const void* /*param*/) {}
    virtual void OnTimer(const void* /*param*/) {}

    // Own messages: a class that has any hides these two with its own.
    static bool IsOwnMessage(uint32_t /*id*/) { return false; }
    void OnOwnMessage(uint32_t /*id*/, void* /*param*/, void* /*out*/) {}

protected:
    UiCtlInstance() = default;
    ~UiCtlInstance() = default;

private:
    template <class T>
    friend uint32_t UiCtlInstanceProc(const FrameMsg* msg, void* param, void* out);
    template <class T>
    friend void UiCtlInstanceLeave(T* object);
    // Dispatches of this object under way, and whether its frame let go of it meanwhile.
    uint32_t uiCtlDepth_ = 0;
    bool uiCtlDetached_ = false;
};

// Calls the object's handler for the message, then FrameCallBase.
uint32_t UiCtlInstanceDispatch(UiCtlInstance* instance, const FrameMsg* msg, void* param, void* out);

// The object in the message's parameter slot; slot and object are asserted.
template <class T>
T* UiCtlInstanceGet(const FrameMsg* msg) {
    ED_ASSERT_MSG(msg->param, "UiCtlInstance: no parameter slot");
    ED_ASSERT_MSG(*msg->param, "UiCtlInstance: no object in the slot");
    return static_cast<T*>(static_cast<UiCtlInstance*>(*msg->param));
}

// Frees an object whose frame let go of it once no dispatch of it is under way.
template <class T>
void UiCtlInstanceLeave(T* object) {
    if (--object->uiCtlDepth_ != 0 || !object->uiCtlDetached_) return;
    object->T::~T();  // the exact class: never dispatched
    MemFree(object);
}

template <class T>
uint32_t UiCtlInstanceProc(const FrameMsg* msg, void* param, void* out) {
    const uint32_t id = msg->msg;
    if (id >= FrameMsgFirstUser && T::IsOwnMessage(id)) {
        T* object = UiCtlInstanceGet<T>(msg);
        ++object->uiCtlDepth_;
        object->OnOwnMessage(id, param, out);
        UiCtlInstanceLeave(object);
        return 0;
    }
    if (id == FrameMsgAttach) {
        ED_ASSERT_MSG(msg->param && !*msg->param, "UiCtlInstance: object already attached");
        void* block = MEM_ALLOC(sizeof(T), 0);
        T* object = new (block) T();
        *msg->param = static_cast<UiCtlInstance*>(object);
        ED_ASSERT_MSG(*msg->param, "UiCtlInstance: no object in the slot");
        object->frameId = msg->frame;
    }
    if (!msg->param || !*msg->param) return 0;
    T* object = static_cast<T*>(static_cast<UiCtlInstance*>(*msg->param));
    // The slot is read only now: a handler may push handlers (moving the frame's
    // table) or destroy the frame, and the object may go on running after either.
    ++object->uiCtlDepth_;
    if (id == FrameMsgDetach) {
        const uint32_t result = UiCtlInstanceDispatch(object, msg, param, out);
        ED_ASSERT_MSG(*msg->param == object, "UiCtlInstance: no object in the slot");
        *msg->param = nullptr;
        object->uiCtlDetached_ = true;
        UiCtlInstanceLeave(object);
        return result;
    }
    const uint32_t result = UiCtlInstanceDispatch(object, msg, param, out);
    UiCtlInstanceLeave(object);
    return result;
}
