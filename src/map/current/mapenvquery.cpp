/*
 * Answers light, water and ground questions by fetching the matching component from the current
 * map. The light and water queries supply their own fallback when it is absent; the terrain line
 * leaves that to the terrain code.
 */
#include "map/current/mapenvquery.h"

#include "base/core/edassert.h"
#include "map/current/map_internal.h"
#include "map/env/envmap.h"
#include "map/env/environment.h"
#include "map/terrain/mapterrain.h"
#include "map/water/water.h"
#include "map/water/watermap.h"

bool MapGetEnvParams(uint32_t kind, EnvLightGroup* out) {
    ED_ASSERT_MSG(kind <= MapEnvDefaultLight, "MapGetEnvParams: kind above 1");
    ED_ASSERT(out);
    const Environment* env = EnvOfMap(MapCurrentChecked());
    // Without an environment out stays untouched, so the caller must test the result.
    if (!env) return false;
    *out = kind == MapEnvCurrentLight ? EnvGetLight(env) : env->defaults.s.light;
    return true;
}

float MapGetWaterLevel() {
    const MapWater* water = WaterOfMap(MapCurrentChecked());
    return water ? WaterGetLevel(water) : 0.0f;
}

uint32_t MapGetWaterKind() {
    const Environment* env = EnvOfMap(MapCurrentChecked());
    return env ? EnvGetWaterKind(env) : 0u;
}

bool MapQueryTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* out) {
    ED_ASSERT(out);
    return MapTerrainQueryLine(MapCurrentChecked(), from, to, out);
}
