// Shared by the material files of this folder; not for use outside it.
#pragma once
#include <cstdint>

#include "graphics/material/grmaterial.h"

// Creation flags as the description flags of texture-op, staged and programmed
// stages (requestedSortOrder 1 adds its own bit), and of file stages.
uint32_t GrMaterialCodeDescFlags(uint32_t flags, uint32_t requestedSortOrder);
uint32_t GrMaterialFileDescFlags(uint32_t flags);

// The interned material over this list and these stages (the caller holds a reference
// on each while calling); code kinds settle the sort order here, file kinds start
// with 2. Returns the material without a reference of the caller's.
GrMaterial* GrMaterialIntern(GrMaterialTextures* list, GrMaterialStages* stages, uint32_t flags,
                             uint32_t sortOrder, bool fileBased);
// A file material moves to other stages (its table entry follows).
void GrMaterialSwitchStages(GrMaterial* material, GrMaterialStages* stages);
// The first-use check of a file material against its data (grmatfilestages.cpp).
void GrMaterialResolveFile(GrMaterial* material);
