// What a chunk is drawn from and what its levels of detail read: the shared 33 x 33
// vertex buffer of normal chunks, the 4096 per-cell vertices of near chunks (with
// the tile layers' atlas coordinates), their geosets, the node error bytes, the
// topmost-vertex table, and the light bytes of the intensity layer. Game thread only.
#pragma once
#include <cstdint>

#include "map/terrain/trnlayers.h"

struct Terrain;
struct TrnChunk;
struct TrnTex;
struct TrnUpdate;

constexpr uint32_t TrnNormalFormat = 0x105;
constexpr uint32_t TrnNearFormat = 0xF05;
constexpr uint32_t TrnNearVertices = 4096;
constexpr uint32_t TrnNearIndices = 6144;

// Texture coordinate k (0..32) of the normal vertices: 1/2048 .. 2047/2048.
float TrnTexCoord(uint32_t k);
// The unnormalised normal of sample (i, j); neighbours past the samples repeat it.
void TrnSampleNormal(const Terrain* t, uint32_t i, uint32_t j, float n[3]);

// Fills the shared buffer for chunk (x, y) unless it holds that chunk already.
void TrnBuildVertices(TrnUpdate* u, const Terrain* t, uint32_t x, uint32_t y);
// A new near-vertex block for chunk (x, y), freeing one still held.
void TrnBuildNearVertices(TrnUpdate* u, Terrain* t, uint32_t x, uint32_t y);
// The chunk's pending geoset: a copy of the shared buffer, or the near block (taken over).
void TrnBuildNormalGeoset(TrnChunk* c, TrnUpdate* u, const Terrain* t);
void TrnBuildHiGeoset(TrnChunk* c, TrnUpdate* u);
void TrnComputeNodeErrors(const Terrain* t, TrnChunk* c);
// The topmost vertex of every split node and the chunk's highest and lowest height.
void TrnComputeTopVertices(const Terrain* t, TrnChunk* c);
// The intensity bytes of the samples of a rectangle from the heights and the light.
void TrnLightRect(const TrnTex* tex, Terrain* t, TrnCellRect r);
