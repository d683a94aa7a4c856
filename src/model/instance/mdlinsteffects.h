// What an instance's effect key does to its graphics model: the main set re-acquired
// for a new key, the file's effect constants on every part, the effect colour from
// effect parameter 0 and the effect projection, then the materials bound again.
// Game thread only; an instance without a valid main model is left alone.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// Sets the key, re-acquires the main set and applies what a change of key applies:
// constants always, colour and projection only when an id was added.
void ModelEffectRefresh(CModelInstance* m, uint32_t key, bool added);
void ModelApplyEffectConstants(CModelInstance* m);
// Colour (r, g, b of effect parameter 0 times 255, alpha 255) on geosets and cloth.
void ModelApplyEffectColour(CModelInstance* m);
// The projection of projected effect stages into texture-transform slot "bones" (one
// more when the geometry keeps the identity transform); nothing when the geometry
// flips its texture coordinates.
void ModelApplyEffectProjection(CModelInstance* m);
// The slot the projection goes to.
uint32_t ModelEffectProjectionSlot(const CModelInstance* m);
