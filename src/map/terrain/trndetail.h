// The detail level of a chunk from the eye's distance: the level-of-detail scale
// (process-wide, game thread) and the per-chunk choice of detail level and near
// geometry that the terrain update makes before selecting a chunk's triangles.
#pragma once
#include <cstdint>

struct Terrain;
struct TrnChunk;

constexpr uint32_t TrnChunkFlagNearPending = 0x1;
constexpr uint32_t TrnChunkFlagNear = 0x4000;

// G := approximate reciprocal of max(scale, 0.1); with a terrain, asks the update to revisit.
void TrnSetLodScale(Terrain* t, float scale);
float TrnLodScale();
// Stores the scaled distance and the target level (0..3). Returns 1 when the
// chunk's geometry must be rebuilt, 2 when only its texture level changed, else 0.
uint32_t TrnChooseDetail(TrnChunk* c, const Terrain* t, float eyeX, float eyeY);
