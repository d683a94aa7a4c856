/*
 * Turns nested shares of work into one fraction: a push opens a range at the base, and its pop
 * moves the base to that range's end.
 */
#include "map/progress/msprogress.h"

#include "base/core/edassert.h"

void MsProgressInit(MsProgress* p, MsProgressCallback callback, uint32_t userData, float start, float end) {
    ED_ASSERT(p);
    p->callback = callback;
    p->userData = userData;
    p->current = p->base = p->lastReported = start;
    p->ranges.Truncate(0);
    p->ranges.Add({start, end});
}

void MsProgressPushShare(MsProgress* p, float share) {
    ED_ASSERT(p && share <= 1.0f && !p->ranges.Empty());
    const MsProgressRange top = *p->ranges.Last();
    // From a base of 0 in 0..1, a share of 0.1 gives 0..0.1; after its pop the next push starts at
    // 0.1.
    p->ranges.Add({p->base, p->base + share * (top.end - top.start)});
}

void MsProgressPop(MsProgress* p) {
    ED_ASSERT(p && p->ranges.Count() >= 2);
    const MsProgressRange top = p->ranges.Pop();
    p->current = p->base = top.end;
    MsProgressNotify(p);
}

void MsProgressNotify(MsProgress* p) {
    ED_ASSERT(p);
    p->lastReported = p->current;
    if (p->callback) p->callback(0, p->userData, p->current);
}

MsProgressRange MsProgressTop(const MsProgress* p) {
    ED_ASSERT(p && !p->ranges.Empty());
    return *p->ranges.Last();
}
