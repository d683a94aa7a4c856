// Debug views of an instance: a second graphics model drawn with it showing what is
// otherwise invisible (collision hulls and walls, route lines, normals, skinning
// influences, bound columns, markers). The views' geometry is built once per model
// file and kept with its geometry record. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// What a debug view reads of a model's collision stream. Until the collision module
// installs it the collision views (types 1 to 4) stay empty.
struct ModelDebugCollisionOps {
    // Surfaces: per surface its type and its planes (normal, distance).
    bool (*readSurfaces)(const ModelGeomData* geom, std::vector<uint32_t>* types,
                         std::vector<std::vector<float>>* planes) = nullptr;
    // Line records, 16 bytes each.
    bool (*readLines)(const ModelGeomData* geom, std::vector<uint8_t>* records) = nullptr;
};
const ModelDebugCollisionOps* ModelDebugSetCollisionOps(const ModelDebugCollisionOps* ops);

// Type 0 or above 10: none.
void ModelSetDebugView(HModel model, uint32_t type);
// Closes and builds again the debug model of an instance that has a view.
void ModelRebuildDebugView(CModelInstance* m);
