// The zone map: five toroidal grids of cell words around the eye, the placement
// blocks they point at, the window moves of the view update and the whole-map sweep
// of the collection.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/core/edassert.h"
#include "map/zones/zncluster.h"
#include "map/zones/zones_internal.h"

namespace {
constexpr float kInvCell0 = 0.010416667f;

// Half-open: x1 and y1 are one past the last cell. ClampTo can leave x0 above x1, which also
// counts as empty.
struct Rect {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Rect WindowOf(const ZoneLevel& lv) { return {lv.window[0], lv.window[1], lv.window[2], lv.window[3]}; }
// Every empty window is stored as four zeros, so MoveWindow sees two empty ones as equal and
// returns early.
void StoreWindow(ZoneLevel* lv, const Rect& r) {
    const Rect stored = r.Empty() ? Rect{0, 0, 0, 0} : r;
    lv->window[0] = stored.x0;
    lv->window[1] = stored.y0;
    lv->window[2] = stored.x1;
    lv->window[3] = stored.y1;
}
Rect ClampTo(Rect r, const int32_t b[4]) {
    return {std::max(r.x0, b[0]), std::max(r.y0, b[1]), std::min(r.x1, b[2]), std::min(r.y1, b[3])};
}

// The grid wraps: width 10, origin 20 and offset 3 put x = 28 at 8 + 3 = 11, so column 1. One
// subtraction is enough because both terms are below the width for a cell in the grid's span.
uint32_t* CellAt(ZoneLevel* lv, int32_t x, int32_t y) {
    int64_t c = int64_t(x) - lv->origin[0] + lv->offset[0];
    int64_t r = int64_t(y) - lv->origin[1] + lv->offset[1];
    if (c >= lv->width) c -= lv->width;
    if (r >= lv->height) r -= lv->height;
    ED_ASSERT_MSG(c >= 0 && c < lv->width && r >= 0 && r < lv->height, "Zones: cell outside the grid");
    return lv->cells.At(static_cast<uint32_t>(r) * lv->width + static_cast<uint32_t>(c));
}

bool InWindow(const ZoneLevel& lv, int32_t x, int32_t y) {
    return x >= lv.window[0] && x < lv.window[2] && y >= lv.window[1] && y < lv.window[3];
}

void ReduceInto(int32_t* value, int32_t size) {
    while (*value < 0) *value += size;
    while (*value >= size) *value -= size;
}

// Origin and offset move together, so a cell that stays keeps its word: with width 10, origin 20
// to 22 and offset 0 to 2, x = 25 stays in column 5. The entering x = 30 wraps to column 0, which
// x = 20 gave up.
void ShiftOrigin(ZoneLevel* lv, int32_t dx, int32_t dy) {
    lv->origin[0] += dx;
    lv->origin[1] += dy;
    lv->offset[0] += dx;
    lv->offset[1] += dy;
    ReduceInto(&lv->offset[0], static_cast<int32_t>(lv->width));
    ReduceInto(&lv->offset[1], static_cast<int32_t>(lv->height));
}

// Breaks the link between old cells and their words, so the window's cells must be cleared first.
void ResetOrigin(ZoneLevel* lv, int32_t x, int32_t y) {
    lv->origin[0] = x;
    lv->origin[1] = y;
    lv->offset[0] = lv->offset[1] = 0;
}

// Blocks of n records come from their own array. Freed ones form a list threaded through the first
// record's groundCover, and a negative head means the list is empty. The index has to fit in the
// 24 bits that ZnCellStore gives it.
uint32_t BlockAlloc(ZoneMap* map, uint32_t n) {
    ED_ASSERT(n >= 1 && n <= 5);
    TArray<ZonePlacement>& a = map->blocks[n - 1];
    int32_t& head = map->freeHead[n - 1];
    if (head >= 0) {
        const uint32_t index = static_cast<uint32_t>(head);
        head = static_cast<int32_t>(a[index].groundCover);
        return index;
    }
    const uint32_t index = a.Count();
    ED_ASSERT_MSG(index + n <= 0xFFFFFF, "Zones: placement blocks exhausted");
    a.AddSpace(n);
    return index;
}

void BlockFree(ZoneMap* map, uint32_t n, uint32_t index) {
    TArray<ZonePlacement>& a = map->blocks[n - 1];
    for (uint32_t i = 0; i < n; ++i) {
        ZonePlacement& p = a[index + i];
        if (p.level > 0 && p.model) ZnModels().close(p.model);
        p.model = nullptr;
    }
    a[index].groundCover = static_cast<uint32_t>(map->freeHead[n - 1]);
    map->freeHead[n - 1] = static_cast<int32_t>(index);
}

// Rounds down for negatives too: -1 and -4 give -1, -5 gives -2. Plain division would put -1 in
// block 0.
int32_t FloorDiv4(int32_t v) { return v >= 0 ? v / 4 : -((3 - v) / 4); }

void CellClear(ZoneMap* map, uint32_t level, int32_t x, int32_t y) {
    uint32_t* word = CellAt(&map->levels[level], x, y);
    if (ZnWordCount(*word)) BlockFree(map, ZnWordCount(*word), ZnWordIndex(*word));
    *word = 0;
}

// Level 0's clusters follow its cells, block by block (its windows move by whole blocks).
template <class F>
void ForEachBlock(const Rect& r, F f) {
    for (int32_t by = FloorDiv4(r.y0); by * 4 < r.y1; ++by)
        for (int32_t bx = FloorDiv4(r.x0); bx * 4 < r.x1; ++bx) f(bx, by);
}

void ReleaseRect(Zones* z, uint32_t level, const Rect& r) {
    if (level == 0) ForEachBlock(r, [&](int32_t bx, int32_t by) { ZnReleaseCluster(&z->map, bx, by); });
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) CellClear(&z->map, level, x, y);
}

void PopulateRect(Zones* z, uint32_t level, const Rect& r) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) ZnPopulateCell(z, level, x, y);
    if (level == 0) ForEachBlock(r, [&](int32_t bx, int32_t by) { ZnBuildCluster(&z->map, bx, by, z->pop.terrain); });
}

// The parts of `outer` outside `inner`: full-height columns first, then the rows
// within inner's columns.
template <class F>
void ForEachOutside(const Rect& outer, const Rect& inner, F f) {
    if (outer.x0 < inner.x0) f(Rect{outer.x0, outer.y0, inner.x0, outer.y1});
    if (outer.x1 > inner.x1) f(Rect{inner.x1, outer.y0, outer.x1, outer.y1});
    if (outer.y0 < inner.y0) f(Rect{inner.x0, outer.y0, inner.x1, inner.y0});
    if (outer.y1 > inner.y1) f(Rect{inner.x0, inner.y1, inner.x1, outer.y1});
}

// Moves the level's window so that it reaches n cells to either side of cell (cx, cy), cut to the
// map. If the old and new windows overlap, the cells in both are kept and just the strips that
// leave or enter are handled; otherwise the whole window is replaced.
void MoveWindow(Zones* z, uint32_t level, int32_t cx, int32_t cy) {
    ZoneLevel* lv = &z->map.levels[level];
    const int32_t n = static_cast<int32_t>(lv->width / 2);
    Rect next = ClampTo({cx - n, cy - n, cx + n, cy + n}, lv->bounds);
    if (next.Empty()) next = {0, 0, 0, 0};
    const Rect old = WindowOf(*lv);
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1) return;
    const Rect inter{std::max(old.x0, next.x0), std::max(old.y0, next.y0), std::min(old.x1, next.x1),
                     std::min(old.y1, next.y1)};
    if (!old.Empty() && !next.Empty() && !inter.Empty()) {
        // Released before the shift, while the old origin still maps these cells to their words;
        // afterwards the entering cells use the same words.
        ForEachOutside(old, inter, [&](const Rect& r) { ReleaseRect(z, level, r); });
        ShiftOrigin(lv, next.x0 - old.x0, next.y0 - old.y0);
        // Stored before populating, so cell look-ups see the new window.
        StoreWindow(lv, next);
        ForEachOutside(next, inter, [&](const Rect& r) { PopulateRect(z, level, r); });
        return;
    }
    if (!old.Empty()) ReleaseRect(z, level, old);
    ResetOrigin(lv, next.x0, next.y0);
    StoreWindow(lv, next);
    if (!next.Empty()) PopulateRect(z, level, next);
}

// The limits, about 2^30 either way, keep the cast defined and leave MoveWindow room to add its
// half size.
int32_t EyeCell(float v) {
    const float f = std::floor(v * kInvCell0);
    if (!(f > -1073741824.0f)) return -1073741824;  // NaN too
    if (f > 1073741823.0f) return 1073741823;
    return static_cast<int32_t>(f);
}

void InitLevel(ZoneLevel* lv, uint32_t level, uint32_t q, const float rect[4]) {
    const uint32_t n = ZnHalfSize(level, q);
    lv->width = lv->height = 2 * n;
    lv->cells.SetCapacity(lv->width * lv->height, 0);
    lv->cells.SetCount(lv->width * lv->height, true);
    const float s = static_cast<float>(ZnCellSize(level));
    for (int i = 0; i < 4; ++i) lv->bounds[i] = static_cast<int32_t>(std::lround(rect[i] / s));
}
}  // namespace

void ZnMapInit(ZoneMap* map, const MapRect& rect, uint32_t word, bool withGrids) {
    map->rect[0] = rect.minX;
    map->rect[1] = rect.minY;
    map->rect[2] = rect.maxX;
    map->rect[3] = rect.maxY;
    map->word = word;
    map->q = ZnDetailLevel();
    map->hasGrids = withGrids;
    // Starts one map width west and one map height north of the map, so that a first eye inside it
    // counts as moved.
    map->eye = {rect.minX - (rect.maxX - rect.minX), rect.maxY + (rect.maxY - rect.minY), 0.0f};
    map->target = {0.0f, 0.0f, 0.0f};
    map->direction = {1.0f, 0.0f, 0.0f};
    for (auto& a : map->blocks) a.SetGrowStep(8192 / sizeof(ZonePlacement));
    if (!withGrids) return;
    for (uint32_t l = 0; l < ZnLevels; ++l) InitLevel(&map->levels[l], l, map->q, map->rect);
}

void ZnMapFree(ZoneMap* map) {
    if (!map->hasGrids) return;
    for (uint32_t l = 0; l < ZnLevels; ++l) {
        ZoneLevel* lv = &map->levels[l];
        const Rect w = WindowOf(*lv);
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x) CellClear(map, l, x, y);
        lv->cells.SetCapacity(0, 0);
    }
}

void ZnCellStore(ZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t n, const bool slots[5],
                 const ZonePlacement* records) {
    ED_ASSERT_MSG(n >= 1 && n <= 5, "Zones: block size");
    // The word holds the index in bits 0 to 23, the slot mask in 24 to 28 and n in 29 to 31: index
    // 7 with slots 0 and 2 set and n = 2 gives 0x45000007. The cell should be empty, since an old
    // word is overwritten without freeing its block.
    const uint32_t index = BlockAlloc(map, n);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 5; ++i) mask |= slots[i] ? 1u << i : 0u;
    std::copy(records, records + n, map->blocks[n - 1].Data() + index);
    *CellAt(&map->levels[level], x, y) = index | (mask | n << 5) << 24;
}

// The pointer leads into the block array, so a later ZnCellStore can invalidate it.
uint32_t ZnCellLookup(ZoneMap* map, uint32_t level, int32_t x, int32_t y, ZonePlacement** first, uint32_t* mask) {
    *first = nullptr;
    *mask = 0;
    ZoneLevel* lv = &map->levels[level];
    if (!map->hasGrids || !InWindow(*lv, x, y)) return 0;
    const uint32_t word = *CellAt(lv, x, y);
    const uint32_t n = ZnWordCount(word);
    if (!n) return 0;
    *first = map->blocks[n - 1].Data() + ZnWordIndex(word);
    *mask = ZnWordMask(word);
    return n;
}

void ZnRepopulateAll(Zones* z) {
    for (uint32_t l = ZnLevels; l-- > 0;) {
        ZoneLevel* lv = &z->map.levels[l];
        const Rect w = WindowOf(*lv);
        ReleaseRect(z, l, w);
        ResetOrigin(lv, w.x0, w.y0);
        PopulateRect(z, l, w);
    }
    z->map.listsDirty = 1;
}

void ZnViewUpdate(Zones* z, const Vec3& eye, const Vec3& target) {
    ZoneMap& m = z->map;
    if (eye.x != m.eye.x || eye.y != m.eye.y) {
        m.listsDirty = 1;
        const int32_t ox = EyeCell(m.eye.x), oy = EyeCell(m.eye.y);
        const int32_t nx = EyeCell(eye.x), ny = EyeCell(eye.y);
        m.eye = eye;
        if (m.hasGrids && (ox != nx || oy != ny)) {
            const bool jump = std::abs(int64_t(nx) - ox) > 32 || std::abs(int64_t(ny) - oy) > 32;
            // Shifting gives the eye's cell on a coarser level: cell 37 lies in cell 4 of level 3.
            // Coarse levels move before fine ones.
            for (uint32_t l = 4; l >= 1; --l)
                if (jump || (ox >> l) != (nx >> l) || (oy >> l) != (ny >> l)) MoveWindow(z, l, nx >> l, ny >> l);
            // Cells 36 to 39 all give 36, so level 0 stays put until the eye leaves its block.
            if (jump || (ox & ~3) != (nx & ~3) || (oy & ~3) != (ny & ~3)) MoveWindow(z, 0, nx & ~3, ny & ~3);
        }
    }
    if (target.x != m.target.x || target.y != m.target.y || target.z != m.target.z) {
        m.target = target;
        m.listsDirty = 1;
    }
    if (!m.listsDirty) return;
    const Vec3 d{m.target.x - m.eye.x, m.target.y - m.eye.y, m.target.z - m.eye.z};
    const float length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (length2 > 0.0f && std::isfinite(length2)) {
        m.distance = std::sqrt(length2);
        const float k = FloatRecipTable(m.distance);
        m.direction = {d.x * k, d.y * k, d.z * k};
    } else {
        // The direction keeps its last value; a distance of 0 makes ZdHides report nothing hidden.
        m.distance = 0.0f;
    }
    ZnCollectVisible(&m);
}

// Gathers placements of levels m to 4 over the whole map, using the live grids as work space: it
// empties their windows, walks the map in pieces the size of level m's grid, populates and
// releases each piece with out set as the receiver, then fills the saved windows again. The cost
// therefore grows with the map, not with the view.
void ZnCollect(Zones* z, uint32_t m, bool solidOnly, TArray<ZonePlacementRecord>* out) {
    ED_ASSERT_MSG(m < ZnLevels, "Zones: minimum level above 4");
    ED_ASSERT(out);
    ZoneMap& map = z->map;
    if (!map.hasGrids) return;
    ZnSetCollect(z, out, solidOnly);
    Rect saved[ZnLevels]{};
    // Written as l + 1 > m because l is unsigned: for m = 0, l wraps after 0 and l + 1 becomes 0,
    // which ends the loop; l >= m would not.
    for (uint32_t l = 4; l + 1 > m; --l) {
        saved[l] = WindowOf(map.levels[l]);
        ReleaseRect(z, l, saved[l]);
    }
    const ZoneLevel& base = map.levels[m];
    for (int32_t y = base.bounds[1]; y < base.bounds[3]; y += static_cast<int32_t>(base.height)) {
        for (int32_t x = base.bounds[0]; x < base.bounds[2]; x += static_cast<int32_t>(base.width)) {
            Rect piece[ZnLevels]{};
            piece[m] = ClampTo({x, y, x + static_cast<int32_t>(base.width), y + static_cast<int32_t>(base.height)},
                               base.bounds);
            for (uint32_t i = m + 1; i < ZnLevels; ++i) {
                const Rect& p = piece[i - 1];
                // Covers the cells above piece i - 1, with one more on the low side: x from 48 to
                // 96 becomes 23 to 48.
                piece[i] = ClampTo({(p.x0 >> 1) - 1, (p.y0 >> 1) - 1, (p.x1 + 1) >> 1, (p.y1 + 1) >> 1},
                                   map.levels[i].bounds);
            }
            for (uint32_t l = 4; l + 1 > m; --l) {
                ZoneLevel* lv = &map.levels[l];
                const Rect& p = piece[l];
                ED_ASSERT(p.x1 - p.x0 <= static_cast<int32_t>(lv->width) &&
                          p.y1 - p.y0 <= static_cast<int32_t>(lv->height));
                ResetOrigin(lv, p.x0, p.y0);
                StoreWindow(lv, p);
                if (!p.Empty()) PopulateRect(z, l, p);
            }
            for (uint32_t l = 4; l + 1 > m; --l) ReleaseRect(z, l, WindowOf(map.levels[l]));
        }
    }
    // Turned off before the saved windows are filled, so that refilling does not add them to out.
    ZnSetCollect(z, nullptr, false);
    for (uint32_t l = 4; l + 1 > m; --l) {
        ZoneLevel* lv = &map.levels[l];
        ResetOrigin(lv, saved[l].x0, saved[l].y0);
        StoreWindow(lv, saved[l]);
        PopulateRect(z, l, saved[l]);
    }
    // The draw lists hold pointers to blocks that were just freed and refilled, so the next
    // ZnViewUpdate must rebuild them even for an unmoved eye.
    map.listsDirty = 1;
}
