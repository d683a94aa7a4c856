// Private copies of animation records for combining: a copy shares every array of
// its loaded source (and holds a reference on it) until a combine replaces some of
// them; resetting brings back the source's arrays. The merged animation files are
// copied alongside. Game thread only.
#pragma once

#include "model/load/mdldata.h"

// A new owned copy with one reference. A source that is itself a copy, or a merged
// file that is missing or a copy, is fatal.
ModelAnimData* ModelAnimCopyCreate(ModelAnimData* source);
void ModelAnimCopyReset(ModelAnimData* copy);
