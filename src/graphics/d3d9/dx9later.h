// The steps of the Direct3D 9 back end that belong to its modules landing later
// (draw batches, buffers, textures, shaders, the overlay): one table whose default
// entries keep the device neutral (nothing drawn, nothing held) until the module that
// owns a step points its entry at the real function. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/cmd/ddicmd.h"

struct Dx9Device;
class CD3d9Surface;

// Render-target access: the texture must be a render target; its pixels are wanted
// in a lockable surface.
constexpr uint32_t Dx9TargetRequired = 1, Dx9TargetReadBack = 2;

struct Dx9LaterOps {
    // Draw batches: the whole batch, its header included. A DdiResult.
    uint32_t (*drawBatch)(Dx9Device* dev, const uint8_t* batch, uint32_t bytes);
    // Owners of device copies (ReleaseResource): geoset lists, graphs, materials, textures.
    void (*releaseBuffer)(Dx9Device* dev, uint32_t type, uint32_t id);
    void (*releasePerfGraph)(Dx9Device* dev, uint32_t id);
    void (*releaseMaterial)(Dx9Device* dev, uint32_t id);
    void (*releaseTexture)(Dx9Device* dev, uint32_t id);
    uint32_t (*perfGraph)(Dx9Device* dev, const DdiPerfGraphCmd* cmd);
    uint32_t (*prepareMaterial)(Dx9Device* dev, uint32_t id);
    void (*preloadTextures)(Dx9Device* dev, const DdiPreloadTexturesCmd* cmd);
    void (*textureDirtyRect)(Dx9Device* dev, const DdiTextureDirtyRectCmd* cmd);
    // Around device creation and reset: default-pool objects released, then restored
    // (state cache defaults, shader states, textures) and the render-target probe.
    void (*releaseDefaultPool)(Dx9Device* dev);
    void (*restoreDevice)(Dx9Device* dev);
    void (*destroyShaders)(Dx9Device* dev);
    void (*resendShaderStates)(Dx9Device* dev);
    void (*setMipSkip)(Dx9Device* dev, uint32_t skip);
    // Present's end-of-frame work of buffers and textures.
    void (*endFrame)(Dx9Device* dev, uint32_t frameBufferBytes);
    // Members of the record owned by the later modules, at destruction.
    void (*destroyMembers)(Dx9Device* dev);
    // The overlay: null state without one.
    bool (*overlayShown)(Dx9Device* dev);
    void (*drawOverlay)(Dx9Device* dev);
    uint32_t (*showOverlay)(Dx9Device* dev, bool on);
    void (*overlayKey)(Dx9Device* dev, uint32_t character, bool shift);
    // A texture's top-level surface (a reference) and its size and format, with the
    // access bits below: a DdiResult; 0 with a null surface when the texture has none.
    uint32_t (*textureSurface)(Dx9Device* dev, uint32_t id, uint32_t access, CD3d9Surface** surface,
                               uint32_t* width, uint32_t* height, uint32_t* format);
};

const Dx9LaterOps& Dx9Later();
// The table of the device's back end (its variant's, else the one above).
const Dx9LaterOps& Dx9Later(const Dx9Device* dev);
// Null puts the neutral table back.
void Dx9SetLaterOps(const Dx9LaterOps* ops);
