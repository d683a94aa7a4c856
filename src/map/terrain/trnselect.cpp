/*
 * Chooses how finely a chunk is drawn for the eye and queues the chunks that must be decimated
 * again. TrnPredecimate drives it: it saves the current box as the previous one, lets Select walk
 * the quadtree with a metric blended from the chunk's corners, and compares the two boxes. Changed
 * sides decide which neighbours are queued as well, and the in-decimate flag keeps a chunk from
 * being listed twice. Forced edge items must be worked off before a chunk is selected again.
 */
#include "map/terrain/trnselect.h"

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "map/terrain/trnbox.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnlayers.h"
#include "map/terrain/trnlod.h"

namespace {
constexpr uint32_t kMaxGain = 6;       // a split that improves the error by no more is not worth it
constexpr uint32_t kRoughError = 40;   // a node this rough is split one step below the eye's choice

void Enqueue(TrnChunk* c, TArray<TrnChunkPair>* decimate) {
    c->flags |= TrnChunkFlagInDecimate;
    decimate->Add({c->x, c->y});
}

// The size at which node k (size s) should be drawn; below s means split it.
uint32_t WantedSize(const TrnChunk* c, uint32_t k, uint32_t s, float metric) {
    const float scaled = 0.6666667f * metric;
    // NaN and huge metrics ask for the coarsest size.
    const uint32_t e = scaled < 64.0f ? (scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0) : 64;
    // The largest power of two up to 2e + 1, then at most s. A metric of 5 scales to 3.33, so e is
    // 3 and the size 4; e 0 gives single cells.
    uint32_t f = 1;
    while (f * 2 <= 2 * e + 1) f *= 2;
    f = f < s ? f : s;
    // Goes down the first children to a node of size f; the loop below climbs back while the
    // coarser parent is nearly as good.
    uint32_t q = k;
    for (uint32_t size = s; size > f; size /= 2) q = 4 * q + 1;
    while (f < s) {
        const uint32_t p = (q - 1) / 4;
        bool smooth = true;
        for (uint32_t child = 4 * p + 1; child <= 4 * p + 4 && smooth; ++child) {
            const uint32_t childError = f == 1 ? 0 : c->nodeErrors[child];
            // The subtraction is unsigned, so a child rougher than its parent wraps to a huge
            // value and stops the climb. Parent 10 with children 4, 5, 6, 7 differs by at most 6
            // and climbs.
            smooth = static_cast<uint32_t>(c->nodeErrors[p] - childError) <= kMaxGain;
        }
        if (!smooth) break;
        f *= 2;
        q = p;
    }
    if (f == s && c->nodeErrors[k] > kRoughError) f /= 2;
    return f;
}

// Returns the chunk sides (TrnEdge* bits) whose nodes changed against the previous box.
uint32_t Select(TrnChunk* c, const float eye[3]) {
    const TrnLodTables& lod = TrnLod();
    TrnChunkBox* current = &c->boxes[0];
    const TrnChunkBox* previous = &c->boxes[1];
    float metrics[4];
    TrnChunkCornerMetrics(c, eye, metrics);
    TrnChunkBoxClear(current);
    uint32_t sides = 0;
    uint16_t stack[TrnSplitNodeCount];
    uint32_t top = 0;
    stack[top++] = 0;
    while (top) {
        const uint32_t k = stack[--top];
        const TrnLodNode& node = lod.nodes[k];
        ED_ASSERT(node.size >= 2);
        const uint32_t f = WantedSize(c, k, node.size, TrnNodeMetric(metrics, k));
        if (f >= node.size) {
            if (TrnChunkBoxIsSplit(previous, k)) sides |= node.edges;
            continue;
        }
        if (TrnChunkBoxIsSplit(current, k)) continue;
        TrnChunkBoxSplit(current, k);
        if (!TrnChunkBoxIsSplit(previous, k)) sides |= node.edges;
        // Children of a size-2 node are single cells, which the assertion above does not accept.
        if (node.size > 2)
            for (uint32_t child = 4 * k + 1; child <= 4 * k + 4; ++child) stack[top++] = static_cast<uint16_t>(child);
    }
    return sides;
}
}  // namespace

float TrnEyeMetric(const float eye[3], float x, float y, float h) {
    const float dx = eye[0] - x, dy = eye[1] - y, dz = eye[2] - h;
    const float sq = dx * dx + dy * dy + dz * dz;
    const float d = sq > 1e-30f ? FloatSqrtTable(sq) : 0.0f;  // the table takes positive normal floats only
    // The fourth power of the distance is slight near the eye and takes over far off: at scale 1,
    // 10000 gives about 11000 / 5000 = 2.2 and 20000 about 36000 / 5000 = 7.2.
    return (d + 1e-13f * (sq * sq)) * FloatRecipTable(5000.0f * TrnLodScale());
}

void TrnChunkCornerMetrics(const TrnChunk* c, const float eye[3], float metrics[4]) {
    const float x = c->originX, y = c->originY;
    metrics[0] = TrnEyeMetric(eye, x, y, c->corners[0]);
    metrics[1] = TrnEyeMetric(eye, x + TrnChunkSize, y, c->corners[1]);
    metrics[2] = TrnEyeMetric(eye, x, y - TrnChunkSize, c->corners[2]);
    metrics[3] = TrnEyeMetric(eye, x + TrnChunkSize, y - TrnChunkSize, c->corners[3]);
}

float TrnNodeMetric(const float m[4], uint32_t node) {
    const TrnLodNode& n = TrnLod().nodes[node];
    // With corner metrics 1, 3, 2, 4 a node at (16, 8) blends to 2 along the top, 3 along the
    // bottom and 2.25 between them.
    const float u = n.x / 32.0f, v = n.y / 32.0f;
    const float m0 = m[0] + u * (m[1] - m[0]);
    const float m1 = m[2] + u * (m[3] - m[2]);
    return m0 + v * (m1 - m0);
}

void TrnPredecimate(TrnChunk* c, const float eye[3], TArray<TrnChunkPair>* decimate) {
    TrnChunkBox* current = &c->boxes[0];
    TrnChunkBox* previous = &c->boxes[1];
    // Must come before Reset or Select rewrites the current box, or there would be no old
    // selection to compare with.
    TrnChunkBoxCopy(previous, current);
    bool changed;
    uint32_t sides;
    if (c->flags & TrnChunkFlagNear) {
        TrnChunkBoxReset(current);
        changed = current->signature != previous->signature;
        sides = changed ? 15 : 0;
    } else {
        sides = Select(c, eye);
        changed = current->leafCount != previous->leafCount || current->signature != previous->signature;
    }
    ED_ASSERT_MSG(c->pendingForced == 0, "Edge items still pending at selection\n");
    if (c->flags & TrnChunkFlagNewGeoset) {
        changed = true;
        c->flags &= ~TrnChunkFlagNewGeoset;
    }
    if (c->flags & TrnChunkFlagFresh) sides = 15;
    if (changed) {
        // Readers of c->box, such as the drawn-altitude query, go on seeing the old selection
        // while the chunk waits in the list.
        c->box = previous;
        if (!(c->flags & TrnChunkFlagInDecimate)) Enqueue(c, decimate);
    } else {
        TrnChunkBoxCopy(current, previous);
    }
    static constexpr uint32_t kSideBits[4] = {TrnEdgeLeft, TrnEdgeRight, TrnEdgeTop, TrnEdgeBottom};
    for (uint32_t s = 0; s < 4; ++s) {
        TrnChunk* n = c->neighbours[s];
        if ((sides & kSideBits[s]) && n && (n->flags & TrnChunkFlagBuilt) && !(n->flags & TrnChunkFlagInDecimate))
            Enqueue(n, decimate);
    }
}
