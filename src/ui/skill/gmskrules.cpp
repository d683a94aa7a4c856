/*
 * Decides what a skill icon and its overlays show, and returns numbers for other code to draw:
 * quads, colours, badge cells, rectangles, bar settings and animation values. Functions that take
 * a skill id look up its row and pass it to a twin ending in Of, which also accepts a null row.
 * Status evaluation is the part that reads live game state, namely the target and the owner's
 * equipped item; its result fields then feed the badge cell functions. The rest works from its
 * arguments, apart from the blink, which keeps its countdown between steps.
 */
#include "ui/skill/gmskrules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/core/edassert.h"
#include "game/char/chquery.h"
#include "game/item/item.h"
#include "game/mission/mscli.h"
#include "ui/skill/gmskops.h"

namespace {

constexpr float kSkrAtlas = 256.0f, kSkrCell = 56.0f;
constexpr uint32_t kSkrProfessionTen = 10;

const SkillRow* SkrRow(uint32_t skill) { return skill ? ConstGetSkill(skill) : nullptr; }

// The test order is the priority when several bits are set: 0x5 holds 0x4 and 0x1 and gives 2. Bit
// 0x10 alone falls through to 4, so the caller must rule out an empty mask first.
uint32_t SkrCondition(uint32_t m) {
    if (m & 0x2) return 1;
    if (m & 0x4) return 2;
    if (m & 0x1) return 0;
    if (m & 0x8) return 3;
    return 4;
}

// The two full groups are tested before single bits, otherwise 0xB9 would stop at bit 0x1 and give
// 0. After that the first listed bit wins, so 0x30 gives 3. The caller takes 9 as nothing to
// check.
uint32_t SkrRequirement(uint32_t w) {
    if ((w & 0xB9) == 0xB9) return 4;
    if ((w & 0x46) == 0x46) return 5;
    const std::pair<uint32_t, uint32_t> order[] = {{0x1, 0}, {0x2, 1}, {0x8, 2},  {0x10, 3},
                                                   {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& [bit, requirement] : order)
        if (w & bit) return requirement;
    return 9;
}

// The target's met conditions among m.
uint32_t SkrMet(uint32_t m) {
    const GmSkAgentOps& av = GmSkAgent();
    const AgentId target = av.target();
    if (!target || !av.isAgentValid(target)) return 0;
    const uint32_t allegiance = av.allegiance(target);
    if (allegiance != 2 && allegiance != 3) return 0;
    uint32_t met = 0;
    // The marker holds one value, so at most one of the bits 0x1, 0x2 and 0x4 can be met at a
    // time; the two flag bits are independent of it.
    const uint32_t s = av.marker(target), f = av.charFlags(target);
    if ((m & 0x1) && s == 3) met |= 0x1;
    if ((m & 0x2) && s == 1) met |= 0x2;
    if ((m & 0x4) && s == 2) met |= 0x4;
    if ((m & 0x8) && (f & 0x80)) met |= 0x8;
    if ((m & 0x10) && (f & 0x800)) met |= 0x10;
    return met;
}

// Whether the owner's active weapon in slot 0 lacks every bit of w.
bool SkrWeaponUnmet(AgentId owner, uint32_t w) {
    // The container comes from another window's table: the item client may not know it.
    const uint32_t container = GmSkGame().itemOwnerItems(owner);
    if (!container || !ItCliHasOwnerInventory(container)) return true;
    uint32_t active = 0;
    const ItemId item = ItCliGetEquippedItem(container, 0, &active);
    // An empty slot counts as unmet, as do the missing container above and missing item data
    // below.
    if (!item || !active) return true;
    const ItCliItemInfo* info = ItCliGetItemInfo(item);
    return !info || !(w & GmSkWeaponBit(info->type));
}

}  // namespace

// Cells are numbered row by row, four to a row. The half-texel inset keeps filtering from picking
// up the neighbouring cell: cell 5 is column 1, row 1 and spans 56.5/256 to 111.5/256 on both
// axes.
void GmSkAtlasUv(uint32_t cell, float out[4]) {
    ED_ASSERT_MSG(cell < 16, "GmSkAtlasUv: cell out of range");
    const float column = float(cell % 4), row = float(cell / 4);
    out[0] = (kSkrCell * column + 0.5f) / kSkrAtlas;
    out[1] = (kSkrCell * row + 0.5f) / kSkrAtlas;
    out[2] = (kSkrCell * column + kSkrCell - 0.5f) / kSkrAtlas;
    out[3] = (kSkrCell * row + kSkrCell - 0.5f) / kSkrAtlas;
}

uint32_t GmSkChooseQuad(uint32_t skill, uint32_t style) { return GmSkChooseQuadOf(SkrRow(skill), style); }

// Quads come in pairs, with the flag bit choosing the odd one. Type 6 normally gives 2 or 3, and
// profession ten shifts that by 8 to 10 or 11.
uint32_t GmSkChooseQuadOf(const SkillRow* r, uint32_t style) {
    if (!r) return 8;
    const uint32_t alt = (r->flags & 0x4) ? 1 : 0;
    if (!(style & GmSkStyleTyped)) return alt ? 9 : 8;
    switch (r->type) {
        case 4: return 4 + alt;
        case 6: return 2 + alt + (r->profession == kSkrProfessionTen ? 8 : 0);
        case 8: return 0 + alt;
        default: return 6 + alt;
    }
}

ArgbColor GmSkDurationColour(uint32_t skill, uint32_t style) { return GmSkDurationColourOf(SkrRow(skill), style); }

ArgbColor GmSkDurationColourOf(const SkillRow* r, uint32_t style) {
    if (!r) return 0xFFFFFFFF;
    if (!(style & GmSkStyleTyped)) return 0xFFC3C1BB;
    switch (r->type) {
        case 4: return 0xFFE93DB5;
        case 6: return r->profession == kSkrProfessionTen ? 0xFFBE9F49 : 0xFFA8D438;
        case 8: return 0xFFDFB13E;
        default: return 0xFF4E9C49;
    }
}

uint32_t GmSkKind(uint32_t skill) { return GmSkKindOf(SkrRow(skill)); }

// The category outranks the type, so a row of category 3 and type 4 gives 0, not 4.
uint32_t GmSkKindOf(const SkillRow* r) {
    if (!r) return 6;
    switch (GmSkCategory(*r)) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 0;
        default: break;
    }
    switch (r->type) {
        case 4: return 4;
        case 6: return 3;
        case 25: return 5;
        default: return 6;
    }
}

// The bits match the masks tested in SkrRequirement. An unlisted type gives 0, which can never
// satisfy a weapon mask.
uint32_t GmSkWeaponBit(uint32_t itemType) {
    switch (itemType) {
        case 2: return 0x1;
        case 5: return 0x2;
        case 15: return 0x10;
        case 22:
        case 26: return 0x4;
        case 27: return 0x80;
        case 32: return 0x8;
        case 35: return 0x20;
        case 36: return 0x40;
        default: return 0;
    }
}

SkillIconStatus GmSkEvaluateStatus(uint32_t skill, AgentId owner, uint32_t style) {
    return GmSkEvaluateStatusOf(SkrRow(skill), owner, style);
}

SkillIconStatus GmSkEvaluateStatusOf(const SkillRow* r, AgentId owner, uint32_t style) {
    SkillIconStatus s = GmSkStatusNone;
    s.kind = GmSkKindOf(r);
    bool conditionUnmet = false, weaponUnmet = false;
    const uint32_t m = r ? GmSkTargetConditions(*r) & 0x1F : 0;
    // The target belongs to the controlled agent, so conditions are judged for that owner alone.
    if (owner && r && m && owner == ChCliGetControlledAgentId()) {
        s.condition = SkrCondition(m);
        // Every required bit has to be met: a mask of 0x9 with only 0x1 met leaves 0x8 and counts
        // as unmet.
        conditionUnmet = (m & ~SkrMet(m)) != 0;
    }
    const uint32_t w = r ? GmSkWeaponTypes(*r) : 0;
    if (owner && r && w) {
        s.requirement = SkrRequirement(w);
        if (s.requirement != 9 && !MsCliIsInstanceFlagSet()) weaponUnmet = SkrWeaponUnmet(owner, w);
    }
    // A live icon shows only what is currently failing. The values 6 and 9 lie past the ends of
    // the badge tables and so yield no cell.
    if (style & GmSkStyleLive) {
        if (!conditionUnmet) s.condition = 6;
        if (!weaponUnmet) s.requirement = 9;
        s.warning = (conditionUnmet || weaponUnmet) ? 1 : 0;
    } else {
        s.requirement = 9;
        s.warning = 0;
    }
    return s;
}

// Bits of present are overlay child ids. The veil (4) excludes the others, the countdown (12)
// beats the animated mark (9), and adrenaline (1) may join only the countdown. With 12, 9 and 1
// present, 12 and 1 are shown. A status warning adds nothing to the shown set but, like any shown
// overlay, suppresses the idle mark.
GmSkArbitration GmSkArbitrate(uint32_t present, bool statusWarning, uint32_t idleMark) {
    uint32_t f = 0, shown = 0;
    if (present & (1u << 4)) shown |= 1u << 4, f = 0x2;
    if (present & (1u << 12)) {
        if (!f) shown |= 1u << 12, f = 0x8;
    }
    if (present & (1u << 9)) {
        if (!f) shown |= 1u << 9, f = 0x4;
    }
    if (present & (1u << 1)) {
        if (!(f & ~0x8u)) shown |= 1u << 1, f |= 0x1;
    }
    if ((present & (1u << 13)) && statusWarning) f |= 0x10;
    return {shown, idleMark && !f};
}

// Two key ranges share cells 0 to 8, so 49 and 96 both give 0; keys 32 to 43 follow at 10 to 21.
uint32_t GmSkHotKeyCell(uint32_t key) {
    if (key >= 49 && key <= 57) return key - 49;
    if (key >= 96 && key <= 104) return key - 96;
    if (key == 48 || key == 95) return 9;
    if (key >= 32 && key <= 43) return key - 32 + 10;
    return GmSkNoCell;
}

uint32_t GmSkKindBadgeCell(uint32_t kind) {
    constexpr uint32_t cells[6] = {3, 0, 1, 2, 4, 5};
    return kind < 6 ? cells[kind] : GmSkNoCell;
}

uint32_t GmSkWeaponBadgeCell(uint32_t requirement) {
    constexpr uint32_t cells[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    return requirement < 9 ? cells[requirement] : GmSkNoCell;
}

uint32_t GmSkConditionBadgeCell(uint32_t condition) {
    constexpr uint32_t cells[5] = {3, 0, 1, 2, 4};
    return condition < 5 ? cells[condition] : GmSkNoCell;
}

void GmSkKindBadgeRect(const float r[4], float out[4]) {
    const float w = r[2] - r[0], h = r[3] - r[1];
    out[0] = r[2] - 4 * w / 7, out[1] = r[3] - 4 * h / 7, out[2] = r[2], out[3] = r[3];
}

// The badge is taller than the icon by a seventh: for a 56 by 56 rectangle at the origin it is 21
// wide and runs from -8 to 56.
void GmSkWeaponBadgeRect(const float r[4], float out[4]) {
    const float w = r[2] - r[0], h = r[3] - r[1];
    out[0] = 0, out[1] = r[3] - 8 * h / 7, out[2] = 3 * w / 8, out[3] = r[3];
}

void GmSkConditionBadgeRect(const float r[4], float out[4]) {
    const float w = r[2] - r[0], h = r[3] - r[1];
    out[0] = 0, out[1] = r[3] - 4 * h / 7, out[2] = 4 * w / 7, out[3] = r[3];
}

// Blinking waits until 4 seconds are left; a shorter time starts it on the first step that uses up
// time.
void GmSkBlink::Start(float seconds) {
    left = std::max(seconds, 0.0f);
    next = std::min(left, 4.0f);
    hidden = false;
}

// Returns true when the hidden state was set and the caller has to redraw. At most one toggle
// happens per call, however long the step.
bool GmSkBlink::Step(float elapsed) {
    if (!(left > 0.0f)) return false;
    left -= elapsed;
    if (left > 0.0f) {
        if (left > next) return false;
        hidden = !hidden;
        // The gap is an eighth of the time left, held between 1/16 and 1/3 second, so blinking
        // quickens: 1/3 at 4 seconds left, 0.125 at 1 second.
        const float d = std::clamp(left * 0.125f, 0.0625f, 0.33333334f);
        next = std::max(left - d, 0.0f);
        return true;
    }
    // Running out ends hidden and is reported once, as the next call stops at the first test.
    hidden = true;
    return true;
}

float GmSkAdrenalineSplit(const float r[4], float fraction, bool hidden) {
    // Measured from the top of the rectangle, not from the frame's origin, so a
    // rectangle that does not start at 0 fills the same share.
    return r[1] + (hidden ? 0.0f : (r[3] - r[1]) * fraction);
}

// Gives the bar's value and its change per second: 5 of 20 seconds with maximum 100 gives 25 and
// -5. Infinite time is a full bar that stands still, and a zero total returns early to avoid the
// division.
GmSkDurationSetting GmSkDuration(float remaining, float total, uint32_t maximum) {
    if (std::isinf(remaining) && remaining > 0) return {maximum, 0.0f};
    if (total == 0.0f) return {0, 0.0f};
    const float v = std::floor(remaining / total * float(maximum));
    // The limits are applied before the cast because converting an out-of-range float to an
    // integer is undefined.
    return {v <= 0.0f ? 0u : v >= float(maximum) ? maximum : uint32_t(v), -(float(maximum) / total)};
}

// Rises over the first tenth, holds at 255, and falls over the last tenth; halfway up the rise it
// is about 127.
uint32_t GmSkFlourishBrightness(float elapsed) {
    const float g = std::min(elapsed / GmSkFlourishSeconds, 1.0f);
    float b = g <= 0.1f ? 10.0f * g : g <= 0.9f ? 1.0f : 1.0f - 10.0f * (g - 0.9f);
    b = std::clamp(b, 0.0f, 1.0f);
    return uint32_t(std::floor(255.0f * b));
}

// All quads end at scale 0.75 and hold there, since progress is capped at 1. Quads 0 and 1 shrink
// from 1 while turning opposite ways; the others shrink from 1.5 through a quarter turn.
void GmSkFlourishQuad(float elapsed, uint32_t quad, float* scale, float* angle) {
    const float g = std::min(elapsed / GmSkFlourishSeconds, 1.0f);
    constexpr float pi = std::numbers::pi_v<float>;
    switch (quad) {
        case 0: *scale = 1.0f - g / 4.0f, *angle = g * pi; break;
        case 1: *scale = 1.0f - g / 4.0f, *angle = -0.6f * pi * g; break;
        default: *scale = (2.0f - g) * 0.75f, *angle = g * pi / 2.0f; break;
    }
}
