// An instance's sound variables and the keyed sound names of its animation data.
// Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/instance/mdlinstance.h"

// Stores the variable (sorted by key) and passes a changed value to every live
// sound of the instance; an equal value changes nothing.
void ModelSetSoundVar(HModel model, uint32_t key, uint32_t value);
// Appends the name of every keyed sound record with the key, in order.
void ModelGetSoundNames(HModel model, uint32_t key, std::vector<std::u16string>* names);
// The same over animation data (records of 12 bytes sorted by key, behind the
// 22-byte sound events); a name index outside the name table is skipped with a log.
void ModelAnimSoundNames(const ModelAnimData* anim, uint32_t key, std::vector<std::u16string>* names);
