/*
 * Stores the terrain's per-cell data and walks over it. A paged layer keeps its samples in 32 x 32
 * pages behind a table of page pointers, with an extra column and row of pages that repeat the
 * last samples, so a grid one sample larger than the cells can be read without edge cases. The
 * iterators follow that table run by run. Cells have to be written before the borders are filled,
 * and the borders before chunk bounds are taken, since those read them.
 */
#include "map/terrain/trnlayers.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "map/terrain/terrain.h"

namespace {
constexpr uint32_t kPage = TrnChunkCells * TrnChunkCells;

// A block as large as a page holds the border strips of 32 pages, 32 samples each.
uint32_t BlocksFor(uint32_t pages) { return (pages + 31) / 32; }
}  // namespace

template <class T>
void TrnPagedLayerInit(TrnPagedLayer<T>* layer, uint32_t width, uint32_t height, bool withBounds) {
    ED_ASSERT(width >= 32 && height >= 32 && width % 32 == 0 && height % 32 == 0);
    const uint32_t cx = width / 32, cy = height / 32;
    layer->width = width;
    layer->height = height;
    layer->pagesX = cx + 1;
    layer->pagesY = cy + 1;
    const uint32_t colBlocks = BlocksFor(cy), rowBlocks = BlocksFor(cx + 1);
    // One spare block at the end keeps a walk that steps one line past the border
    // row inside the allocation.
    const uint64_t elements = (uint64_t(cx) * cy + colBlocks + rowBlocks + 1) * kPage;
    // For 64 x 64 cells this makes 4 cell pages and one block each for the columns, the rows and
    // the spare: 7 * 1024 samples.
    layer->block = static_cast<T*>(MemAlloc(static_cast<uint32_t>(elements * sizeof(T)), MemFlagZeroFill, ED_FILE, __LINE__));
    layer->pages = static_cast<T**>(MemAlloc(layer->pagesX * layer->pagesY * sizeof(T*), MemFlagZeroFill, ED_FILE, __LINE__));
    T* colBase = layer->block + uint64_t(cx) * cy * kPage;
    T* rowBase = colBase + uint64_t(colBlocks) * kPage;
    for (uint32_t py = 0; py < layer->pagesY; ++py) {
        for (uint32_t px = 0; px < layer->pagesX; ++px) {
            T*& page = layer->pages[py * layer->pagesX + px];
            // A border row page is a strip of 32 samples in a row, while border column pages are
            // interleaved: each starts one sample after the last and uses only its column 0, every
            // 32nd sample. That way the usual row * 32 + column works in them too. In a 64 x 64
            // layer, sample (64, 33) is in column page 1 at 1 + 1 * 32 = 33.
            if (py == cy) page = rowBase + (px / 32) * kPage + (px % 32) * 32;
            else if (px == cx) page = colBase + (py / 32) * kPage + (py % 32);
            else page = layer->block + (uint64_t(py) * cx + px) * kPage;
        }
    }
    layer->bounds = withBounds ? static_cast<TrnChunkBounds*>(
                                     MemAlloc(cx * cy * sizeof(TrnChunkBounds), MemFlagZeroFill, ED_FILE, __LINE__))
                               : nullptr;
}

template <class T>
void TrnPagedLayerFree(TrnPagedLayer<T>* layer) {
    MemFree(layer->block);
    MemFree(layer->pages);
    MemFree(layer->bounds);
    *layer = TrnPagedLayer<T>{};
}

// The far edge is allowed: with a width of 64, i = 64 gives page 2, column 0, which is the border
// column. The page holds only that column, so i and j may not go further.
template <class T>
T* TrnPagedAt(const TrnPagedLayer<T>* layer, uint32_t i, uint32_t j) {
    ED_ASSERT(i <= layer->width && j <= layer->height);
    return layer->pages[(j / 32) * layer->pagesX + i / 32] + (j % 32) * 32 + (i % 32);
}

template <class T>
void TrnPagedLoadChunks(TrnPagedLayer<T>* layer, const uint8_t* chunkOrder) {
    const uint32_t cx = layer->pagesX - 1, cy = layer->pagesY - 1;
    for (uint32_t py = 0; py < cy; ++py)
        for (uint32_t px = 0; px < cx; ++px)
            memcpy(layer->pages[py * layer->pagesX + px], chunkOrder + (uint64_t(py) * cx + px) * kPage * sizeof(T),
                   kPage * sizeof(T));
    TrnPagedFillBorders(layer);
}

// Has to run again whenever samples in the last column or row of cells change, because the borders
// are copies.
template <class T>
void TrnPagedFillBorders(TrnPagedLayer<T>* layer) {
    const uint32_t cx = layer->pagesX - 1, cy = layer->pagesY - 1;
    for (uint32_t py = 0; py < cy; ++py) {
        T* border = layer->pages[py * layer->pagesX + cx];
        const T* last = layer->pages[py * layer->pagesX + cx - 1];
        // Only column 0 of this page may be written; the samples beside it belong to other pages'
        // border columns.
        for (uint32_t row = 0; row < 32; ++row) border[row * 32] = last[row * 32 + 31];
    }
    // The columns are done first because the corner, at px == cx, is copied from the last row of
    // the border column.
    for (uint32_t px = 0; px <= cx; ++px) {
        T* border = layer->pages[cy * layer->pagesX + px];
        const T* above = layer->pages[(cy - 1) * layer->pagesX + px];
        if (px < cx) memcpy(border, above + 31 * 32, 32 * sizeof(T));
        else border[0] = above[31 * 32];
    }
}

// x1 and y1 are exclusive. TrnMapIterNextRun compares nothing with y1, so the caller counts the
// samples it takes, as TrnCopyHeights does.
template <class T>
void TrnMapIterStart(MapIterT<T>* it, const TrnPagedLayer<T>* layer, TrnCellRect r) {
    it->layer = layer;
    it->x0 = r.x0;
    it->y0 = r.y0;
    it->x1 = r.x1;
    it->y1 = r.y1;
    TrnMapIterSeek(it, r.x0, r.y0);
}

template <class T>
void TrnMapIterSeek(MapIterT<T>* it, uint32_t x, uint32_t y) {
    const TrnPagedLayer<T>* l = it->layer;
    const uint64_t count = uint64_t(l->pagesX) * l->pagesY;
    uint64_t index = uint64_t(y / 32) * l->pagesX + x / 32;
    if (index >= count || x / 32 >= l->pagesX) {
        // A walk that runs past its layer starts over at the first sample.
        x = 0;
        y = 0;
        index = 0;
    }
    it->x = x;
    it->y = y;
    it->page = l->pages + index;
    const uint32_t left = it->x1 > x ? it->x1 - x : 1;
    // A run ends at the rectangle or at the page edge: x from 30 to 40 gives runs of 2 and 8.
    it->run = std::min(left, 32 - x % 32);
    it->cur = *it->page + (y % 32) * 32 + x % 32;
    it->last = it->cur + it->run - 1;
}

template <class T>
void TrnMapIterNextRun(MapIterT<T>* it) {
    it->x += it->run;
    // More of the row is left, so the run ended at a page edge and the next table entry is the
    // page to the right.
    if (it->x < it->x1 && it->x / 32 < it->layer->pagesX) {
        ++it->page;
        it->run = std::min(it->x1 - it->x, 32 - it->x % 32);
        it->cur = *it->page + (it->y % 32) * 32 + it->x % 32;
        it->last = it->cur + it->run - 1;
        return;
    }
    TrnMapIterSeek(it, it->x0, it->y + 1);
}

template <class T>
T TrnMapIterRead(const MapIterT<T>* it, uint32_t x, uint32_t y) {
    return *TrnPagedAt(it->layer, x, y);
}

namespace {
// The page of the current sample and the sample's place in it.
template <class T>
void Where(const MapIterT<T>* it, ptrdiff_t* pageIndex, uint32_t* col, uint32_t* row) {
    *pageIndex = it->page - it->layer->pages;
    *col = it->x % 32 + static_cast<uint32_t>(it->cur - (*it->page + (it->y % 32) * 32 + it->x % 32));
    *row = it->y % 32;
}

// Steps over page edges: from column 31 a step right becomes column 0 of the next page, and a step
// down from row 31 moves on by pagesX entries. The neighbour must exist in the grid, as the check
// covers only the page table.
template <class T>
T Beside(const MapIterT<T>* it, int dx, int dy) {
    ptrdiff_t index;
    uint32_t col, row;
    Where(it, &index, &col, &row);
    int c = static_cast<int>(col) + dx, r = static_cast<int>(row) + dy;
    if (c < 0) c += 32, index -= 1;
    if (c > 31) c -= 32, index += 1;
    if (r < 0) r += 32, index -= it->layer->pagesX;
    if (r > 31) r -= 32, index += it->layer->pagesX;
    ED_ASSERT(index >= 0 && index < static_cast<ptrdiff_t>(it->layer->pagesX * it->layer->pagesY));
    return it->layer->pages[index][r * 32 + c];
}
}  // namespace

template <class T>
T TrnMapIterRight(const MapIterT<T>* it) { return Beside(it, 1, 0); }
template <class T>
T TrnMapIterLeft(const MapIterT<T>* it) { return Beside(it, -1, 0); }
template <class T>
T TrnMapIterAbove(const MapIterT<T>* it) { return Beside(it, 0, -1); }
template <class T>
T TrnMapIterBelow(const MapIterT<T>* it) { return Beside(it, 0, 1); }

// The templates are defined in this source, so other files can link only the types listed below; a
// further sample type needs its own line.
#define TRN_LAYER_INSTANCES(T)                                                        \
    template void TrnPagedLayerInit<T>(TrnPagedLayer<T>*, uint32_t, uint32_t, bool); \
    template void TrnPagedLayerFree<T>(TrnPagedLayer<T>*);                            \
    template T* TrnPagedAt<T>(const TrnPagedLayer<T>*, uint32_t, uint32_t);           \
    template void TrnPagedLoadChunks<T>(TrnPagedLayer<T>*, const uint8_t*);           \
    template void TrnPagedFillBorders<T>(TrnPagedLayer<T>*);                          \
    template void TrnMapIterStart<T>(MapIterT<T>*, const TrnPagedLayer<T>*, TrnCellRect); \
    template void TrnMapIterSeek<T>(MapIterT<T>*, uint32_t, uint32_t);                \
    template void TrnMapIterNextRun<T>(MapIterT<T>*);                                 \
    template T TrnMapIterRead<T>(const MapIterT<T>*, uint32_t, uint32_t);             \
    template T TrnMapIterRight<T>(const MapIterT<T>*);                                \
    template T TrnMapIterLeft<T>(const MapIterT<T>*);                                 \
    template T TrnMapIterAbove<T>(const MapIterT<T>*);                                \
    template T TrnMapIterBelow<T>(const MapIterT<T>*);
TRN_LAYER_INSTANCES(float)
TRN_LAYER_INSTANCES(uint8_t)

void TrnLayersInit(TrnLayers* layers, uint32_t width, uint32_t height) {
    layers->width = width;
    layers->height = height;
    TrnPagedLayerInit(&layers->heights, width, height, true);
    TrnPagedLayerInit(&layers->texIndices, width, height, false);
    TrnPagedLayerInit(&layers->intensity, width, height, false);
    const uint32_t chunks = (width / 32) * (height / 32);
    TrnShadowStore& s = layers->shadows;
    s.chunksX = width / 32;
    s.chunksY = height / 32;
    s.entries = static_cast<TrnShadowEntry*>(MemAlloc(chunks * sizeof(TrnShadowEntry), MemFlagZeroFill, ED_FILE, __LINE__));
    s.blocks = static_cast<uint8_t*>(MemAlloc(chunks * TrnShadowBlockBytes, MemFlagZeroFill, ED_FILE, __LINE__));
    // The entries point into one shared allocation, which TrnLayersFree releases as a whole; their
    // data pointers stay null until shadows are loaded.
    for (uint32_t i = 0; i < chunks; ++i) s.entries[i].block = s.blocks + uint64_t(i) * TrnShadowBlockBytes;
    layers->cellBits.width = width;
    layers->cellBits.height = height;
    layers->cellBits.data = static_cast<uint8_t*>(MemAlloc(width / 4 * height, MemFlagZeroFill, ED_FILE, __LINE__));
}

void TrnLayersFree(TrnLayers* layers) {
    TrnPagedLayerFree(&layers->heights);
    TrnPagedLayerFree(&layers->texIndices);
    TrnPagedLayerFree(&layers->intensity);
    MemFree(layers->shadows.entries);
    MemFree(layers->shadows.blocks);
    layers->shadows.entries = nullptr;
    layers->shadows.blocks = nullptr;
    layers->shadows.pool.SetCapacity(0, 0);
    MemFree(layers->cellBits.data);
    layers->cellBits.data = nullptr;
    layers->textures.flags.SetCapacity(0, 0);
    layers->textures.order.SetCapacity(0, 0);
}

namespace {
// The + 1 admits the border samples, which lie one past the last cell.
void CheckRect(const Terrain* t, TrnCellRect r) {
    ED_ASSERT(r.x1 <= t->width + 1 && r.y1 <= t->height + 1);
    ED_ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
}
}  // namespace

void TrnMapIterInit(MapIter* it, const Terrain* t, TrnCellRect r) {
    CheckRect(t, r);
    TrnMapIterStart(it, &t->layers.heights, r);
}

void TrnMapIterInit8(MapIter8* it, const Terrain* t, TrnCellRect r) {
    CheckRect(t, r);
    TrnMapIterStart(it, &t->layers.texIndices, r);
}

TrnCellRect TrnCellRectAll(const Terrain* t) { return {0, 0, t->width + 1, t->height + 1}; }

// The count comes from the order table and the pointer from the flags; StepFlags refuses an import
// in which their lengths differ.
const uint32_t* TrnGetTextureTable(const Terrain* t, uint32_t* count) {
    ED_ASSERT(t && count);
    *count = t->layers.textures.order.Count();
    return t->layers.textures.flags.Data();
}

uint32_t TrnGetSurfaceType(const Terrain* t, uint32_t cellX, uint32_t cellY) {
    MapIter8 it;
    TrnMapIterInit8(&it, t, {cellX, cellY, cellX + 1, cellY + 1});
    const uint8_t index = *it.cur;
    ED_ASSERT(index < t->layers.textures.order.Count() && index < t->layers.textures.flags.Count());
    return t->layers.textures.flags[index];
}

void TrnCopyHeights(const Terrain* t, uint32_t* width, uint32_t* height, TArray<float>* out) {
    *width = t->width;
    *height = t->height;
    out->SetCapacity(t->width * t->height, t->width * t->height);
    MapIter it;
    // Ends at the last cell, so the border samples are left out and the result is plain width x
    // height rows.
    TrnMapIterInit(&it, t, {0, 0, t->width, t->height});
    float* dst = out->Data();
    for (uint64_t n = uint64_t(t->width) * t->height; n; --n) *dst++ = TrnMapIterTake(&it);
}

// The rectangle counts in chunks, with exclusive ends. A chunk's bounds take in the first line of
// its right and lower neighbours, 33 x 33 samples, so a changed height on such a line also affects
// the chunks before it.
void TrnUpdateChunkBounds(TrnPagedLayer<float>* heights, TrnCellRect chunks) {
    const uint32_t cx = heights->pagesX - 1;
    for (uint32_t y = chunks.y0; y < chunks.y1; ++y) {
        for (uint32_t x = chunks.x0; x < chunks.x1; ++x) {
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            MapIter it;
            TrnMapIterStart(&it, heights, {32 * x, 32 * y, 32 * x + 33, 32 * y + 33});
            for (uint32_t n = 0; n < 33 * 33; ++n) {
                const float v = TrnMapIterTake(&it);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            heights->bounds[y * cx + x] = {lo, hi};
        }
    }
}

void TrnUpdateAllChunkBounds(TrnPagedLayer<float>* heights) {
    TrnUpdateChunkBounds(heights, {0, 0, heights->pagesX - 1, heights->pagesY - 1});
}

namespace {
// kToRows picks the direction; the two offsets name the same 32 samples in either layout. src and
// dst must not overlap because of memcpy.
template <bool kToRows>
void Retile(uint32_t width, uint32_t height, const float* src, float* dst) {
    if (height < 32) return;
    const uint32_t cx = width / 32, cy = height / 32;
    for (uint32_t ky = 0; ky < cy; ++ky)
        for (uint32_t kx = 0; kx < cx; ++kx)
            for (uint32_t row = 0; row < 32; ++row) {
                const uint64_t tiled = (uint64_t(ky) * cx + kx) * kPage + row * 32;
                // With a width of 64, row 2 of chunk 1 is at 1024 + 64 = 1088 by chunks and at 2 *
                // 64 + 32 = 160 by rows.
                const uint64_t flat = (uint64_t(ky) * 32 + row) * width + kx * 32;
                if (kToRows) memcpy(dst + flat, src + tiled, 32 * sizeof(float));
                else memcpy(dst + tiled, src + flat, 32 * sizeof(float));
            }
}
}  // namespace

void TrnUntileFloats(uint32_t width, uint32_t height, const float* chunkOrder, float* rowMajor) {
    Retile<true>(width, height, chunkOrder, rowMajor);
}

void TrnTileFloats(uint32_t width, uint32_t height, const float* rowMajor, float* chunkOrder) {
    Retile<false>(width, height, rowMajor, chunkOrder);
}
