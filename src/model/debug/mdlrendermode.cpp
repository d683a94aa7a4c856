/*
 * Switches an instance's main material set by acquiring one under a different key, then applies it
 * to the model. The flat mode also colours every geoset by the part count of the whole geometry.
 */
#include "model/debug/mdlrendermode.h"

#include "base/core/edassert.h"
#include "graphics/model/grmodel.h"
#include "model/build/mdlbuild.h"
#include "model/debug/mdlmipview.h"

void ModelSetRenderMode(HModel model, uint32_t mode) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    if (mode == 2) m->flags &= ~ModelFlagKeepMainSet;
    static constexpr uint32_t kKeys[3] = {0, ModelKeyMipView, ModelKeyFlatView};
    if (mode > 2 || !(m->flags & ModelFlagValid)) return;
    // Mode 0 goes back to the instance's own effect key, so its effects return.
    const uint32_t key = mode == 0 ? m->effectKey : kKeys[mode];
    ModelMaterialSetAcquire(m->geom, key, m->slotTextures, uint32_t(m->anim->bones.size()), &m->mainSet, &m->flags);
    if (mode == 2 && m->mainModel) {
        const ModelGeomData* g = m->geom;
        const uint32_t parts = uint32_t(g->geosets.size()) + g->emitterCount + g->clothCount + g->lightningCount +
                               g->segmentCount;
        // Three geosets, eight emitters and one cloth make 12 parts, an orange tint.
        const uint32_t colour = ModelComplexityColour(parts);
        for (uint32_t i = 0; i < g->geosets.size(); ++i) GrModelSetColor(m->mainModel, i, &colour);
        m->flags |= ModelFlagKeepMainSet;
    }
    ModelApplySetMaterials(m);
}
