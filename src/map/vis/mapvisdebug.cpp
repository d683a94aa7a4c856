/*
 * Turns the last visibility grid update into something to look at: two models of coloured boxes
 * around the eye and a small picture of the whole grid. MapVisDebugUpdate refills both from
 * MapVisGetState, MapVisGetHeights and MapVisBit and keeps the results in g_visDbg.
 * MapVisDebugAppend and MapVisDebugRender then hand out whatever models are held there, so they
 * show nothing until an update has run with a live device. MapVisReleaseDebug empties the shared
 * state again.
 */
#include "map/vis/mapvisdebug.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "map/vis/mapvis.h"

namespace {

// A grid cell is 2 x 2 terrain cells, so 192 = 2 * 96. The grid's origin counts terrain cells
// while columns and rows count grid cells, which is why both sizes are needed.
constexpr float kVisDbgCell = 192.0f, kVisDbgTerrainCell = 96.0f;
// Boxes rise this far above the ground's highest point, so flat ground shows them.
constexpr float kVisDbgMinHeight = 8.0f;
// Texels of 5 red, 6 green and 5 blue bits: 0x07E0 is full green, 0x001F full blue, 0x8000 red at
// 16 of 31, and 0xFFFF white.
constexpr uint16_t kVisDbgSeen = 0x07E0, kVisDbgWater = 0x001F, kVisDbgHidden = 0x8000, kVisDbgEye = 0xFFFF;

// Owns its handles. The texels stay here after the upload because MapVisDebugGet hands out a
// pointer into them.
struct VisDbg {
    HGrModel seen = nullptr, hidden = nullptr, screen = nullptr;
    uint32_t seenBoxes = 0, hiddenBoxes = 0;
    HGrTexture picture = nullptr;
    std::vector<uint16_t> texels;
};
VisDbg g_visDbg;

bool VisDbgDevice() { return GrDevExists() && GrDevCount() != 0; }

// Nulls the handle after closing it, so releasing twice or before anything was built does no harm.
void VisDbgClose(Handle* h) {
    if (*h) HandleClose(*h);
    *h = nullptr;
}

// One model of boxes in one colour: eight corners and twelve triangles a box.
HGrModel VisDbgBoxes(const std::vector<Vec3>& lo, const std::vector<Vec3>& hi, uint32_t argb) {
    // No boxes means no model. A null handle is a normal state, and MapVisDebugAppend skips it.
    if (lo.empty()) return nullptr;
    std::vector<GrBuildVertex> v;
    std::vector<uint16_t> idx;
    // Corners 0 to 3 lie at the box's lo.z and 4 to 7 above the same positions at hi.z, in the
    // order the loop below pushes them. The first two triangle pairs are those two faces, the
    // other four the sides.
    static const uint16_t kFaces[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                        1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    for (size_t b = 0; b < lo.size(); ++b) {
        const Vec3 p = lo[b], q = hi[b];
        // Indices are 16 bits wide. At most 32 * 32 = 1024 boxes come in, so there are at most
        // 8192 corners; a larger MapVisDebugCells would overflow past 8192 boxes.
        const uint16_t base = uint16_t(v.size());
        const float xs[4] = {p.x, q.x, q.x, p.x}, ys[4] = {p.y, p.y, q.y, q.y};
        for (float z : {p.z, q.z})
            for (uint32_t i = 0; i < 4; ++i) v.push_back({{xs[i], ys[i], z}, {0, 0, -1}, 0, 0});
        for (uint16_t i : kFaces) idx.push_back(uint16_t(base + i));
    }
    const ArgbColor colour = argb;
    HGrMaterial m = GrBuildSolidMaterialDefault(&colour);
    HGrModel model = GrBuildMeshModel(uint32_t(v.size()), v.data(), uint32_t(idx.size()), idx.data(), m);
    if (m) HandleClose(m);
    return model;
}

void VisDbgBuildBoxes(const MapVisState& s) {
    VisDbgClose(&g_visDbg.seen);
    VisDbgClose(&g_visDbg.hidden);
    std::vector<Vec3> seenLo, seenHi, hiddenLo, hiddenHi;
    // Half of 32 is 16, so an eye in row 200 gets rows 184 to 215. The loops are signed so that an
    // eye near row or column 0 gives negative values to skip instead of wrapping.
    const int32_t half = int32_t(MapVisDebugCells / 2);
    // Columns grow with x, but rows grow against y: row r reaches from y0 - 192 * (r + 1) up to y0
    // - 192 * r.
    const float x0 = s.minX + kVisDbgTerrainCell * float(s.originX), y0 = s.maxY - kVisDbgTerrainCell * float(s.originY);
    for (int32_t r = int32_t(s.eyeRow) - half; r < int32_t(s.eyeRow) + half; ++r)
        for (int32_t c = int32_t(s.eyeColumn) - half; c < int32_t(s.eyeColumn) + half; ++c) {
            if (r < 0 || c < 0 || r >= int32_t(MapVisGridSize) || c >= int32_t(MapVisGridSize)) continue;
            float top = 0, bottom = 0;
            MapVisGetHeights(uint32_t(c), uint32_t(r), &top, &bottom);
            // The walls at the ring have no ground to show.
            if (!std::isfinite(top) || !std::isfinite(bottom)) continue;
            // z grows downwards; the top is raised by the margin, the box shows the ground.
            const float ground = std::min(top + s.margin, bottom);
            // With top -340, margin 240 and bottom -90 the ground is min(-100, -90) = -100, so the
            // box spans z -108 to -90.
            const float upper = ground - kVisDbgMinHeight, lower = bottom;
            const Vec3 lo{x0 + kVisDbgCell * float(c), y0 - kVisDbgCell * float(r + 1), upper};
            const Vec3 hi{lo.x + kVisDbgCell, lo.y + kVisDbgCell, lower};
            const bool seen = MapVisBit(0, 0, uint32_t(c), uint32_t(r));
            (seen ? seenLo : hiddenLo).push_back(lo);
            (seen ? seenHi : hiddenHi).push_back(hi);
        }
    g_visDbg.seenBoxes = uint32_t(seenLo.size());
    g_visDbg.hiddenBoxes = uint32_t(hiddenLo.size());
    g_visDbg.seen = VisDbgBoxes(seenLo, seenHi, 0xFF00C000);
    g_visDbg.hidden = VisDbgBoxes(hiddenLo, hiddenHi, 0xFFC00000);
}

// Green where layer 0 sees the cell, blue where only the water layer does, dark red
// elsewhere; the eye's cell white.
void VisDbgBuildPicture(const MapVisState& s) {
    g_visDbg.texels.assign(size_t{MapVisDebugSide} * MapVisDebugSide, 0);
    for (uint32_t y = 0; y < MapVisDebugSide; ++y)
        for (uint32_t x = 0; x < MapVisDebugSide; ++x) {
            // 400 cells are sampled by 256 texels, a step of 1.5625: texel 100 reads cell 156 and
            // texel 255 reads cell 398. Some cells are skipped.
            const uint32_t c = x * MapVisGridSize / MapVisDebugSide, r = y * MapVisGridSize / MapVisDebugSide;
            uint16_t t = MapVisBit(0, 0, c, r) ? kVisDbgSeen : MapVisBit(1, 0, c, r) ? kVisDbgWater : kVisDbgHidden;
            // Compared in pairs of cells because the sampling can step over the eye's own cell.
            // Texels 1 and 2 read cells 1 and 3, so an eye in cell 2 is still marked through cell
            // 3.
            if (c / 2 == s.eyeColumn / 2 && r / 2 == s.eyeRow / 2) t = kVisDbgEye;
            g_visDbg.texels[size_t{y} * MapVisDebugSide + x] = t;
        }
    const ImgSize size{MapVisDebugSide, MapVisDebugSide};
    ImgImage* image = GrImageAlloc(ImgFormatRgb565, &size, 1, nullptr);
    std::copy(g_visDbg.texels.begin(), g_visDbg.texels.end(), static_cast<uint16_t*>(image[0]));
    HGrTexture fresh = GrTextureCreate(image, ImgFormatRgb565, &size, 1, GrTexFlagHandOver | GrTexFlagModifiable);
    if (!fresh) return;
    // Later updates copy into the first texture instead of replacing it, because the screen
    // model's material was made with that handle.
    if (g_visDbg.picture) {
        GrTextureCopy(g_visDbg.picture, ImgPoint{0, 0}, fresh, 0);
        HandleClose(fresh);
        return;
    }
    g_visDbg.picture = fresh;
    const uint32_t op = 0, flags = 0;
    HGrMaterial m = GrMaterialCreate(1, &g_visDbg.picture, &op, &flags, nullptr, nullptr, 0, 15);
    // A quarter of the width and a third of the height: 256 pixels of a 1024 x 768 frame.
    const float rect[4] = {0, 0, 0.25f, 1.0f / 3};
    g_visDbg.screen = m ? GrBuildRectModel(rect, 1, 0, m) : nullptr;
    if (m) HandleClose(m);
}

}  // namespace

bool MapVisDebugUpdate() {
    if (!VisDbgDevice()) return false;
    const MapVisState& s = MapVisGetState();
    VisDbgBuildBoxes(s);
    VisDbgBuildPicture(s);
    return true;
}

void MapVisDebugAppend(TArray<void*>* models) {
    ED_ASSERT(models);
    if (!VisDbgDevice()) return;
    // Box corners are already world positions, so the models must be placed with an identity world
    // transform. The push and pop keep the caller's transform intact.
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    for (HGrModel m : {g_visDbg.seen, g_visDbg.hidden}) {
        if (!m) continue;
        GrModelSetTransform(m, 0);
        GrModelCaptureView(m);
        models->Add(m);
    }
    GrTransPop(GrTransWorld, 1);
}

void MapVisDebugRender(TArray<void*>* models) {
    ED_ASSERT(models);
    if (!g_visDbg.screen || !VisDbgDevice()) return;
    const float unit[4] = {0, 0, 1, 1};
    // The view and projection are replaced only while the screen model captures them. The pops
    // must match these pushes, or the rest of the frame would be drawn in the unit rectangle.
    for (uint32_t stack : {GrTransWorld, GrTransView, GrTransProjection}) GrTransPush(stack);
    for (uint32_t stack : {GrTransWorld, GrTransView, GrTransProjection}) GrTransLoadIdentity(stack);
    GrTransOrtho(GrTransProjection, unit, 1);
    GrModelCaptureViewMany(1, &g_visDbg.screen);
    GrModelSetTransform(g_visDbg.screen, 0);
    for (uint32_t stack : {GrTransWorld, GrTransView, GrTransProjection}) GrTransPop(stack, 1);
    models->Add(g_visDbg.screen);
}

// The handles remain owned by the display. The texel pointer is valid until the next update or
// release, and null when no picture is held.
MapVisDebugView MapVisDebugGet() {
    return {g_visDbg.seen, g_visDbg.hidden, g_visDbg.seenBoxes, g_visDbg.hiddenBoxes, g_visDbg.picture,
            g_visDbg.texels.empty() ? nullptr : g_visDbg.texels.data()};
}

void MapVisReleaseDebug() {
    VisDbgClose(&g_visDbg.seen);
    VisDbgClose(&g_visDbg.hidden);
    VisDbgClose(&g_visDbg.screen);
    VisDbgClose(&g_visDbg.picture);
    g_visDbg.seenBoxes = g_visDbg.hiddenBoxes = 0;
    g_visDbg.texels.clear();
}
