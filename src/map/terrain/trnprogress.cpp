/*
 * Cuts a step's share to what its parent range has left: with base 0.8 in 0 to 1, weight 0.5
 * becomes 0.2.
 */
#include "map/terrain/trnprogress.h"

#include <algorithm>

#include "base/core/edassert.h"

void TrnProgressPush(MsProgress* p, float weight) {
    ED_ASSERT(weight <= 1.0f);
    const MsProgressRange top = MsProgressTop(p);
    const float length = top.end - top.start;
    float share = weight;
    if (length > 0) share = std::clamp((top.end - p->base) / length, 0.0f, weight);
    MsProgressPushShare(p, share);
}
