// Projectiles: arrows, bolts, thrown objects and spell missiles. A model flies on a
// ballistic arc from a start to an end point in a given flight time, clearing the
// terrain between them, optionally trailing a streak, and plays its impact sound on
// arrival. Not agents: the module keeps its own list and draws it after the views.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HModel = Handle;
using HGrModel = Handle;

constexpr float AvProjectileGravity = 720.0f;
constexpr float AvProjectileGravityMax = 7200.0f;
constexpr float AvProjectileSpeedZMax = 5000.0f;
constexpr uint32_t AvProjectileFlightSequence = 0xF60D3909;
constexpr uint32_t AvProjectileBackwards = 0x1;
constexpr uint32_t AvStreakKindCount = 12;

struct AvProjectile {
    HModel model = nullptr;
    Vec3 start{0, 0, 0}, end{0, 0, 0};  // z grows downward
    float flightTime = 0.0f;
    Vec3 velocity{0, 0, 0};
    uint32_t flags = 0;
    float elapsed = 0.0f;
    float gravity = 0.0f;
    uint32_t streakKind = 0;
    TLink<AvProjectile> link;
};

// Null when refused (bad time, distance or model, or no arc clears the terrain).
AvProjectile* AvProjectileCreate(const char16_t* modelFile, const Vec3& start, const Vec3& end, float flightTime,
                                 uint32_t flags);
void AvProjectileSetStreak(AvProjectile* projectile, uint32_t kind);
void AvProjectilesDraw(TArray<HGrModel>* drawList, float dt);
void AvProjectilesShutdown();
uint32_t AvProjectileActiveCount();
uint32_t AvProjectileFreeCount();
// Arrivals that played their impact (within the overshoot limit) since the start.
uint32_t AvProjectileImpactCount();
// The arc through the terrain samples between start and end: fills velocity and
// gravity; false when none fits the limits.
bool AvProjectileSolveArc(AvProjectile* projectile);
// The position on the arc after t seconds.
Vec3 AvProjectileAt(const AvProjectile& projectile, float t);
