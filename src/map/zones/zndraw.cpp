// The zones' draw lists and fading: after a view change the placements and level-0
// clusters of the cells the map's visibility grids mark go to a list per pass; each
// render pass animates the listed models (each once per frame, slightly out of step),
// fades them towards the edge of their level's range and when they hide the camera's
// target, and appends them to the map's draw list.
#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "graphics/model/grmodel.h"
#include "map/vis/mapvis.h"
#include "map/zones/znclustermat.h"
#include "map/zones/znfade.h"
#include "map/zones/znmodelops.h"
#include "map/zones/zones_internal.h"

namespace {
ZnVisBitsFn g_znVisBits = nullptr;

constexpr float kZdCellSize = 96.0f;
constexpr int32_t kZdChunkWindowHalf = 12;
constexpr float kZdStepFactors[4] = {1.0f, 1.01f, 0.99f, 1.005f};
constexpr float kZdMinOccluderHeight = 36.0f;
constexpr float kZdClusterFade = 768.0f;

float ZdGroundDistance(const Vec3& eye, float x, float y) {
    const float dx = x - eye.x, dy = y - eye.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 > 0.0f)) return 0.0f;
    return std::isfinite(d2) ? FloatSqrtTable(d2) : d2;
}

// One visibility table: its bits, row length in words and side in bits; null bits
// when the map has none (every cell counts as visible then).
struct ZdTable {
    const uint32_t* bits = nullptr;
    uint32_t words = 0, side = 0;
    bool Bit(int64_t x, int64_t y) const {
        if (!bits) return true;
        if (x < 0 || y < 0 || x >= side || y >= side) return false;
        return (bits[uint64_t(y) * words + uint64_t(x) / 32] >> (uint64_t(x) % 32)) & 1u;
    }
};

ZdTable ZdTableOf(uint32_t kind, uint32_t t) {
    ZdTable table;
    table.words = MapVisLevelWords(t);
    table.side = MapVisGridSize >> t;
    if (g_znVisBits) {
        table.bits = g_znVisBits(kind, t);
        return table;
    }
    const uint32_t* end = nullptr;
    const uint32_t* bits = MapVisGetBits(kind, t, &end);
    if (bits && end && uint64_t(end - bits) >= uint64_t(table.words) * table.side) table.bits = bits;
    return table;
}

// The eye's terrain chunk counted from the map's west and north edges, the eye
// clamped to the map rectangle.
void ZdEyeChunk(const ZoneMap* map, int32_t* cx, int32_t* cy) {
    const float x = std::clamp(map->eye.x, map->rect[0], map->rect[2]);
    const float y = std::clamp(map->eye.y, map->rect[1], map->rect[3]);
    *cx = int32_t(std::floor((x - map->rect[0]) / kZdCellSize)) >> 5;
    *cy = int32_t(std::floor((map->rect[3] - y) / kZdCellSize)) >> 5;
}

// A cell (u from the west edge, v from the north edge) of a grid with 2^s cells per
// terrain chunk in the bit coordinates of the tables centred on the eye's chunk.
void ZdVisCell(int32_t u, int32_t v, int32_t cx, int32_t cy, uint32_t s, int64_t* bx, int64_t* by) {
    *bx = int64_t(u) - (int64_t(cx) - kZdChunkWindowHalf) * (int64_t(1) << s);
    *by = int64_t(v) - (int64_t(cy) - kZdChunkWindowHalf) * (int64_t(1) << s);
}

bool ZdHides(const ZoneMap* map, const ZonePlacement* p, void* const* models, uint32_t count) {
    const ZoneModel* model = p->zoneModel;
    if (!count || map->frozen || !model || model->noOcclusion || !(model->height > kZdMinOccluderHeight)) return false;
    if (!(map->distance > 0.0f)) return false;  // an eye on its target sees nothing to hide
    float t0, t1;
    const Circle circle{p->position.x, p->position.y, p->entry->radius};
    const Vec2 start{map->eye.x, map->eye.y}, span{map->target.x - map->eye.x, map->target.y - map->eye.y};
    if (!SegmentCircleIntersect(circle, start, span, &t0, &t1)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        float distance = map->distance;
        if (GrModelIntersectRay(static_cast<Handle>(models[k]), &map->eye, &map->direction, 0.0f, &distance, 0))
            return true;
    }
    return false;
}

void ZdSwayAdvance(ZoneMap* map, float dt, float speed) {
    constexpr double kTwoPi = 6.283185307179586;
    const double phase = std::fmod(double(map->swayPhase) + 1.0 * double(dt) * double(speed), kTwoPi);
    map->swayPhase = std::isfinite(phase) ? float(phase < 0 ? phase + kTwoPi : phase) : 0.0f;
    ZnSetSwayConstant(map->swayPhase);
}
}  // namespace

void ZnSetVisBits(ZnVisBitsFn bits) { g_znVisBits = bits; }

float ZnClusterRadius(uint32_t q) { return float((ZnRangeUnits(0, q) / 96 + 3) * 96); }

ZoneCluster* ZnClusterAt(ZoneMap* map, int32_t blockX, int32_t blockY) {
    const ZoneLevel& lv = map->levels[0];
    if (map->clusters.Empty() || lv.width < 4 || lv.height < 4) return nullptr;
    int64_t c = int64_t(blockX) * 4 - lv.origin[0] + lv.offset[0];
    int64_t r = int64_t(blockY) * 4 - lv.origin[1] + lv.offset[1];
    c = ((c % lv.width) + lv.width) % lv.width;
    r = ((r % lv.height) + lv.height) % lv.height;
    const uint64_t index = uint64_t(r / 4) * (lv.width / 4) + uint64_t(c / 4);
    return index < map->clusters.Count() ? &map->clusters[uint32_t(index)] : nullptr;
}

void ZnCollectVisible(ZoneMap* map) {
    for (auto& list : map->drawLists) list.Truncate(0);
    for (auto& list : map->clusterLists) list.Truncate(0);
    map->listsDirty = 0;
    if (!map->hasGrids) return;
    int32_t cx, cy;
    ZdEyeChunk(map, &cx, &cy);
    for (uint32_t level = 1; level < ZnLevels; ++level) {
        const ZoneLevel& lv = map->levels[level];
        const uint32_t t = level - 1, s = 5 - level;
        const ZdTable normal = ZdTableOf(0, t), shadow = ZdTableOf(1, t);
        for (int32_t y = lv.window[1]; y < lv.window[3]; ++y)
            for (int32_t x = lv.window[0]; x < lv.window[2]; ++x) {
                int64_t bx, by;
                ZdVisCell(x - lv.bounds[0], lv.bounds[3] - 1 - y, cx, cy, s, &bx, &by);
                const bool inNormal = normal.Bit(bx, by), inShadow = shadow.Bit(bx, by);
                if (!inNormal && !inShadow) continue;
                ZonePlacement* first = nullptr;
                uint32_t mask = 0;
                const uint32_t n = ZnCellLookup(map, level, x, y, &first, &mask);
                for (uint32_t i = 0; i < n; ++i) {
                    if (inNormal) map->drawLists[0].Add(first + i);
                    if (inShadow) map->drawLists[1].Add(first + i);
                }
            }
    }
    if (map->clusters.Empty()) return;
    const ZoneLevel& lv0 = map->levels[0];
    const ZdTable normal = ZdTableOf(0, 1), shadow = ZdTableOf(1, 1);
    for (int32_t y = lv0.window[1]; y < lv0.window[3]; y += 4)
        for (int32_t x = lv0.window[0]; x < lv0.window[2]; x += 4) {
            ZoneCluster* cluster = ZnClusterAt(map, x / 4, y / 4);
            if (!cluster || !cluster->model) continue;
            int64_t bx, by;
            ZdVisCell((x - lv0.bounds[0]) / 4, (lv0.bounds[3] - 1 - y) / 4, cx, cy, 3, &bx, &by);
            if (normal.Bit(bx, by)) map->clusterLists[0].Add(cluster);
            if (shadow.Bit(bx, by)) map->clusterLists[1].Add(cluster);
        }
}

bool ZnPlacementInRange(const ZoneMap* map, const ZonePlacement* p) {
    ED_ASSERT_MSG(p->level >= 1 && p->level < ZnLevels, "Zones: level radius of level 0");
    const float D = float(ZnLevelRadius(p->level, map->q));
    const float dx = p->position.x - map->eye.x, dy = p->position.y - map->eye.y;
    return dx * dx + dy * dy <= D * D;
}

void ZnPlacementFade(ZoneMap* map, ZonePlacement* p, void* const* models, uint32_t count, float dt) {
    ED_ASSERT_MSG(p->level >= 1 && p->level < ZnLevels, "Zones: level radius of level 0");
    const float before = p->alpha;
    const float D = float(ZnLevelRadius(p->level, map->q));
    const float F = p->entry->fadeStart;
    const float d = ZdGroundDistance(map->eye, p->position.x, p->position.y);
    if (d > F)
        p->alpha = (D - d) / (D - F);
    else if (p->level == 1)
        p->alpha = 1.0f;
    else
        OcclusionFadeStep(&p->alpha, &p->occlusionTimer, ZdHides(map, p, models, count), dt);
    // A degenerate distance (a NaN) must not leave the range the opacity byte needs.
    p->alpha = p->alpha >= 0.0f ? std::min(p->alpha, 1.0f) : 0.0f;
    if (p->alpha != before && p->model) ZnModels().setOpacity(p->model, OcclusionFadeByte(p->alpha));
}

void ZnClusterAlpha(const ZoneMap* map, ZoneCluster* cluster) {
    const float d0 = ZnClusterRadius(map->q), f0 = d0 - kZdClusterFade;
    // One root per cluster and pass: exact, so the fade band's bytes fall where expected.
    const float dx = cluster->centre[0] - map->eye.x, dy = cluster->centre[1] - map->eye.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    float alpha = 1.0f;
    if (!(d <= d0))
        alpha = 0.0f;
    else if (d > f0)
        alpha = std::max(1.0f - (d - f0) / kZdClusterFade, 0.0f);
    const uint8_t byte = OcclusionFadeByte(alpha);
    if (byte == cluster->alpha) return;
    cluster->alpha = byte;
    if (cluster->model) {
        const uint32_t colour = uint32_t(byte) << 24 | 0x00FFFFFFu;
        GrModelSetColor(cluster->model, 0, &colour);
    }
}

void ZnRenderLists(ZoneMap* map, uint32_t pass, float dt, float swaySpeed, uint32_t frame, TArray<void*>* drawList) {
    ED_ASSERT_MSG(!map->listsDirty, "ZnRender: the draw lists are stale (no ZnUpdateView since the change)");
    ED_ASSERT(pass <= 1 && drawList);
    const ZnModelOps& ops = ZnModels();
    uint32_t k = frame;
    for (ZonePlacement* p : map->drawLists[pass]) {
        if (pass == 0 && !ZnPlacementInRange(map, p)) continue;
        float step = 0.0f;
        if (p->frameStamp != frame) step = dt * kZdStepFactors[++k % 4];
        const uint32_t start = drawList->Count();
        if (p->model) ops.update(p->model, drawList, step, pass == 1 ? 2u : 0u);
        if (pass == 0) ZnPlacementFade(map, p, drawList->Data() + start, drawList->Count() - start, dt);
        p->frameStamp = frame;
    }
    for (ZoneCluster* cluster : map->clusterLists[pass]) {
        ZnClusterAlpha(map, cluster);
        if (!cluster->alpha || !cluster->model) continue;
        ZnClusterLightTransform(cluster);
        drawList->Add(cluster->model);
    }
    ZdSwayAdvance(map, dt, swaySpeed);
}
