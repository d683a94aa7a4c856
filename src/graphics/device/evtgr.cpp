/*
 * Holds one duplicated device handle between attach and release. Both ends assert on the slot, so
 * the two calls must alternate.
 */
#include "graphics/device/evtgr.h"

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "platform/event/evt.h"

namespace {

HGrDevice g_device = nullptr;

}  // namespace

void EvtGrAttach(EvtContext*, HGrDevice device) {
    ED_ASSERT(device);
    ED_ASSERT(!g_device);
    // The slot's own duplicate stays open until EvtGrRelease, independent of the caller's handle.
    g_device = HandleDuplicate(device);
    EvtSetDestroyHook(&EvtGrRelease);
    if (!GrDevValidate(device)) EdAssert("Failed to validate Gr device", ED_FILE, __LINE__);
}

void EvtGrRelease(EvtContext*) {
    ED_ASSERT(g_device);
    HandleClose(g_device);
    g_device = nullptr;
}

bool EvtGrAttached() { return g_device != nullptr; }
