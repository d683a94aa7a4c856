// The object of a plain frame procedure of the skill controls, kept in its handler's
// parameter slot from the create message (9) to the destroy message (11).
#pragma once

#include "base/core/edassert.h"
#include "frame/api/frapi.h"

template <class T>
T* GmSkSelf(const FrameMsg* msg) {
    return msg->param ? static_cast<T*>(*msg->param) : nullptr;
}
// Keeps a new object in the slot and answers it; the create message always has one.
template <class T>
T* GmSkKeep(const FrameMsg* msg, T* object) {
    ED_ASSERT_MSG(msg->param, "a skill control created without a parameter slot");
    *msg->param = object;
    return object;
}
template <class T>
void GmSkFree(const FrameMsg* msg) {
    if (!msg->param) return;
    delete static_cast<T*>(*msg->param);
    *msg->param = nullptr;
}
