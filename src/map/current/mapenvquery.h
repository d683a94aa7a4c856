// The current map's light parameters, water level and ground profile, for the agent
// views and effects that read them. Each needs a current map (a caller error
// otherwise); a map whose environment, water or terrain is not built answers as the
// neutral map does: no light parameters, water at altitude 0, and a profile of the
// line's two ends at altitude 0. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/env/envsettings.h"

constexpr uint32_t MapEnvCurrentLight = 0, MapEnvDefaultLight = 1;
// Kind 0: the light of the environment's current settings; kind 1: the light of its
// default settings (whose sun angle is the sun's elevation). Another kind is a caller
// error. False when the map has no environment.
bool MapGetEnvParams(uint32_t kind, EnvLightGroup* out);
float MapGetWaterLevel();
// The kind of the environment's current water (0..3: its splash and ripple effects);
// 0 when the map has no environment.
uint32_t MapGetWaterKind();
// Appends the ground's samples {x, y, altitude} from one point to another; true when
// the line touches the terrain (at least one sample then).
bool MapQueryTerrainLine(const Vec2& from, const Vec2& to, TArray<Vec3>* out);
