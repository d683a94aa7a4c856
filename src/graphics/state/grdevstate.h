// Device state between draws: fog and haze (with a stack to restore them), clip
// planes, the viewport, shader constants, cursor image, render target, back-buffer
// copies and screen captures, the window and its title, input-method commands,
// material preparation and texture preloading. A null device means the default one.
// Operations marked "outside a scene" are fatal while a scene is open.
#pragma once
#include <cstdint>

#include "graphics/device/grdev.h"
#include "image/format/imgfmt.h"

using HGrTexture = Handle;
using HGrMaterial = Handle;

void GrDevSetFog(HGrDevice device, const uint32_t* colour, float start, float end);
void GrDevSetHaze(HGrDevice device, float low, float high);
// The new depth of the fog stack.
uint32_t GrDevPushFogState(HGrDevice device);
// Sends the state below the top again; popping the last record is fatal.
void GrDevPopFogState(HGrDevice device);
void GrDevSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
// rect {x0, y0, x1, y1} in fractions of the target.
void GrDevSetViewport(HGrDevice device, const float rect[4]);
// The back end reads the values through its callbacks.
void GrDevSetConstant(HGrDevice device, uint32_t index, const float value[4]);
// With a texture: outside a scene.
void GrDevSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]);
// texture null: the back buffer (flags must then be non-zero). With a texture:
// outside a scene, and the scene stays open; without one the frame stays open.
void GrDevSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t flags);
// Outside a scene.
void GrDevCopyToTexture(HGrDevice device, HGrTexture texture);
// Ends an open scene; the image (width x height of `format`, not block-compressed)
// is filled during the submission.
void GrDevCaptureScreen(HGrDevice device, ImgFormat format, const ImgSize* size, void* image);
// Outside a scene; null when the back end has none.
void* GrDevGetWindow(HGrDevice device);
void GrDevSetTitle(HGrDevice device, const char16_t* text);
// Outside a scene.
void GrDevImeCommand(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b);
// Outside a scene; nothing when the material does not resolve. False when it does
// not resolve or the back end refuses it (it cannot be drawn on this device).
bool GrDevPrepareMaterial(HGrDevice device, HGrMaterial material);
void GrDevPreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
