/*
 * Supplies one constant table of function pointers through which shared device code reaches the
 * draw, material, buffer, texture and overlay routines. Some entries point straight at their
 * function; the shader and material ones go through small wrappers that first convert the
 * Dx9Device with DxDev. The table itself holds no device state.
 */
#include "graphics/d3d8/dxlater.h"

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxdraw.h"
#include "graphics/d3d8/dxshad.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d8/dxstate.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9draw.h"
#include "graphics/d3d9/dx9perfhud.h"
#include "graphics/d3d9/dx9texture.h"

namespace {

uint32_t PrepareMaterial(Dx9Device* dev, uint32_t id) { return DxPrepareMaterial(DxDev(dev), id); }
void ReleaseMaterial(Dx9Device* dev, uint32_t id) { DxShadReleaseMaterial(DxDev(dev), id); }

// Material records go together with the shaders, so the next apply or prepare of a material
// compiles its passes again.
void Shutdown(Dx9Device* dev) {
    DxShadReleaseMaterials(DxDev(dev));
    DxShadShutdown(DxDev(dev));
}
void ResetStates(Dx9Device* dev) {
    DxResetStates(dev);
    DxShadResetConstants(DxDev(dev));
}
// Releasing the materials again after Shutdown does no harm: the call returns at once when no
// records are left.
void DestroyMembers(Dx9Device* dev) {
    Dx9PerfHudDestroy(dev);
    DxShadReleaseMaterials(DxDev(dev));
    DxShadDestroy(DxDev(dev));
    Dx9DrawDestroyMembers(dev);
}

const Dx9LaterOps kLaterOps = {
    .drawBatch = &DxDrawBatch,
    .releaseBuffer = &Dx9BufferReleaseGeoset,
    .releasePerfGraph = &Dx9PerfHudRelease,
    .releaseMaterial = &ReleaseMaterial,
    .releaseTexture = &Dx9TextureRelease,
    .perfGraph = &Dx9PerfHudSample,
    .prepareMaterial = &PrepareMaterial,
    .preloadTextures = &Dx9PreloadTextures,
    .textureDirtyRect = &Dx9TextureDirtyRect,
    .releaseDefaultPool = &Dx9DrawReleaseDefault,
    .restoreDevice = &DxDrawRestore,
    .destroyShaders = &Shutdown,
    .resendShaderStates = &ResetStates,
    .setMipSkip = &Dx9TextureSetSkip,
    .endFrame = &Dx9DrawEndFrame,
    .destroyMembers = &DestroyMembers,
    .overlayShown = &Dx9PerfHudShown,
    .drawOverlay = &Dx9PerfHudDraw,
    .showOverlay = &Dx9PerfHudShow,
    .overlayKey = &Dx9PerfHudKey,
    .textureSurface = &Dx9TextureGetTarget,
};

}  // namespace

const Dx9LaterOps& DxLaterOps() { return kLaterOps; }
