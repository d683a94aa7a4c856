// Geosets: static indexed triangle geometry in one vertex format, with 16-bit
// indices and, for skinned geometry, parts that each name up to four palette
// slots. A geoset and its vertex block are id objects (types 4 and 5) that back
// ends copy on demand; several geosets may share one block. Also exact ray, cone
// and cylinder hit tests. Game thread only; the hit tests are not reentrant.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "graphics/xform/grmatrix.h"

using HGrGeoset = Handle;
struct GrBound;
class GrGeoset;

// Creation flags: the caller's heap blocks (MemAlloc) are adopted instead of copied.
enum GrGeosetFlag : uint32_t {
    GrGeosetAdoptIndices = 0x1,
    GrGeosetAdoptVertices = 0x2,
};

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t flags);
// partMatrixCounts and matrixIndices may be null (one slot per part, all slot 0).
HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t partCount, const uint32_t* partMatrixCounts,
                           uint32_t matrixIndexCount, const uint32_t* matrixIndices, uint32_t flags);
HGrGeoset GrGeosetCreateShared(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t flags);
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t vertexCount,
                        uint32_t flags);

// Nearest-hit tests in the world of stack 2's top: true when *distance was lowered.
// slope 0 / radius 0 is the ray test.
bool GrGeosetHitTestCone(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float slope, float* distance);
bool GrGeosetHitTestCylinder(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float radius,
                             float* distance);
// Appends the three positions of every triangle the cylinder (radius 0: the ray) hits.
void GrGeosetCollectHits(HGrGeoset geoset, const Vec3* origin, const Vec3* direction, float radius,
                         TArray<Vec3>* out);

// Engine-internal forms on objects.
GrGeoset* GrGeosetFromHandle(HGrGeoset geoset);
HGrGeoset GrGeosetMakeHandle(GrGeoset* geoset);
GrGeoset* GrGeosetNew(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                      uint16_t* indices, uint32_t flags);
// One part, format position + normal + n sets, storage allocated but not filled.
GrGeoset* GrGeosetNewForFill(uint32_t vertexCount, uint32_t texSetCount, uint32_t indexCount, uint8_t** vertices,
                             uint32_t* format, uint16_t** indices);
// New contents for a geoset of one part and slot, plain positions (no matrix index),
// when nothing but its caller's `holds` references reaches it and its vertex block is its
// own: as a new geoset of them would be but for its ids, which the back ends drop as
// changed. False, with nothing changed, otherwise.
bool GrGeosetRefill(GrGeoset* geoset, uint32_t holds, uint32_t vertexCount, uint32_t format, const void* vertices,
                    uint32_t indexCount, const uint16_t* indices);
// Asks for the memory a refill or draw of the geoset reads, a link of its chain a call:
// step 0 the object, 1 its vertex block object and tables, 2 the vertices.
void GrGeosetPrefetch(const GrGeoset* geoset, uint32_t step);
void GrGeosetAddRef(GrGeoset* geoset);
void GrGeosetRelease(GrGeoset* geoset);
// Appends every vertex (converted, transformed when given) and index (rebased);
// returns the old index base.
uint32_t GrGeosetAppendTo(const GrGeoset* geoset, uint8_t* dstVertices, uint32_t dstFormat, uint16_t* dstIndices,
                          uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transform,
                          const GrMatrix* texTransform);
uint32_t GrGeosetComputePartBounds(const GrGeoset* geoset, GrBound* bounds);
// Changes whenever the geoset's parts or vertices may have changed (creation, a handle
// made over filled vertices, new indices); never the same for two geosets.
uint64_t GrGeosetStamp(const GrGeoset* geoset);
void GrGeosetFillTexCoords(const GrGeoset* geoset, uint8_t* dst, uint32_t dstFormat, uint32_t dstStride,
                           const float pair[2], uint32_t set);
void GrGeosetClearTexCoords(const GrGeoset* geoset, uint8_t* dst, uint32_t dstFormat, uint32_t dstStride,
                            uint32_t set);
void GrGeosetGetPartTables(const GrGeoset* geoset, const uint32_t** partMatrixCounts,
                           const uint32_t** matrixIndices);
void GrGeosetGetIds(const GrGeoset* geoset, uint32_t* geosetId, uint32_t* verticesId);
uint32_t GrGeosetGetVerticesId(const GrGeoset* geoset);
uint32_t GrGeosetPartCount(const GrGeoset* geoset);
uint32_t GrGeosetMatrixCount(const GrGeoset* geoset);
uint32_t GrGeosetIndexCount(const GrGeoset* geoset);
uint32_t GrGeosetVertexCount(const GrGeoset* geoset);
// Changes whenever new indices change any geoset's index or vertex count: counts read
// from a geoset still hold while this is unchanged. Never 0.
uint32_t GrGeosetCountsEpoch();
uint32_t GrGeosetVertexSize(const GrGeoset* geoset);
uint32_t GrGeosetFormat(const GrGeoset* geoset);
const uint32_t* GrGeosetPartVertexCounts(const GrGeoset* geoset);
// One matrix per part in use.
bool GrGeosetHitTestParts(GrGeoset* geoset, const GrMatrix* partMatrices, const Vec3* origin,
                          const Vec3* direction, float slope, float* distance);

// Callback entries 16 and 17 (by id of type 4 and 5).
void GrGeosetDdiGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                           uint32_t* vertexCount);
void GrGeosetDdiGetVertices(uint32_t verticesId, uint32_t* vertexCount, const uint8_t** bytes, uint32_t* format);
