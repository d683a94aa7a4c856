// The object of a plain frame procedure of the skill controls, kept in its handler's
// parameter slot from the create message (9) to the destroy message (11).
#pragma once

#include "base/containers/array.h"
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

// Objects of a kind made and let go by the thousand (a list's entries and their icons):
// those let go wait for the next ones instead of going back to the heap. The owner makes
// a returned one as new, keeping what it may reuse. Made once and never destroyed, so
// that frames destroyed at exit may still give theirs back.
template <class T>
class TGmSkSpares {
public:
    static TGmSkSpares& Get() {
        static auto* spares = new TGmSkSpares;
        return *spares;
    }
    T* Take() { return spare_.Empty() ? new T : spare_.Pop(); }
    void Give(T* t) {
        if (spare_.Count() < kKept)
            spare_.Add(t);
        else
            delete t;
    }

private:
    TGmSkSpares() = default;
    static constexpr uint32_t kKept = 4096;
    TArray<T*> spare_{64};
};
