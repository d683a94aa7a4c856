// What the windows showing a character in 3D share (character select previews, the
// hero's doll, character creation): dressing a composite slot by slot from a list of
// item ids, the idle stance that suits the weapon held, and one shared pair of preview
// lights. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HComposite = Handle;
using HModel = Handle;
using HGrModel = Handle;

enum : uint32_t {
    UiCharModelKeepSlot4Empty = 0x1,
    UiCharModelPlayFlag18 = 0x2,
    UiCharModelKeepSlot7Empty = 0x4,
    UiCharModelKeepSlot8Empty = 0x8,
};
inline constexpr uint32_t UiCharModelTwoHanded = 0x200000;
inline constexpr uint32_t UiCharModelEmptyHandType = 46;

// Puts the slot's item into the composite; a weapon hand also picks the stance again.
void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        uint32_t slot, uint32_t equipFlags);
void UiCharModelPlayStance(HModel model, uint32_t item, uint32_t flag);
void UiCharModelLightsAcquire();
void UiCharModelLightsRelease();
void UiCharModelUseLights(uint32_t count, const HGrModel* models);

// ---- the rules ----
uint32_t UiCharModelStanceClass(uint32_t itemType);
// The twelve candidate letters of a class ('\0' for the empty places).
const char* UiCharModelStanceLetters(uint32_t stanceClass);
uint32_t UiCharModelAnimationId(char letter);
// The first candidate the predicate accepts; false when none does.
bool UiCharModelChooseStance(uint32_t stanceClass, bool (*has)(void* context, uint32_t id), void* context,
                             uint32_t* id);
// What setting a slot does to the composite, in order: {slot, item, dye}.
struct UiCharModelSlotSet {
    uint32_t slot, item, dye;
};
struct UiCharModelPlan {
    UiCharModelSlotSet sets[2];
    uint32_t setCount;
    uint32_t stanceItems[2];   // the stance is chosen for each in turn
    uint32_t stanceCount;
};
UiCharModelPlan UiCharModelPlanSlot(const uint32_t* items, const uint32_t* dyes, uint32_t slot, uint32_t equipFlags);

// The preview light rows, with the factor the lighting mode gives.
struct UiCharModelLight {
    uint32_t colour;   // 0x00RRGGBB, stored blue, green, red
    float intensity;
    float direction[3];
    uint32_t ambient;
};
extern const UiCharModelLight UiCharModelLights[2];
float UiCharModelLightFactor();
