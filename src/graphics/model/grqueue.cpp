// The render queue: visible parts of each model into the frame's 17 sort lists,
// per device until the scene's commands are submitted; and the back end's reads of
// a model's matrices.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/device/grdev.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/perf/grperf.h"
#include "graphics/view/grview.h"

namespace {

enum : uint32_t {
    kCounterSlots = 1,
    kCounterCulls = 9,  // counted by each cull
    kCounterParts = 10,
    kCounterQueued = 11,
    kCounterTriangles = 12,
    kCounterVertices = 13,
};
constexpr uint32_t kOnlyLast = 0x2;
constexpr uint32_t kLastOrder = 16;

uint32_t g_lastSession = 0;
// Per device id, the models its open queue took (once per queueing).
std::vector<TArray<GrModel*>> g_queuedModels;
// v is the only member, so an array of rows can be handed out as an array of float[N].
template <uint32_t N>
struct Row {
    float v[N];
};
// Scratch shared by all callers: rows returned from these three arrays last only until the next
// call of the same getter.
TArray<Row<4>> g_depthRows{16};
TArray<Row<12>> g_rows3x4{16};
TArray<Row<16>> g_rows4x4{16};

GrModel* ModelById(uint32_t id) { return GrIdFromIdAs<GrModel>(GrIdTypeModel, id); }

}  // namespace

// The open session number per device id; 0 means no queue is open.
TArray<uint32_t> g_grQueueSession;

// Returns a mask of the sort lists that received parts: orders 0 and 16 give 0x10001. sortLists
// needs an entry for each order up to kLastOrder.
uint32_t GrModelQueue(uint32_t deviceId, GrModel* model, uint32_t layerMask, uint32_t flags,
                      TArray<GrModelPart*>* sortLists, uint32_t level) {
    GrModelQueueOpenFast(deviceId);
    if (g_queuedModels.size() <= deviceId) g_queuedModels.resize(deviceId + 1, TArray<GrModel*>(64));
    // Recorded before the layer test, so a model that queues nothing still counts as queued until
    // GrModelUnqueueAll. Queued twice, it is listed twice and counted twice, which keeps the
    // decrements there in balance.
    g_queuedModels[deviceId].Add(model);
    ++model->queuedCount;
    if (!(layerMask & (1u << model->layer))) return 0;
    if (model->dirty || !model->dynamicParts.Empty()) GrModelCombine(model);

    ED_ASSERT(model->view != nullptr);
    const GrViewRecord* view = model->view;
    const uint32_t viewId = view->Id();
    const GrModelMaterialOps* ops = GrModelMaterialOpsGet();

    const uint32_t countsEpoch = GrGeosetCountsEpoch();
    // Read after the combine above, so the stamp belongs to the bounds that the loop culls
    // against.
    const uint64_t viewStamp = view->cullStamp, boundsStamp = model->boundsStamp;
    uint32_t queued = 0, filled = 0;
    for (GrModelPart& p : model->parts) {
        if (!p.enabled || !ops->isReady(p.material)) continue;
        float distance = 0;
        if (p.culledView == viewStamp && p.culledBounds == boundsStamp) {
            // Neither the view nor the bounds changed since the last cull: its answer holds.
            GrPerfAdd(kCounterCulls, 1);
            if (!p.culledVisible) continue;
            distance = p.culledDistance;
        } else {
            uint32_t id, clipCount;
            const Plane *planes, *clipPlanes;
            float depth;
            GrViewGetCullData(view, &id, &planes, &depth, &clipCount, &clipPlanes);
            // The answer is stored even when the part is culled, and before the sort order test,
            // so a second pass with the other flag value can reuse it while both stamps hold.
            p.culledVisible = GrBoundCullView(&p.bound, planes, depth, clipCount, clipPlanes, &distance);
            p.culledDistance = distance;
            p.culledView = viewStamp;
            p.culledBounds = boundsStamp;
            if (!p.culledVisible) continue;
        }
        // Negative distances and NaN become 0. The stored culledDistance stays raw, so the cached
        // path needs this line too.
        if (!(distance >= 0)) distance = 0;
        // With kOnlyLast set only parts of order 16 pass; without it only the others do. Drawing
        // everything takes two calls.
        if (((flags & kOnlyLast) != 0) != (p.sortOrder == kLastOrder)) continue;
        uint32_t triangles, vertices;
        if (p.geoset) {
            // The geoset is read again only when the epoch has moved. GrModelRefill fills these
            // three fields itself, so its draw skips the read.
            if (p.countsEpoch != countsEpoch) {
                p.triangles = GrGeosetIndexCount(p.geoset) / 3;
                p.vertices = GrGeosetVertexCount(p.geoset);
                p.countsEpoch = countsEpoch;
            }
            triangles = p.triangles;
            vertices = p.vertices;
        } else {
            const uint32_t indices = p.dynaset->IndexCount();
            vertices = p.dynaset->VertexCount();
            // Without indices the vertices count as a plain triangle list: 36 vertices and no
            // indices give 12 triangles.
            triangles = (indices ? indices : vertices) / 3;
        }
        if (!triangles) continue;
        ED_ASSERT(vertices != 0);
        // The lists hold pointers to parts, so the draw state is written into the part itself:
        // queueing it again overwrites these values for the earlier entry too. No reference to the
        // light zone is taken here.
        p.distance = distance;
        p.viewId = viewId;
        p.lightZone = model->lightZone;
        ED_ASSERT(p.sortOrder <= kLastOrder);
        sortLists[p.sortOrder].Add(&p);
        filled |= 1u << p.sortOrder;
        // Looked up only once a part is really queued, then kept in level for the parts after it.
        if (level == GrIdNone) level = GrDevGetDetailLevel(deviceId);
        ops->markTexturesWanted(p.material, deviceId, level, distance);
        GrPerfAdd(kCounterTriangles, triangles);
        GrPerfAdd(kCounterVertices, vertices);
        ++queued;
    }
    GrPerfAdd(kCounterParts, model->parts.Count());
    GrPerfAdd(kCounterQueued, queued);
    GrPerfAdd(kCounterSlots, model->slotMap.Count() + model->texTransforms.Count());
    return filled;
}

// Calling this again while the queue is open returns the same number; a new one is given only
// after GrModelUnqueueAll has set the entry to 0.
uint32_t GrModelQueueOpen(uint32_t deviceId) {
    if (deviceId < g_grQueueSession.Count() && g_grQueueSession.Data()[deviceId])
        return g_grQueueSession.Data()[deviceId];
    // New entries must start at 0, because any other value is taken below as an open session.
    if (g_grQueueSession.Count() <= deviceId) g_grQueueSession.SetCount(deviceId + 1, true);
    uint32_t& session = g_grQueueSession[deviceId];
    if (!session) {
        // After 0xFFFFFFFF the first increment wraps to 0 and the second moves on to 1.
        if (!++g_lastSession) ++g_lastSession;  // 0 marks an empty queue
        session = g_lastSession;
    }
    return session;
}

void GrModelUnqueueAll(uint32_t deviceId) {
    // The two tables grow separately, so each has its own range check.
    if (deviceId < g_grQueueSession.Count()) g_grQueueSession[deviceId] = 0;
    if (deviceId >= g_queuedModels.size()) return;
    TArray<GrModel*>& models = g_queuedModels[deviceId];
    for (GrModel* m : models) {
        ED_ASSERT(m->queuedCount != 0);
        --m->queuedCount;
    }
    // Without this the next call would decrement the same models again.
    models.Truncate(0);
}

uint32_t GrModelDdiGetDebugId(uint32_t modelId) { return ModelById(modelId)->debugId; }

void GrModelDdiGetDepthRows(uint32_t viewId, uint32_t modelId, uint32_t part, const float (**rows)[4]) {
    const auto* view = GrIdFromIdAs<GrViewRecord>(GrIdTypeView, viewId);
    uint32_t count;
    const GrMatrix* groups = GrModelGetPartMatrices(ModelById(modelId), part, &count);
    const GrMatrix& p = view->projection;
    const GrMatrix& v = view->view;
    float w[4];
    // Row 2 of projection times view. The view's fourth row is taken as 0 0 0 1, so the
    // projection's own offset is added to w[3] alone.
    for (int j = 0; j < 4; ++j) w[j] = p.m[2][0] * v.m[0][j] + p.m[2][1] * v.m[1][j] + p.m[2][2] * v.m[2][j];
    w[3] += p.m[2][3];
    g_depthRows.Truncate(0);
    for (uint32_t g = 0; g < count; ++g) {
        float* row = g_depthRows.AddSpace(1)->v;
        const GrMatrix& m = groups[g];
        // The same product with each group matrix. With w = (0, 0, 1, 0) and a group that moves z
        // by 5, the row is (0, 0, 1, 5), so a point at z = 2 gets 7.
        for (int j = 0; j < 4; ++j) row[j] = w[0] * m.m[0][j] + w[1] * m.m[1][j] + w[2] * m.m[2][j];
        row[3] += w[3];
    }
    *rows = reinterpret_cast<const float(*)[4]>(g_depthRows.Data());
}

void GrModelDdiGetPartMatrices(uint32_t modelId, uint32_t part, const GrMatrix** matrices) {
    uint32_t count;
    *matrices = GrModelGetPartMatrices(ModelById(modelId), part, &count);
}

void GrModelDdiGetPartMatrices3x4(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[12]) {
    const GrMatrix* groups = GrModelGetPartMatrices(ModelById(modelId), part, count);
    g_rows3x4.Truncate(0);
    // Copies the twelve floats of each matrix and leaves its flags behind.
    for (uint32_t g = 0; g < *count; ++g) std::memcpy(g_rows3x4.AddSpace(1)->v, groups[g].m, sizeof(float[12]));
    *matrices = reinterpret_cast<const float(*)[12]>(g_rows3x4.Data());
}

void GrModelDdiGetPartMatrices4x4(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[16]) {
    const GrMatrix* groups = GrModelGetPartMatrices(ModelById(modelId), part, count);
    g_rows4x4.Truncate(0);
    for (uint32_t g = 0; g < *count; ++g) GrMatrixToDevice(g_rows4x4.AddSpace(1)->v, &groups[g]);
    *matrices = reinterpret_cast<const float(*)[16]>(g_rows4x4.Data());
}

void GrModelDdiGetBumpMatrices(uint32_t modelId, uint32_t n, const uint32_t* codes, float (*rows)[4]) {
    const GrModel* m = ModelById(modelId);
    for (uint32_t i = 0; i < n; ++i) {
        // This code leaves the caller's row untouched. Otherwise the low byte is the index: 0x203
        // selects matrix 3.
        if (codes[i] == 0xFFFFFFFF) continue;
        const uint32_t k = codes[i] & 0xFF;
        ED_ASSERT(k < m->bumpMatrices.Count());
        const GrMatrix& b = m->bumpMatrices[k];
        // The upper 2x2 goes out column by column: m00, m10, m01, m11.
        rows[i][0] = b.m[0][0];
        rows[i][1] = b.m[1][0];
        rows[i][2] = b.m[0][1];
        rows[i][3] = b.m[1][1];
    }
}

void GrModelDdiGetTexTransforms(uint32_t modelId, uint32_t n, const uint32_t* codes, const uint32_t* full,
                                float (*matrices)[16]) {
    const GrModel* m = ModelById(modelId);
    for (uint32_t i = 0; i < n; ++i) {
        if (codes[i] == 0xFFFFFFFF) continue;
        const uint32_t k = codes[i] & 0xFF;
        ED_ASSERT(k < m->texTransforms.Count());
        // full[i] chooses the general conversion over the 2D texture one; skipped codes leave
        // matrices[i] as it was.
        if (full[i]) GrMatrixToDevice(matrices[i], &m->texTransforms[k]);
        else GrMatrixToDeviceTexture2d(matrices[i], &m->texTransforms[k]);
    }
}
