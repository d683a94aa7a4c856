// Model collision data: the collision stream (stream 11) of a model file, its chunks
// read into plain records, and the height, segment and ground-geoset queries against
// an instance's collision meshes (numbered from 1). Stream data comes from the archive:
// malformed chunks are logged and skipped, never fatal. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HModel = Handle;
using HGrGeoset = Handle;
struct MdlLoadOps;

// A 16-byte record of chunks 4004 and 4007: a word (four flag bytes of a line point,
// or a shape's kind) and three floats (the point, or the shape's values; for kinds 0
// and 1 a is the radius and b the height).
struct ModelCollisionRecord {
    uint32_t word;
    float a, b, c;
};
// A plane of a surface (convex hull) of chunk 4011: a x + b y + c z + d <= 0 inside.
struct ModelCollisionPlane {
    float a, b, c, d;
};
static_assert(sizeof(ModelCollisionRecord) == 16 && sizeof(ModelCollisionPlane) == 16);

// Stream 11 of an archive id (expanded again from stream 0 once when it is missing),
// or the plain file itself. Null, logged, when nothing opens; *error (optional) takes
// the file layer's code.
Handle ModelOpenCollision(const char16_t* name, uint32_t* error);

// Chunks 4012, 4004 and 4007 of the whole stream. Every output may be null; the flags
// are set to 0 first, records are appended. A null file does nothing.
void ModelReadCollisionInfo(Handle file, uint32_t* fileFlags, uint32_t* classFlags,
                            TArray<ModelCollisionRecord>* records4004, TArray<ModelCollisionRecord>* records4007);
// Chunk 4011: per surface its type code (12, 13, 14, 4, 8 for stored kinds 0..4), its
// plane count, and its planes. A stored kind outside 0..4 ends the reading (logged).
void ModelReadCollisionSurfaces(Handle file, TArray<uint32_t>* kinds, TArray<uint32_t>* counts,
                                TArray<ModelCollisionPlane>* planes);

// The same readers on bytes already in memory (a chunk file of type 2; other bytes
// give nothing). `name` only labels log lines.
void ModelParseCollisionInfo(const void* data, uint32_t size, const char16_t* name, uint32_t* fileFlags,
                             uint32_t* classFlags, TArray<ModelCollisionRecord>* records4004,
                             TArray<ModelCollisionRecord>* records4007);
void ModelParseCollisionSurfaces(const void* data, uint32_t size, const char16_t* name, TArray<uint32_t>* kinds,
                                 TArray<uint32_t>* counts, TArray<ModelCollisionPlane>* planes);

// The names the map and prop layers use for the readers above: line points and shape
// records; surfaces as hulls; shapes (chunk 4007) with the class flags.
inline void ModelReadCollision(Handle file, uint32_t* fileFlags, uint32_t* classFlags,
                               TArray<ModelCollisionRecord>* points, TArray<ModelCollisionRecord>* values) {
    ModelReadCollisionInfo(file, fileFlags, classFlags, points, values);
}
inline void ModelReadCollisionHulls(Handle file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                                    TArray<ModelCollisionPlane>* planes) {
    ModelReadCollisionSurfaces(file, flags, planeCounts, planes);
}
inline void ModelReadCollisionShapes(Handle file, uint32_t* classFlags, TArray<ModelCollisionRecord>* shapes) {
    ModelReadCollisionInfo(file, nullptr, classFlags, nullptr, shapes);
}

// The surface under (or up to 12,000 units below) a point: a ray from 12,000 units
// above the point straight down (+z) against collision mesh `mesh` placed by the
// instance. On a hit *z is the surface's z. False beyond the mesh count.
bool ModelQueryCollisionHeight(HModel model, const Vec3* point, uint32_t mesh, uint32_t flags, float* z);
// How many collision meshes the instance's model has (0 while it has no geometry yet):
// callers holding mesh numbers from data check them against it.
uint32_t ModelGetCollisionMeshCount(HModel model);
// The triangles of mesh `mesh` along the vertical through the point, in world space, as
// a position-only geoset; *hash identifies them, so an unchanged set reports
// *changed false and keeps *geoset. No triangle: *geoset and *hash become 0.
void ModelGetCollisionGeoset(HModel model, const Vec3* point, uint32_t mesh, uint32_t flags, HGrGeoset* geoset,
                             uint32_t* hash, bool* changed);
// The first collision mesh the segment from -> to meets before *t (a fraction of the
// segment): its number and *t. Without a hit *meshNumber is 0.
bool ModelIntersectCollision(HModel model, const Vec3* from, const Vec3* to, uint32_t flags, float* t,
                             uint32_t* meshNumber);
// The hash of the collected points: h = count, then per point h = z ^ (h << 4) ^ x ^ y
// over the coordinates' bit patterns.
uint32_t ModelCollisionPointsHash(const Vec3* points, uint32_t count);

// Fills the loader's geoset creation with the graphics engine's, so collision meshes
// load as position-only geosets (the program installs it beside the expander).
void ModelCollisionFillLoadOps(MdlLoadOps* ops);
