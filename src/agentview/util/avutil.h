// Small services shared by the views: the sequence-alias table and the weapon-letter
// aliases handed to the models, sequence variants, durations and event times, link
// positions of a model, angles, the ray-against-cylinder test, skill names and the
// frame engine's broadcast. World flags live in avflags.h. Game thread only.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

using HModel = Handle;

struct AvSeqAliasRow {
    uint32_t id, variant1, variant2, target;  // 0xFFFFFFFF: none
};
constexpr uint32_t AvSeqNone = 0xFFFFFFFFu;
constexpr uint32_t AvSeqAliasRowCount = 57;
const AvSeqAliasRow* AvSeqAliasRows();
// The letters of the weapon variants and the offset a letter adds to a derived id.
constexpr const char* AvSeqWeaponLetters = "bhwsutpd";
uint32_t AvSeqLetterCode(char c);
// 23 x id + code(c) - 0x20000061, in 32 bits.
uint32_t AvSeqDerivedId(uint32_t id, char c);
// The pairs {derived id, alias target} for each row with a target and each letter.
void AvSeqAliasPairs(std::vector<std::pair<uint32_t, uint32_t>>* out);
// Hands the pairs to the models, once per process (later calls do nothing).
void AvSeqRegisterAliases();
// Variant 0: the id; 1 or 2: the row's variant (0xFFFFFFFF when the id has no row).
uint32_t AvSeqAlias(uint32_t id, uint32_t variant);
// The sequence index, -1 when the model has none with the id; several: a nonzero
// variant picks (variant - 1) mod count, 0 a random one.
int32_t AvSeqFind(HModel model, uint32_t id, uint32_t variant);
float AvSeqDuration(HModel model, int32_t index);
// +infinity when the index is -1 or no event has the key.
float AvSeqEventTime(HModel model, int32_t index, uint32_t key);

bool AvGetLinkPosition(HModel model, uint32_t linkId, Vec3* out);
// The first count positions; fails (copying nothing) when the model has fewer.
bool AvGetLinkPositions(HModel model, uint32_t linkId, uint32_t count, Vec3* out);
void AvUtilShutdown();
// {x, y, ground altitude} with radius 1.
Vec3 AvPointToWorld(const PathPosition& at);
// One step: above pi subtract 2 pi, below -pi add 2 pi.
float AvNormalizeAngle(float angle);

struct AvCylinderRay {
    float radius, bottom, top;
    Vec3 direction;   // unit
    float distance;   // in: the farthest hit wanted; out: the nearer crossing
};
bool AvRayHitsCylinder(const Vec2& centre, const Vec3& origin, AvCylinderRay* ray);

// The skill's encoded name, null for an unknown skill.
const char16_t* AvSkillName(uint32_t skill);
// Logs at the level, formatted into 256 characters.
void AvLogf(int32_t level, const char16_t* format, ...);
// A line about one character: formatted into 256 characters, joined with the
// character's encoded name by text 1864 and logged at the level once decoded (at once
// when its strings are held); when the strings cannot be had the line is logged alone.
void AvShowDebugText(int32_t level, const char16_t* name, const char16_t* format, ...);
void AvShowDebugTextV(int32_t level, const char16_t* name, const char16_t* format, va_list args);
// Lines waiting for their decode.
uint32_t AvDebugTextPendingCount();
// The frame engine's broadcast of a notification, when the engine runs.
void AvNotifyFrames(uint32_t code, const uintptr_t* words, uint32_t count);
