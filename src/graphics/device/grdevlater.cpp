#include "graphics/device/grdevlater.h"

#include "graphics/material/grmatfile.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "graphics/view/grview.h"

namespace {

// Each entry stays neutral until its module lands and names its function here.
void NoDevice(uint32_t) {}
void Nothing() {}
void NoForce(uint32_t) {}
void NoOverride(RefObject*, uint32_t*, uint32_t*) {}

constexpr GrDevLaterOps kDefault = {
    .modelUnqueueAll = &NoDevice,
    .fontFrameUpkeep = &Nothing,
    .lightEndScene = &Nothing,
    .lightFrameRoll = &Nothing,
    .textureResetBudget = &GrTextureResetBudget,
    .materialPollFiles = &GrMaterialPollFiles,
    .textureUpkeep = &GrTextureUpkeep,
    .texCubeUpkeep = &GrTextureCubePump,
    .fntColorExpire = &NoForce,
    .viewShutdown = &GrViewShutdown,
    .textureFlushDirty = &GrTextureFlushDirty,
    .debugClearHook = &NoOverride,
};

const GrDevLaterOps* g_ops = &kDefault;

}  // namespace

const GrDevLaterOps& GrDevLater() { return *g_ops; }

void GrDevSetLaterOps(const GrDevLaterOps* ops) { g_ops = ops ? ops : &kDefault; }
