// What models and the stock builders need of materials, as one table of
// operations the material module installs. Until it does, the neutral table holds:
// a material handle (key 'grmt') resolves to its object, draw info is all zero
// (sort order 0), a material has no texture sets or transforms, is always ready,
// marks no textures, and no solid material can be made (null). Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrMaterial = Handle;

struct GrModelMaterialInfo {
    uint32_t stagesId;
    uint32_t stagesFlags;  // 0x4000 bump matrices used, 0x4000000 excluded from hit tests
    uint32_t textureListId;
    uint32_t materialFlags;
    uint32_t sortOrder;  // 0..16
};

struct GrModelMaterialOps {
    // Null when the handle does not lead to a material.
    RefObject* (*resolve)(HGrMaterial material);
    void (*getDrawInfo)(RefObject* material, GrModelMaterialInfo* out);
    uint32_t (*getTexArrayCount)(RefObject* material);
    uint32_t (*getTexTransformCount)(RefObject* material);
    uint32_t (*isReady)(RefObject* material);
    void (*markTexturesWanted)(RefObject* material, uint32_t deviceId, uint32_t level, float priority);
    // One texture with one texture operation, no further stage arguments.
    HGrMaterial (*createSolid)(Handle texture, uint32_t textureOp, uint32_t materialFlags, uint32_t sortOrder);
};

// Null puts the default table back: the material module's once it registered it,
// the neutral one before.
void GrModelSetMaterialOps(const GrModelMaterialOps* ops);
// The material module's table; current unless another table was set.
void GrModelSetDefaultMaterialOps(const GrModelMaterialOps* ops);
const GrModelMaterialOps* GrModelMaterialOpsGet();
