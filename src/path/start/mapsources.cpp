/*
 * Adapts the components in a bloat's scratch map to the source tables that the path and sight
 * builds call. Each function fetches its component through Held, copies out its records and
 * appends them in the builder's own placement type. Missing terrain or props are reported as
 * false, while missing zones simply mean no obstacles.
 */
#include "path/start/mapsources.h"

#include "map/terrain/terrain.h"
#include "map/terrain/trnlayers.h"
#include "map/zones/zones.h"
#include "path/pathbuild/pathsources.h"
#include "path/props/props.h"
#include "path/props/proprow.h"
#include "path/sight/strow.h"

namespace {
// Gives null both when the bloat has no scratch map and when the slot is empty. The cast is
// unchecked, so T must be the type that the component's slot really holds.
template <class T>
T* Held(MapBloatContext* context, uint32_t component) {
    return context->scratch ? static_cast<T*>(context->scratch->components[component]) : nullptr;
}

bool TerrainHeights(MapBloatContext* context, uint32_t* width, uint32_t* height, TArray<float>* heights,
                    uint32_t* descriptor) {
    const auto* terrain = Held<const Terrain>(context, MapCompTerrain);
    // On failure the output arguments are left untouched.
    if (!terrain) return false;
    TrnCopyHeights(terrain, width, height, heights);
    *descriptor = context->params.flags;
    return true;
}

// Solid zone models of level 2 and above stand in the way of walking.
void Obstacles(MapBloatContext* context, TArray<PathPlacement>* out) {
    auto* zones = Held<Zones>(context, MapCompZones);
    if (!zones) return;
    TArray<ZonePlacementRecord> records(16384);
    ZnCollectPlacements(zones, 2, true, &records);
    // Each model is reduced to a circle on the ground plane: its height and orientation are
    // dropped, and the radius already includes the scale.
    for (const ZonePlacementRecord& r : records) out->Add(PathPlacement{r.position.x, r.position.y, r.scaledRadius});
}

bool PropPlacements(MapBloatContext* context, TArray<StPlacement>* out) {
    const auto* props = Held<const PropsComponent>(context, MapCompProps);
    // False means there is no props component, which makes the sight bloat fail; a component with
    // no props still gives true and an empty list.
    if (!props) return false;
    TArray<PropPlacementInfo> placements(16384);
    placements.Resize(128, 0);
    PrGetPlacements(props, &placements);
    for (const PropPlacementInfo& p : placements)
        out->Add(StPlacement{p.modelFile, p.position, p.forward, p.up, p.scale, p.key, p.flags});
    return true;
}

// Both tables have static storage, so their addresses stay valid for as long as the builders are
// installed.
constexpr PathBuildSources kPathSources{&TerrainHeights, &PrPathSource, &Obstacles};
constexpr StPropSource kSightProps{&PropPlacements};
}  // namespace

void PathMapSourcesInstall() {
    PathBuildInstall(&kPathSources);
    StSetPropSource(&kSightProps);
}

void PathMapSourcesRemove() {
    StSetPropSource(nullptr);
    PathBuildInstall(nullptr);
}
