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
    uint32_t modelId = 0;
    uint32_t index = 0;
    uint32_t dynasetId = GrIdNone;
    uint32_t geosetId = GrIdNone;
    uint32_t verticesId = GrIdNone;
    uint32_t sortOrder = 0;
    float distance = 0;
    uint32_t stagesId = 0;
    uint32_t stagesFlags = 0;
    uint32_t textureListId = 0;
    uint32_t materialFlags = 0;
    uint32_t viewId = GrIdNone;
    uint32_t color = 0xFFFFFFFF;
    GrLightZone* lightZone = nullptr;
    GrBound bound{};
    uint32_t lightWord = 0;
    TArray<GrModelConstant> constants{12};
    CGrDynamic* dynaset = nullptr;
    GrGeoset* geoset = nullptr;  // held twice: geometry and hit tests
    RefObject* material = nullptr;
    uint32_t enabled = 1;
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

    uint32_t cacheCount = 0;
    TArray<GrModelDynamicPart> dynamicParts;
    TArray<GrBound> groupBounds;
    uint32_t dirty = 0;
    TArray<uint32_t> groupStart;
    TArray<GrMatrix> matrices;
    TArray<GrModelSphere> groupSpheres;
    TArray<uint32_t> combineProgram;
    TArray<uint32_t> slotMap;
    uint32_t debugId = 0;
    GrViewRecord* view = nullptr;
    GrLightZone* lightZone = nullptr;
    uint32_t layer = 0;
    TArray<GrMatrix> bumpMatrices{4};
    uint32_t queuedCount = 0;
    TArray<GrModelPart> parts;
    TArray<GrMatrix> texTransforms{4};
};

constexpr uint32_t GrSortOrderCount = 17;

// Takes geometry for a part (references as construction does) and drops it.
void GrModelPartTakeGeometry(GrModelPart* part, Handle geometry);
void GrModelPartDropGeometry(GrModelPart* part);
// Refreshes the part's five material fields.
void GrModelPartReadMaterial(GrModelPart* part);
// Grows an array of matrices to n entries, new ones zero.
void GrModelGrowMatrices(TArray<GrMatrix>* array, uint32_t n);
// Fatal when a render queue or the frame cache still holds the model (run at destruction).
void GrModelCheckClose(const GrModel* model);
// For tests: the process-wide count of reported bad transforms back to 0.
void GrModelResetBadTransformReports();
