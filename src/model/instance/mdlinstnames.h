// Instance operations under the names the views above the models call them by: a
// colour constant is an effect parameter record (3: the base part colour), a named
// variable is a sound variable (the instance's sounds receive it), and the link
// scale is the file scale (1.0 when the file sets none). Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"
#include "model/instance/mdlinstsound.h"

inline void ModelSetColor(HModel model, uint32_t index, const float color[4]) {
    ModelSetEffectParam(model, index, color);
}
inline void ModelSetVariable(HModel model, uint32_t id, uint32_t value) { ModelSetSoundVar(model, id, value); }
inline float ModelGetLinkScale(HModel model) { return ModelGetFileScale(model); }
