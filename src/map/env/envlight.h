// The environment's lights: a directional sun light in the default light zone, a
// sun zone holding a copy of it, and a camera-light zone whose white light follows
// the view. Device lights change only when their values change (the camera light's
// direction every frame). Owned by the environment; game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "game/host/mapops.h"
#include "graphics/light/grlight.h"
#include "map/env/envsettings.h"

struct EnvLight {
    HGrLight camera = nullptr;
    HGrLightZone cameraZone = nullptr;
    HGrLight sun = nullptr;
    Vec3 sunDirection{};
    HGrLight zoneSun = nullptr;
    HGrLightZone sunZone = nullptr;
};

// Light zone selectors.
enum EnvLightZone : uint32_t { EnvZoneDefault = 0, EnvZoneCamera = 1, EnvZoneSun = 2 };

void EnvLightInit(EnvLight* lights, const MapRect& rect, const EnvLightGroup& group);
void EnvLightUpdate(EnvLight* lights, const Vec3& view, const EnvLightGroup& previous, const EnvLightGroup& next);
void EnvLightClose(EnvLight* lights);
// (cos a, 0, sin a).
Vec3 EnvSunDirection(float angle);
// The camera light's direction: the reversed view turned by pi/3 about the
// horizontal axis across the view.
Vec3 EnvCameraLightDirection(const Vec3& view);
