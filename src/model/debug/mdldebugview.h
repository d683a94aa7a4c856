// Debug views of an instance: a second graphics model drawn with it showing what is
// otherwise invisible (collision hulls and walls, route lines, normals, skinning
// influences, bound columns, markers). The views' geometry is built once per model
// file and kept with its geometry record; the collision views read the model's
// collision stream (a model without one shows none). Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// Type 0 or above 10: none.
void ModelSetDebugView(HModel model, uint32_t type);
// Closes and builds again the debug model of an instance that has a view.
void ModelRebuildDebugView(CModelInstance* m);
