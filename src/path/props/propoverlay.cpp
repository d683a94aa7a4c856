#include "path/props/propoverlay.h"

#include "base/diag/log.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/overlay/mapoverlay.h"
#include "model/collision/mdlcollision.h"
#include "path/pathmap/pathmap.h"
#include "path/props/props.h"

namespace {

// Nothing under the overlay: a geoset it still holds goes, as when the surface has no
// triangle there.
void PrOverlayNothing(Handle* geoset, uint32_t* hash, bool* changed) {
    *changed = *geoset != nullptr || *hash != 0;
    if (*geoset) HandleClose(*geoset);
    *geoset = nullptr;
    *hash = 0;
}

const MapOverlayOps kPrOverlayOps{&PrOverlayGeoset};

}  // namespace

void PrOverlayGeoset(const PathPosition& p, float radius, Handle* geoset, uint32_t* hash, bool* changed) {
    Map* map = MapGetCurrent();
    const auto* path = map ? static_cast<const PathComponent*>(map->components[MapCompPath]) : nullptr;
    const auto* props = map ? static_cast<const PropsComponent*>(map->components[MapCompProps]) : nullptr;
    uint32_t prop = 0, subPlane = 0;
    if (!path || !path->data || !props || !PathGetProp(path, p.plane, &prop, &subPlane)) {
        PrOverlayNothing(geoset, hash, changed);
        return;
    }
    HModel model = PrGetPropModel(props, prop);
    // The plane's sub-plane comes with the map and the meshes with the model's file: a
    // mesh the model lacks (or not loaded yet) has no surface.
    if (model && subPlane >= ModelGetCollisionMeshCount(model)) {
        // Once per prop and sub-plane in a row: rebuilds come with every view change.
        static uint64_t logged = ~uint64_t{0};
        const uint64_t which = uint64_t{prop} << 32 | subPlane;
        if (ModelGetCollisionMeshCount(model) && which != logged) {
            LogPrintfA(2, "PrOverlayGeoset: prop %u has no collision mesh %u", prop, subPlane + 1);
            logged = which;
        }
        HandleClose(model);
        model = nullptr;
    }
    if (!model) {
        PrOverlayNothing(geoset, hash, changed);
        return;
    }
    float altitude = 0;
    MapQueryAltitude(p, &altitude, radius, nullptr);
    const Vec3 at{p.x, p.y, altitude};
    ModelGetCollisionGeoset(model, &at, subPlane + 1, 0, geoset, hash, changed);
    HandleClose(model);
}

void PrInstallOverlayOps() { MapOverlaySetOps(&kPrOverlayOps); }
void PrRemoveOverlayOps() { MapOverlaySetOps(nullptr); }
