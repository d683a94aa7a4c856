/*
 * Draws textured decals on the ground or on props. An overlay is created through a handle and
 * linked into the current map's list; setters mostly record state and raise the rebuild flag.
 * MapOverlayRenderAll does the work each frame: it rebuilds flagged geometry, sets each layer's
 * texture transform and appends the model to the draw list. The handle owns the overlay, while the
 * list only links it. Material, geometry and model are separate handles, so a new texture or
 * colour does not need new geometry.
 */
#include "map/overlay/mapoverlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trndecal.h"

namespace {

constexpr double kOvlTwoPi = 2 * std::numbers::pi;
// By index: 0 to 2 are depth, phase and rate of the alpha pulse, 3 to 5 the same for the scale
// pulse, and 6 is the spin in radians per unit of time (pi / 4, a full turn in 8 units).
constexpr float kOvlDefaults[MapOverlayParamCount] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
constexpr uint32_t kOvlStageMode = 7, kOvlBlend = 0x980, kOvlBlendSecond = 0x99A, kOvlMaterialFlags = 64, kOvlSortOrder = 4;
constexpr uint32_t kOvlTexSets = 4;  // the decal geometry's coordinate sets

// A null propGeoset means that overlays on a prop's plane get no new geometry.
const MapOverlayOps kOvlNeutralOps{nullptr};
const MapOverlayOps* g_ovlOps = &kOvlNeutralOps;

CMapOverlay* OvlGet(HMapOverlay h) {
    CMapOverlay* o = HandleGetAs<CMapOverlay>(h, MapOverlayAccess);
    ED_ASSERT_MSG(o, "MapOverlay: null handle");
    return o;
}

// Clears the slot after closing, so a second call on it does nothing.
void OvlClose(Handle* h) {
    if (*h) HandleClose(*h);
    *h = nullptr;
}

// Rebuilds the material from all the layers; without layers it stays null, and no model is made.
// The material depends on the textures and flags only, not on the params.
void OvlBuildMaterial(CMapOverlay* o) {
    OvlClose(&o->material);
    const uint32_t n = o->layers.Count();
    if (!n) return;
    TArray<Handle> textures(n);
    TArray<uint32_t> ops(n), stages(n);
    TArray<int32_t> sets(n);
    for (uint32_t i = 0; i < n; ++i) {
        const MapOverlayLayer& l = o->layers[i];
        textures.Add(l.texture);
        ops.Add(kOvlStageMode + (l.flags & MapOverlayStageBit));
        stages.Add((l.flags & MapOverlaySecondBlend) ? kOvlBlendSecond : kOvlBlend);
        // Layers past the fourth share the last coordinate set: index 5 uses set 3.
        sets.Add(int32_t(std::min(i, kOvlTexSets - 1)));
    }
    TArray<int32_t> transforms(n);
    // Layer i reads texture transform i, the same index OvlAnimate sets on the model.
    for (uint32_t i = 0; i < n; ++i) transforms.Add(int32_t(i));
    o->material = GrMaterialCreate(n, textures.Data(), ops.Data(), stages.Data(), sets.Data(), transforms.Data(),
                                   kOvlMaterialFlags, kOvlSortOrder);
}

// The caller must rule out a zero width or height, since both are divided by here.
void OvlSetRectMode(CMapOverlay* o, const MapOverlayRect& r) {
    o->flags &= ~MapOverlayDisc;
    o->rect[0] = r.minX, o->rect[1] = r.minY, o->rect[2] = r.maxX, o->rect[3] = r.maxY;
    const float w = r.maxX - r.minX, h = r.maxY - r.minY;
    // Half the diagonal, so the radius covers the whole rectangle when centred: 30 x 40 gives 25.
    o->radius = 0.5f * std::sqrt(w * w + h * h);
    // Maps the rectangle's width and height to one texture repeat; the negative second factor
    // flips the image along y.
    o->texScale[0] = 1 / w, o->texScale[1] = -1 / h;
    o->flags |= MapOverlayRebuild;
}

void OvlSetDiscMode(CMapOverlay* o, float r) {
    o->flags |= MapOverlayDisc;
    o->radius = r;
    o->rect[0] = -r, o->rect[1] = -r, o->rect[2] = r, o->rect[3] = r;
    // With radius 50 the factor is 0.01, so an edge point 50 from the centre lands on 0.5 + 0.5 =
    // 1 once OvlAnimate adds the half.
    o->texScale[0] = o->texScale[1] = 0.5f / r;
    o->flags |= MapOverlayRebuild;
}

// Common part of both create calls: it needs a current map, gives each layer its own duplicate of
// the texture handle, and links the overlay into that map's list. The shape is left to the caller.
HMapOverlay OvlMake(uint32_t count, const Handle* textures, const uint32_t* layerFlags, CMapOverlay** out) {
    ED_ASSERT(count == 0 || textures);
    Map* map = MapGetCurrent();
    ED_ASSERT_MSG(map, "MapOverlay: no current map");
    auto* o = new CMapOverlay;
    for (uint32_t i = 0; i < count; ++i) {
        MapOverlayLayer l{textures[i] ? HandleDuplicate(textures[i]) : nullptr, layerFlags ? layerFlags[i] : 0, {}};
        std::copy(std::begin(kOvlDefaults), std::end(kOvlDefaults), l.params);
        o->layers.Add(l);
    }
    OvlBuildMaterial(o);
    // The handle holds the only reference; the map's list only links the overlay.
    HMapOverlay h = HandleCreate(o, "HMapOverlay", MapOverlayAccess, nullptr, nullptr);
    map->overlays.list.LinkTail(o);
    *out = o;
    return h;
}

// Changes the model only and leaves o->color alone, so a pulse can start from the unpulsed colour
// each frame.
void OvlSetPartColor(CMapOverlay* o, uint32_t color) {
    if (o->model) GrModelSetColor(o->model, 0, &color);
}

// Null unless the map has a terrain whose state is 0; the overlay then keeps the geometry it has.
Terrain* OvlTerrainOf(Map* map) {
    auto* t = map ? static_cast<Terrain*>(map->components[MapCompTerrain]) : nullptr;
    return t && t->state == 0 ? t : nullptr;
}

// Plane 0 is the terrain and other planes belong to props. The builders receive the stored hash
// and report through `changed` whether the geometry differs; if it does not, the present model
// stays as it is.
void OvlRebuildGeometry(CMapOverlay* o, Map* map) {
    bool changed = false;
    const PathPosition& p = o->position;
    if (p.plane != 0) {
        if (g_ovlOps->propGeoset) g_ovlOps->propGeoset(p, o->radius, &o->geoset, &o->geometryHash, &changed);
    } else if (Terrain* t = OvlTerrainOf(map)) {
        if (o->flags & MapOverlayDisc) {
            TrnBuildDecalDisc(t, {p.x, p.y, o->radius}, &o->geoset, &o->geometryHash, &changed);
        } else {
            Vec2 corners[4];
            // The corners are rotated and placed in the world here; a disc needs no rotation for
            // its outline.
            MapOverlayCorners(o->rect, o->sa, o->ca, p.x, p.y, corners);
            TrnBuildDecalQuad(t, corners, &o->geoset, &o->geometryHash, &changed);
        }
    }
    if (!changed) return;
    OvlClose(&o->model);
    if (!o->geoset || !o->material) return;
    // A new model takes the colour held in the overlay, so colours set before it existed are not
    // lost.
    o->model = GrModelCreate(1, &o->geoset, &o->material, nullptr, &o->color);
    if (!o->model) return;
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    // Raises the model half a unit off the surface, up being negative z, so the decal does not lie
    // in the same plane as the ground.
    const Vec3 up{0, 0, -0.5f};
    GrTransTranslate(GrTransWorld, &up);
    GrModelSetTransform(o->model, 0);
    GrTransPop(GrTransWorld, 1);
}

// Sets up each layer's texture for this frame; the geometry is not touched. It needs a model,
// which the caller has checked.
void OvlAnimate(CMapOverlay* o, double t) {
    const float px = o->position.x, py = o->position.y;
    const float x0 = o->rect[0], y0 = o->rect[1], x1 = o->rect[2], y1 = o->rect[3];
    for (uint32_t i = 0; i < o->layers.Count(); ++i) {
        const MapOverlayLayer& l = o->layers[i];
        if (l.flags & MapOverlayPulseAlpha) {
            // The colour belongs to the whole model, so with several pulsing layers the last one's
            // value stands. MapOverlayLayersValid therefore asks them to pulse alike.
            const uint32_t alpha = MapOverlayPulsedAlpha(l, t, uint8_t(o->color >> 24));
            OvlSetPartColor(o, (o->color & 0xFFFFFFu) | alpha << 24);
        }
        float sa = o->sa, ca = o->ca;
        if (l.flags & MapOverlaySpin) {
            sa = float(std::cos(l.params[6] * t));
            ca = float(std::sin(l.params[6] * t));
        }
        float u = o->texScale[0] * o->texScaleFactor, v = o->texScale[1] * o->texScaleFactor;
        if (l.flags & MapOverlayPulseScale) {
            const float k = MapOverlayPulsedScale(l, t);
            u *= k, v *= k;
        }
        // Pushed and popped per layer, so that one layer's transform does not carry into the next
        // or into the caller's.
        GrTransPush(GrTransTexture);
        GrTransLoadIdentity(GrTransTexture);
        const Vec3 scale{u, v, 1}, half{0.5f, 0.5f, 0};
        GrTransScaleTranslate(GrTransTexture, &scale, &half);
        const float r0[4] = {ca, -sa, 0, 0}, r1[4] = {sa, ca, 0, 0}, r2[4] = {0, 0, 1, 0};
        GrTransMultiply(GrTransTexture, r0, r1, r2);
        // Moves the rectangle's centre to the origin, so that rotation and scale act about it. At
        // x 100 with a rectangle from -20 to 60 the move is -100 + 20 - 40 = -120. For a disc the
        // rectangle is symmetric and only the position remains.
        const Vec3 move{-px - x0 - (x1 - x0) / 2, -py - y0 - (y1 - y0) / 2, 0};
        GrTransTranslate(GrTransTexture, &move);
        GrModelSetTexTransform(o->model, i);
        GrTransPop(GrTransTexture, 1);
    }
}

}  // namespace

// The layer textures are the overlay's own duplicates, so closing them leaves the creator's
// handles untouched.
CMapOverlay::~CMapOverlay() {
    for (MapOverlayLayer& l : layers) OvlClose(&l.texture);
    OvlClose(&model);
    OvlClose(&material);
    OvlClose(&geoset);
}

MapOverlayList::~MapOverlayList() { MapOverlayListDestroy(this); }

void MapOverlayListInit(MapOverlayList* list) {
    ED_ASSERT(list);
    MapOverlayListDestroy(list);
    list->time = 0;
}

// Unlinks without deleting: the overlays belong to their handles and outlive the list, but are no
// longer drawn through it.
void MapOverlayListDestroy(MapOverlayList* list) {
    ED_ASSERT(list);
    for (CMapOverlay& o : list->list) list->list.Unlink(&o);
}

// Keeps the pointer instead of copying the table, so the table must stay alive while it is
// installed.
void MapOverlaySetOps(const MapOverlayOps* ops) { g_ovlOps = ops ? ops : &kOvlNeutralOps; }

CMapOverlay* MapOverlayGet(HMapOverlay overlay) { return OvlGet(overlay); }

HMapOverlay MapOverlayCreate(uint32_t count, const Handle* textures, float radius, const uint32_t* layerFlags) {
    CMapOverlay* o = nullptr;
    HMapOverlay h = OvlMake(count, textures, layerFlags, &o);
    // Radii of 1 or less, zero and negative included, become 1, which keeps 0.5 / r finite.
    OvlSetDiscMode(o, radius <= 1 ? 1.0f : radius);
    // Geometry comes with the first position or view change.
    o->flags &= ~MapOverlayRebuild;
    return h;
}

HMapOverlay MapOverlayCreateRect(const MapOverlayRect& rect, uint32_t count, const Handle* textures,
                                 const uint32_t* layerFlags) {
    ED_ASSERT_MSG(rect.maxX > rect.minX && rect.maxY > rect.minY, "MapOverlayCreateRect: empty rectangle");
    CMapOverlay* o = nullptr;
    HMapOverlay h = OvlMake(count, textures, layerFlags, &o);
    MapOverlayRect r = rect;
    // Widens from the minimum edge, so a width of 0.25 starting at 10 ends at 11. This bounds the
    // texture factors derived from the size.
    if (r.maxX - r.minX < 1) r.maxX = r.minX + 1;
    if (r.maxY - r.minY < 1) r.maxY = r.minY + 1;
    OvlSetRectMode(o, r);
    o->flags &= ~MapOverlayRebuild;
    return h;
}

// Returns a new handle that the caller must close, or null for a layer without a texture.
Handle MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layer) {
    CMapOverlay* o = OvlGet(overlay);
    ED_ASSERT_MSG(layer < o->layers.Count(), "MapOverlayGetLayerTexture: layer out of range");
    Handle t = o->layers[layer].texture;
    return t ? HandleDuplicate(t) : nullptr;
}

void MapOverlaySetColor(HMapOverlay overlay, uint32_t color) {
    CMapOverlay* o = OvlGet(overlay);
    if (o->color == color) return;
    o->color = color;
    OvlSetPartColor(o, color);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    CMapOverlay* o = OvlGet(overlay);
    MapOverlaySetColor(overlay, (o->color & 0xFFFFFFu) | uint32_t(alpha) << 24);
}

// Records are applied in order, and the agreement between layers is checked only after the last. A
// change that needs several records may thus pass through a mismatch, but must arrive in one call.
void MapOverlaySetVertex(HMapOverlay overlay, uint32_t count, const MapOverlayVertex* records) {
    CMapOverlay* o = OvlGet(overlay);
    ED_ASSERT(count == 0 || records);
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayVertex& r = records[i];
        ED_ASSERT_MSG(r.layer < o->layers.Count(), "MapOverlaySetVertex: layer out of range");
        ED_ASSERT_MSG(r.param < MapOverlayParamCount, "MapOverlaySetVertex: parameter above 6");
        o->layers[r.layer].params[r.param] = r.value;
    }
    ED_ASSERT_MSG(MapOverlayLayersValid(o->layers.Data(), o->layers.Count()),
                  "MapOverlaySetVertex: layer parameters disagree");
}

void MapOverlayUpdate(HMapOverlay overlay, const PathPosition& position, float sa, float ca) {
    CMapOverlay* o = OvlGet(overlay);
    const PathPosition& p = o->position;
    // An exact comparison, so repeating the same placement each frame costs no rebuild.
    if (p.x == position.x && p.y == position.y && p.plane == position.plane && o->sa == sa && o->ca == ca) return;
    o->position = position;
    o->sa = sa, o->ca = ca;
    o->flags |= MapOverlayRebuild;
}

void MapOverlaySetScale(HMapOverlay overlay, float s) {
    ED_ASSERT_MSG(s > 0 && s <= 1, "MapOverlaySetScale: scale outside (0, 1]");
    CMapOverlay* o = OvlGet(overlay);
    // The factor multiplies texture coordinates, so it is the inverse: scale 0.5 gives 2 and the
    // image appears at half size.
    o->texScaleFactor = 1 / s;
    o->flags |= MapOverlayRebuild;
}

// Also turns a rectangular overlay into a disc.
void MapOverlaySetRadius(HMapOverlay overlay, float r) {
    ED_ASSERT_MSG(r > 0, "MapOverlaySetRadius: radius not above 0");
    OvlSetDiscMode(OvlGet(overlay), r);
}

void MapOverlaySetRect(HMapOverlay overlay, const MapOverlayRect& rect) {
    ED_ASSERT_MSG(rect.maxX > rect.minX && rect.maxY > rect.minY, "MapOverlaySetRect: empty rectangle");
    OvlSetRectMode(OvlGet(overlay), rect);
}

uint32_t MapOverlayAttach(HMapOverlay overlay, uint32_t layer, Handle texture) {
    CMapOverlay* o = OvlGet(overlay);
    ED_ASSERT_MSG(layer < o->layers.Count(), "MapOverlayAttach: layer out of range");
    MapOverlayLayer& l = o->layers[layer];
    // Duplicated before the old handle is closed, so passing the very texture the layer holds does
    // not release it in between.
    Handle fresh = texture ? HandleDuplicate(texture) : nullptr;
    OvlClose(&l.texture);
    l.texture = fresh;
    OvlBuildMaterial(o);
    // An existing model takes the new material at once, without waiting for new geometry.
    if (o->model && o->material) GrModelSetMaterial(o->model, 0, o->material);
    o->flags |= MapOverlayRebuild;
    return l.flags;
}

void MapOverlayHide(HMapOverlay overlay) { OvlGet(overlay)->flags |= MapOverlayHidden; }
void MapOverlayShow(HMapOverlay overlay) { OvlGet(overlay)->flags &= ~MapOverlayHidden; }

void MapOverlayRenderAll(MapOverlayList* list, Map* map, float step, TArray<void*>* models) {
    ED_ASSERT(list && models);
    list->time += step;
    // The clock is shared by all overlays of the list and starts again from 0 once the list is
    // empty.
    if (list->list.Empty()) list->time = 0;
    const bool viewChanged = map && map->overlaysViewChanged;
    for (CMapOverlay& o : list->list) {
        // A colour with alpha 0 is skipped like a hidden overlay. A pending rebuild flag survives
        // the skip and is served when the overlay is next drawn.
        if ((o.flags & MapOverlayHidden) || !(o.color >> 24)) continue;
        if ((o.flags & MapOverlayRebuild) || viewChanged) {
            o.flags &= ~MapOverlayRebuild;
            OvlRebuildGeometry(&o, map);
        }
        if (!o.model) continue;
        OvlAnimate(&o, list->time);
        // The handle is lent, not duplicated; the overlay still owns the model.
        models->Add(o.model);
    }
    // Cleared only after the loop, so that one overlay's rebuild does not hide the change from the
    // next.
    if (map) map->overlaysViewChanged = 0;
}

void MapOverlayMarkViewChanged(Map* map) {
    ED_ASSERT(map);
    map->overlaysViewChanged = 1;
}

// Checks only the params of the effects a layer has switched on. The tests are written as a
// negated "in range", so NaN fails too.
bool MapOverlayLayersValid(const MapOverlayLayer* layers, uint32_t count) {
    const MapOverlayLayer* first = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayLayer& l = layers[i];
        if (l.flags & MapOverlayPulseAlpha) {
            const float* p = l.params;
            if (!(p[0] > 0 && p[0] <= 1 && p[2] >= 0)) return false;
            // Pulsing layers share the model's colour, so they must pulse alike.
            if (!first) first = &l;
            else if (p[0] != first->params[0] || p[1] != first->params[1] || p[2] != first->params[2]) return false;
        }
        if (l.flags & MapOverlayPulseScale) {
            const float* p = l.params;
            if (!(p[3] > 0 && p[3] <= 1 && p[5] >= 0)) return false;
        }
    }
    return true;
}

// Rotates each corner by the sine sa and cosine ca, then adds the position. The order runs round
// the outline: min-min, min-max, max-max, max-min. With sa 1, ca 0 and position 0, the corner
// (-10, -20) becomes (20, -10).
void MapOverlayCorners(const float r[4], float sa, float ca, float px, float py, Vec2 out[4]) {
    const float x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
    out[0] = {px + ca * x0 - sa * y0, py + sa * x0 + ca * y0};
    out[1] = {px + ca * x0 - sa * y1, py + sa * x0 + ca * y1};
    out[2] = {px + ca * x1 - sa * y1, py + sa * x1 + ca * y1};
    out[3] = {px + ca * x1 - sa * y0, py + sa * x1 + ca * y0};
}

// Swings between the full alpha and alpha x (1 - depth). With the default params and alpha 200 it
// is 100 at time 0 and 200 at time 1.
uint8_t MapOverlayPulsedAlpha(const MapOverlayLayer& l, double t, uint8_t alpha) {
    const double c = std::cos((double(l.params[1]) + t) * l.params[2] * kOvlTwoPi);
    const double a = (1 - (c + 1) * l.params[0] * 0.5) * alpha;
    return uint8_t(std::clamp(std::lround(a), 0L, 255L));
}

// Swings between 1 and 1 / (1 - depth). With the default depth 0.1 and rate 2 it is about 1.11 at
// time 0 and 1 at time 0.25; a larger factor makes the image smaller.
float MapOverlayPulsedScale(const MapOverlayLayer& l, double t) {
    const double c = std::cos((double(l.params[4]) + t) * l.params[5] * kOvlTwoPi);
    return float(2 / (2 - (c + 1) * l.params[3]));
}
