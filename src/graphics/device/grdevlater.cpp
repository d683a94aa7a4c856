#include "graphics/device/grdevlater.h"

#include "graphics/debug/grdebug.h"
#include "graphics/material/grmatfile.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "graphics/view/grview.h"

namespace {

// Each entry stays neutral until its module lands and names its function here.
void Nothing() {}
void NoForce(uint32_t) {}

constexpr GrDevLaterOps kDefault = {
    .modelUnqueueAll = &GrModelUnqueueAll,
    .fontFrameUpkeep = &Nothing,
    .lightEndScene = &GrLightEndScene,
    .lightFrameRoll = &GrLightEndFrameStats,
    .textureResetBudget = &GrTextureResetBudget,
    .materialPollFiles = &GrMaterialPollFiles,
    .textureUpkeep = &GrTextureUpkeep,
    .texCubeUpkeep = &GrTextureCubePump,
    .fntColorExpire = &NoForce,
    .viewShutdown = &GrViewShutdown,
    .textureFlushDirty = &GrTextureFlushDirty,
    .debugClearHook = &GrDebugAdjustClear,
};

const GrDevLaterOps* g_ops = &kDefault;

}  // namespace

const GrDevLaterOps& GrDevLater() { return *g_ops; }

void GrDevSetLaterOps(const GrDevLaterOps* ops) { g_ops = ops ? ops : &kDefault; }
