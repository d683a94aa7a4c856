// A character view's model: building it from the composite builder (a player's
// composite from its appearance, a monster composite otherwise), the models linked
// to it with their fade-out, the wielded weapons with their animation set and
// impact index, and equipping and unequipping slots. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/char/avcharequip.h"
#include "agentview/char/avcharview.h"

void CharViewBuildModel(CharView* view);
void CharViewReleaseModel(CharView* view);
// Lets go of one animation set and composite pair (the own or a transformation's).
void CharViewReleaseModelPair(CharAnimSet** animSet, HComposite* composite);

// Links a model file at its kind's location. Flags: 0x2 unique by kind and key,
// 0x4 without the preload test. Answers the link object, null when nothing linked.
IAgentView::LinkObject* CharViewLink(CharView* view, uint32_t kind, uintptr_t key, uint32_t fileId, float scale,
                                     uint32_t flags);
// Fades out and then frees the link objects of the kind and key.
void CharViewUnlink(CharView* view, uint32_t kind, uintptr_t key);
void CharViewUnlinkAll(CharView* view, bool force, uint32_t keepKind);
void CharViewUnlinkFaded(CharView* view, uint32_t kind, uintptr_t key);
void CharViewDetachAll(CharView* view);
uint32_t CharViewLinkCount(const CharView* view, uint32_t kind);

void CharViewSetWeapons(CharView* view, ItemId weapon, ItemId offhand);
// False when the item client does not know the item (logged, nothing changes).
bool CharViewEquip(CharView* view, uint32_t slot, ItemId item);
void CharViewUnequip(CharView* view, uint32_t slot);
// The composite's slot, and the transformation's for slots 0 and 1.
void CharViewSetSlotItem(CharView* view, uint32_t slot, ItemId item);
// The composite's scale kept within (0.05, 20).
float CharViewCheckedScale(CharView* view, float scale);
