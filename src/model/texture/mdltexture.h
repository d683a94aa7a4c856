// Model textures: texture names resolved against the model file, the textures a
// model's stages need loaded into its geometry record on demand, the instance's six
// slot textures (private copies callers may recolour) and the white placeholder.
// Game thread only; model textures live with the geometry record.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "model/load/mdldata.h"

using HGrTexture = Handle;

constexpr uint32_t ModelTexSlotCount = 6;  // blit ids 0..5
enum ModelTexBlitId : uint32_t {
    MODEL_TEX_BLITID_SKIN = 0,
    MODEL_TEX_BLITID_HAIR = 1,
    MODEL_TEX_BLITID_FACE = 2,
    MODEL_TEX_BLITID_CLOTH = 3,
    MODEL_TEX_BLITID_EXTRA1 = 4,
    MODEL_TEX_BLITID_EXTRA2 = 5,
};

// Texture flags handed to the graphics engine.
constexpr uint32_t ModelTexPrivate = 0x20;     // not shared through the file-name cache
constexpr uint32_t ModelTexModifiable = 0x40;  // a duplicate gets its own texture object
constexpr uint32_t ModelTexFlag80 = 0x80;      // passed through from instance flag 0x80

// An archive-id model and a combined one (empty name) keep the name; a path model joins a relative name to its
// directory, made full and lower-cased (ASCII). A null buffer or zero size is fatal.
void ModelResolveTextureName(const char16_t* model, const char16_t* texture, char16_t* out, uint32_t size);
HGrTexture ModelOpenTexture(const char16_t* model, const char16_t* texture, bool cube, uint32_t flags);
// Loads what the stages need and fills the instance's empty slots with duplicates of
// the model's slot textures. A slot whose model texture is missing stays empty.
void ModelResolveSlotTextures(ModelGeomData* geom, bool flag80, HGrTexture slots[6], uint32_t instanceFlags);
// A white 4 x 4 DXT1 texture of three levels, every level one block.
HGrTexture ModelCreatePlaceholderTexture(uint32_t flags);
