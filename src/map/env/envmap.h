// The environment and cube map components as the map holds them: their registry
// rows (installed at start-up, game thread) and the map's per-frame hooks, which
// blend the environment at the view's target and append its models. A map without
// an environment (neutral component) is left alone.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"

struct Environment;
struct CubeMap;

void EnvInstallRows();
void EnvRemoveRows();
// The map's environment and cube map, or null while their rows are neutral.
Environment* EnvOfMap(const Map* map);
CubeMap* CubeMapOfMap(const Map* map);
// From the map's view update: the fog scale option, then the blend at the target.
void EnvMapUpdateView(Map* map, const Vec3& target, float step, const Vec3& direction);
// From the map's render: the environment's models around the eye.
void EnvMapRender(Map* map, const Vec3& eye, TArray<void*>* models);
