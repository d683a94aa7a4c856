#include "graphics/d3d8/dxlater.h"

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxdraw.h"
#include "graphics/d3d8/dxshad.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d8/dxstate.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9draw.h"
#include "graphics/d3d9/dx9texture.h"

namespace {

void NoId(Dx9Device*, uint32_t) {}
uint32_t NoGraph(Dx9Device*, const DdiPerfGraphCmd*) { return DdiOk; }
uint32_t PrepareMaterial(Dx9Device* dev, uint32_t id) { return DxPrepareMaterial(DxDev(dev), id); }
void ReleaseMaterial(Dx9Device* dev, uint32_t id) { DxShadReleaseMaterial(DxDev(dev), id); }
void Nothing(Dx9Device*) {}
bool NotShown(Dx9Device*) { return false; }
uint32_t NoOverlay(Dx9Device*, bool) { return DdiOk; }
void NoKey(Dx9Device*, uint32_t, bool) {}

void Shutdown(Dx9Device* dev) {
    DxShadReleaseMaterials(DxDev(dev));
    DxShadShutdown(DxDev(dev));
}
void ResetStates(Dx9Device* dev) {
    DxResetStates(dev);
    DxShadResetConstants(DxDev(dev));
}
void DestroyMembers(Dx9Device* dev) {
    DxShadReleaseMaterials(DxDev(dev));
    DxShadDestroy(DxDev(dev));
    Dx9DrawDestroyMembers(dev);
}

const Dx9LaterOps kOps = {
    .drawBatch = &DxDrawBatch,
    .releaseBuffer = &Dx9BufferReleaseGeoset,
    .releasePerfGraph = &NoId,
    .releaseMaterial = &ReleaseMaterial,
    .releaseTexture = &Dx9TextureRelease,
    .perfGraph = &NoGraph,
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
    .overlayShown = &NotShown,
    .drawOverlay = &Nothing,
    .showOverlay = &NoOverlay,
    .overlayKey = &NoKey,
    .textureSurface = &Dx9TextureGetTarget,
};

}  // namespace

const Dx9LaterOps& DxLaterOps() { return kOps; }
