// The sight component: whether the straight segment between two world points is
// blocked by the convex hulls of the map's placed models (props and solid zone
// models), and at which fraction. A 2D tree over the map lists the instances per
// cell; StBloat builds it from the map's placements, StImport reads it back and
// refuses data whose tree or hull offsets do not hold together, so a query never
// meets a bad offset. Game thread only; a query writes per-instance stamps.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"

struct StComponent;

inline constexpr uint32_t kStMagic = 0x53474854;
inline constexpr uint32_t kStVersion = 2;
inline constexpr uint32_t kStInstanceSize = 56;
inline constexpr uint32_t kStNoKey = 0xFFFFFFFF;
// Hull flags: bits 0 and 1 tie a hull to a prop's state, bits 2 and 3 are classes.
inline constexpr uint32_t kStHullState1 = 0x1;
inline constexpr uint32_t kStHullState2 = 0x2;
inline constexpr uint32_t kStClassMask = 0xC;

// Rectangles as the map record holds them (the second is the map rectangle); they
// play no part in the component's behaviour.
StComponent* StCreate(const MapRect& first, const MapRect& mapRect);
// The Bloated chunk; null (logged at level 2) on any malformed data.
StComponent* StImport(const MapRect& first, const MapRect& mapRect, uint32_t size, const void* data);
void StDestroy(StComponent* sight);

// True when the segment is blocked; *fraction (0 at start, below 1) is then the first
// blocker's. Flags 0 count as 0x8. A radius above 0 widens the hulls and the cells;
// a component without nodes answers false and leaves *fraction alone.
bool StQuerySegment(StComponent* sight, const Vec3& start, const Vec3& end, uint32_t flags, float* fraction,
                    float radius);
// The state (1 or 2) of the instance whose prop carries this key; unknown keys do nothing.
void StSetPropState(StComponent* sight, uint32_t key, uint32_t state);

// What the tests and tools read back: counts of the loaded data and an instance's stamp.
uint32_t StInstanceCount(const StComponent* sight);
uint32_t StQueryCounter(const StComponent* sight);
uint32_t StInstanceStamp(const StComponent* sight, uint32_t instance);
