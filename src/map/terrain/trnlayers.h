// The terrain's per-cell layers: paged element layers (heights, texture indices,
// intensity) with their border column and row, the texture table, the per-chunk
// shadow store and the two-bit cell values, plus MapIter, the run-by-run walk over
// a paged layer. Made with the terrain and freed with it; game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t TrnChunkCells = 32;
constexpr float TrnCellSize = 96.0f;
constexpr float TrnChunkSize = 3072.0f;

struct TrnChunkBounds {
    float min, max;
};

// One chunk per page (32 x 32 elements, row-major); the extra column and row of
// samples sit in shared border blocks after the real pages of the same allocation.
template <class T>
struct TrnPagedLayer {
    uint32_t width = 0, height = 0;
    uint32_t pagesX = 0, pagesY = 0;
    T** pages = nullptr;                 // pagesX x pagesY, row-major
    TrnChunkBounds* bounds = nullptr;    // heights only: chunksX x chunksY
    T* block = nullptr;                  // real pages, then the border blocks
};

struct TrnTextureTable {
    TArray<uint32_t> flags;  // 7 bits kept per texture
    TArray<uint8_t> order;   // its count is the texture count
};

struct TrnShadowEntry {
    uint32_t length;
    const uint8_t* data;  // run-length mask inside the pool
    uint8_t* block;       // 128 bytes: one bit per cell, set = wholly shadowed
};

struct TrnShadowStore {
    TrnShadowEntry* entries = nullptr;  // chunksX x chunksY, row-major
    uint32_t chunksX = 0, chunksY = 0;
    uint8_t* blocks = nullptr;          // chunksX x chunksY x 128
    TArray<uint8_t> pool{256};
};

struct TrnCellBits {
    uint32_t width = 0, height = 0;
    uint8_t* data = nullptr;  // width / 4 bytes per row; 2 bits per cell, low bits first
};

struct TrnLayers {
    uint32_t width = 0, height = 0;
    TrnPagedLayer<float> heights;
    TrnPagedLayer<uint8_t> texIndices;
    TrnTextureTable textures;
    TrnPagedLayer<uint8_t> intensity;
    TrnShadowStore shadows;
    TrnCellBits cellBits;
};

constexpr uint32_t TrnShadowMaskBytes = 9248;   // 272 rows of 34 bytes
constexpr uint32_t TrnShadowBlockBytes = 128;

// Sizes width x height cells (multiples of 32, at least one chunk); every element,
// border and bound zero; the texture table empty.
void TrnLayersInit(TrnLayers* layers, uint32_t width, uint32_t height);
void TrnLayersFree(TrnLayers* layers);

template <class T>
void TrnPagedLayerInit(TrnPagedLayer<T>* layer, uint32_t width, uint32_t height, bool withBounds);
template <class T>
void TrnPagedLayerFree(TrnPagedLayer<T>* layer);
// The element at (i, j), 0 <= i <= width, 0 <= j <= height.
template <class T>
T* TrnPagedAt(const TrnPagedLayer<T>* layer, uint32_t i, uint32_t j);
// Copies whole chunks given in chunk order into the real pages, then writes the
// border column and row as copies of the last real column and row.
template <class T>
void TrnPagedLoadChunks(TrnPagedLayer<T>* layer, const uint8_t* chunkOrder);
template <class T>
void TrnPagedFillBorders(TrnPagedLayer<T>* layer);

// A walk over a half-open rectangle of a paged layer, one run (up to a page's line)
// at a time. It never reports its end: a reader counts what it takes.
template <class T>
struct MapIterT {
    const TrnPagedLayer<T>* layer;
    uint32_t x0, y0, x1, y1;
    uint32_t x, y;
    T* const* page;
    uint32_t run;
    T* cur;
    T* last;
};
using MapIter = MapIterT<float>;
using MapIter8 = MapIterT<uint8_t>;

struct TrnCellRect {
    uint32_t x0, y0, x1, y1;
};

struct Terrain;
// Walks over the heights / texture indices; the rectangle must lie within the samples.
void TrnMapIterInit(MapIter* it, const Terrain* t, TrnCellRect r);
void TrnMapIterInit8(MapIter8* it, const Terrain* t, TrnCellRect r);
// Walks over any paged layer without the checks.
template <class T>
void TrnMapIterStart(MapIterT<T>* it, const TrnPagedLayer<T>* layer, TrnCellRect r);
template <class T>
void TrnMapIterSeek(MapIterT<T>* it, uint32_t x, uint32_t y);
template <class T>
void TrnMapIterNextRun(MapIterT<T>* it);
template <class T>
T TrnMapIterRead(const MapIterT<T>* it, uint32_t x, uint32_t y);
// Takes the next element of the walk, stepping to the next run when this one ends.
template <class T>
T TrnMapIterTake(MapIterT<T>* it) {
    T v = *it->cur;
    if (it->cur == it->last) TrnMapIterNextRun(it);
    else ++it->cur;
    return v;
}

// The samples beside the walk's current one, taken from the neighbouring page at a
// page edge: to the right (x + 1), left (x - 1), above (y - 1) and below (y + 1).
template <class T>
T TrnMapIterRight(const MapIterT<T>* it);
template <class T>
T TrnMapIterLeft(const MapIterT<T>* it);
template <class T>
T TrnMapIterAbove(const MapIterT<T>* it);
template <class T>
T TrnMapIterBelow(const MapIterT<T>* it);

TrnCellRect TrnCellRectAll(const Terrain* t);
const uint32_t* TrnGetTextureTable(const Terrain* t, uint32_t* count);
uint32_t TrnGetSurfaceType(const Terrain* t, uint32_t cellX, uint32_t cellY);
// The heights row-major without the border samples.
void TrnCopyHeights(const Terrain* t, uint32_t* width, uint32_t* height, TArray<float>* out);
// Recomputes {min, max} over each chunk's 33 x 33 samples in a rectangle of chunks.
void TrnUpdateChunkBounds(TrnPagedLayer<float>* heights, TrnCellRect chunks);
void TrnUpdateAllChunkBounds(TrnPagedLayer<float>* heights);
// Chunk order <-> row-major for width x height floats; nothing when height < 32.
void TrnUntileFloats(uint32_t width, uint32_t height, const float* chunkOrder, float* rowMajor);
void TrnTileFloats(uint32_t width, uint32_t height, const float* rowMajor, float* chunkOrder);
