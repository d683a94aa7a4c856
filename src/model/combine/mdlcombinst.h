// Instances assembled from part models: ModelCreateForCombine makes an instance on
// a private copy of the base model's animation data and an empty geometry, and
// ModelCombine rebuilds it around the combined geometry of the named parts (links
// kept where the rebuilt skeleton still has their ids, overlays restarted). Game
// thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

HModel ModelCreateForCombine(const char16_t* name, const Vec3* position, uint32_t flags = 0,
                             const HGrTexture slotTextures[6] = nullptr);
// scratch may be null; the parts are loaded (geometry only) for the call.
void ModelCombine(HModel model, uint32_t count, const char16_t* const names[], const ModelGeomData** scratch = nullptr);
void ModelCombineIds(HModel model, uint32_t count, const uint32_t ids[], const ModelGeomData** scratch = nullptr);
// The same; classFlags[k] receives part k's geometry class flags (0 for a part left out).
void ModelCombineIdsClassFlags(HModel model, uint32_t count, const uint32_t ids[], uint32_t classFlags[]);
