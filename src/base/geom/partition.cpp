#include "base/geom/partition.h"

#include <algorithm>
#include <new>

#include "base/core/edassert.h"
#include "base/geom/math.h"

using IPartition::Tag;

// Fatal checks of this module report the module's own label.
#define PARTITION_CHECK(cond) \
    do { if (!(cond)) [[unlikely]] ::EdAssert("", "Partition", __LINE__); } while (0)

namespace {

constexpr PartitionCellRect kNoCells{0, 0, 0, 0};
constexpr uint32_t kResultGrowStep = 64;
constexpr const char* kTagLabel = "IPartition::Tag";

PartitionEntry* EntryOf(const Partition* p, void* object) {
    return reinterpret_cast<PartitionEntry*>(static_cast<uint8_t*>(object) + p->entryOffset);
}

void ResetEntry(PartitionEntry* e) {
    e->cells = kNoCells;
    e->stamp[0] = e->stamp[1] = 0xFFFFFFFFu;
    e->query = 0xFFFFFFFFu;
}

// Whether bit `column` of grid row `row` is set; coordinates off the grid are not.
bool PartitionVisBit(const uint32_t* grid, uint32_t level, int32_t column, int32_t row) {
    const int32_t side = static_cast<int32_t>(PartitionVisGridSide(level));
    if (!grid || column < 0 || row < 0 || column >= side || row >= side) return false;
    const uint32_t word = grid[static_cast<uint32_t>(row) * PartitionVisGridWords(level) + uint32_t(column) / 32];
    return (word >> (uint32_t(column) % 32)) & 1u;
}

// Destroying a tag unlinks it from the object's and the cell's lists.
void FreeTag(Partition* p, Tag* tag) {
    tag->~Tag();
    PoolFree(&p->tagPool, tag);
}

// The rectangle cut to the partition's world rectangle, written so that a NaN
// coordinate survives the cut and makes the result empty.
bool ClampToWorld(const Partition* p, const WorldRect& r, WorldRect* out) {
    out->x0 = r.x0 < p->rect.x0 ? p->rect.x0 : r.x0;
    out->y0 = r.y0 < p->rect.y0 ? p->rect.y0 : r.y0;
    out->x1 = r.x1 > p->rect.x1 ? p->rect.x1 : r.x1;
    out->y1 = r.y1 > p->rect.y1 ? p->rect.y1 : r.y1;
    return out->x0 < out->x1 && out->y0 < out->y1;
}

// Links a new tag for each cell of the range, at the end of both lists.
void PartitionAddCells(Partition* p, void* object, PartitionEntry* e, uint32_t c0, uint32_t r0, uint32_t c1,
                       uint32_t r1) {
    for (uint32_t row = r0; row < r1; ++row) {
        for (uint32_t column = c0; column < c1; ++column) {
            void* block = PoolAlloc(&p->tagPool, sizeof(Tag), kTagLabel);
            Tag* tag = new (block) Tag{object, static_cast<uint8_t>(column), static_cast<uint8_t>(row), {}, {}};
            e->tags.LinkTail(tag);
            p->cells.At(row * p->nx + column)->tags.LinkTail(tag);
        }
    }
}

// Unlinks and frees the object's tags whose cell lies inside the range.
void PartitionRemoveCells(Partition* p, PartitionEntry* e, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    if (c0 >= c1 || r0 >= r1) return;
    for (Tag& tag : e->tags)  // the iterator has stepped on before the tag is freed
        if (tag.column >= c0 && tag.column < c1 && tag.row >= r0 && tag.row < r1) FreeTag(p, &tag);
}

void RemoveAllTags(Partition* p, PartitionEntry* e) {
    while (Tag* tag = e->tags.First()) FreeTag(p, tag);
}

}  // namespace

PartitionCell::PartitionCell() : tags(&Tag::cellLink) {}

PartitionEntry::PartitionEntry() : tags(&Tag::objectLink) {}

PartitionEntry::~PartitionEntry() {
    // A dead object still in a cell would be handed to the next query.
    PARTITION_CHECK(tags.Empty());
}

Partition::Partition() : result(kResultGrowStep) {}

Partition::~Partition() {
    PartitionClear(this);
    PoolDestroy(&tagPool);
}

void PartitionConstruct(Partition* p) {
    PartitionClear(p);
    p->cells.SetCapacity(0, 0);
    p->result.SetCapacity(0, 0);
    PoolDestroy(&p->tagPool);
    p->initialised = false;
    p->nx = p->ny = 0;
    p->scale = 0.0f;
    p->bounds = kNoCells;
    p->rect = {};
}

void PartitionSetEntryOffset(Partition* p, size_t offset) {
    p->entryOffset = static_cast<uint32_t>(offset);
}

void PartitionInit(Partition* p, const WorldRect& rect, uint32_t n) {
    PARTITION_CHECK(n >= 2 && n <= 63 && (n & (n - 1)) == 0);
    if (p->initialised)
        PartitionClear(p);
    else
        p->initialised = true;

    p->rect = rect;
    const float cellSize = 96.0f * static_cast<float>(n);
    p->scale = 1.0f / cellSize;
    p->nx = FloatToUIntRound((rect.x1 - rect.x0) * p->scale);
    p->ny = FloatToUIntRound((rect.y1 - rect.y0) * p->scale);
    PARTITION_CHECK(p->nx <= 255 && p->ny <= 255);
    p->bounds = {0, 0, static_cast<uint8_t>(p->nx), static_cast<uint8_t>(p->ny)};

    // Surplus cells are destroyed and new ones start empty; the kept ones are empty
    // after the clear above, so moving their list heads is safe.
    p->result.Truncate(0);
    p->cells.SetCapacity(p->nx * p->ny, p->nx * p->ny);

    float top = rect.y1;
    for (uint32_t row = 0; row < p->ny; ++row) {
        const float bottom = top - cellSize;
        float left = rect.x0;
        for (uint32_t column = 0; column < p->nx; ++column) {
            const float right = left + cellSize;
            p->cells.At(row * p->nx + column)->rect = {left, bottom, right, top};
            left = right;
        }
        top = bottom;
    }
}

PartitionCellRect PartitionRectToCells(const Partition* p, const WorldRect& rect) {
    WorldRect c;
    if (!ClampToWorld(p, rect, &c)) return kNoCells;
    const uint32_t c0 = FloatToUIntFloor((c.x0 - p->rect.x0) * p->scale);
    const uint32_t r0 = FloatToUIntFloor((p->rect.y1 - c.y1) * p->scale);
    uint32_t c1 = FloatToUIntCeil((c.x1 - p->rect.x0) * p->scale);
    uint32_t r1 = FloatToUIntCeil((p->rect.y1 - c.y0) * p->scale);
    // When the world rectangle is not a whole number of cells the far border maps
    // beyond the last column or row; the range stops at the grid.
    if (c1 > p->nx) c1 = p->nx;
    if (r1 > p->ny) r1 = p->ny;
    if (c0 >= c1 || r0 >= r1) return kNoCells;
    return {static_cast<uint8_t>(c0), static_cast<uint8_t>(r0), static_cast<uint8_t>(c1), static_cast<uint8_t>(r1)};
}

void PartitionCollectCells(Partition* p, PartitionCellRect range) {
    PARTITION_CHECK(p->initialised);
    // An empty range gives an empty result rather than the previous query's cells.
    p->result.Truncate(0);
    const uint32_t c0 = range.c0 > p->bounds.c0 ? range.c0 : p->bounds.c0;
    const uint32_t r0 = range.r0 > p->bounds.r0 ? range.r0 : p->bounds.r0;
    const uint32_t c1 = range.c1 < p->bounds.c1 ? range.c1 : p->bounds.c1;
    const uint32_t r1 = range.r1 < p->bounds.r1 ? range.r1 : p->bounds.r1;
    for (uint32_t row = r0; row < r1; ++row) {
        for (uint32_t column = c0; column < c1; ++column) {
            PartitionCell* cell = p->cells.At(row * p->nx + column);
            if (!cell->tags.Empty()) p->result.Add(cell);
        }
    }
}

void PartitionUpdate(Partition* p, void* object, const WorldRect& rect) {
    PARTITION_CHECK(p->initialised);
    PartitionEntry* e = EntryOf(p, object);
    const PartitionCellRect n = PartitionRectToCells(p, rect);
    if (n.Empty()) {
        PartitionRemove(p, object);
        return;
    }
    const PartitionCellRect o = e->cells;
    if (n == o) return;

    PartitionCellRect i;
    i.c0 = n.c0 > o.c0 ? n.c0 : o.c0;
    i.r0 = n.r0 > o.r0 ? n.r0 : o.r0;
    i.c1 = n.c1 < o.c1 ? n.c1 : o.c1;
    i.r1 = n.r1 < o.r1 ? n.r1 : o.r1;

    if (i.Empty() || i == o) {
        PartitionRemove(p, object);
        PartitionAddCells(p, object, e, n.c0, n.r0, n.c1, n.r1);
    } else {
        // Strips around the kept intersection: whole columns of O beside I, then
        // the rows of O above and below I within I's columns; the same for N.
        PartitionRemoveCells(p, e, o.c0, o.r0, i.c0, o.r1);
        PartitionRemoveCells(p, e, i.c1, o.r0, o.c1, o.r1);
        PartitionRemoveCells(p, e, i.c0, o.r0, i.c1, i.r0);
        PartitionRemoveCells(p, e, i.c0, i.r1, i.c1, o.r1);
        PartitionAddCells(p, object, e, n.c0, n.r0, i.c0, n.r1);
        PartitionAddCells(p, object, e, i.c1, n.r0, n.c1, n.r1);
        PartitionAddCells(p, object, e, i.c0, n.r0, i.c1, i.r0);
        PartitionAddCells(p, object, e, i.c0, i.r1, i.c1, n.r1);
    }
    e->cells = n;
}

void PartitionUpdateSquare(Partition* p, void* object, float x, float y, float half) {
    PartitionUpdate(p, object, {x - half, y - half, x + half, y + half});
}

void PartitionRemove(Partition* p, void* object) {
    PartitionEntry* e = EntryOf(p, object);
    ResetEntry(e);
    RemoveAllTags(p, e);
}

void PartitionClear(Partition* p) {
    const uint32_t count = p->cells.Count();
    for (uint32_t k = 0; k < count; ++k) {
        PartitionCell* cell = p->cells.At(k);
        while (Tag* tag = cell->tags.First()) {
            ResetEntry(EntryOf(p, tag->object));
            FreeTag(p, tag);
        }
    }
}

PartitionCell* PartitionGetCell(Partition* p, uint32_t column, uint32_t row) {
    PARTITION_CHECK(column < p->nx && row < p->ny);
    return p->cells.At(row * p->nx + column);
}

void PartitionRectToLocal(const PartitionIntRect& cells, int32_t bx, int32_t by, uint32_t level,
                          PartitionIntRect* out) {
    PARTITION_CHECK(level <= 4);
    const uint32_t s = 4 - level;
    const int32_t mask = (1 << s) - 1;
    const auto local = [&](int32_t v, int32_t block) {
        const int32_t l = (v & mask) + (((v >> s) - block + 12) * (1 << s));
        return l > 0 ? l : 0;
    };
    out->x0 = local(cells.x0, bx);
    out->y0 = local(cells.y0, by);
    out->x1 = out->x0 + (cells.x1 - cells.x0);
    out->y1 = out->y0 + (cells.y1 - cells.y0);
}

PartitionEntry* PartitionEntryOf(const Partition* p, void* object) { return EntryOf(p, object); }

uint32_t PartitionNextQuery(Partition* p) {
    // The stamp an entry holds when no query has seen it is never handed out.
    if (++p->queryStamp == 0xFFFFFFFFu) p->queryStamp = 0;
    return p->queryStamp;
}

uint32_t PartitionVisGridSide(uint32_t level) { return 400u >> level; }
uint32_t PartitionVisGridWords(uint32_t level) { return ((400u >> level) + 31) / 32; }

void PartitionCollectVisible(Partition* p, float eyeX, float eyeY, const uint32_t* grid0, const uint32_t* grid1) {
    PARTITION_CHECK(p->initialised);
    PARTITION_CHECK(p->visLevel <= 4);
    p->result.Truncate(0);
    // A NaN eye sees nothing rather than a cell chosen by the conversion.
    if (!(eyeX == eyeX) || !(eyeY == eyeY) || p->nx == 0 || p->ny == 0) return;
    const float x = std::clamp(eyeX, p->rect.x0, p->rect.x1 - 1.0f);
    const float y = std::clamp(eyeY, p->rect.y0, p->rect.y1 - 1.0f);
    const uint32_t column = FloatToUIntFloor((x - p->rect.x0) / 96.0f);
    const uint32_t row = FloatToUIntFloor((p->rect.y1 - y) / 96.0f);
    const int32_t blockX = static_cast<int32_t>(column >> 5), blockY = static_cast<int32_t>(row >> 5);
    const uint32_t s = p->visLevel + 1, t = 4 - p->visLevel;
    const auto window = [&](uint32_t cell, uint32_t count, uint32_t* lo, uint32_t* hi) {
        *lo = cell > p->viewRange ? cell - p->viewRange : 0;
        *hi = std::min(cell + p->viewRange, count);
    };
    uint32_t c0, c1, r0, r1;
    window(column >> s, p->nx, &c0, &c1);
    window(row >> s, p->ny, &r0, &r1);
    const int32_t mask = (1 << t) - 1;
    const auto local = [&](uint32_t c, int32_t block) {
        const int32_t v = static_cast<int32_t>(c);
        return (v & mask) + (((v >> t) - block + 12) * (1 << t));
    };
    for (uint32_t r = r0; r < r1; ++r)
        for (uint32_t c = c0; c < c1; ++c) {
            PartitionCell* cell = p->cells.At(r * p->nx + c);
            if (cell->tags.Empty()) continue;
            const int32_t gx = local(c, blockX), gy = local(r, blockY);
            const uint32_t mark = (PartitionVisBit(grid0, p->visLevel, gx, gy) ? 1u : 0u) |
                                  (PartitionVisBit(grid1, p->visLevel, gx, gy) ? 2u : 0u);
            if (!mark) continue;
            cell->user = mark;
            p->result.Add(cell);
        }
}

void PartitionStampVisible(Partition* p) {
    if (++p->frame == 0xFFFFFFFFu) p->frame = 0;  // never the "not stamped" value
    for (PartitionCell* cell : p->result)
        for (Tag& tag : cell->tags) {
            PartitionEntry* e = EntryOf(p, tag.object);
            if (cell->user & 1u) e->stamp[0] = p->frame;
            if (cell->user & 2u) e->stamp[1] = p->frame;
        }
}
