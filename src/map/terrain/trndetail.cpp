/*
 * Turns the eye's distance from a chunk into a detail level from 0 to 3 and tells the caller how
 * much of the chunk to redo. One process-wide scale, kept as a reciprocal, multiplies the
 * distance; a new scale reaches a chunk when TrnChooseDetail next runs for it, hence the revisit
 * flag.
 */
#include "map/terrain/trndetail.h"

#include <algorithm>
#include <cmath>

#include "base/geom/math.h"
#include "map/terrain/terrain.h"

namespace {
float g_lodScale = 1.0f;
}

void TrnSetLodScale(Terrain* t, float scale) {
    // NaN counts as the smallest scale, like anything below 0.1.
    g_lodScale = FloatRecipTable(scale > 0.1f ? std::min(scale, 1e30f) : 0.1f);
    if (t) t->update.flags |= TrnUpdateFlagRevisit;
}

float TrnLodScale() { return g_lodScale; }

uint32_t TrnChooseDetail(TrnChunk* c, const Terrain* t, float ex, float ey) {
    const float x = c->originX, y = c->originY;
    const float dx = ex < x ? x - ex : ex > x + TrnChunkSize ? ex - (x + TrnChunkSize) : 0.0f;
    const float dy = ey < y - TrnChunkSize ? (y - TrnChunkSize) - ey : ey > y ? ey - y : 0.0f;
    const float d = std::max(dx, dy) * g_lodScale;
    c->distance = d;
    const int32_t p = t->tex.detail;
    const float threshold = p < 2 ? 1535.6929f : 3071.6929f;
    int32_t level = 0;
    if (d != 0.0f) {
        // The factor is 1 / 3072. With detail 2, d = 5000 gives 1928 / 3072 = 0.63, so level 1;
        // with detail 1 it gives 3464 / 3072 = 1.13, so level 2.
        const float steps = std::ceil(std::max(d - threshold, 0.0f) * 0.00032552084f);
        level = steps >= 3.0f ? 3 : static_cast<int32_t>(steps);  // NaN eyes land on 0
    }
    const int32_t previous = c->targetLevel;
    c->targetLevel = level;
    const bool wasNear = c->flags & TrnChunkFlagNear;
    constexpr uint32_t kNearBits = TrnChunkFlagNear | TrnChunkFlagHiDetail | TrnChunkFlagNearPending;
    // From detail 2 up, crossing the near boundary returns 1, ahead of a mere level change.
    if (p >= 2) {
        if (level == 0) {
            if (!(c->flags & TrnChunkFlagHiDetail)) c->flags |= TrnChunkFlagNearPending;
            c->flags |= TrnChunkFlagNear | TrnChunkFlagHiDetail;
            return wasNear ? 0 : 1;
        }
        c->flags &= ~kNearBits;
        return wasNear ? 1 : level != previous ? 2 : 0;
    }
    if (level == 0) {
        c->flags = (c->flags & ~(TrnChunkFlagHiDetail | TrnChunkFlagNearPending)) | TrnChunkFlagNear;
    } else {
        c->flags &= ~kNearBits;
    }
    return level != previous ? 2 : 0;
}
