#include "model/debug/mdldebugtint.h"

#include "base/core/edassert.h"
#include "graphics/model/grmodel.h"
#include "model/debug/mdlrendermode.h"

namespace {

// The tint wins over the shade; without one the shade's render mode is back. An
// instance that shows neither and is asked for neither is left alone: the render
// mode would keep its main set and so stop its fading.
void MdtApply(HModel model, CModelInstance* m, uint32_t before) {
    if (!before && !(m->stateFlags & (ModelStateDebugShade | ModelStateDebugTintMask))) return;
    const uint32_t colour = ModelDebugTintColour((m->stateFlags & ModelStateDebugTintMask) >> ModelStateDebugTintShift);
    ModelSetRenderMode(model, colour ? 2 : (m->stateFlags & ModelStateDebugShade) ? 2 : 0);
    if (!colour || !m->mainModel || !(m->flags & ModelFlagValid)) return;
    for (uint32_t i = 0; i < m->geom->geosets.size(); ++i) GrModelSetColor(m->mainModel, i, &colour);
}

}  // namespace

uint32_t ModelDebugTintColour(uint32_t code) {
    switch (code) {
    case 1: return 0xFFFF4040;
    case 2: return 0xFF40FF40;
    case 3: return 0xFF4040FF;
    case 9: return 0xFFFFFF40;
    case 10: return 0xFFFF40FF;
    default: return 0;
    }
}

void ModelSetDebugShade(HModel model, uint32_t mode) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    const uint32_t before = m->stateFlags & (ModelStateDebugShade | ModelStateDebugTintMask);
    m->stateFlags = (m->stateFlags & ~ModelStateDebugShade) | (mode == 2 ? ModelStateDebugShade : 0);
    MdtApply(model, m, before);
}

void ModelSetDebugTint(HModel model, uint32_t code) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    const uint32_t kept = ModelDebugTintColour(code) ? code : 0;
    const uint32_t before = m->stateFlags & (ModelStateDebugShade | ModelStateDebugTintMask);
    m->stateFlags = (m->stateFlags & ~ModelStateDebugTintMask) | (kept << ModelStateDebugTintShift);
    MdtApply(model, m, before);
}
