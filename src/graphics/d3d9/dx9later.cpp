/*
 * Routes the back end's draw, resource, reset and overlay steps through a table of function
 * pointers. A caller asks Dx9Later for the table and calls an entry; the default one leads
 * straight to the draw, buffer, shader, texture and overlay functions.
 */
#include "graphics/d3d9/dx9later.h"

#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9draw.h"
#include "graphics/d3d9/dx9perfhud.h"
#include "graphics/d3d9/dx9shader.h"
#include "graphics/d3d9/dx9state.h"
#include "graphics/d3d9/dx9texture.h"

namespace {

void DestroyMembers(Dx9Device* dev) {
    Dx9PerfHudDestroy(dev);
    Dx9DrawDestroyMembers(dev);
}

constexpr Dx9LaterOps kNeutral = {
    .drawBatch = &Dx9DrawBatch,
    .releaseBuffer = &Dx9BufferReleaseGeoset,
    .releasePerfGraph = &Dx9PerfHudRelease,
    .releaseMaterial = &Dx9ShaderRelease,
    .releaseTexture = &Dx9TextureRelease,
    .perfGraph = &Dx9PerfHudSample,
    .prepareMaterial = &Dx9PrepareMaterial,
    .preloadTextures = &Dx9PreloadTextures,
    .textureDirtyRect = &Dx9TextureDirtyRect,
    .releaseDefaultPool = &Dx9DrawReleaseDefault,
    .restoreDevice = &Dx9DrawRestore,
    .destroyShaders = &Dx9ShaderShutdown,
    .resendShaderStates = &Dx9ShaderResetStates,
    .setMipSkip = &Dx9TextureSetSkip,
    .endFrame = &Dx9DrawEndFrame,
    .destroyMembers = &DestroyMembers,
    .overlayShown = &Dx9PerfHudShown,
    .drawOverlay = &Dx9PerfHudDraw,
    .showOverlay = &Dx9PerfHudShow,
    .overlayKey = &Dx9PerfHudKey,
    .textureSurface = &Dx9TextureGetTarget,
};

// Holds the caller's pointer, not a copy, so a table given to Dx9SetLaterOps must outlive its use.
const Dx9LaterOps* g_ops = &kNeutral;

}  // namespace

const Dx9LaterOps& Dx9Later() { return *g_ops; }
// The variant's table wins as a whole, even over one set by Dx9SetLaterOps; entries are not
// merged.
const Dx9LaterOps& Dx9Later(const Dx9Device* dev) {
    return dev && dev->variant && dev->variant->later ? *dev->variant->later : *g_ops;
}
void Dx9SetLaterOps(const Dx9LaterOps* ops) { g_ops = ops ? ops : &kNeutral; }
