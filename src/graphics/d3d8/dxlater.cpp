#include "graphics/d3d8/dxlater.h"

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxshadconst.h"

namespace {

uint32_t NoBatch(Dx9Device*, const uint8_t*, uint32_t) { return DdiOk; }
void NoBuffer(Dx9Device*, uint32_t, uint32_t) {}
void NoId(Dx9Device*, uint32_t) {}
uint32_t NoGraph(Dx9Device*, const DdiPerfGraphCmd*) { return DdiOk; }
uint32_t NoMaterial(Dx9Device* dev, uint32_t) { return dev->device ? (dev->lost ? DdiDeviceLost : DdiOk) : DdiNoDevice; }
void NoPreload(Dx9Device*, const DdiPreloadTexturesCmd*) {}
void NoDirtyRect(Dx9Device*, const DdiTextureDirtyRectCmd*) {}
void Nothing(Dx9Device*) {}
void NoSkip(Dx9Device*, uint32_t) {}
void NoFrame(Dx9Device*, uint32_t) {}
bool NotShown(Dx9Device*) { return false; }
uint32_t NoOverlay(Dx9Device*, bool) { return DdiOk; }
void NoKey(Dx9Device*, uint32_t, bool) {}
uint32_t NoSurface(Dx9Device*, uint32_t, CD3d9Surface** surface, uint32_t*, uint32_t*, uint32_t*) {
    *surface = nullptr;
    return DdiOk;
}

void Shutdown(Dx9Device* dev) { DxShadShutdown(DxDev(dev)); }
void ResetStates(Dx9Device* dev) { DxShadResetConstants(DxDev(dev)); }
void DestroyMembers(Dx9Device* dev) { DxShadDestroy(DxDev(dev)); }

const Dx9LaterOps kOps = {
    .drawBatch = &NoBatch,
    .releaseBuffer = &NoBuffer,
    .releasePerfGraph = &NoId,
    .releaseMaterial = &NoId,
    .releaseTexture = &NoId,
    .perfGraph = &NoGraph,
    .prepareMaterial = &NoMaterial,
    .preloadTextures = &NoPreload,
    .textureDirtyRect = &NoDirtyRect,
    .releaseDefaultPool = &Nothing,
    .restoreDevice = &Nothing,
    .destroyShaders = &Shutdown,
    .resendShaderStates = &ResetStates,
    .setMipSkip = &NoSkip,
    .endFrame = &NoFrame,
    .destroyMembers = &DestroyMembers,
    .overlayShown = &NotShown,
    .drawOverlay = &Nothing,
    .showOverlay = &NoOverlay,
    .overlayKey = &NoKey,
    .textureSurface = &NoSurface,
};

}  // namespace

const Dx9LaterOps& DxLaterOps() { return kOps; }
