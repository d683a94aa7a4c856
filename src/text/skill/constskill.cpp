/*
 * Answers skill questions from constant tables: plain lookups, a skill's numbers scaled by rank,
 * and the clashes on a skill bar. The generated rows are checked at compile time, so a bad
 * reference stops the build. The description path turns a level into a rank, scales the row's
 * first low/high pair at it, and hands the result to the text encoder. Nothing here keeps state
 * between calls.
 */
#include "text/skill/constskill.h"

#include <cmath>
#include <iterator>

#include "text/const/consttable.h"
#include "text/text/text.h"

namespace {

#include "constgen/skill.inc"

// Every value given.
constexpr int32_t kCostIndex[ConstSkillCostIndexCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                           15, 25, 40, 60, 90, 135, 200, -1};

// Every id a row holds names a row of its table or that table's none value.
constexpr bool RowsReferToValidIds() {
    for (const SkillRow& row : kSkillRows) {
        if (row.linkedSkill > ConstSkillNone || row.attribute > 51 || row.profession > 10) return false;
        for (uint32_t effect : {row.effect0, row.effect1, row.effect2, row.effect3, row.effect4, row.effect5})
            if (effect > ConstEffectNone) return false;
    }
    return true;
}
static_assert(RowsReferToValidIds(), "skill.csv: a row refers to a skill, attribute or effect that does not exist");

// 1/15 as the single-precision constant the scaling multiplies by.
constexpr float kOneFifteenth = 0.06666667f;

}  // namespace

const SkillRow* ConstGetSkill(SkillId skill) { return &CONST_ROW(kSkillRows, skill); }

int32_t ConstSkillValueFromIndex(uint32_t index) { return CONST_ROW(kCostIndex, index); }

// Works for falling ranges too, because the unsigned difference wraps and reads back as negative:
// low 40, high 10, rank 8 gives product -240, scaled -16, result 24.
uint32_t ConstSkillValueAtRank(int32_t rank, uint32_t low, uint32_t high) {
    // The difference and its product with the rank are formed as 32-bit integers, as
    // the rows store them; only then scaled in single precision.
    const int32_t product = static_cast<int32_t>((high - low) * static_cast<uint32_t>(rank));
    const float scaled = static_cast<float>(product) * kOneFifteenth;
    // The sum is 64-bit, so adding the scaled part to low cannot overflow before the negative
    // check.
    const int64_t value = static_cast<int64_t>(static_cast<int32_t>(low)) + std::llrint(scaled);
    return value < 0 ? 0 : static_cast<uint32_t>(value);
}

uint32_t ConstSkillTypeIsSpecial(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

uint32_t ConstSkillBarConflicts(SkillId skill, uint32_t targetSlot, const SkillId bar[ConstSkillBarSlots]) {
    const SkillRow& s = CONST_ROW(kSkillRows, skill);
    ED_ASSERT(targetSlot < ConstSkillBarSlots);
    uint32_t clashes = 0;
    uint32_t threePerBarSeen = 0;
    // Runs from the last slot down, so the highest slots use up the three-per-bar allowance first.
    for (int32_t i = ConstSkillBarSlots - 1; i >= 0; --i) {
        const SkillId other = bar[i];
        const SkillRow& t = CONST_ROW(kSkillRows, other);
        const bool isTarget = static_cast<uint32_t>(i) == targetSlot;
        // Unlike the two flag checks below, this one also marks the target slot when it already
        // holds the skill.
        if (other == skill && !(s.flags & SkillFlagMayRepeat)) {
            clashes |= 1u << i;
            continue;
        }
        if ((s.flags & t.flags & SkillFlagOnePerBar) && !isTarget) {
            clashes |= 1u << i;
            continue;
        }
        if ((s.flags & t.flags & SkillFlagThreePerBar) && !isTarget) {
            // The placed skill takes one place and two others may stay: with such skills in slots
            // 1, 4 and 6 and target 0, only slot 1 is marked.
            if (++threePerBarSeen >= 3) {
                clashes |= 1u << i;
                continue;
            }
        }
        if ((s.barCategory == 5 && t.barCategory == 6) || (s.barCategory == 6 && t.barCategory == 5))
            clashes |= 1u << i;
    }
    return clashes;
}

const char16_t* ConstSkillDescribeAtLevel(SkillId skill, uint32_t level) {
    const SkillRow& row = CONST_ROW(kSkillRows, skill);
    if (level == 0) level = 1;
    // Adding 1 before halving rounds 7.5 up, so level 2 gives (15 + 1) / 2 = 8.
    const int32_t rank = static_cast<int32_t>(((level - 1) * 15 + 1) / 2);
    return TextEncodeStringArgs(row.description, TextParamNum1,
                                ConstSkillValueAtRank(rank, row.scale1Low, row.scale1High));
}
