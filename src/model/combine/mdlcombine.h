// Combining part models: the geometry of several part models that share the base
// model's skeleton becomes one geometry record (one mesh per distinct material and
// visibility group, seam vertices welded, bones grouped per mesh), and the base's
// private animation copy is cut down to the bones, link locations and tracks the
// result uses. Parts that break the invariants of part files are skipped with a
// level-2 line. Game thread only; nothing survives a call but its results.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "model/load/mdldata.h"

using HGrTexture = Handle;

// Fills `combined` (empty at entry) from the parts and rewrites `base`; results[k] is
// part k's geometry class flags, or 0 when it was skipped.
void MdlCombineModels(ModelGeomData* combined, uint32_t count, const ModelGeomData* const parts[],
                      ModelAnimData* base, const HGrTexture slotTextures[6], uint32_t results[]);

// Work records still held by the five pools (all 0 between combines), and by the
// three seam pools alone.
uint32_t MdlCombineLiveRecords();
uint32_t MdlCombineLiveSeamRecords();

// Parent numbers (1-based, 0 for a root) of bones whose flags' low byte counts the
// ancestor-stack levels to leave before each bone.
void MdlCombineParentsFromStack(uint32_t count, const uint32_t* flags, uint32_t* parents);
