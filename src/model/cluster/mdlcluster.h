// Cluster models: ground cover draws thousands of copies of small single-part models
// batched together, so it needs only each model's full-detail geoset, its texture
// (opened once per distinct resolved name) and two flags, not instances. Game thread
// only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "model/load/mdldata.h"

using HGrGeoset = Handle;
using HGrTexture = Handle;

// Output arrays, each of the caller's count.
struct ModelClusterOutput {
    HGrGeoset* geosets;         // a duplicated handle per model, null when it failed
    uint32_t* textureIndex;     // the model's position in the unique textures
    HGrTexture* textures;       // the unique textures, then nulls up to count
    uint32_t* uniqueTextureCount;
    uint32_t* flags;            // ModelClusterTwoSided, ModelClusterClass1000
};
constexpr uint32_t ModelClusterClass1000 = 0x1;  // the geometry's flag word has 0x20
constexpr uint32_t ModelClusterTwoSided = 0x2;   // the material has flag 0x100 or 0x200

// Whether the geometry is a single-part model that clusters can draw (one geoset, one
// material, no named constants or parameters): then its file name and first texture
// name. Others are logged and answer false with both names null.
bool GetClusterInfo(const ModelGeomData* geom, const char16_t** modelName, const char16_t** textureName);
// Loads the named models' geometry, fills the output and releases the geometry at
// once. A model that fails keeps its geoset and flags entries and gets texture index 0
// (and a null geoset when it could not be loaded at all).
void ModelClusterLoad(uint32_t count, const char16_t* const* names, const ModelClusterOutput* out);
