// The small skill controls the skill windows combine with the skill icon: the stat
// line of a skill (icon cell and value text with a live tooltip), the choice of a
// card's stat lines and tag, the skill progress control's timed fill and layout, and
// the selection highlight behind list rows. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "frame/api/frapi.h"
#include "text/skill/constskill.h"

// ---- stat lines ----
inline constexpr uint32_t GmSkStatNone = 0xFFFFFFFF, GmSkStatKinds = 10;
inline constexpr uint32_t GmSkStatIconFile = 9131;
uint32_t GmSkStatIconCell(uint32_t kind);
uint32_t GmSkStatTipText(uint32_t kind);
// The value text of a kind for a row.
const char16_t* GmSkStatValueText(uint32_t kind, const SkillRow& row, TArray<char16_t>* out);
// The tooltip: the kind's text with the value nested.
const char16_t* GmSkStatTooltip(uint32_t kind, const SkillRow& row, TArray<char16_t>* out);

// The stat lines of a card or a detailed row: cost, activation, countdown, fourth
// (children 1..4), GmSkStatNone where a line is left out.
void GmSkCardStatKinds(const SkillRow& row, uint32_t out[4]);
// The tag text of item flags (0x2 text 903, else 0x4 text 904), 0 for none.
uint32_t GmSkTagText(uint32_t itemFlags);

// GmCtlSkStatProc: create parameter {u32 skill, u32 kind}.
struct GmSkStatParam {
    uint32_t skill, kind;
};
uint32_t GmCtlSkStatProc(const FrameMsg* msg, void* arg, void* out);

// ---- the progress control's numbers ----
struct GmSkProgressFill {
    uint32_t maximum;
    float rate;
};
GmSkProgressFill GmSkProgressTimedFill(float seconds);
// Icon and bar rectangles {x, y, w, h} in a control of w x h; with the icon the bar
// lies beside it when w / h >= 1.2, else below the control (placement set) or above
// the icon.
struct GmSkProgressRects {
    float icon[4];
    float bar[4];
};
GmSkProgressRects GmSkProgressLayout(float w, float h, float barHeight, bool withIcon, bool placement);

// ---- GmCtlSelectionProc: bit 0 by message 64, bit 1 by message 65 ----
enum : uint32_t { GmSelectionMsgStatus = 64, GmSelectionMsgHighlight = 65 };
uint32_t GmCtlSelectionProc(const FrameMsg* msg, void* arg, void* out);
// The art drawn for the bits, 0 for none.
uint32_t GmSelectionArtFile(uint32_t bits);
