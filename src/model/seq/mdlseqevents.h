// The events sequences carry: sounds started at their times and models attached at
// link locations. Run by the sequence advance for the window of time it passed.
// Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// Sound events of sequence `index` with times in [a, b) from its start.
void ModelSeqRunSounds(CModelInstance* m, uint32_t index, int32_t a, int32_t b);
// Attach events with times in [a, b).
void ModelSeqRunAttach(CModelInstance* m, int32_t a, int32_t b);
// The event of time 0x7FFFFFFF, run once when the instance is built.
void ModelSeqRunPermanentAttach(CModelInstance* m);
// The file's own looping sounds, started when the instance is built (not with flag 0x4).
void ModelStartModelSounds(CModelInstance* m);
// Live sounds follow the instance; ended ones are closed and dropped.
void ModelMoveSounds(CModelInstance* m);
// A model-space point in the world by the instance transform without scale.
Vec3 ModelInstancePoint(const CModelInstance* m, const Vec3& local);
