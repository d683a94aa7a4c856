/*
 * Dresses a character model, picks its idle stance from the held weapon and shares one pair of
 * preview lights. A slot change is first worked out as a plan of composite sets and stance items,
 * then carried out in that order. The stance goes from item type to class, from class to a row of
 * letters, and from letters to sequence ids, until the model has one. The lights are counted by
 * user and must be acquired before models are put in their zone.
 */
#include "ui/ctl/uicharmodel.h"

#include "agentview/composite/cpsapi.h"
#include "agentview/util/avutil.h"
#include "base/core/edassert.h"
#include "game/item/item.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "model/light/mdllightmode.h"
#include "model/seq/mdlseq.h"

namespace {

constexpr uint32_t kCmPlayFlags = 16, kCmPlayFlags18 = 18;

// Twelve places per class; the last five are empty.
constexpr char kCmLetters[12][13] = {
    "ustbhcr", "stuhbcr", "wstuhcr", "hbwsucr", "bswuhcr", "tsrcubh",
    "phbuscr", "rswcubh", "crswuhb", "dswtuhc", "yhcwsur", "atrswch",
};

// The zone and lights live from the first acquire to the last release; users counts the holders in
// between.
struct CmLights {
    uint32_t users = 0;
    HGrLightZone zone = nullptr;
    HGrLight lights[2] = {nullptr, nullptr};
};
CmLights g_cmLights;

// Predicate for UiCharModelChooseStance; the context is the model being asked.
bool CmModelHas(void* context, uint32_t id) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(static_cast<HModel>(context), id, &count, &first);
    return count != 0;
}

// Turns an invalid item id into 0, the empty hand, so item info is only read for ids that passed
// the check.
uint32_t CmValid(uint32_t item) { return item && ItCliIsItemValid(item) ? item : 0; }

uint32_t CmTypeOf(uint32_t item) { return item ? ItCliGetItemInfo(item)->type : UiCharModelEmptyHandType; }

}  // namespace

const UiCharModelLight UiCharModelLights[2] = {
    {0xD1A486, 0.347f, {0.219465f, -0.845841f, 0.484308f}, 0x626270},
    {0x7DCDFF, 0.323232f, {0, -1, 0}, 0x000000},
};

// Types not listed fall into class 0, and so does the empty hand type 46.
uint32_t UiCharModelStanceClass(uint32_t type) {
    switch (type) {
        case 24: return 1;
        case 1: case 2: case 12: case 27: return 2;
        case 15: return 3;
        case 5: return 4;
        case 28: return 5;
        case 6: return 6;
        case 22: return 7;
        case 26: return 8;
        case 32: return 9;
        case 35: return 10;
        case 36: return 11;
        default: return 0;
    }
}

const char* UiCharModelStanceLetters(uint32_t stanceClass) {
    ED_ASSERT(stanceClass < 12);
    return kCmLetters[stanceClass];
}

// The end character gives the plain fallback id 0x30000000 + 65302307 = 870608675. Letters start
// from 23 steps instead: a letter code of 'a' gives 2307259429.
uint32_t UiCharModelAnimationId(char c) {
    constexpr uint32_t kBase = 0x30000000u, kStep = 65302307u;
    if (c == '\0') return kBase + kStep;
    ED_ASSERT(c >= 'a' && c <= 'z');
    // The letter's place as weapon variants of sequence ids count it.
    return kBase + 23u * kStep + (AvSeqLetterCode(c) - uint32_t('a'));
}

// Tries the seven letters in table order, then the fallback id for the remaining places. *id is
// written only on success.
bool UiCharModelChooseStance(uint32_t stanceClass, bool (*has)(void*, uint32_t), void* context, uint32_t* id) {
    const char* letters = UiCharModelStanceLetters(stanceClass);
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t candidate = UiCharModelAnimationId(k < 7 ? letters[k] : '\0');
        if (has(context, candidate)) {
            *id = candidate;
            return true;
        }
    }
    return false;
}

void UiCharModelPlayStance(HModel model, uint32_t item, uint32_t flag) {
    ED_ASSERT(model);
    const uint32_t flags = flag ? kCmPlayFlags18 : kCmPlayFlags;
    uint32_t id = 0;
    if (UiCharModelChooseStance(UiCharModelStanceClass(CmTypeOf(CmValid(item))), &CmModelHas, model, &id)) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(model, id, &count, &first);
        ModelPlaySequenceIndex(model, first, flags);
    } else {
        // With no candidate in the model, its sequence 0 plays instead.
        ModelPlaySequenceIndex(model, 0, flags);
    }
}

// Decides what a slot change does without touching the composite or model. Slots 2 to 8 set one
// item and leave the stance alone; slots 0 and 1 plan both hands together.
UiCharModelPlan UiCharModelPlanSlot(const uint32_t* items, const uint32_t* dyes, uint32_t slot, uint32_t flags) {
    ED_ASSERT(items && slot <= 8);
    UiCharModelPlan plan{};
    auto dye = [&](uint32_t s) { return dyes ? dyes[s] : 0u; };
    const bool keepEmpty = ((flags & UiCharModelKeepSlot4Empty) && slot == 4) ||
                           ((flags & UiCharModelKeepSlot7Empty) && slot == 7) ||
                           ((flags & UiCharModelKeepSlot8Empty) && slot == 8);
    // A slot kept empty is still set, with item 0, so whatever it held before is cleared.
    if (keepEmpty) {
        plan.sets[plan.setCount++] = {slot, 0, 0};
        return plan;
    }
    if (slot >= 2) {
        plan.sets[plan.setCount++] = {slot, CmValid(items[slot]), dye(slot)};
        return plan;
    }
    const uint32_t main = CmValid(items[0]), off = CmValid(items[1]);
    // A two-handed main weapon empties the off hand, even when slot 1 is the one being changed.
    if (main && (ItCliGetItemInfo(main)->flags & UiCharModelTwoHanded)) {
        plan.sets[plan.setCount++] = {1, 0, 0};
        plan.sets[plan.setCount++] = {0, main, dye(0)};
        plan.stanceItems[plan.stanceCount++] = main;
        return plan;
    }
    plan.sets[plan.setCount++] = {1, off, dye(1)};
    plan.sets[plan.setCount++] = {0, main, dye(0)};
    // For slot 1 with main 7 and off 9 the stance items are 9 then 7, so the main weapon's stance
    // is played last. With an empty main hand the off item alone is used.
    plan.stanceItems[plan.stanceCount++] = slot == 0 ? main : off;
    // The main hand decides.
    if (slot == 1 && main) plan.stanceItems[plan.stanceCount++] = main;
    return plan;
}

void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        uint32_t slot, uint32_t equipFlags) {
    const UiCharModelPlan plan = UiCharModelPlanSlot(items, dyes, slot, equipFlags);
    for (uint32_t i = 0; i < plan.setCount; ++i)
        CpsSetSlotItem(composite, plan.sets[i].slot, plan.sets[i].item, plan.sets[i].dye);
    // The composite is already dressed at this point; only the stance needs a model.
    if (!model) return;
    for (uint32_t i = 0; i < plan.stanceCount; ++i)
        UiCharModelPlayStance(model, plan.stanceItems[i], equipFlags & UiCharModelPlayFlag18);
}

float UiCharModelLightFactor() { return ModelGetLightingMode() ? 0.5f : 1.0f; }

// Only the first user creates the lights. The lighting factor is read here once, so a later mode
// change has no effect until every user has released and someone acquires again.
void UiCharModelLightsAcquire() {
    if (g_cmLights.users++) return;
    const float factor = UiCharModelLightFactor();
    g_cmLights.zone = GrLightZoneCreate(1);
    for (uint32_t i = 0; i < 2; ++i) {
        const UiCharModelLight& row = UiCharModelLights[i];
        // The table rows carry no alpha, so it is filled in: 0xD1A486 becomes 0xFFD1A486.
        const ArgbColor colour = 0xFF000000u | row.colour, ambient = 0xFF000000u | row.ambient;
        HGrLight light = GrLightCreateInZone(g_cmLights.zone, 0, &colour, row.intensity * factor);
        GrLightSetAmbient(light, &ambient, factor);
        GrLightSetDirection(light, row.direction, 0);
        g_cmLights.lights[i] = light;
    }
}

// Pairs with one acquire. The last release closes the lights before their zone and nulls the
// handles for the next acquire.
void UiCharModelLightsRelease() {
    ED_ASSERT_MSG(g_cmLights.users > 0, "UiCharModelLightsRelease: no matching acquire");
    if (--g_cmLights.users) return;
    for (HGrLight& light : g_cmLights.lights) {
        HandleCloseSafe(light);
        light = nullptr;
    }
    HandleCloseSafe(g_cmLights.zone);
    g_cmLights.zone = nullptr;
}

void UiCharModelUseLights(uint32_t count, const HGrModel* models) {
    ED_ASSERT_MSG(g_cmLights.zone, "UiCharModelUseLights: no lights");
    ED_ASSERT(count && models);
    GrModelSetLightZone(count, models, g_cmLights.zone);
}
