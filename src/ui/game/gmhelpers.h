// Small public helpers of the in-game interface for the UI root, the map windows and
// the labels: the map kind a map window shows (10 = locked), the value/order pairs of
// the choice preferences, and the camera placement for a scene. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "client/pref/pref.h"
#include "ui/game/gmcam.h"

inline constexpr uint32_t GmMapKindLocked = 10;
inline constexpr uint32_t GmMapKindAllDone = 5;

// What the map kind depends on besides the map table. Sets are word arrays (bit n of
// word n / 32); a null set has no bits.
struct GmMapKindState {
    const TArray<uint32_t>* completionFirst = nullptr;  // first per-map completion set
    const TArray<uint32_t>* completionThird = nullptr;  // third per-map completion set
    const TArray<uint32_t>* unlockBits = nullptr;       // the character's map-unlock set
    uint32_t (*completion)(uint32_t map) = nullptr;     // null: nothing completed
};
uint32_t GmGetMapKindFor(uint32_t map, const GmMapKindState& state);
// The same for a given row (maps other than the special one).
struct MapRow;
uint32_t GmGetMapKindOfRow(uint32_t map, const MapRow& row, const GmMapKindState& state);
// Over the character client's sets. The client state keeps no map-unlock set yet:
// until it does, the installed source answers (none installed: no map is unlocked).
uint32_t GmGetMapKind(uint32_t map);
void GmSetMapUnlockSource(const TArray<uint32_t>* (*source)());

// Pairs {value, order in the stored form} of a choice preference kind (a value
// preference index), as the preference store keeps them; both outputs are 0 for kinds
// without choices.
using GmPrefChoice = PrefTranslationPair;
void GmGetPrefChoices(uint32_t kind, const GmPrefChoice** table, uint32_t* count);

// The target lies at the point's ground altitude minus 80 (up is -z); the eye 400
// units back along the heading, raised by the fixed pitch.
// The game camera's own eye rule (one pitch, distance and lift for both).
inline constexpr float GmCamTargetLift = GmCamLift, GmCamEyeDistance = GmCamBack, GmCamEyePitch = GmCamPitch;
void GmCamEyeFromAltitude(const Vec2& point, float altitude, float heading, Vec3* eye, Vec3* target);
// Over the current map's terrain (a map must be loaded).
void GmCamEyeForPoint(const Vec2* point, Vec3* eye, float heading, Vec3* target);
void GmGetCameraEye(const Vec2* point, Vec3* eye, float heading, Vec3* target);
