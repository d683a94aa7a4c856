// What a character's equipment and state make of its model: the weapon animation set
// and impact index of the wielded items, the link locations of linked models, the
// forms and weapon effects that replace the weapon, the spawn effects of characters
// by profession and the material class of a hit part. Tables and pure decisions,
// plus the item client's reading of an item; game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "game/agent/agtypes.h"

using ItemId = uint32_t;

struct CharAnimSet;

constexpr uint8_t CharItemTypeNone = 46;

uint32_t CharWeaponSetFor(uint32_t weaponType, bool modifier598, uint32_t offhandType);
// modifier587: the item's modifier 587 value (14 when the item has none).
uint32_t CharImpactIndexFor(uint32_t weaponType, uint32_t modifier587);

struct CharWeapons {
    uint8_t weaponType = CharItemTypeNone, offhandType = CharItemTypeNone;
    uint8_t weaponSet = 0, impactIndex = 0;
};
// From the item client (an item it does not know counts as none).
CharWeapons CharWeaponsOf(ItemId weapon, ItemId offhand);
// Whether the item client knows the item (equipping an unknown one is refused).
bool CharItemKnown(ItemId item);

// ---- links ----
constexpr uint32_t CharLinkFallback = 36543;
constexpr uint32_t CharLinkOwnAttach = 0;  // the linked model's own attach location
// The location of a link kind's model (0..1 for kinds 5 and 7).
uint32_t CharLinkLocation(uint32_t kind, uint32_t model);
uint32_t CharLinkModelCount(uint32_t kind);
// A location of 0 or one the set does not list becomes 36543.
uint32_t CharLinkResolve(const CharAnimSet* set, uint32_t location);

// ---- forms and weapon effects ----
struct CharLinkAsk {
    uint32_t kind, model;
};
struct CharFormPlan {
    bool applies;            // false: nothing more happens (form 3 with another weapon)
    bool weaponLinked, offhandLinked;
    std::vector<CharLinkAsk> links;
    uint32_t weaponSet;      // 0: keep the view's
};
// form word = shown state bits 0x7FFF0000 shifted down by 16.
CharFormPlan CharFormFor(uint32_t formWord, uint32_t weaponType);
// The weapon effect of a weapon type; false when the type has none.
bool CharWeaponEffectFor(uint32_t weaponType, CharLinkAsk* out);

// ---- spawn effects ----
uint32_t CharSpawnModel(uint32_t profession);
uint32_t CharSpawnSecondModel(uint32_t profession);  // 0: none
uint32_t CharSpawnGhostModel(uint32_t profession, uint32_t sex);  // 0: none
constexpr uint32_t CharSpawnGhostSequence = 0x43394F1D;

// ---- hits ----
// A part's class flags to its material class (none: 0x8).
uint32_t CharMaterialClass(uint32_t classFlags);
// The parts a hit lands on, drawn at random.
constexpr uint32_t CharHitPartCount = 8;
extern const uint8_t CharHitParts[CharHitPartCount];
// The impact ghost of a kind: 0 none.
uint32_t CharImpactGhostModel(uint32_t kind);
