// Cloth of a model's geometry: the rebuilt cloth records read with bounds checks and
// made into graphics cloth (edge springs, free-vertex weights, the coarse level and
// the spring records as colliders). Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"
#include "model/load/mdldata.h"

using HGrCloth = Handle;

// One rebuilt record: the head's counts, byte 17 the iteration count, cloth word 2
// the f32 weight factor, cloth word 0 the material number, and views of its tables.
struct ModelClothView {
    uint32_t size = 0;
    uint32_t n0, n1, flags, iterations, sets, v, i, l, a, nw, ns, nsc, vc, ic, na, r;
    float weight;
    uint32_t material;
    const uint8_t *boneCounts, *bones, *attach, *vertices, *indices, *springs, *weights, *pairs, *rest, *cpairs,
        *crest, *cindices, *dropWeights, *corners;
};

// Every record of the geometry, or none when one does not fit.
std::vector<ModelClothView> ModelClothRecords(const ModelGeomData* g);
// Null (logged by the graphics engine) when the cloth refuses a table.
HGrCloth ModelClothMake(const ModelClothView& c);
