// Template codes: the short text form of a skill template (professions, attribute
// ranks, an 8-skill bar) or an equipment template (up to seven PvP items), copied
// between players. Encoders assert on values outside the limits; decoders refuse any
// bad code (returning 0 or 2), never fatally. Stateless; any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/data/bitio.h"

constexpr uint32_t TemplateKindSkill = 14;
constexpr uint32_t TemplateKindEquip = 15;
constexpr uint32_t TemplateStatusEntered = 3;

struct SkillTemplate {
    uint32_t primary;         // profession 1..10
    uint32_t secondary;       // 0..10, 0 none
    uint32_t attributeCount;  // at most 11
    uint32_t attributeIds[12];    // 0..50
    uint32_t attributeRanks[12];  // 0..12, parallel to the ids
    uint32_t skills[8];           // 0 for an empty slot, below 3410
};

struct EquipItem {
    uint32_t slot;          // 0..7
    uint32_t item;          // PvP item row
    uint32_t upgradeCount;  // 0..3
    uint32_t upgrades[3];   // PvP upgrade rows
    uint32_t color;         // 0..13, not 1
};

struct EquipTemplate {
    uint32_t itemCount;  // at most 7
    EquipItem items[7];
};

// Write the code as a terminated text into the array (replacing its contents).
void TemplateSkillToText(const SkillTemplate& skill, TArray<char16_t>* text);
void TemplateEquipToText(const EquipTemplate& equip, TArray<char16_t>* text);
// 1 when text holds a valid template of the kind. *status is 3 on entry and 0 after
// a refusal; the template's contents after a refusal are not defined.
uint32_t TemplateTextToSkill(const char16_t* text, SkillTemplate* skill, uint32_t* status);
uint32_t TemplateTextToEquip(const char16_t* text, EquipTemplate* equip, uint32_t* status);
// 0 skill template decoded, 1 equipment template decoded, 2 neither.
uint32_t TemplateDecodeAny(BitReader* reader, SkillTemplate* skill, EquipTemplate* equip);

// The header and body writers and readers; the decoders return true for a valid body.
void TemplateEncodeSkill(BitWriter* writer, const SkillTemplate& skill);
void TemplateEncodeEquip(BitWriter* writer, const EquipTemplate& equip);
bool TemplateDecodeSkill(BitReader* reader, SkillTemplate* skill);
bool TemplateDecodeEquip(BitReader* reader, EquipTemplate* equip);

// The alphabet conversion alone: the code (read up to its first character outside
// the alphabet) as bytes, and bytes as a terminated code.
void TemplateCodeToBits(const char16_t* code, TArray<uint8_t>* bytes);
void TemplateBitsToCode(const TArray<uint8_t>& bytes, TArray<char16_t>* code);

// Whether the secondary profession is used by an attribute or a skill of the template;
// the drop form clears an unused secondary and returns the same answer.
bool TemplateUsesSecondary(const SkillTemplate& skill);
bool TemplateDropUnusedSecondary(SkillTemplate* skill);
