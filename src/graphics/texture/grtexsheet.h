// Texture sheets: one backing texture divided into rectangles handed out as their
// own textures (each draws the whole sheet; the caller maps into its rectangle) and
// given back when those textures go. A sheet may go first: its sub-textures keep
// the backing data alive. Handles "HGrTextureSheet", key 'grts'. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/texture/grtex.h"
#include "image/mem/imgmem.h"
#include "image/rect/imgbltrect.h"

using HGrTextureSheet = Handle;
constexpr uint32_t GrTextureSheetAccess = HandleKey("grts");

// Backing "ARGB 8888" with texture flags 0x10110.
HGrTextureSheet GrTextureSheetCreate(const ImgSize* size);
// Engine form with the backing format and flags of the caller.
HGrTextureSheet IGrTextureSheetCreate(const ImgSize* size, ImgFormat format, uint32_t flags);
// Null when there is no room.
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const ImgSize* size, ImgRect* rect);
uint32_t GrTextureSheetCanFit(HGrTextureSheet sheet, const ImgSize* size);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
uint32_t GrTextureSheetIsFull(HGrTextureSheet sheet);
// Places the pixels in the new rectangle; the caller gets the object with a reference.
CGrTexture* GrTextureSheetAllocPixels(HGrTextureSheet sheet, const ImgSize* size, const ImgImage* pixels,
                                      ImgFormat format, const ImgSize* pixelSize, uint32_t levelCount,
                                      ImgRect* rect);
