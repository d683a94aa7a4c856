// Building the sight data from the map's placements: instances with the model's
// convex hulls, a 2D tree over the map rectangle, and the three byte arrays of the
// Bloated chunk (nodes, instances, hulls). StBloat wraps them in the chunk framing.
// The models' hulls come through a table of operations (the model files by default).
// Game thread; the build keeps nothing.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"
#include "model/collision/mdlcollision.h"

// One placed model as the sight build takes it. Zone placements use forward
// (0, 1, 0) and no key; props with flag 0x80 make no instance.
struct StPlacement {
    const char16_t* name;
    Vec3 position, forward, up;
    float scale;
    uint32_t key;    // 0xFFFFFFFF: no keyed prop
    uint32_t flags;  // the prop's flag word (0 for zone placements)
};
inline constexpr uint32_t kStPropNoSight = 0x80;
// The deepest node the build splits; deeper instances stay listed at the node.
inline constexpr uint32_t kStMaxDepth = 24;

struct StModelSource {
    // A model's hulls: a flag word and a plane count per hull, the planes of all hulls
    // in order. False when the model has no collision stream.
    bool (*readHulls)(const char16_t* name, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                      TArray<ModelCollisionPlane>* planes);
};
// Null restores the model files' collision streams; the table must outlive its use.
void StSetModelSource(const StModelSource* source);

struct StBuildOutput {
    TArray<uint8_t> nodes, instances, hulls;
};
// Props in prop order, zone placements in their order.
void StBuildRun(const MapRect& rect, uint32_t propCount, const StPlacement* props, uint32_t zoneCount,
                const StPlacement* zones, StBuildOutput* out);

// The Stripped source (magic, version 2, Stripped end tag) into the Bloated chunk.
bool StBloat(const MapRect& rect, uint32_t propCount, const StPlacement* props, uint32_t zoneCount,
             const StPlacement* zones, uint32_t size, const void* source, TArray<uint8_t>* out);
