// The geoset objects, shared by the geoset module's files only.
#pragma once
#include "base/containers/array.h"
#include "graphics/geom/grbound.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/id/grid.h"

class GrGeosetVertices : public GrIdObject {
public:
    GrGeosetVertices() : GrIdObject(GrIdTypeVertexBlock) {}
    ~GrGeosetVertices() override;
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    uint32_t format = 0;
    TArray<uint8_t> bytes{256};
    uint32_t vertexCount = 0;
};

class GrGeoset : public GrIdObject {
public:
    GrGeoset() : GrIdObject(GrIdTypeGeoset) {}
    ~GrGeoset() override;
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    TArray<uint16_t> indices{128};
    uint32_t partCount = 1;
    uint32_t vertexCount = 0;
    GrGeosetVertices* vertices = nullptr;
    uint32_t vertexSize = 0;
    TArray<uint32_t> partVertexCounts;
    TArray<uint32_t> partMatrixCounts;
    TArray<uint32_t> matrixIndices;
    uint32_t matrixCount = 1;
    // Changes whenever the parts or vertices may have changed; never repeats.
    uint64_t stamp = 0;
    // The part bounds as of boundsStamp, with the parts whose positions were out of range.
    // Geosets of few parts (most are made for one model) keep them inline: no heap blocks.
    static constexpr uint32_t kInlineBounds = 2;
    mutable GrBound inlineBounds[kInlineBounds];
    mutable uint8_t inlineBoundsBad[kInlineBounds];
    mutable TArray<GrBound> partBounds;
    mutable TArray<uint8_t> partBoundsBad;
    mutable uint64_t boundsStamp = 0;
};
