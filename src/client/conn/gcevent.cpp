/*
 * Wraps a code, a target and optional bytes into a post to one process-wide context, and unpacks
 * such a post again on the receiving side. The atomic context pointer doubles as the on/off
 * switch: while it is null, posts are dropped with answer 0.
 */
#include "client/conn/gcevent.h"

#include <atomic>
#include <cstring>

#include "platform/event/evt.h"

namespace {

std::atomic<EvtContext*> g_context{nullptr};

}  // namespace

void GcEventSetContext(EvtContext* context) { g_context.store(context); }

EvtContext* GcEventContext() { return g_context.load(); }

uint32_t GcPostEvent(uint32_t code, uint32_t target, const void* data, uint32_t size) {
    // Loaded once, so a clear on another thread cannot turn the pointer null between the check and
    // the post.
    EvtContext* context = g_context.load();
    if (!context) return 0;
    return EvtPost(context, target, EvtMessage{code, size ? data : nullptr, size});
}

bool GcEventRead(const EvtDispatchInfo* info, const void* payload, GcEventView* out) {
    if (!info || info->type != EvtTypePost || info->size < sizeof(EvtPostHead) || !payload) return false;
    EvtPostHead head;
    std::memcpy(&head, payload, sizeof head);
    // info->size counts head and data together, so the head must name exactly the remainder; the
    // size test above keeps the subtraction from wrapping.
    if (head.size != info->size - sizeof head) return false;
    out->code = head.code;
    out->target = head.target;
    out->size = head.size;
    out->data = static_cast<const uint8_t*>(payload) + sizeof head;
    return true;
}
