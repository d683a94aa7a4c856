/*
 * Runs the current map's reflection pass, then appends the water disc to the caller's models.
 */
#include "map/water/waterview.h"

#include "base/containers/array.h"
#include "map/current/map.h"
#include "map/data/maprecord.h"
#include "map/water/water.h"
#include "map/water/watermap.h"

void WaterViewModels(std::vector<HGrModel>* models) {
    Map* map = MapGetCurrent();
    if (!map || !WaterOfMap(map)) return;
    MapRenderShadowPass(0, nullptr, 0);
    // The pass captured the environment's models in the mirrored view.
    for (HGrModel m : *models) GrModelCaptureView(m);
    MapWater* water = WaterOfMap(map);
    // Tested after the recapture, so the environment's views are current again even when the disc
    // is left out.
    if (!(map->mapFlags & MapFlagWaterVisible)) return;
    water->origin = {map->lastEye.x, map->lastEye.y};
    // The origin must be set first.
    WaterApplyView(water);
    TArray<void*> list;
    WaterAppendModel(water, &list);
    for (void* m : list) {
        GrModelCaptureView(static_cast<HGrModel>(m));
        models->push_back(static_cast<HGrModel>(m));
    }
}
