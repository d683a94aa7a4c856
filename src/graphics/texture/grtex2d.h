// Two-dimensional textures: creation from pixels, empty and render-target textures,
// files shared through a cache and read a little each frame, pixel operations that
// wait for their data and for the frame's budget, and change tracking towards the
// back ends. Handles are "HGrTexture" (grtex.h). Game thread only.
#pragma once
#include <cstdint>

#include "graphics/texture/grtex.h"
#include "image/mem/imgmem.h"
#include "image/rect/imgbltrect.h"

// How texture files are read; the default is the program's file layer. A file whose
// content has not arrived is looked at again later. Tests install in-memory files.
struct GrTexFileOps {
    void* (*open)(const char16_t* name);  // null when it cannot be opened
    bool (*arrived)(void* file);  // false while the content is still on its way
    const void* (*readAll)(void* file, uint32_t* size);
    void (*freeBuffer)(void* file, const void* data);
    void (*close)(void* file);
    // Whether the default archive holds this stream of a file id.
    bool (*archiveHasStream)(uint32_t id, uint32_t stream);
};
// Null puts the file layer back.
void GrTextureSetFileOps(const GrTexFileOps* ops);
// The file layer's operations (the default).
const GrTexFileOps* GrTextureFileLayerOps();
// The operations in use (a test's when one is installed).
const GrTexFileOps* GrTextureFileOpsInUse();

HGrTexture GrTextureOpen(const char16_t* name, uint32_t flags);
HGrTexture GrTextureCreate(ImgImage* pixels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                           uint32_t flags);
CGrTexture* IGrTextureCreate(ImgImage* pixels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                             uint32_t flags);
HGrTexture GrTextureCreateEmpty(ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(const ImgSize* size, uint32_t hasAlpha);
// Engine form: any format, with the back end's extra option (flag 0x200).
HGrTexture GrTextureCreateRenderTargetEx(const ImgSize* size, ImgFormat format, uint32_t extraOption);
// The back ends make the target again at the new size and format.
void GrTextureResizeRenderTarget(HGrTexture texture, const ImgSize* size, ImgFormat format);
// The alpha at uv (0..1) of a "DXT5" texture's level; waits for the texture's content.
uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level);

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
void GrTextureCopy(HGrTexture dst, ImgPoint dstPoint, HGrTexture src, uint32_t flags);
void GrTextureCopyRect(HGrTexture dst, ImgPoint dstPoint, HGrTexture src, const ImgRect* srcRect,
                       uint32_t srcLevelOffset, uint32_t flags);
void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify);
void GrTextureUnpack(HGrTexture texture, uint32_t variant);

// Limited: 60 units of pixel work per frame; otherwise none.
void GrTextureSetBudget(uint32_t limited);
// The present step: the budget restarts, then files stream and queued work runs.
void GrTextureResetBudget();
void GrTextureUpkeep();
// Before each submission: changed rectangles go to the devices holding the texture.
void GrTextureFlushDirty();

// What a texture shows now (for tests and tools): size, levels, format, pixels.
struct GrTextureState {
    ImgSize size;
    uint32_t levelCount;
    ImgFormat format;
    const ImgImage* pixels;
    uint32_t loaded, enabled, pending;
};
GrTextureState GrTextureInspect(HGrTexture texture);

// Back-end callbacks: one whole level; a rectangle of level 0.
void DdiTextureBlt(uint32_t id, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level);
void DdiTextureBltRect(uint32_t id, void* dst, uint32_t dstFormat, const uint32_t dstPoint[2],
                       const uint32_t dstSize[2], uint32_t dstPitch, const uint32_t srcRect[4],
                       uint32_t levelCount);
