// Building an instance: the main graphics model from the file's shared geometry (the
// geosets of the three levels of detail are made once per file and kept with it), its
// materials from the instance's two material sets and its part colours; a file
// without drawable parts or sequences gives the column placeholder. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

void ModelBuildInstance(CModelInstance* m);
// The part colour (ARGB) from effect parameter 3 and the current opacity.
uint32_t ModelBaseColour(const CModelInstance* m);
// Gives every part the material of the set in use (translucent below full opacity).
void ModelApplySetMaterials(CModelInstance* m);
