/*
 * Connects the environment and cube map code to the map's component slots. The registry rows
 * create, import and destroy components through EnvHold and CubeHold, which free the slot's old
 * occupant and record the new one in Ours. The lookups and the per-frame hooks consult that same
 * set before casting a slot's pointer, so a component made elsewhere is never treated as an
 * Environment or a CubeMap.
 */
#include "map/env/envmap.h"

#include <unordered_set>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "map/cubemap/cubemap.h"
#include "map/current/map.h"
#include "map/data/mapregistry.h"
#include "map/env/environment.h"

namespace {

// The components these rows made: a map loaded before the rows were installed holds
// a neutral component in the same slot, which is freed as the neutral row frees it.
std::unordered_set<const void*>& Ours() {
    static std::unordered_set<const void*> made;
    return made;
}

void EnvHold(Map* map, Environment* env) {
    if (void* old = map->components[MapCompEnvironment]) {
        // The address leaves the set before the memory is freed: a later neutral component could
        // be given the same address and would then be taken for one of ours.
        if (Ours().erase(old)) EnvDestroy(static_cast<Environment*>(old));
        else MemFree(old);
    }
    map->components[MapCompEnvironment] = env;
    if (env) Ours().insert(env);
}

void EnvRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { EnvHold(map, EnvCreate(map->params.rect)); }
// Holding null frees the occupant and leaves the slot empty.
void EnvRowDestroy(uint32_t, Map* map) { EnvHold(map, nullptr); }
bool EnvRowImport(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
                  MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "EnvImport: form %u is not the Bloated form", form);
        return false;
    }
    // Terrain and water are read from their slots now, so they must already be in place for the
    // environment to receive them.
    Environment* env = EnvImport(size, data, deps, map->params.rect, map->components[MapCompTerrain],
                                 map->components[MapCompWater]);
    // The slot is replaced only after a successful import; a refused chunk leaves the old
    // component untouched.
    if (!env) return false;
    EnvHold(map, env);
    return true;
}

// Follows the rules of EnvHold, with CubeMapDestroy for the components recorded in Ours.
void CubeHold(Map* map, CubeMap* cube) {
    if (void* old = map->components[MapCompCubeMap]) {
        if (Ours().erase(old)) CubeMapDestroy(static_cast<CubeMap*>(old));
        else MemFree(old);
    }
    map->components[MapCompCubeMap] = cube;
    if (cube) Ours().insert(cube);
}
void CubeRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { CubeHold(map, CubeMapCreate()); }
void CubeRowDestroy(uint32_t, Map* map) { CubeHold(map, nullptr); }
bool CubeRowImport(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
                   MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "CubeMapImport: form %u is not the Bloated form", form);
        return false;
    }
    CubeMap* cube = CubeMapImport(size, data, deps);
    if (!cube) return false;
    CubeHold(map, cube);
    return true;
}

const MapComponentRow kEnvRow{&EnvRowCreate, &EnvRowDestroy, &EnvRowImport, nullptr, nullptr, nullptr};
const MapComponentRow kCubeRow{&CubeRowCreate, &CubeRowDestroy, &CubeRowImport, nullptr, nullptr, nullptr};

}  // namespace

void EnvInstallRows() {
    MapRegistrySetRow(MapCompEnvironment, &kEnvRow);
    MapRegistrySetRow(MapCompCubeMap, &kCubeRow);
}

void EnvRemoveRows() {
    MapRegistrySetRow(MapCompEnvironment, nullptr);
    MapRegistrySetRow(MapCompCubeMap, nullptr);
}

Environment* EnvOfMap(const Map* map) {
    void* c = map ? map->components[MapCompEnvironment] : nullptr;
    // Both a null map and an empty slot end up as null here.
    return c && Ours().count(c) ? static_cast<Environment*>(c) : nullptr;
}

CubeMap* CubeMapOfMap(const Map* map) {
    void* c = map ? map->components[MapCompCubeMap] : nullptr;
    return c && Ours().count(c) ? static_cast<CubeMap*>(c) : nullptr;
}

void EnvMapUpdateView(Map* map, const Vec3& target, float step, const Vec3& direction) {
    Environment* env = EnvOfMap(map);
    if (!env) return;
    // Set before the blend, so that EnvUpdate already runs with this frame's scale.
    EnvSetFogScale(MapGetDetailState().fogScale);
    EnvUpdate(env, env->water, step, target, direction);
}

void EnvMapRender(Map* map, const Vec3& eye, TArray<void*>* models) {
    if (Environment* env = EnvOfMap(map)) EnvRender(env, eye, models);
}
