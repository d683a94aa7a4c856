#include "graphics/d3d9/dx9later.h"

#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9state.h"

namespace {

uint32_t NoDraw(Dx9Device*, const uint8_t*, uint32_t) { return DdiOk; }
void NoRelease(Dx9Device*, uint32_t, uint32_t) {}
void NoReleaseId(Dx9Device*, uint32_t) {}
uint32_t NoGraph(Dx9Device*, const DdiPerfGraphCmd*) { return DdiOk; }
void NoPreload(Dx9Device*, const DdiPreloadTexturesCmd*) {}
void NoDirty(Dx9Device*, const DdiTextureDirtyRectCmd*) {}
void Nothing(Dx9Device*) {}
void NoSkip(Dx9Device*, uint32_t) {}
void NoEndFrame(Dx9Device*, uint32_t) {}
bool NotShown(Dx9Device*) { return false; }
uint32_t NoOverlay(Dx9Device*, bool) { return DdiOk; }
void NoKey(Dx9Device*, uint32_t, bool) {}
uint32_t NoSurface(Dx9Device*, uint32_t, CD3d9Surface** surface, uint32_t* width, uint32_t* height,
                   uint32_t* format) {
    *surface = nullptr;
    *width = *height = *format = 0;
    return DdiOk;
}

constexpr Dx9LaterOps kNeutral = {
    .drawBatch = &NoDraw,
    .releaseBuffer = &NoRelease,
    .releasePerfGraph = &NoReleaseId,
    .releaseMaterial = &Dx9ShaderRelease,
    .releaseTexture = &NoReleaseId,
    .perfGraph = &NoGraph,
    .prepareMaterial = &Dx9PrepareMaterial,
    .preloadTextures = &NoPreload,
    .textureDirtyRect = &NoDirty,
    .releaseDefaultPool = &Nothing,
    .restoreDevice = &Nothing,
    .destroyShaders = &Dx9ShaderShutdown,
    .resendShaderStates = &Dx9ShaderResetStates,
    .setMipSkip = &NoSkip,
    .endFrame = &NoEndFrame,
    .destroyMembers = &Dx9ShaderShutdown,
    .overlayShown = &NotShown,
    .drawOverlay = &Nothing,
    .showOverlay = &NoOverlay,
    .overlayKey = &NoKey,
    .textureSurface = &NoSurface,
};

const Dx9LaterOps* g_ops = &kNeutral;

}  // namespace

const Dx9LaterOps& Dx9Later() { return *g_ops; }
void Dx9SetLaterOps(const Dx9LaterOps* ops) { g_ops = ops ? ops : &kNeutral; }
