// Which quadtree nodes of a chunk are split for the current eye: the eye metric
// (distance grown by the level-of-detail scale) blended over the chunk, smooth
// ground kept coarse, rough ground refined, and the chunks that must be decimated
// again queued. Game thread only; no allocation per node.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/terrain/trnupdate.h"

struct TrnChunk;

constexpr uint32_t TrnChunkFlagInDecimate = 0x2;
constexpr uint32_t TrnChunkFlagInChanged = 0x4;
constexpr uint32_t TrnChunkFlagFresh = 0x800;
constexpr uint32_t TrnChunkFlagNewGeoset = 0x1000;

// The eye's distance from (x, y, h), grown fast past 10000 and divided by 5000 x scale.
float TrnEyeMetric(const float eye[3], float x, float y, float h);
// The metric of each corner of the chunk (top-left, top-right, bottom-left, bottom-right)
// and the bilinear blend of them at a node's origin.
void TrnChunkCornerMetrics(const TrnChunk* c, const float eye[3], float metrics[4]);
float TrnNodeMetric(const float metrics[4], uint32_t node);

// The chunk's new selection into its current box (the old one into the previous box).
// A changed chunk, and the built neighbours along changed sides, join the decimate list.
void TrnPredecimate(TrnChunk* c, const float eye[3], TArray<TrnChunkPair>* decimate);
