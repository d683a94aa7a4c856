// The Direct3D 9 back end's textures: one device texture per engine texture id, made
// on first use in a format the device supports from the engine's candidates, filled
// through the engine's blits, bound to stages for the draws, preloaded, updated by
// dirty rectangles, re-created after a reset, and kept within video memory by a
// per-frame budget that drops or restores top mip levels. Game thread only.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

struct Dx9Device;
class CD3d9BaseTexture;
class CD3d9Texture;
class CD3d9Surface;
struct DdiPreloadTexturesCmd;
struct DdiTextureDirtyRectCmd;

constexpr uint32_t Dx9TextureMaxStages = 7;
constexpr uint32_t Dx9FormatNone = 23;

struct Dx9Texture {
    CD3d9BaseTexture* texture = nullptr;
    CD3d9Texture* staging = nullptr;
    float distance = 0;
    uint32_t pool = 1;  // 1 managed, 0 default (render targets)
    uint32_t width = 0, height = 0, levels = 0, flags = 0;
    uint32_t format = Dx9FormatNone, bits = 0;
    uint32_t frame = 0;
    uint32_t skip = 0;
    uint32_t id = 0;
    uint32_t kind = 0;  // 0 two-dimensional, 2 cube
    uint32_t size = 0;
    std::list<Dx9Texture*>::iterator inList;
};

struct Dx9TextureState {
    std::vector<Dx9Texture*> objects;  // by id
    std::list<Dx9Texture*> used;       // least recently used first
    uint32_t skipSetting = 0;
    uint32_t aboveSkip = 0;
    uint32_t lastOverBudget = 0;
    uint32_t frameBytes = 0;
    int32_t bound[Dx9TextureMaxStages] = {-1, -1, -1, -1, -1, -1, -1};
    uint32_t boundCount = 0;
    uint32_t textureMask = 0, targetMask = 0;
};

// The Direct3D format of an image format (0 none) and whether it has alpha.
uint32_t Dx9TextureFormat(uint32_t imgFormat);
bool Dx9TextureFormatAlpha(uint32_t imgFormat);
// Bytes of the levels in use.
uint32_t Dx9TextureSize(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t skip);

Dx9TextureState* Dx9Textures(Dx9Device* dev);
Dx9Texture* Dx9TextureGet(Dx9Device* dev, uint32_t id);
void Dx9TextureBindStages(Dx9Device* dev, uint32_t stageCount, const int32_t* ids, float distance);
void Dx9TextureUnbindAll(Dx9Device* dev);
void Dx9PreloadTextures(Dx9Device* dev, const DdiPreloadTexturesCmd* cmd);
void Dx9TextureDirtyRect(Dx9Device* dev, const DdiTextureDirtyRectCmd* cmd);
void Dx9TextureRelease(Dx9Device* dev, uint32_t id);
// Render-target access: 7 when required and the texture is not a render target, 8
// without a Direct3D texture; else the top-level surface (a reference) or, with read
// back of a render target, its pixels copied into a lockable system-memory surface
// (2 device lost, 3 driver internal error, 7 not available). Size and format always.
uint32_t Dx9TextureGetTarget(Dx9Device* dev, uint32_t id, uint32_t access, CD3d9Surface** surface,
                             uint32_t* width, uint32_t* height, uint32_t* format);
void Dx9TextureSetSkip(Dx9Device* dev, uint32_t setting);
// True when applied.
bool Dx9TextureChangeSkip(Dx9Device* dev, Dx9Texture* t, uint32_t skip);
void Dx9TextureBudget(Dx9Device* dev, uint32_t surfaceBytes);
void Dx9TextureProbeFormats(Dx9Device* dev);
void Dx9TextureReleaseDefault(Dx9Device* dev);
void Dx9TextureDestroyAll(Dx9Device* dev);
void Dx9TextureRecreate(Dx9Device* dev);
