// The model object, its parts and its combiner, shared by the model module's files,
// the draw batches and tests.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/geom/grbound.h"
#include "graphics/id/grid.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grmatrix.h"

class CGrDynamic;
class GrGeoset;
class GrLightZone;
class GrViewRecord;

struct GrModelConstant {
    uint32_t key;
    float value[4];
};

struct GrModelPart {
    // Queueing reads and writes only the fields up to lightWord, for every part of every
    // drawn model: they share one cache line. The rest is read once the part is queued.
    uint32_t enabled = 1;
    uint32_t sortOrder = 0;
    RefObject* material = nullptr;
    GrGeoset* geoset = nullptr;  // held twice: geometry and hit tests
    GrBound bound{};
    float distance = 0;
    uint32_t viewId = GrIdNone;
    uint32_t lightWord = 0;
    GrLightZone* lightZone = nullptr;
    // The geoset's triangle and vertex counts as of geoset counts epoch `countsEpoch`
    // (0: not read yet), so queueing need not reach into the geoset each frame.
    uint32_t countsEpoch = 0;
    uint32_t triangles = 0;
    uint32_t vertices = 0;
    // The last cull: against the view's cull stamp `culledView` (0: none) with the
    // model's bounds stamp `culledBounds`, and its answer; steady frames reuse it.
    uint64_t culledView = 0;
    uint64_t culledBounds = 0;
    uint32_t culledVisible = 0;
    float culledDistance = 0;
    CGrDynamic* dynaset = nullptr;
    uint32_t modelId = 0;
    uint32_t index = 0;
    uint32_t dynasetId = GrIdNone;
    uint32_t geosetId = GrIdNone;
    uint32_t verticesId = GrIdNone;
    uint32_t stagesId = 0;
    uint32_t stagesFlags = 0;
    uint32_t textureListId = 0;
    uint32_t materialFlags = 0;
    uint32_t color = 0xFFFFFFFF;
    TArray<GrModelConstant> constants{12};
};

struct GrModelSphere {
    Vec3 centre;
    float radius;
};

struct GrModelDynamicPart {
    CGrDynamic* dynamic;
    uint32_t group;  // its first group's entry in groupBounds
};

class GrModel : public GrIdObject {
public:
    GrModel() : GrIdObject(GrIdTypeModel) {}
    ~GrModel() override;
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    // What queueing reads of every model each frame comes first, next to the id header:
    // a frame draws thousands of models, and each further cache line is a miss per model.
    uint32_t cacheCount = 0;
    // How many device render queues hold the model in their current scene (each
    // queueing counts; emptying a device's queue takes its entries back).
    uint32_t queuedCount = 0;
    uint32_t layer = 0;
    uint32_t dirty = 0;
    // Moves on, to a number no model had, whenever the parts' bounds are made again.
    uint64_t boundsStamp = 0;
    // Changes through the setters whose effect a holder could not set again (GrModelEdits).
    uint32_t edits = 0;
    GrViewRecord* view = nullptr;
    GrLightZone* lightZone = nullptr;
    TArray<GrModelPart> parts;
    TArray<GrModelDynamicPart> dynamicParts;
    TArray<uint32_t> slotMap;
    TArray<GrMatrix> texTransforms{4};
    uint32_t debugId = 0;
    TArray<GrBound> groupBounds;
    TArray<uint32_t> groupStart;
    TArray<GrMatrix> matrices;
    TArray<GrModelSphere> groupSpheres;
    TArray<uint32_t> combineProgram;
    TArray<GrMatrix> bumpMatrices{4};
};

constexpr uint32_t GrSortOrderCount = 17;

// Takes geometry for a part (references as construction does) and drops it.
void GrModelPartTakeGeometry(GrModelPart* part, Handle geometry);
void GrModelPartTakeGeoset(GrModelPart* part, GrGeoset* geoset);
void GrModelPartDropGeometry(GrModelPart* part);
// Refreshes the part's five material fields.
void GrModelPartReadMaterial(GrModelPart* part);
// Grows an array of matrices to n entries, new ones zero.
void GrModelGrowMatrices(TArray<GrMatrix>* array, uint32_t n);
// Each device's open queue, a number never used before (0: empty). Emptying a queue
// closes its number, so models need not be visited to leave it.
extern TArray<uint32_t> g_grQueueSession;
// GrModelQueueOpen, read in place while the queue is open: every queued model asks.
[[gnu::always_inline]] inline uint32_t GrModelQueueOpenFast(uint32_t deviceId) {
    if (deviceId < g_grQueueSession.Count()) {
        const uint32_t session = g_grQueueSession.Data()[deviceId];
        if (session) return session;
    }
    return GrModelQueueOpen(deviceId);
}
// True while any device's render queue holds the model.
inline bool GrModelIsQueued(const GrModel* model) { return model->queuedCount != 0; }
// Fatal when a render queue or the frame cache still holds the model (run at destruction).
void GrModelCheckClose(const GrModel* model);
// For tests: the process-wide count of reported bad transforms back to 0.
void GrModelResetBadTransformReports();
