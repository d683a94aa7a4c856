/*
 * Connects the props component to the map: one table of functions serves the map registry, another
 * fills the prop members of the map's layer table. The registry functions keep the component in
 * the map's MapCompProps slot, which owns it, and pass through one helper that destroys the
 * previous holder. A bloat leaves its re-imported result in the scratch map, and the path source
 * reads it from there, so the bloat has to run first. The layer functions receive the component as
 * an untyped pointer, treat null as a map without props, and convert arguments to the form the
 * component's own functions take.
 */
#include "path/props/proprow.h"

#include <cmath>
#include <limits>

#include "base/diag/log.h"
#include "map/layer/maplayer.h"
#include "map/progress/msprogress.h"
#include "model/instance/mdlinstance.h"
#include "path/props/props.h"
#include "path/props/propray.h"

namespace {
PropsComponent* Held(Map* map) { return static_cast<PropsComponent*>(map->components[MapCompProps]); }

// Takes ownership of props and destroys the component held before; null just empties the slot.
// Passing the component already held would leave the slot pointing at a destroyed one.
void Hold(Map* map, PropsComponent* props) {
    if (PropsComponent* old = Held(map)) PrDestroy(old);
    map->components[MapCompProps] = props;
}

void Create(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { Hold(map, PrCreate(map->params.rect)); }

void Destroy(uint32_t, Map* map) { Hold(map, nullptr); }

bool Import(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
            MsProgress*, Map* map) {
    if (form != MapFormBloated || !data || !size) {
        LogPrintfA(2, "PrImport: no Bloated data (form %u, %u bytes)", form, size);
        return false;
    }
    // The slot is changed only after the import succeeds, so refused data leaves the map's present
    // component in place. The final 0 drops the path data, which only a bloat needs.
    PropsComponent* props = PrImport(map->params.rect, data, size, deps, 0);
    if (!props) return false;
    Hold(map, props);
    return true;
}

// The bloat takes 0.9 of the component's share; the import of its output (keeping
// the path data for the path build) stays in the scratch map.
bool Bloat(uint32_t, uint32_t, uint32_t size, const void* data, const char16_t* deps, MapBloatContext* context,
           MsProgress* progress, TArray<uint8_t>* out) {
    if (!data || !size) {
        LogPrintfA(2, "PrBloat: no source data");
        return false;
    }
    // The output may already hold other data, so the props' part begins at this offset and a
    // refusal below trims back to it, not to zero.
    const uint32_t start = out->Count();
    if (progress) MsProgressPushShare(progress, 0.9f);
    const bool bloated = PrBloat(data, size, deps, progress, out);
    if (progress) {
        if (bloated) {
            MsProgressPop(progress);
        } else {
            progress->ranges.Pop();
        }
    }
    if (!bloated) return false;
    // The address is taken only now because the bloat appends to the array and may have moved its
    // storage.
    PropsComponent* props =
        PrImport(context->params.rect, out->Data() + start, out->Count() - start, deps, 1);
    if (!props) {
        out->Truncate(start);
        return false;
    }
    // Without a scratch map the import has served only as a check that the output can be read
    // back.
    if (context->scratch)
        Hold(context->scratch, props);
    else
        PrDestroy(props);
    return true;
}

const MapComponentRow kRow{&Create, &Destroy, &Import, nullptr, &Bloat, nullptr};

uint32_t Count(void* props) { return props ? PrGetCount(static_cast<PropsComponent*>(props)) : 0; }

// The game's keys are 8 bytes; the props keep the low 32 bits.
int32_t FindByKey(void* props, const uint8_t key[8]) {
    if (!props) return -1;
    // Lowest byte first: a key starting 34 12 00 00 (hex) becomes 0x1234. Bytes 4 to 7 are
    // ignored.
    const uint32_t k = uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    return PrFindByKey(static_cast<PropsComponent*>(props), k);
}

bool ClassFlags(void* props, uint32_t prop, uint32_t* flags) {
    if (!props) return false;
    // This is a new handle, hence the close below. A prop whose model is not built yet gives false
    // and leaves flags unwritten.
    HModel model = PrGetPropModel(static_cast<PropsComponent*>(props), prop);
    if (!model) return false;
    *flags = ModelGetClassFlags(model);
    HandleClose(model);
    return true;
}

PropsComponent* Of(void* props) { return static_cast<PropsComponent*>(props); }

bool Altitude(void* props, uint32_t prop, uint32_t subPlane, const Vec3& at, float radius, float* altitude) {
    *altitude = 0;
    return props && PrGetPlaneAltitude(Of(props), prop, subPlane, at, radius, altitude);
}

bool Ray(void* props, const Vec3& start, const Vec3& direction, float* t, uint32_t* prop, uint32_t* planePlus1) {
    *prop = 0;
    *planePlus1 = 0;
    return props && PrIntersectVisible(Of(props), start, direction, t, prop, planePlus1);
}

// The map's segment tests give the segment's ends and a fraction of it; the props'
// take a unit direction and a distance.
using SegmentTest = bool (*)(const PropsComponent*, uint32_t, const Vec3&, const Vec3&, float*);
bool Segment(SegmentTest test, void* props, uint32_t prop, const Vec3& start, const Vec3& end, float* t) {
    if (!props || prop >= PrGetCount(Of(props))) return false;
    const Vec3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that NaN fails too; a zero length would divide by zero below, and
    // huge coordinates can overflow to infinity.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    const Vec3 unit{d.x / length, d.y / length, d.z / length};
    float distance = *t * length;
    if (!test(Of(props), prop, start, unit, &distance)) return false;
    *t = distance / length;
    return true;
}
bool HitBounds(void* props, uint32_t prop, const Vec3& start, const Vec3& end, float* t) {
    return Segment(&PrIntersectPropBounds, props, prop, start, end, t);
}
bool HitExact(void* props, uint32_t prop, const Vec3& start, const Vec3& end, float* t) {
    return Segment(&PrIntersectPropModel, props, prop, start, end, t);
}

void UpdateView(void* props, const Vec3& eye, const Vec3& target) {
    // The largest float sets no limit here, so the component's maxViewDistance decides the reach.
    if (props) PrUpdateView(Of(props), eye, target, std::numeric_limits<float>::max());
}

void Render(void* props, uint32_t shadowPass, float dt, uint32_t viewStamp, TArray<void*>* drawList,
            TArray<void*>* second) {
    if (!props || !drawList) return;
    // Static so that their storage is reused from frame to frame; they are emptied on entry, so a
    // nested call would wipe the outer one's results.
    static TArray<HGrModel> drawn, post;
    drawn.Truncate(0);
    post.Truncate(0);
    PrRender(Of(props), shadowPass, dt, viewStamp, &drawn, second ? &post : nullptr);
    for (HGrModel m : drawn) drawList->Add(m);
    if (second)
        for (HGrModel m : post) second->Add(m);
}

MapLayerOps g_layer{};
}  // namespace

void PrInstallRow() { MapRegistrySetRow(MapCompProps, &kRow); }
void PrRemoveRow() { MapRegistrySetRow(MapCompProps, nullptr); }

void PrPathSource(MapBloatContext* context, TArray<PathSourcePoint>* points, TArray<float>* lines,
                  TArray<uint16_t>* owners) {
    // Without a component in the scratch map all three outputs stay untouched. Otherwise points
    // and lines are appended to, while owners is replaced.
    const PropsComponent* props = context && context->scratch ? Held(context->scratch) : nullptr;
    if (!props) return;
    PrGetPathSource(props, points, lines);
    uint32_t count = 0;
    const uint16_t* list = PrGetPlaneOwners(props, &count);
    owners->Truncate(0);
    for (uint32_t i = 0; i < count; ++i) owners->Add(list[i]);
}

void PrInstallLayerOps() {
    // Starts from the table in force, so members set by other components survive.
    g_layer = MapLayer();
    g_layer.propCount = &Count;
    g_layer.propFindByKey = &FindByKey;
    g_layer.propClassFlags = &ClassFlags;
    g_layer.propAltitude = &Altitude;
    g_layer.propRay = &Ray;
    g_layer.propHitBounds = &HitBounds;
    g_layer.propHitExact = &HitExact;
    g_layer.propUpdateView = &UpdateView;
    g_layer.propRender = &Render;
    MapSetLayerOps(&g_layer);
}

void PrRemoveLayerOps() {
    // Read afresh and not restored from an earlier copy, which would undo members others have set
    // since the install.
    g_layer = MapLayer();
    g_layer.propCount = nullptr;
    g_layer.propFindByKey = nullptr;
    g_layer.propClassFlags = nullptr;
    g_layer.propAltitude = nullptr;
    g_layer.propRay = nullptr;
    g_layer.propHitBounds = nullptr;
    g_layer.propHitExact = nullptr;
    g_layer.propUpdateView = nullptr;
    g_layer.propRender = nullptr;
    MapSetLayerOps(&g_layer);
}
