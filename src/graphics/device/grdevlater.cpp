/*
 * Keeps one pointer to the table of steps that the device calls in other engine modules. It starts
 * at a built-in table bound to the modules' real functions, and each fetch reads the pointer
 * afresh, so a newly installed table takes effect at the next fetch.
 */
#include "graphics/device/grdevlater.h"

#include "graphics/debug/grdebug.h"
#include "graphics/font/grfont.h"
#include "graphics/material/grmatfile.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "graphics/view/grview.h"
#include "image/font/fntcolor.h"

namespace {

// The device passes the ramp expiry a flag word; the font module takes a bool.
void ExpireRamps(uint32_t force) { FntColorExpire(force != 0); }

constexpr GrDevLaterOps kDefault = {
    .modelUnqueueAll = &GrModelUnqueueAll,
    .fontFrameUpkeep = &GrFontFrameUpkeep,
    .lightEndScene = &GrLightEndScene,
    .lightFrameRoll = &GrLightEndFrameStats,
    .textureResetBudget = &GrTextureResetBudget,
    .materialPollFiles = &GrMaterialPollFiles,
    .textureUpkeep = &GrTextureUpkeep,
    .texCubeUpkeep = &GrTextureCubePump,
    .fntColorExpire = &ExpireRamps,
    .viewShutdown = &GrViewShutdown,
    .textureFlushDirty = &GrTextureFlushDirty,
    .debugClearHook = &GrDebugAdjustClear,
};

const GrDevLaterOps* g_ops = &kDefault;

}  // namespace

const GrDevLaterOps& GrDevLater() { return *g_ops; }

// Only the address is stored, so an installed table has to outlive its use; pass null before
// destroying it.
void GrDevSetLaterOps(const GrDevLaterOps* ops) { g_ops = ops ? ops : &kDefault; }
