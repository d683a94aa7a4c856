#include "map/env/envmap.h"

#include "base/diag/log.h"
#include "map/cubemap/cubemap.h"
#include "map/current/map.h"
#include "map/data/mapregistry.h"
#include "map/env/environment.h"

namespace {

// Rows installed by this module tag their components, so a neutral component left
// by another row is never taken for one of ours.
bool g_installed = false;

void EnvHold(Map* map, Environment* env) {
    if (auto* old = static_cast<Environment*>(map->components[MapCompEnvironment])) EnvDestroy(old);
    map->components[MapCompEnvironment] = env;
}

void EnvRowCreate(float, float, uint32_t, uint32_t, MsProgress*, Map* map) { EnvHold(map, EnvCreate(map->params.rect)); }
void EnvRowDestroy(uint32_t, Map* map) { EnvHold(map, nullptr); }
bool EnvRowImport(uint32_t form, const char16_t*, uint32_t, uint32_t size, const void* data, const char16_t* deps,
                  MsProgress*, Map* map) {
    if (form != MapFormBloated) {
        LogPrintfA(2, "EnvImport: form %u is not the Bloated form", form);
        return false;
    }
    // The water component is not built yet: the environment gets none.
    Environment* env =
        EnvImport(size, data, deps, map->params.rect, map->components[MapCompTerrain], nullptr);
    if (!env) return false;
    EnvHold(map, env);
    return true;
}

void CubeHold(Map* map, CubeMap* cube) {
    CubeMapDestroy(static_cast<CubeMap*>(map->components[MapCompCubeMap]));
    map->components[MapCompCubeMap] = cube;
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
    g_installed = true;
}

void EnvRemoveRows() {
    MapRegistrySetRow(MapCompEnvironment, nullptr);
    MapRegistrySetRow(MapCompCubeMap, nullptr);
    g_installed = false;
}

Environment* EnvOfMap(const Map* map) {
    if (!g_installed || !map || MapRegistryRow(MapCompEnvironment).import != &EnvRowImport) return nullptr;
    return static_cast<Environment*>(map->components[MapCompEnvironment]);
}

CubeMap* CubeMapOfMap(const Map* map) {
    if (!g_installed || !map || MapRegistryRow(MapCompCubeMap).import != &CubeRowImport) return nullptr;
    return static_cast<CubeMap*>(map->components[MapCompCubeMap]);
}

void EnvMapUpdateView(Map* map, const Vec3& target, float step, const Vec3& direction) {
    Environment* env = EnvOfMap(map);
    if (!env) return;
    EnvSetFogScale(MapGetDetailState().fogScale);
    EnvUpdate(env, env->water, step, target, direction);
}

void EnvMapRender(Map* map, const Vec3& eye, TArray<void*>* models) {
    if (Environment* env = EnvOfMap(map)) EnvRender(env, eye, models);
}
