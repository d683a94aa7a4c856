// The skill catalogue: one row per skill id 0..3409 (3410 is no skill), the rule
// that scales a skill's numbers with its attribute's rank, the cost-index decoding
// and the clashes of an 8-slot skill bar. Immutable data; any thread (the
// description encoder uses the calling thread's text buffers).
#pragma once
#include <cstdint>

using SkillId = uint32_t;
constexpr uint32_t ConstSkillCount = 3410;
constexpr SkillId ConstSkillNone = 3410;
constexpr uint32_t ConstEffectNone = 2077;
constexpr uint32_t ConstSkillBarSlots = 8;
constexpr uint32_t ConstSkillCostIndexCount = 19;

// Skill flags the rules read.
constexpr uint32_t SkillFlagOnePerBar = 0x4;
constexpr uint32_t SkillFlagMayRepeat = 0x10;
constexpr uint32_t SkillFlagThreePerBar = 0x80000;
constexpr uint32_t SkillFlagCharClient = 0x800000;

// Layout (160 bytes, natural alignment): the fields in this order; the u8 groups
// are followed by padding up to the next u32.
struct SkillRow {
    uint32_t id;  // equals the row
    uint32_t value2;
    uint32_t chapter;
    uint32_t type;  // 0..29
    uint32_t flags;
    uint32_t value6;
    uint32_t flags7, flags8, flags9;
    uint32_t value10;
    uint8_t profession;   // ProfessionId 0..10
    uint8_t attribute;    // 0..50, 51 for none
    uint8_t barCategory;  // 5 and 6 exclude each other on a bar
    uint32_t linkedSkill; // ConstSkillNone for none
    uint8_t value15, value16, value17, value18, value19;
    uint8_t costIndex;    // decoded by ConstSkillValueFromIndex
    uint8_t value21;
    uint32_t cost;
    float time1, time2;   // seconds
    uint32_t value25, value26, value27, value28, value29, value30;
    uint32_t scale1Low, scale1High;  // first scaled number at rank 0 and rank 15
    uint32_t scale2Low, scale2High;  // second scaled number
    float distance1, distance2;
    uint32_t effect0, effect1, effect2, effect3, effect4, effect5;  // ConstEffectNone for none
    uint32_t icon;   // archive file id
    uint32_t icon2;  // archive file id, 0 for none
    uint32_t name, shortDescription, description;  // text ids
};
static_assert(sizeof(SkillRow) == 160);

// Skill id below 3410.
const SkillRow* ConstGetSkill(SkillId skill);
// Cost index 0..18; index 18 decodes to -1.
int32_t ConstSkillValueFromIndex(uint32_t index);
// low + round((high - low) x rank / 15), ties to even; negative results give 0.
uint32_t ConstSkillValueAtRank(int32_t rank, uint32_t low, uint32_t high);
// 1 for skill types 3, 15, 16 and 20.
uint32_t ConstSkillTypeIsSpecial(uint32_t type);
// Bit i set for every bar slot that clashes with placing the skill in the target
// slot; every bar entry must be a skill id below 3410.
uint32_t ConstSkillBarConflicts(SkillId skill, uint32_t targetSlot, const SkillId bar[ConstSkillBarSlots]);
// The full description with the first scaled number at the rank of the level
// (levels 1, 2, 3 give ranks 0, 8, 15; level 0 counts as 1).
const char16_t* ConstSkillDescribeAtLevel(SkillId skill, uint32_t level);
