// Applying effect keys to an instance's graphics model.
#include "model/instance/mdlinsteffects.h"

#include "graphics/matconst/grmatconst.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/build/mdlbuild.h"

namespace {

bool InstFxDrawn(const CModelInstance* m) { return m->mainModel && (m->flags & ModelFlagValid); }

}  // namespace

// An equal key returns at once, so repeating a call acquires and applies nothing. The set is
// acquired before the constants are applied because those are read from the mainSet the acquire
// fills in.
void ModelEffectRefresh(CModelInstance* m, uint32_t key, bool added) {
    if (key == m->effectKey) return;
    m->effectKey = key;
    ModelMaterialSetAcquire(m->geom, key, m->slotTextures, uint32_t(m->anim->bones.size()), &m->mainSet, &m->flags);
    ModelApplyEffectConstants(m);
    if (added && (m->flags & ModelFlagKeepMainSet)) ModelApplyEffectColour(m);
    if (added && (m->flags & 0x800)) ModelApplyEffectProjection(m);
    ModelApplySetMaterials(m);
}

void ModelApplyEffectConstants(CModelInstance* m) {
    if (!InstFxDrawn(m) || !m->mainSet) return;
    const ModelMaterialSet* set = m->mainSet;
    for (uint32_t part = 0, n = ModelPartCount(m); part < n; ++part) {
        const uint32_t number = ModelPartMaterial(m, part);
        // The material number indexes the set's effects. A number past the end, or an empty entry,
        // means no effect for that material, and the part gets no constants from here.
        if (number >= set->effects.size() || !set->effects[number]) continue;
        for (const ModelEffectConst& c : set->effects[number]->consts)
            if (c.kind == ModelEffectConstValue)
                GrModelSetPartConstant(m->mainModel, part, GrMatConstRegisterOne(c.name.c_str()), c.value);
    }
}

void ModelApplyEffectColour(CModelInstance* m) {
    if (!InstFxDrawn(m)) return;
    // The product is cut, not rounded: 0.5 gives 127 and 1.0 gives 255. The mask keeps eight bits,
    // so one channel can't spill into its neighbour.
    auto channel = [](float v) { return uint32_t(int32_t(v * 255.0f)) & 0xFF; };
    const float* p = m->effectParams[0];
    const uint32_t colour = 0xFF000000u | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
    // Clouds sit between geosets and cloth in part order: with 3 geosets and 2 clouds, cloth
    // starts at part 5.
    const uint32_t geosets = uint32_t(m->geom->geosets.size()), cloth = geosets + uint32_t(m->fx.clouds.size());
    for (uint32_t part = 0; part < geosets; ++part) GrModelSetColor(m->mainModel, part, &colour);
    for (uint32_t k = 0; k < m->fx.cloths.size(); ++k) GrModelSetColor(m->mainModel, cloth + k, &colour);
}

uint32_t ModelEffectProjectionSlot(const CModelInstance* m) {
    return uint32_t(m->anim->bones.size()) + ((m->geom->flags & ModelGeomParamZero) ? 1 : 0);
}

void ModelApplyEffectProjection(CModelInstance* m) {
    if (!InstFxDrawn(m) || (m->geom->flags & ModelGeomNegativeUv)) return;
    // The steps below build on the current texture transform, so it is reset first. The final call
    // takes no matrix, only the slot, so the transform must be complete by then.
    GrTransLoadIdentity(GrTransTexture);
    const Vec3 half{0.5f, 0.5f, 0};
    const float flip[3] = {0.5f, -0.5f, 1.0f};
    GrTransTranslate(GrTransTexture, &half);
    GrTransScale(GrTransTexture, flip);
    GrModelSetTexTransform(m->mainModel, ModelEffectProjectionSlot(m));
}
