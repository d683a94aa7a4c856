// Spatial partition: a uniform grid of square cells (96 x n world units, at most
// 255 x 255, rows counted from the top) over a world rectangle. Each object embeds
// a PartitionEntry at an offset the owner sets and is linked into every cell its
// rectangle touches; a query returns the occupied cells of a cell range. One owner
// on the game thread, no lock. Objects must leave (PartitionRemove) before they die.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/core/memberoffset.h"
#include "base/containers/pool.h"
#include "base/geom/worldrect.h"

namespace IPartition {
// One per object and covered cell.
struct Tag {
    void* object;
    uint8_t column;
    uint8_t row;
    TLink<Tag> objectLink;  // in the object's PartitionEntry::tags
    TLink<Tag> cellLink;    // in the cell's PartitionCell::tags
};
}  // namespace IPartition

// A range of cells: columns c0..c1 and rows r0..r1, end exclusive; all zero when empty.
struct PartitionCellRect {
    uint8_t c0, r0, c1, r1;
    bool operator==(const PartitionCellRect&) const = default;
    bool Empty() const { return c0 >= c1 || r0 >= r1; }
};

struct PartitionCell {
    TList<IPartition::Tag> tags;  // linked through cellLink
    WorldRect rect{};
    uint32_t user = 0;  // carried along unchanged for the owner (e.g. a visibility mark)
    PartitionCell();
};

struct PartitionEntry {
    TList<IPartition::Tag> tags;   // linked through objectLink
    PartitionCellRect cells{};     // covered range, zeros when in no cell
    uint32_t stamp[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};  // owners' visit stamps, -1 on leaving all cells
    uint32_t query = 0xFFFFFFFFu;  // the last object query that reported it
    PartitionEntry();
    ~PartitionEntry();  // fatal while the object is still in a cell
    PartitionEntry(const PartitionEntry&) = delete;
    PartitionEntry& operator=(const PartitionEntry&) = delete;
};

struct Partition {
    bool initialised = false;
    uint32_t nx = 0, ny = 0;
    float scale = 0.0f;                   // 1 / (96 n)
    PartitionCellRect bounds{};           // query bounds: the whole grid
    WorldRect rect{};
    TArray<PartitionCell> cells;          // row by row from the top, left to right
    Pool tagPool{};
    uint32_t entryOffset = 0;             // of the PartitionEntry inside every object
    TArray<PartitionCell*> result;        // cells found by PartitionCollectCells or PartitionCollectVisible
    uint32_t queryStamp = 0;              // advanced by every object query
    uint32_t frame = 0;                   // advanced by every PartitionStampVisible
    uint32_t viewRange = 0;               // cells on each side of the eye's cell that may be visible
    uint32_t visLevel = 0;                // level of the visibility grids (0..4)

    Partition();
    ~Partition();  // takes every object out first, so no entry keeps freed tags
    Partition(const Partition&) = delete;
    Partition& operator=(const Partition&) = delete;
};

// Resets a partition to empty and not initialised (what the constructor does).
void PartitionConstruct(Partition* p);
void PartitionSetEntryOffset(Partition* p, size_t offset);
template <class T>
void PartitionSetEntry(Partition* p, PartitionEntry T::* member) {
    PartitionSetEntryOffset(p, static_cast<size_t>(MemberOffset<T>(member)));
}
// n is 2, 4, 8, 16 or 32; anything else, or a grid above 255 cells a side, is fatal.
// Calling it again clears every object and rebuilds the grid.
void PartitionInit(Partition* p, const WorldRect& rect, uint32_t n);
PartitionCellRect PartitionRectToCells(const Partition* p, const WorldRect& rect);
// Fills p->result with the cells of the range (clamped to the grid) that hold an object.
void PartitionCollectCells(Partition* p, PartitionCellRect range);
// Places the object so that it covers exactly the cells of the rectangle; cells
// it keeps covering keep their tags. A rectangle outside the grid removes it.
void PartitionUpdate(Partition* p, void* object, const WorldRect& rect);
void PartitionUpdateSquare(Partition* p, void* object, float x, float y, float half);
void PartitionRemove(Partition* p, void* object);
PartitionEntry* PartitionEntryOf(const Partition* p, void* object);

// Appends every object of the cells in p->result, each once per call (its entry keeps
// the query's stamp), in cell order.
uint32_t PartitionNextQuery(Partition* p);
template <class T>
void PartitionCollectObjects(Partition* p, TArray<T*>* out) {
    const uint32_t query = PartitionNextQuery(p);
    for (PartitionCell* cell : p->result)
        for (IPartition::Tag& tag : cell->tags) {
            PartitionEntry* e = PartitionEntryOf(p, tag.object);
            if (e->query == query) continue;
            e->query = query;
            out->Add(static_cast<T*>(tag.object));
        }
}
// The visibility grids: 400 >> level bits a row in ((400 >> level) + 31) / 32 words
// (bit i in word i / 32, bit i % 32), as many rows, covering 12 blocks of 3072 units
// on each side of the eye's block.
uint32_t PartitionVisGridSide(uint32_t level);
uint32_t PartitionVisGridWords(uint32_t level);
// Fills p->result with the non-empty cells within p->viewRange of the eye's cell
// whose bit is set in grid 0 or grid 1 (null: no bit set), row by row; each cell's
// `user` becomes its mark (bit 0: set in grid 0, bit 1: set in grid 1).
void PartitionCollectVisible(Partition* p, float eyeX, float eyeY, const uint32_t* grid0, const uint32_t* grid1);
// Advances p->frame and writes it into stamp[0] of the objects of collected cells
// marked with bit 0 and stamp[1] of those marked with bit 1.
void PartitionStampVisible(Partition* p);
void PartitionClear(Partition* p);
PartitionCell* PartitionGetCell(Partition* p, uint32_t column, uint32_t row);

// A range in a local window of the prop collision grid: with s = 4 - level, block
// (bx - 12, by - 12) becomes the origin; corners are at least 0 and the far corner
// keeps its distance to the first.
struct PartitionIntRect {
    int32_t x0, y0, x1, y1;
};
void PartitionRectToLocal(const PartitionIntRect& cells, int32_t bx, int32_t by, uint32_t level,
                          PartitionIntRect* out);
