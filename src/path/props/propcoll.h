// The collision derivation of the props bloat: each placed model's collision
// outlines put in the world (rounded to whole units), their planes and portals
// renumbered map-wide, runs simplified, and the plane owner list. Model files are
// read once per build through a cache. Game thread, during a bloat.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "model/collision/mdlcollision.h"
#include "path/pathbuild/pathsource.h"

struct MsProgress;

// A collision vertex as the builder reads it from a record's word.
struct PrCollVertex {
    uint8_t plane, flags, portal, target;
    float x, y, z;
};
PrCollVertex PrCollVertexOf(const ModelCollisionRecord& r);

// Appends the simplified run of `count` vertices to out.
void PrCollisionSimplify(const PrCollVertex* in, uint32_t count, TArray<PrCollVertex>* out);

// Runs over N written placements (48 bytes and their points each) in place, writing
// every placement's radius field. Outputs: ground points then prop-plane points, the
// plane owner list, and (x, y, z) triples of portal line ends. False, logged, when a
// placement lies outside the extent, names no dependency, lies too far out to round,
// or its model file is missing from the archive.
bool PrCollisionBuild(uint32_t count, uint32_t extent, uint8_t* placements, const char16_t* deps,
                      MsProgress* progress, TArray<PathSourcePoint>* points, TArray<uint16_t>* owners,
                      TArray<float>* triples);
