// Dynamic geometry: CGrDynamic is the base of every geometry its owner rewrites at
// will (dynasets here, cloth and effects elsewhere), read by models and back ends
// through one interface; a dynaset is its plain form, a vertex array and optional
// 16-bit indices filled under locks. Id objects of type 2 behind 'grgm' handles.
// Game thread only; output copies whatever the last lock left.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "graphics/geom/grbound.h"
#include "graphics/id/grid.h"
#include "graphics/xform/grmatrix.h"

using HGrDynaset = Handle;

class CGrDynamic : public GrIdObject {
public:
    // One group of one matrix, an empty bound.
    explicit CGrDynamic(uint32_t matrixNumber);
    // Grouped form (cloth): counts and numbers may be null; the bound is the origin point.
    CGrDynamic(uint32_t groupCount, const uint8_t* matrixCounts, uint32_t numberCount, const uint32_t* numbers);

    virtual uint32_t Query() const { return 0; }
    virtual uint32_t Fvf() const = 0;
    // The request must match the object's format and counts.
    virtual void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                                uint16_t* indices, const GrMatrix* viewMatrices, const GrMatrix* matrices,
                                uint32_t* transformed, uint32_t drawFlags) = 0;
    virtual uint32_t IndexCount() const { return 0; }
    virtual uint32_t VertexCount() const = 0;

    GrBound bound{};
    uint32_t groupCount = 1;
    TArray<uint8_t> matrixCounts;
    TArray<uint32_t> matrixNumbers;
    uint32_t matrixLimit = 1;
};

// Per-group slot tables, widened to the geoset form (counts as u32).
void GrDynamicGetPartTables(const CGrDynamic* dynamic, TArray<uint32_t>* counts, const uint32_t** numbers);
// The whole geometry's bound once per group.
void GrDynamicWriteGroupBounds(const CGrDynamic* dynamic, GrBound* bounds);

HGrDynaset GrDynasetCreate(uint32_t format, uint32_t matrixNumber);
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
// A corner beyond +-1000000 (or not a number) leaves the bound empty.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3* min, const Vec3* max);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// 0 frees the index array.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices);
CGrDynamic* GrDynamicFromHandle(Handle handle);

// Callback entries 10 to 13, by id of type 2.
uint32_t DdiDynasetFvf(uint32_t id);
uint32_t DdiDynasetIndexCount(uint32_t id);
uint32_t DdiDynasetVertexCount(uint32_t id);
void DdiDynasetFill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
                    uint32_t id, uint32_t viewId, const GrMatrix* matrices, uint32_t* transformed,
                    uint32_t drawFlags);
