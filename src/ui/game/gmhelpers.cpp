/*
 * Resolves the kind a map window shows and places a camera eye for a scene. GmGetMapKind collects
 * the character client's sets into a GmMapKindState; GmGetMapKindFor settles the one special map
 * by itself and passes other maps with their table row to GmGetMapKindOfRow, so the rules can also
 * run on a supplied state. The camera functions end in GmCamEyeFromAltitude, which needs only a
 * ground altitude.
 */
#include "ui/game/gmhelpers.h"

#include <cmath>

#include "game/chexplore/chexplore.h"
#include "map/current/map.h"
#include "text/mission/constmission.h"

namespace {

constexpr uint32_t kHelperSpecialMap = 38;
constexpr uint32_t kHelperSpecialBits[3] = {116, 117, 118};
constexpr uint32_t kHelperLockableTypes[2] = {4, 5};

const TArray<uint32_t>* (*g_helperUnlockSource)() = nullptr;

// Bit 116 is bit 20 of word 3; a null set or one too short for the word reads as clear.
bool HelperBit(const TArray<uint32_t>* set, uint32_t bit) {
    if (!set || bit / 32 >= set->Count()) return false;
    return (set->Data()[bit / 32] >> (bit % 32)) & 1u;
}

// A set shorter than four words holds none of the special map's bits.
bool HelperSpecialBit(const TArray<uint32_t>* set, uint32_t bit) {
    return set && set->Count() >= 4 && HelperBit(set, bit);
}


}  // namespace

uint32_t GmGetMapKindFor(uint32_t map, const GmMapKindState& state) {
    if (map == kHelperSpecialMap) {
        // Each bit may come from either set, but one missing from both locks the map.
        for (uint32_t bit : kHelperSpecialBits) {
            if (!HelperSpecialBit(state.completionFirst, bit) && !HelperSpecialBit(state.completionThird, bit))
                return GmMapKindLocked;
        }
        return GmMapKindAllDone;
    }
    return GmGetMapKindOfRow(map, *ConstGetMission(map), state);
}

uint32_t GmGetMapKindOfRow(uint32_t map, const MapRow& row, const GmMapKindState& state) {
    const uint32_t type = row.worldMap;  // word 1, the map's type
    const bool lockable = type == kHelperLockableTypes[0] || type == kHelperLockableTypes[1];
    if (lockable && (row.flags & MapFlagUnlockGated) && row.unlockIndex != ConstMissionNoUnlock) {
        // A nonzero completion opens a gated map even without its unlock bit; with no completion
        // callback only the bit can.
        const uint32_t done = state.completion ? state.completion(map) : 0;
        if (done == 0 && !HelperBit(state.unlockBits, row.unlockIndex)) return GmMapKindLocked;
    }
    return row.kind;
}

uint32_t GmGetMapKind(uint32_t map) {
    GmMapKindState state;
    state.completionFirst = ChCliGetMapCompletionSet();
    state.completionThird = ChCliGetMapCompletionSet2();
    state.unlockBits = g_helperUnlockSource ? g_helperUnlockSource() : nullptr;
    state.completion = [](uint32_t m) { return ChCliGetMapCompletion(m); };
    return GmGetMapKindFor(map, state);
}

void GmSetMapUnlockSource(const TArray<uint32_t>* (*source)()) { g_helperUnlockSource = source; }

void GmGetPrefChoices(uint32_t kind, const GmPrefChoice** table, uint32_t* count) {
    // The kinds with choices are the value preferences the store translates.
    *count = PrefGetValueTranslation(kind, table);
}

void GmCamEyeFromAltitude(const Vec2& point, float altitude, float heading, Vec3* eye, Vec3* target) {
    *target = {point.x, point.y, altitude - GmCamTargetLift};
    // Here the heading is an angle in radians, not a vector. At altitude 0 and heading 0 the
    // target is at z -80 and the eye about 390 lower in x at z -169.
    const float flat = GmCamEyeDistance * std::cos(GmCamEyePitch);
    // Up is -z: raising the eye lowers its z.
    *eye = {target->x - flat * std::cos(heading), target->y - flat * std::sin(heading),
            target->z - GmCamEyeDistance * std::sin(GmCamEyePitch)};
}

void GmCamEyeForPoint(const Vec2* point, Vec3* eye, float heading, Vec3* target) {
    GmCamEyeFromAltitude(*point, MapGetAltitude(point->x, point->y, 0.0f), heading, eye, target);
}

void GmGetCameraEye(const Vec2* point, Vec3* eye, float heading, Vec3* target) {
    GmCamEyeForPoint(point, eye, heading, target);
}
