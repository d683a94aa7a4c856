// The last stage of a chunk's texture task: its light (and colour) texture and its
// material, chosen by what the graphics device can do (programs, stages, basic
// materials, material data), with trial flags so that a refused choice is not tried again; the
// shiny and light shader constants; and the terrain-level texturing setters that
// redo the chunks in view. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "map/terrain/trnwork.h"

struct Terrain;
struct TrnTex;

// Device capability bits the choices test.
constexpr uint32_t TrnCapStages = 0x200, TrnCapPixel14 = 0x8000, TrnCapPixelPrograms = 0x400000,
                   TrnCapVertexPrograms = 0x800000;
// Where the capability word comes from (value 19 of the default device unless set).
using TrnCapsFn = uint32_t (*)();
void TrnSetCapsSource(TrnCapsFn fn);
// How a choice on trial is prepared on the device (GrDevPrepareMaterial on the
// default device unless set; no device refuses).
using TrnPrepareFn = bool (*)(Handle material);
void TrnSetPrepareSource(TrnPrepareFn fn);

// Stage 5 of the current texture task: false (nothing done) when the budget is short.
bool TrnTexFinishHi(Terrain* t, TrnUnits* units);
bool TrnTexFinishLo(Terrain* t, TrnUnits* units);
// The costs of the finishing step: high detail, and the four levels of the others.
constexpr uint32_t TrnFinishHiCost = 500;
constexpr uint32_t TrnFinishLoCost[4] = {1300, 900, 90, 50};

// The material choices, for a chunk given its textures (colour for low detail).
Handle TrnMaterialHigh(TrnTex* tex, Handle light, Handle cube, bool shiny);
Handle TrnMaterialLow(TrnTex* tex, Handle colour, Handle light, Handle cube, bool shiny);

void TrnSetRenderMode(Terrain* t, uint32_t mode);
void TrnSetOverlayTexture(Terrain* t, Handle texture);
void TrnSetVariant(Terrain* t, uint32_t variant);
void TrnSetSunAngle(Terrain* t, float radians);
void TrnSetShadowColor(Terrain* t, uint16_t rgb565);
// Scaled so that the brightest channel is at most 0.15 x 255, then as RGB 5:6:5.
void TrnSetShadowColorArgb(Terrain* t, uint32_t argb);
uint16_t TrnShadowColorFromArgb(uint32_t argb);
void TrnSetAmbient(Terrain* t, float ambient);
void TrnSetSunTerm(Terrain* t, float term);

void TrnTexSendShinyConstants(const TrnTex* tex);
// "lightAmbient" and "lightDiffusePlusAmbient" on the default device; out (when
// given) receives the two values.
void TrnSetLightConstants(uint32_t diffuse, float diffuseScale, uint32_t ambient, float ambientScale,
                          const float direction[3], float out[2][4] = nullptr);
// The cube-map texture of the map at a point, a new reference (a grey solid cube
// texture until the map installs its source; null: no cube, no shine).
using TrnCubeFn = Handle (*)(float x, float y, float z);
void TrnSetCubeSource(TrnCubeFn fn);
