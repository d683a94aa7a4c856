/*
 * Turns item types, form words, professions and class bits into the ids and set numbers a
 * character view applies. CharWeaponsOf reads both items from the item client and passes their
 * types and modifiers to CharWeaponSetFor and CharImpactIndexFor; the other functions mostly work
 * on plain numbers. No state is kept and no view is touched, so the calls need no order, and a
 * returned plan has no effect until the caller applies it. Input that a table does not list yields
 * a default, a 0 or false.
 */
#include "agentview/char/avcharequip.h"

#include "agentview/char/avcharanim.h"
#include "agentview/sounds/avsounds.h"
#include "game/item/item.h"

// The repeats are weights: a uniform draw over the eight entries lands on part 2 three times in
// eight, on part 3 twice, and on parts 4, 5 and 6 once each.
const uint8_t CharHitParts[CharHitPartCount] = {2, 2, 2, 3, 3, 4, 5, 6};

uint32_t CharWeaponSetFor(uint32_t weaponType, bool modifier598, uint32_t offhandType) {
    uint32_t set = 0;
    switch (weaponType) {
    case 2: case 27: set = 2; break;
    case 5: set = 4; break;
    case 6: set = modifier598 ? 3 : 6; break;
    case 15: set = 3; break;
    case 22: set = 7; break;
    case 26: set = 8; break;
    case 28: case 42: set = 5; break;
    case 32: set = 9; break;
    case 35: set = 10; break;
    case 36: set = 11; break;
    default: break;
    }
    // Runs after the switch so that it overrides the weapon's own set: weapon type 2 with offhand
    // type 24 gives 1 instead of 2, while types 22 and 36 keep 7 and 11.
    if (offhandType == 24 && weaponType != 22 && weaponType != 36) set = 1;
    return set;
}

uint32_t CharImpactIndexFor(uint32_t weaponType, uint32_t modifier587) {
    switch (weaponType) {
    case 2: return 2;
    case 5: return 1;
    case 15: return 3;
    // For these two types the item's modifier decides the index, not the type.
    case 22: case 26: return AvImpactIndexForType(modifier587);
    case 27: return 7;
    case 32: return 4;
    case 35: return 5;
    case 36: return 6;
    default: return 0;
    }
}

bool CharItemKnown(ItemId item) { return item != 0 && ItCliIsItemValid(item) && ItCliGetItemInfo(item); }

CharWeapons CharWeaponsOf(ItemId weapon, ItemId offhand) {
    CharWeapons w;
    if (CharItemKnown(weapon)) w.weaponType = ItCliGetItemInfo(weapon)->type;
    if (CharItemKnown(offhand)) w.offhandType = ItCliGetItemInfo(offhand)->type;
    // Modifiers are read only for the types that use them. An unknown weapon keeps type 46, so
    // neither modifier is then asked for and 14 stands in for the second.
    const bool m598 = w.weaponType == 6 && ItCliGetItemMod598(weapon) != 0;
    w.weaponSet = static_cast<uint8_t>(CharWeaponSetFor(w.weaponType, m598, w.offhandType));
    const uint32_t m587 = (w.weaponType == 22 || w.weaponType == 26) ? ItCliGetItemMod587Arg(weapon) : 14;
    w.impactIndex = static_cast<uint8_t>(CharImpactIndexFor(w.weaponType, m587));
    return w;
}

uint32_t CharLinkLocation(uint32_t kind, uint32_t model) {
    switch (kind) {
    case 0: case 9: return 1595533979;
    case 2: return 39456;
    case 3: return 36543;
    // The two kinds with two models: model 0 goes to the first location and model 1 to the second.
    case 5: case 7: return model == 0 ? 154318968u : 1595533979u;
    case 8: return 154318968;
    case 10: return 2810767;
    default: return CharLinkOwnAttach;  // 1, 6
    }
}

uint32_t CharLinkModelCount(uint32_t kind) { return kind == 5 || kind == 7 ? 2 : 1; }

uint32_t CharLinkResolve(const CharAnimSet* set, uint32_t location) {
    // Location 0 is also CharLinkOwnAttach, so a caller that wants the model's own attach location
    // has to test for it before resolving.
    if (location == 0 || !set || !CharAnimSetHasLink(set, location)) return CharLinkFallback;
    return location;
}

CharFormPlan CharFormFor(uint32_t formWord, uint32_t weaponType) {
    CharFormPlan plan{true, false, false, {}, 0};
    // Two independent fields: word 0x0203 is form 3 with second 2.
    const uint32_t form = formWord & 0xFF, second = (formWord >> 8) & 0x7F;
    switch (form) {
    case 1: plan.links.push_back({9, 369360}); plan.weaponSet = 11; break;
    case 2:
        plan.links.push_back({9, 369359});
        plan.links.push_back({10, 369356});
        plan.weaponSet = 1;
        break;
    case 3:
        // Leaves before the second field is looked at, so that field adds no links either.
        if (weaponType != 2 && weaponType != 27) return {false, false, false, {}, 0};
        plan.links.push_back({9, 14392});
        plan.weaponSet = 1;
        break;
    case 4:
        plan.links.push_back({9, 14392});
        plan.links.push_back({8, 158394});
        plan.weaponSet = 9;
        break;
    case 5: plan.links.push_back({9, 14392}); plan.weaponSet = 2; break;
    default: break;
    }
    if (second == 1) {
        plan.links.push_back({8, 175885});
    } else if (second == 2 && weaponType == 2) {
        // Replaces the set chosen by the form: word 0x0203 with weapon type 2 ends with links of
        // kinds 9 and 8 and set 9, not form 3's set 1.
        plan.links.push_back({8, 230701});
        plan.weaponSet = 9;
    }
    // Every kind other than 9 counts as the offhand's, so form 2, with kinds 9 and 10, sets both
    // flags.
    for (const CharLinkAsk& l : plan.links) {
        if (l.kind == 9) plan.weaponLinked = true;
        else plan.offhandLinked = true;
    }
    return plan;
}

bool CharWeaponEffectFor(uint32_t weaponType, CharLinkAsk* out) {
    switch (weaponType) {
    case 2: *out = {9, 153621}; return true;
    case 5: *out = {8, 153624}; return true;
    case 15: *out = {8, 153627}; return true;
    case 22: *out = {9, 153630}; return true;
    case 26: *out = {9, 153633}; return true;
    case 27: *out = {9, 153636}; return true;
    case 32: *out = {7, 164529}; return true;
    case 35: *out = {8, 265607}; return true;
    case 36: *out = {9, 265608}; return true;
    default: return false;
    }
}

uint32_t CharSpawnModel(uint32_t profession) {
    static const uint32_t models[10] = {144781, 144782, 144780, 144779, 144776,
                                        175338, 175337, 175343, 275022, 275021};
    // Professions count from 1; 0 and anything above 10 get the same model as profession 3.
    return profession >= 1 && profession <= 10 ? models[profession - 1] : 144780u;
}

uint32_t CharSpawnSecondModel(uint32_t profession) {
    return profession == 9 ? 272495u : profession == 10 ? 272500u : 0u;
}

uint32_t CharSpawnGhostModel(uint32_t profession, uint32_t sex) {
    if (profession == 7) return sex == 1 ? 193192u : 193187u;
    if (profession == 8) return sex == 1 ? 193194u : 193193u;
    return 0;
}

uint32_t CharMaterialClass(uint32_t flags) {
    static const uint32_t map[9][2] = {{0x1, 0x1},    {0x400, 0x4},  {0x800, 0x2},   {0x10, 0x20},  {0x8, 0x40},
                                       {0x80, 0x80},  {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}};
    uint32_t out = 0;
    for (const auto& m : map)
        if (flags & m[0]) out |= m[1];
    // Several bits may come out together: 0x401 gives 0x5. No row produces 0x8, so that value
    // always means that no listed flag was set.
    return out ? out : 0x8u;
}

uint32_t CharImpactGhostModel(uint32_t kind) {
    switch (kind) {
    case 0: return 9172;
    case 1: return 284021;
    case 2: return 80843;
    default: return 0;
    }
}
