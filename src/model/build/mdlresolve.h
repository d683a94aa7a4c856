// The once-per-geometry resolution of a model file's animation keys against its
// animation data: colour-track keys of materials and streak segments become 1-based
// positions in the colour track list, material-constant track keys positions in the
// key-track list of their kind, and texture stages name their texture transform (an
// animated one, the identity one or the environment-mapping one). Game thread only.
#pragma once
#include <cstdint>

#include "model/load/mdldata.h"

// Kinds of animated material constants (constant flags 0x2 and 0x4).
constexpr uint32_t ModelConstSequenceTime = 0x1, ModelConstOneValue = 0x2, ModelConstBytes = 0x4;

// Null once resolved (now or before), else why the geometry cannot be used with this
// animation data (nothing is changed then).
const char* ModelResolveKeys(ModelGeomData* g, const ModelAnimData* a);
// The 1-based position of the track with a key in a list (0: not listed).
uint32_t ModelTrackPosition(const ModelRecordList& list, uint32_t key);
// The key-track list a constant's flags name.
const ModelRecordList& ModelConstTrackList(const ModelAnimData* a, uint32_t constFlags);
// A constant's four values from its track (position 0: zeros) at a time.
void ModelConstValue(const ModelAnimData* a, uint32_t constFlags, uint32_t position, int32_t time, float out[4]);
