// The skill icon's decisions as plain functions: the skill row's fields it reads,
// the frame quad and atlas cell of a skill, the duration bar's colour, the status
// the badges show, which overlays the arbitration shows, and the overlays' numbers
// (hot-key cells, badge cells and rectangles, the adrenaline blink, the duration
// bar's setting, the flourish). Game thread only.
#pragma once
#include <cstdint>

#include "game/agent/agtypes.h"
#include "image/format/imgfmt.h"
#include "text/skill/constskill.h"

// ---- the row's fields under the names these controls use ----
inline uint32_t GmSkTargetConditions(const SkillRow& r) { return r.value6; }
inline uint32_t GmSkWeaponTypes(const SkillRow& r) { return r.value10; }
inline uint32_t GmSkCategory(const SkillRow& r) { return r.value15; }
inline uint32_t GmSkTitleTrack(const SkillRow& r) { return r.barCategory; }  // 48: none
inline uint32_t GmSkAdrenaline(const SkillRow& r) { return r.cost & 0xFFFF; }  // units of 1/25
inline float GmSkActivation(const SkillRow& r) { return r.time1; }
inline uint32_t GmSkCountdownSeconds(const SkillRow& r) { return r.value27; }
inline uint32_t GmSkEnergyIndex(const SkillRow& r) { return r.costIndex; }

inline constexpr uint32_t GmSkMaxSkill = 3409;
inline constexpr uint32_t GmSkStyleTyped = 0x400, GmSkStyleLive = 0x800;

// ---- frame quads over the 256 x 256 atlas of 56 x 56 cells ----
inline constexpr uint32_t GmSkQuadCount = 12;
inline constexpr uint32_t GmSkQuadCell[GmSkQuadCount] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
// {uMin, vMin, uMax, vMax} of a cell, inset by half a texel; a cell of 16 or more is fatal.
void GmSkAtlasUv(uint32_t cell, float out[4]);
// Skill 0 (or a null row) is no skill. The row forms serve rows not in the table.
uint32_t GmSkChooseQuad(uint32_t skill, uint32_t style);
uint32_t GmSkChooseQuadOf(const SkillRow* row, uint32_t style);
ArgbColor GmSkDurationColour(uint32_t skill, uint32_t style);
ArgbColor GmSkDurationColourOf(const SkillRow* row, uint32_t style);

// ---- status ----
struct SkillIconStatus {
    uint32_t kind;         // 0..5, 6 none
    uint32_t condition;    // 0..4, 6 none
    uint32_t requirement;  // 0..8, 9 none
    uint32_t warning;
    bool operator==(const SkillIconStatus&) const = default;
};
inline constexpr SkillIconStatus GmSkStatusNone{6, 6, 9, 0};
uint32_t GmSkKind(uint32_t skill);
uint32_t GmSkKindOf(const SkillRow* row);
// The weapon-class bit of an item type, 0 for none.
uint32_t GmSkWeaponBit(uint32_t itemType);
SkillIconStatus GmSkEvaluateStatus(uint32_t skill, AgentId owner, uint32_t style);
SkillIconStatus GmSkEvaluateStatusOf(const SkillRow* row, AgentId owner, uint32_t style);

// ---- arbitration over the overlays present (bit n: child n) ----
struct GmSkArbitration {
    uint32_t shown;   // of children 1, 4, 9 and 12
    bool idleMark;    // child 11 wanted
};
GmSkArbitration GmSkArbitrate(uint32_t present, bool statusWarning, uint32_t idleMark);

// ---- overlays ----
// Cell of a key code, GmSkNoCell for none.
inline constexpr uint32_t GmSkNoCell = 0xFFFFFFFF, GmSkKeyNone = 117;
uint32_t GmSkHotKeyCell(uint32_t key);
uint32_t GmSkKindBadgeCell(uint32_t kind);
uint32_t GmSkWeaponBadgeCell(uint32_t requirement);
uint32_t GmSkConditionBadgeCell(uint32_t condition);
// Badge rectangles {x0, y0, x1, y1} in a rectangle of the control.
void GmSkKindBadgeRect(const float r[4], float out[4]);
void GmSkWeaponBadgeRect(const float r[4], float out[4]);
void GmSkConditionBadgeRect(const float r[4], float out[4]);

// The adrenaline fill's blinking while its timer runs out.
struct GmSkBlink {
    float left = __builtin_huge_valf();
    float next = 0.0f;
    bool hidden = false;
    void Start(float seconds);
    // Answers whether the look changed.
    bool Step(float elapsed);
};
// The fill's split: the filled part runs from y0 to the answer.
float GmSkAdrenalineSplit(const float r[4], float fraction, bool hidden);

// The duration bar's value and rate (units per second) for {remaining, total}.
struct GmSkDurationSetting {
    uint32_t value;
    float rate;
};
GmSkDurationSetting GmSkDuration(float remaining, float total, uint32_t maximum);

// The flourish at elapsed seconds: brightness 0..255 and, per quad, scale and angle.
uint32_t GmSkFlourishBrightness(float elapsed);
void GmSkFlourishQuad(float elapsed, uint32_t quad, float* scale, float* angle);
inline constexpr float GmSkFlourishSeconds = 3.0f;
