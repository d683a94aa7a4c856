/*
 * Adapts the material functions to the operations table that models call through, so the model
 * side handles materials as plain RefObject pointers. Resolve turns a handle into such a pointer,
 * and the other entries cast it back. Readiness and texture marking first try a cheap answer from
 * the material's fields.
 */
#include "graphics/material/grmatmodelops.h"

#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/model/grmodelmat.h"

namespace {

// The cast is unchecked: the pointer must be one that Resolve returned or another real GrMaterial.
GrMaterial* As(RefObject* material) { return static_cast<GrMaterial*>(material); }

RefObject* Resolve(HGrMaterial handle) {
    if (!handle) return nullptr;
    GrMaterial* m = GrMaterialFromHandle(handle);
    // An unusable material gives null, just as a null handle does, so callers have one case to
    // test.
    return GrMaterialResolve(m) ? m : nullptr;
}

void GetDrawInfo(RefObject* material, GrModelMaterialInfo* out) {
    const GrMaterialDrawInfo info = GrMaterialGetDrawInfo(As(material));
    *out = {info.stagesId, info.stagesFlags, info.texturesId, info.flags, info.sortOrder};
}

uint32_t TexArrayCount(RefObject* material) { return GrMaterialGetTexArrayCount(As(material)); }
uint32_t TexTransformCount(RefObject* material) { return GrMaterialGetTexTransformCount(As(material)); }
uint32_t IsReady(RefObject* material) {
    // Most materials wait for nothing: that answer needs no call.
    const GrMaterial* m = As(material);
    // An invalid material must not take this shortcut; the full call decides about it.
    if (m->valid && !(m->flags & GrMaterialFlagWaitTextures)) return 1;
    return GrMaterialIsReadyObject(As(material));
}
void MarkWanted(RefObject* material, uint32_t deviceId, uint32_t level, float priority) {
    // Most draws find the list already marked: that answer needs no call.
    const GrMaterial* m = As(material);
    // File-based materials go on to the full call even when their list is marked.
    if (!m->fileBased && m->textures->MarkedFor(deviceId)) return;
    GrMaterialMarkTexturesWanted(As(material), deviceId, level, priority);
}
HGrMaterial CreateSolid(Handle texture, uint32_t textureOp, uint32_t materialFlags, uint32_t sortOrder) {
    return GrMaterialCreate(1, &texture, &textureOp, nullptr, nullptr, nullptr, materialFlags, sortOrder);
}

constexpr GrModelMaterialOps kModelMaterialOps = {&Resolve,    &GetDrawInfo, &TexArrayCount, &TexTransformCount,
                                     &IsReady,    &MarkWanted,  &CreateSolid};

}  // namespace

void GrMaterialInstallModelOps() { GrModelSetDefaultMaterialOps(&kModelMaterialOps); }
