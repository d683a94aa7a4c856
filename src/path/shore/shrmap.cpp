// The shore's view grid: the window of blocks around the viewer, the cells' models,
// their animation and the visible models.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "map/vis/mapvis.h"
#include "path/shore/shore.h"

namespace {

// Keeps the models of the blocks near the viewer and moves their textures each frame.
// ShrUpdateView clamps the eye to the map, lets SrmMoveWindow shift the window when the eye enters
// another block, then advances the clock and animates the cells. Cells are indexed relative to the
// window's corner, so a move relocates the kept ones and ShrBuildCell makes the rest. ShrSetLight
// only stores a colour, which reaches the models at the next view update; ShrCollectModels filters
// the window by the map's visibility bits.
constexpr float kSrmLayerBShift = -0.65f;

// Rounds down rather than towards zero, so a position just below min gives block -1, not 0.
int32_t SrmBlock(float v, float min) { return int32_t(std::floor((v - min) / kShoreBlock)); }

void SrmReleaseCell(ShoreCell* cell) {
    HandleCloseSafe(cell->modelA);
    HandleCloseSafe(cell->modelB);
    cell->modelA = cell->modelB = nullptr;
    cell->periods.Truncate(0);
    cell->partCount = 0;
}

bool SrmInWindow(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

// The chains that may start a segment inside the block: any point in [min, max).
// Chains lying along an axis count too (their strips still have width).
bool SrmMayHold(const ShoreChain& c, const float r[4]) {
    // The upper bounds are strict to match SrbInside. This is only a box test: ShrBuildStrip still
    // returns false for a chain whose box overlaps the block but has no segment starting there.
    return c.minX < r[2] && c.maxX >= r[0] && c.minY < r[3] && c.maxY >= r[1];
}

void SrmMoveWindow(ShoreComponent* shore, int32_t bx, int32_t by) {
    ShoreGrid& g = shore->grid;
    int32_t nx0 = std::max(bx - 5, 0), ny0 = std::max(by - 5, 0);
    // Five blocks below the viewer's and four above, clipped to the map: block 20 of 64 gives 15
    // to 25, block 2 gives 0 to 7.
    int32_t nx1 = std::min(bx + 5, g.blocksX), ny1 = std::min(by + 5, g.blocksY);
    if (nx0 >= nx1 || ny0 >= ny1) nx0 = ny0 = nx1 = ny1 = 0;
    if (nx0 == g.x0 && ny0 == g.y0 && nx1 == g.x1 && ny1 == g.y1) return;
    const int32_t ox0 = g.x0, oy0 = g.y0, ox1 = g.x1, oy1 = g.y1;
    // Also false when the old window is empty, as before the first update, and then every cell is
    // built.
    const bool overlap = std::max(ox0, nx0) < std::min(ox1, nx1) && std::max(oy0, ny0) < std::min(oy1, ny1);
    ShoreCell moved[kShoreCellCount];
    if (overlap) {
        for (int32_t y = ny0; y < ny1; ++y)
            for (int32_t x = nx0; x < nx1; ++x)
                if (SrmInWindow(x, y, ox0, oy0, ox1, oy1))
                    std::swap(moved[(x - nx0) + kShoreGridSide * (y - ny0)],
                              g.cells[(x - ox0) + kShoreGridSide * (y - oy0)]);
    }
    // What is left in the grid lies outside the new window, so its models can go.
    for (ShoreCell& cell : g.cells) SrmReleaseCell(&cell);
    for (uint32_t i = 0; i < kShoreCellCount; ++i) std::swap(g.cells[i], moved[i]);
    // Must precede the builds: ShrBuildCell finds its cell through these bounds.
    g.x0 = nx0, g.y0 = ny0, g.x1 = nx1, g.y1 = ny1;
    for (int32_t y = ny0; y < ny1; ++y)
        for (int32_t x = nx0; x < nx1; ++x)
            if (!overlap || !SrmInWindow(x, y, ox0, oy0, ox1, oy1)) ShrBuildCell(shore, x, y);
}

void SrmAnimatePart(Handle model, uint32_t part, float phase, float shift, const uint8_t color[3]) {
    if (!model) return;
    const ShoreWave w = ShrWaveProfile(phase);
    const float a = w.alpha * 255.0f;
    const uint32_t alpha = a > 0 ? uint32_t(std::min(a, 255.0f)) : 0;  // NaN gives 0
    // The offset is composed in the shared texture transform and then handed to the model, so the
    // three calls must stay in this order.
    GrTransLoadIdentity(GrTransTexture);
    const Vec3 offset{shift, w.offset, 0};
    GrTransTranslate(GrTransTexture, &offset);
    GrModelSetTexTransform(model, part);
    const uint32_t argb = alpha << 24 | uint32_t(color[2]) << 16 | uint32_t(color[1]) << 8 | color[0];
    GrModelSetColor(model, part, &argb);
}

float SrmPhase(double t, float period) {
    // A standing chain rests at mid-wave, where ShrWaveProfile gives offset 0.0625 and alpha 0.9.
    if (period == 0) return 0.5f;
    const double f = t / period;
    const float phase = float(f - std::floor(f));
    // A fraction just below 1 can round up to 1.0f, outside the profile's range, and becomes 0, as
    // does NaN.
    return phase >= 0 && phase < 1 ? phase : 0.0f;
}

void SrmAnimateCell(ShoreGrid& g, ShoreCell& cell, float water) {
    if (!cell.partCount) return;
    GrTransLoadIdentity(GrTransWorld);
    // Only a negative water level moves the strips; a positive one leaves them at their built
    // height.
    const Vec3 lower{0, 0, std::min(water, 0.0f)};
    GrTransTranslate(GrTransWorld, &lower);
    // A non-zero partCount implies modelA exists, since ShrBuildCell resets the cell when its
    // creation fails. Only modelB may be null.
    GrModelSetTransform(cell.modelA, 0);
    if (cell.modelB) GrModelSetTransform(cell.modelB, 0);
    for (uint32_t i = 0; i < cell.partCount; ++i) {
        const float d = cell.periods[i];
        SrmAnimatePart(cell.modelA, i, SrmPhase(g.clock, d), 0, g.color);
        // Half a period ahead: with clock 5 and period 4, layer A is at phase 0.25 and layer B at
        // 7 / 4, so 0.75.
        SrmAnimatePart(cell.modelB, i, SrmPhase(g.clock + d / 2.0, d), kSrmLayerBShift, g.color);
    }
}

}  // namespace

ShoreWave ShrWaveProfile(float p) {
    constexpr float pi = std::numbers::pi_v<float>;
    // The first half runs the offset from -1 to 0.0625 while alpha rises from 0.5 to 0.9, mostly
    // near the end because of the eighth power: at 0.25 it is still about 0.502.
    if (p < 0.5f) {
        const float s = 2 * p, s2 = s * s, s4 = s2 * s2;
        return {std::sin(pi * p) * 1.0625f - 1, 0.4f * s4 * s4 + 0.5f};
    }
    // Starts from the same 0.0625 and 0.9, so the halves join. Towards phase 1 the offset falls
    // back to about -0.25 and alpha to 0, hiding the strip before the wave restarts at -1.
    const float q = p - 0.5f;
    return {std::cos(pi * q / 2) * 1.0625f - 1, std::cos(pi * q) * 0.9f};
}

void ShrGridInit(ShoreGrid* g, const MapRect& r) {
    g->rect = r;
    g->lastView = {r.minX - (r.maxX - r.minX), r.maxY + (r.maxY - r.minY), 0};
    // Rounds to the nearest block, so a width a little under a multiple of 3072 does not lose its
    // last block.
    g->blocksX = int32_t(std::lround((r.maxX - r.minX) / kShoreBlock));
    g->blocksY = int32_t(std::lround((r.maxY - r.minY) / kShoreBlock));
}

void ShrGridRelease(ShoreGrid* g) {
    for (ShoreCell& cell : g->cells) SrmReleaseCell(&cell);
    // The visible list only borrows the cells' handles, so it is emptied without closing them.
    g->visible.Truncate(0);
}

// Null outside the window. The pointer is tied to the present window: after a move the same slot
// may hold another block.
ShoreCell* ShrCellOf(ShoreGrid* g, int32_t bx, int32_t by) {
    if (!SrmInWindow(bx, by, g->x0, g->y0, g->x1, g->y1)) return nullptr;
    return &g->cells[(bx - g->x0) + kShoreGridSide * (by - g->y0)];
}

// The block must lie in the current window. An old content of the cell is released first, so a
// rebuild is allowed.
void ShrBuildCell(ShoreComponent* shore, int32_t bx, int32_t by) {
    ShoreGrid& g = shore->grid;
    ShoreCell* cell = ShrCellOf(&g, bx, by);
    ED_ASSERT(cell);
    SrmReleaseCell(cell);
    ++g.cellBuilds;
    const float r[4] = {g.rect.minX + kShoreBlock * float(bx), g.rect.minY + kShoreBlock * float(by),
                        g.rect.minX + kShoreBlock * float(bx + 1), g.rect.minY + kShoreBlock * float(by + 1)};
    g.scratch.Truncate(0);
    for (ShoreChain* c : shore->chains)
        if (SrmMayHold(*c, r)) g.scratch.Add(c);
    TArray<Handle> geosets(8), materials(8);
    TArray<ShoreVertex> vertices(64);
    TArray<uint16_t> indices(96);
    for (ShoreChain* c : g.scratch) {
        ShrTextureSize(c);
        vertices.Truncate(0);
        indices.Truncate(0);
        if (!ShrBuildStrip(*c, r, &vertices, &indices)) continue;
        // The geoset adopts both buffers through the flags below, so they are separate allocations
        // and are not freed here; the arrays are reused for the next chain.
        auto* v = static_cast<ShoreVertex*>(MEM_ALLOC(vertices.Count() * sizeof(ShoreVertex), 0));
        auto* ix = static_cast<uint16_t*>(MEM_ALLOC(indices.Count() * sizeof(uint16_t), 0));
        std::copy(vertices.begin(), vertices.end(), v);
        std::copy(indices.begin(), indices.end(), ix);
        Handle geoset = GrGeosetCreate(vertices.Count(), kShoreFvf, v, indices.Count(), ix,
                                       GrGeosetAdoptVertices | GrGeosetAdoptIndices);
        if (!geoset) continue;
        // The count is the index this part will get. Both handles are added only once they exist,
        // so a skipped chain leaves no gap and geosets, materials and periods stay in step.
        Handle material = ShrMakeMaterial(&g, c->textureName, geosets.Count());
        if (!material) {
            HandleClose(geoset);
            continue;
        }
        geosets.Add(geoset);
        materials.Add(material);
        float period = c->frequency != 0 ? 1.0f / c->frequency : 0.0f;
        if (!std::isfinite(period)) period = 0;  // a frequency that is no number stands still
        cell->periods.Add(period);
    }
    if (geosets.Empty()) return;
    cell->partCount = geosets.Count();
    cell->modelA = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
    cell->modelB = cell->modelA ? GrModelClone(cell->modelA) : nullptr;
    // The local handles are closed whether or not the model was made, and only after both models
    // are.
    for (Handle h : geosets) HandleClose(h);
    for (Handle h : materials) HandleClose(h);
    if (!cell->modelA) {
        // Clears partCount and periods again, so the animation passes over the cell.
        SrmReleaseCell(cell);
        return;
    }
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(cell->modelA, 0);
    if (cell->modelB) GrModelSetTransform(cell->modelB, 0);
}

void ShrUpdateView(ShoreComponent* shore, const Vec3& eye, float step, float water) {
    ED_ASSERT(shore);
    if (!shore) return;
    ShoreGrid& g = shore->grid;
    const float x = std::clamp(eye.x, g.rect.minX, g.rect.maxX), y = std::clamp(eye.y, g.rect.minY, g.rect.maxY);
    // The viewed flag forces the first placement even if the eye's position or block happens to
    // match the initial one.
    if (x != g.lastView.x || y != g.lastView.y || !g.viewed) {
        const int32_t obx = SrmBlock(g.lastView.x, g.rect.minX), oby = SrmBlock(g.lastView.y, g.rect.minY);
        const int32_t bx = SrmBlock(x, g.rect.minX), by = SrmBlock(y, g.rect.minY);
        g.lastView = {x, y, eye.z};
        if (bx != obx || by != oby || !g.viewed) SrmMoveWindow(shore, bx, by);
        g.viewed = true;
    }
    g.clock += step;
    // Runs after the window move, so freshly built cells get their water height, offset and colour
    // in the same update.
    for (ShoreCell& cell : g.cells) SrmAnimateCell(g, cell, water);
}

void ShrSetLight(ShoreComponent* shore, const Vec3& sun, uint32_t diffuse, float di, uint32_t ambient, float ai) {
    ED_ASSERT(shore);
    if (!shore) return;
    shore->grid.sun = sun;
    for (uint32_t k = 0; k < 3; ++k) {
        const float d = float((diffuse >> (8 * k)) & 0xFF) * di / 255.0f;
        const float m = float((ambient >> (8 * k)) & 0xFF) * ai / 255.0f;
        // Ambient plus diffuse scaled by the sun's z: 0.2 + 0.5 * 1 gives floor(178.5) = 178. A
        // negative z darkens the ambient part; the next line limits the result to 0..255 and turns
        // NaN into 0.
        const float v = std::floor(255.0f * (m + sun.z * d));
        shore->grid.color[k] = uint8_t(v > 0 ? std::min(v, 255.0f) : 0.0f);
    }
}

uint32_t ShrCollectModels(ShoreComponent* shore, TArray<void*>* models) {
    ED_ASSERT(shore && models);
    if (!shore || !models) return 0;
    ShoreGrid& g = shore->grid;
    g.visible.Truncate(0);
    if (!g.viewed) return 0;
    const int32_t column = int32_t(std::floor(std::floor((g.lastView.x - g.rect.minX) / 96.0f) / 32.0f));
    const int32_t row = int32_t(std::floor(std::floor((g.rect.maxY - g.lastView.y) / 96.0f) / 32.0f));
    const uint32_t* bits = MapVisGetBits(0, 4, nullptr);
    for (int32_t y = g.y1 - 1; y >= g.y0; --y) {
        for (int32_t x = g.x0; x < g.x1; ++x) {
            const int32_t bit = x - column + 12, line = (g.blocksY - 1 - y) - row + 12;
            if (bit < 0 || bit > 24 || line < 0 || line > 24 || !bits || !((bits[line] >> bit) & 1)) continue;
            const ShoreCell* cell = ShrCellOf(&g, x, y);
            if (cell->modelA) g.visible.Add(cell->modelA);
            if (cell->modelB) g.visible.Add(cell->modelB);
        }
    }
    // Appends without clearing the caller's list. The cells keep ownership, so the handles hold
    // only until a view update moves the window or the component is destroyed.
    for (Handle h : g.visible) models->Add(h);
    return g.visible.Count();
}
