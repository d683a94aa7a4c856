/*
 * Brings a chunk's freshly built parts into the model that is drawn. TrnChunkInstall moves the
 * pending geoset and material into the current slots, either by swapping them into the existing
 * model or by making a new one when the kind changes, and then deals with the index list. Parts
 * that do not fit yet stay pending for a later call. TrnRefreshGridModel builds the debug ribbons
 * from the heights, and a pending geoset closes them so that they are built again.
 */
#include "map/terrain/trninstall.h"

#include <cstdint>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "graphics/build/grbuild.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbuild.h"
#include "map/terrain/trndetail.h"

namespace {

void Close(Handle* h) {
    HandleCloseSafe(*h);
    *h = nullptr;
}

// Moves the pending handle into the current slot.
void Promote(Handle* current, Handle* pending) {
    HandleCloseSafe(*current);
    *current = *pending;
    *pending = nullptr;
}

// A ribbon along a sample line of the chunk: column (vertical) or row, at index k.
void Ribbon(const Terrain* t, const TrnChunk* c, bool column, uint32_t k, std::vector<float>* v, std::vector<uint16_t>* idx) {
    const float X = c->originX, Y = c->originY;
    auto height = [&](uint32_t a, uint32_t b) { return *TrnPagedAt(&t->layers.heights, 32 * c->x + a, 32 * c->y + b); };
    for (uint32_t cell = 0; cell < 32; ++cell) {
        // A cell adds six vertices, three at either end, so the ribbon's 32 cells use 192 and the
        // two edge lines together 384, well within u16.
        const uint16_t base = static_cast<uint16_t>(v->size() / 3);
        for (uint32_t end = 0; end < 2; ++end) {
            const uint32_t s = cell + end;
            const uint32_t a = column ? k : s, b = column ? s : k;
            const float px = X + 96.0f * float(a), py = Y - 96.0f * float(b), h = height(a, b);
            // On the line, then 12 units to either side and 50 above.
            const float sx = column ? 12.0f : 0.0f, sy = column ? 0.0f : 12.0f;
            const float p[9] = {px, py, h, px - sx, py - sy, h - 50, px + sx, py + sy, h - 50};
            v->insert(v->end(), p, p + 9);
        }
        // Vertices 0 and 3 lie on the line, 1 and 4 on one side, 2 and 5 on the other; the first
        // two triangles form one slope and the last two the other.
        const uint16_t tri[12] = {0, 1, 3, 3, 1, 4, 0, 3, 2, 2, 3, 5};
        for (uint16_t i : tri) idx->push_back(static_cast<uint16_t>(base + i));
    }
}

Handle RibbonPart(const Terrain* t, const TrnChunk* c, const std::pair<bool, uint32_t>* lines, uint32_t n) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    for (uint32_t i = 0; i < n; ++i) Ribbon(t, c, lines[i].first, lines[i].second, &v, &idx);
    return GrGeosetCreate(static_cast<uint32_t>(v.size() / 3), 1, v.data(), static_cast<uint32_t>(idx.size()), idx.data(), 0);
}

Handle GridMaterial(uint32_t argb) {
    const ArgbColor colour = argb;
    Handle tex = GrBuildSolidTexture(&colour);
    const uint32_t ops[1] = {7};
    Handle m = GrMaterialCreate(1, &tex, ops, nullptr, nullptr, nullptr, 0xC0, 0);
    HandleCloseSafe(tex);
    return m;
}

}  // namespace

void TrnChunkInstall(TrnChunk* c, const Terrain* t) {
    const bool modelNear = c->flags & TrnChunkFlagNearModel;
    // Near or normal is tracked apart for the model, the geoset and the material; a part goes into
    // the existing model only when its kind matches.
    const bool geosetNear = c->flags & TrnChunkFlagGeosetHi, materialNear = c->flags & TrnChunkFlagMaterialHi;
    bool deferred = false, rebuild = false;
    if (c->pendingGeoset) {
        Close(&c->gridModel);
        if (c->model && geosetNear == modelNear) {
            Promote(&c->geoset, &c->pendingGeoset);
            GrModelSetGeoset(c->model, 0, c->geoset);
        } else {
            deferred = true;
        }
    }
    if (c->pendingMaterial) {
        if (c->model && materialNear == modelNear) {
            Promote(&c->material, &c->pendingMaterial);
            GrModelSetMaterial(c->model, 0, c->material);
            rebuild = deferred;
        } else {
            rebuild = true;
        }
    } else {
        rebuild = deferred;
    }
    // A new model needs both parts pending and of one kind. If a normal model gets only a near
    // geoset, the geoset waits; once the near material is pending too, both move into a new model
    // and the near flag is set.
    if (rebuild && c->pendingGeoset && c->pendingMaterial && geosetNear == materialNear) {
        Close(&c->model);
        Promote(&c->geoset, &c->pendingGeoset);
        Promote(&c->material, &c->pendingMaterial);
        c->model = GrModelCreate(1, &c->geoset, &c->material, nullptr, nullptr);
        GrTransLoadIdentity(2);
        GrModelSetTransform(c->model, 0);
        GrModelSetLayer(c->model, TrnChunkModelLayer);
        if (geosetNear) c->flags |= TrnChunkFlagNearModel;
        else c->flags &= ~TrnChunkFlagNearModel;
    }
    // A list made before the chunk's first geoset is current waits for it rather
    // than leaving the model without triangles until the next decimation.
    if (c->indices && (c->geoset || (c->flags & (TrnChunkFlagHiDetail | TrnChunkFlagNearModel)))) {
        // Only a normal chunk uses the list, and its geoset adopts it; otherwise it is freed.
        // Either way the pointer is cleared, which TrnBuildIndexList requires before it makes
        // another.
        if (c->flags & (TrnChunkFlagHiDetail | TrnChunkFlagNearModel)) {
            MemFree(c->indices);
        } else {
            GrGeosetSetIndices(c->geoset, c->indexCount, c->indices, c->vertexBound, GrGeosetAdoptIndices);
            c->triangleCount = c->indexCount / 3;
        }
        c->indices = nullptr;
    }
    c->flags &= ~(TrnChunkFlagNearPending | TrnChunkFlagInFinalize);
    if (c->model && t->tex.mode == 1) {
        GrTransLoadIdentity(3);
        // The step back of 1/64 is half a cell of a 32-cell chunk. For chunk 2 of 8 the move is (2
        // - 1/64) / 8, about 0.248.
        const Vec3 move{(float(c->x) - 1.0f / 64) / float(t->chunksX), (float(c->y) - 1.0f / 64) / float(t->chunksY), 0};
        GrTransTranslate(3, &move);
        const float scale[3] = {1.0f / float(t->chunksX), 1.0f / float(t->chunksY), 0};
        GrTransScale(3, scale);
        GrModelSetTexTransform(c->model, 0);
    }
}

void TrnRefreshGridModel(TrnChunk* c, const Terrain* t) {
    if (!t->debugGrid) {
        Close(&c->gridModel);
        return;
    }
    if (c->gridModel) return;
    Handle geosets[3], materials[3];
    uint32_t parts = 0;
    // Only row 0 and column 0 are drawn; the other two sides are the first lines of the
    // neighbouring chunks.
    const std::pair<bool, uint32_t> edges[2] = {{false, 0}, {true, 0}};
    geosets[parts] = RibbonPart(t, c, edges, 2);
    materials[parts++] = GridMaterial(0x6000FF00);
    // With 8 chunks across, innerX holds for chunks 1 and 6 and edgeX for 0 and 7. A chunk that
    // passes both tests below has three parts, the size of the arrays.
    const bool innerX = c->x == 1 || c->x + 2 == t->chunksX, innerY = c->y == 1 || c->y + 2 == t->chunksY;
    const bool edgeX = c->x == 0 || c->x + 1 == t->chunksX, edgeY = c->y == 0 || c->y + 1 == t->chunksY;
    if (innerX && !edgeY) {
        const std::pair<bool, uint32_t> mid{false, 16};
        geosets[parts] = RibbonPart(t, c, &mid, 1);
        materials[parts++] = GridMaterial(0x600F0FFF);
    }
    if (innerY && !edgeX) {
        const std::pair<bool, uint32_t> mid{true, 16};
        geosets[parts] = RibbonPart(t, c, &mid, 1);
        materials[parts++] = GridMaterial(0x600F0FFF);
    }
    c->gridModel = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
    GrTransLoadIdentity(2);
    GrModelSetTransform(c->gridModel, 0);
    for (uint32_t i = 0; i < parts; ++i) {
        HandleCloseSafe(geosets[i]);
        HandleCloseSafe(materials[i]);
    }
}
