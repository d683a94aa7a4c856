// Impostors: beyond its impostor distance an instance is drawn as one textured quad
// showing a picture of its model taken from the nearest of eight horizontal
// directions. Pictures are rendered on demand into cells of 14 texture pages, shared
// by every instance of a model whose facing lies in the same 45-degree sector, and
// cross-faded with the real model over 150,000 ticks. When the pages are full, the
// views used most in the latest frame take cells from the least used ones, at most
// twice a second. Without page support (device capability 0x100000) no page exists
// and instances draw their geometry at any distance. Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/time/handle.h"
#include "model/load/mdldata.h"

using HGrModel = Handle;

constexpr uint32_t ImpostorPageCount = 14;
constexpr uint32_t ImpostorPageSize = 256;
constexpr int32_t ImpostorFadeTicks = 150000;
constexpr int32_t ImpostorPeriodTicks = 50000;
constexpr float ImpostorViewScale = 0.9659258f;  // the cosine of 15 degrees
// The quad reads its cell this far (in page units) inside each edge, away from the
// neighbouring cells that filtering would otherwise blend in.
constexpr float ImpostorCellInset = 0.006f;
// Device capability bits (value 19): pages, and the second pass of the pictures.
constexpr uint32_t ImpostorCapPages = 0x100000;
constexpr uint32_t ImpostorCapSecondPass = 0x8000;
// ImpostorUse flags: the impostor alone; keep the fade and use counts as they are.
constexpr uint32_t ImpostorUseAlone = 0x1;
constexpr uint32_t ImpostorUseKeep = 0x2;

// Interface start-up and shut-down: the pages and the placeholder material.
void ImpostorStart();
void ImpostorStop();
// Before the model clock advances: re-renders after a device reset, and every 50,000
// ticks rebalances the cells when the pages filled up.
void ImpostorTick(int32_t clock);
bool ImpostorsAvailable();

uint32_t ImpostorCreate(ModelGeomData* geom, ModelAnimData* anim, const Vec3* position, float fx, float fy, float fz,
                        const Vec3* up, uint32_t viewCount, uint32_t variant);
void ImpostorDestroy(uint32_t handle);
void ImpostorMoved(uint32_t handle, const Vec3* position, float fx, float fy, float fz, const Vec3* up);
// The frame's decision: true when the quad is ready to draw. *counted becomes true
// unless the call stopped at the near test of ImpostorUseAlone.
bool ImpostorUse(uint32_t handle, const Vec3* camera, float distanceSqLimit, int32_t clock, uint32_t flags,
                 bool* counted);
int32_t ImpostorGetPriority(uint32_t handle);
HGrModel ImpostorGetModel(uint32_t handle);
void ImpostorSetTransform(uint32_t handle, const float rows[3][4], const float direction[2], const float* scale);
// The quad's alpha for opacity o: a = o x priority / 150,000, *modelAlpha = o - a.
// True when the fade is complete (the real model is not drawn).
bool ImpostorFade(uint32_t handle, uint8_t* modelAlpha, float opacity);

// The rules, for callers and tests.
struct ImpostorCell {
    uint32_t width, height;
};
ImpostorCell ImpostorCellSize(float radius, float top, float bottom);
uint32_t ImpostorSector(float x, float y);
Vec3 ImpostorViewDirection(uint32_t view);  // (x, y, 0)

// What tests and tools look at.
struct ImpostorStats {
    uint32_t pages, fullPages, cells, images, handles;
};
ImpostorStats ImpostorGetStats();
uint32_t ImpostorImageOf(uint32_t handle);
// The view's use count in frame `clock` and whether it has a cell.
bool ImpostorViewHasCell(uint32_t image, uint32_t view);
// The view's cell in page coordinates (u0, v0, u1, v1), v measured upward.
void ImpostorViewRect(uint32_t image, uint32_t view, float rect[4]);
uint32_t ImpostorViewUses(uint32_t image, uint32_t view, int32_t clock);
HGrModel ImpostorQuadModel(uint32_t handle);
