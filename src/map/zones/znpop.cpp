// Population: a cell's placements as a pure function of the cell, the zones over it,
// their definitions and the terrain. Every zone entry restarts the Park-Miller
// generator from the cell and the zone's seed, and the number of draws taken is part
// of the result, so each step below draws in exactly this order.
#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/time/rand.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngeo.h"
#include "map/terrain/trnquery.h"
#include "map/zones/zones_internal.h"

namespace {
// Slot corners as fractions of the cell. Each slot is a square 0.4 of the cell wide, and the five
// touch without overlapping. Slot 0 runs from 0.8 to 1.2 in y and slot 1 from 0.8 to 1.2 in x, so
// both reach into the next cell, which TooClose has to allow for.
constexpr float kSlotX[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float kSlotY[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
constexpr float kTwoPi = 6.2831855f;

// Returns 0 when the zone misses the cell, 3 when it covers it and 1 when each point needs its own
// test. A mask value of 1 settles the answer at once; 3 also needs the cell to lie wholly within
// maskRect. Two level 0 cells share a mask cell along each axis, while at level 3 the cell x = 2
// spans mask cells 8 to 11.
uint32_t Coverage(const ZnShapes* s, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y) {
    int64_t r[4];
    if (level == 0) {
        r[0] = x >> 1;
        r[1] = y >> 1;
        r[2] = r[0] + 1;
        r[3] = r[1] + 1;
    } else {
        const int64_t f = int64_t(1) << (level - 1);
        r[0] = x * f;
        r[1] = y * f;
        r[2] = (int64_t(x) + 1) * f;
        r[3] = (int64_t(y) + 1) * f;
    }
    const int32_t* m = zone->maskRect;
    const int64_t i0 = std::max<int64_t>(r[0], m[0]), j0 = std::max<int64_t>(r[1], m[1]);
    const int64_t i1 = std::min<int64_t>(r[2], m[2]), j1 = std::min<int64_t>(r[3], m[3]);
    if (i0 >= i1 || j0 >= j1) return 0;
    bool inside = false;
    for (int64_t j = j0; j < j1; ++j) {
        for (int64_t i = i0; i < i1; ++i) {
            const uint32_t v = ZnMaskAt(s, zone, static_cast<int32_t>(i), static_cast<int32_t>(j));
            if (v == 1) return 1;
            inside = inside || v == 3;
        }
    }
    if (!inside) return 0;
    return i0 == r[0] && j0 == r[1] && i1 == r[2] && j1 == r[3] ? 3 : 1;
}

// Blends the four lattice values around the scaled point, first in x, then in y: nx = 3 at scale
// 0.5 gives X = 1.5, so columns 1 and 2 count half each. The floor passes through int64_t because
// converting a negative float straight to uint32_t is undefined.
float Noise(int32_t nx, int32_t ny, float scale) {
    const float X = static_cast<float>(nx) * scale, Y = static_cast<float>(ny) * scale;
    const float fx0 = std::floor(X), fy0 = std::floor(Y);
    const uint32_t ix = static_cast<uint32_t>(static_cast<int64_t>(fx0)), iy = static_cast<uint32_t>(static_cast<int64_t>(fy0));
    const float fx = X - fx0, fy = Y - fy0;
    const float q00 = ZnNoiseLattice(iy, ix), q01 = ZnNoiseLattice(iy, ix + 1);
    const float q10 = ZnNoiseLattice(iy + 1, ix), q11 = ZnNoiseLattice(iy + 1, ix + 1);
    const float top = q00 + fx * (q01 - q00), bottom = q10 + fx * (q11 - q10);
    return top + fy * (bottom - top);
}

// Gives the factor that PopulateItems multiplies by the entry's density; a result above 1 makes it
// skip the slot, which is also what becomes of an unknown kind. Only kind 0 takes a draw here.
float Distribution(uint8_t kind, uint32_t seed, int32_t x, int32_t y, LcgGen* gen) {
    const int32_t nx = static_cast<int32_t>(seed ^ static_cast<uint32_t>(x));
    const int32_t ny = static_cast<int32_t>(seed ^ static_cast<uint32_t>(y));
    switch (kind) {
        case 0: return LcgFloat(gen);
        case 1: return Noise(nx, ny, 0.5f) + Noise(nx, ny, 0.125f);
        case 2: return 2.0f * Noise(nx, ny, 0.5f);
        case 3: return 2.5f * Noise(nx, ny, 0.5f);
        case 4: return 1.0f;
        default: ED_ASSERT_MSG(false, "Zones: distribution kind above 4"); return 2.0f;
    }
}

// Placements that just touch are allowed: with a clearance of 10 and r of 5, a distance of 15
// passes.
bool Near(const ZonePlacement& p, Vec2 at, float r) {
    const float reach = p.entry->clearance + r;
    const float dx = at.x - p.position.x, dy = at.y - p.position.y;
    return reach * reach > dx * dx + dy * dy;
}

// Checks a candidate against the placements of the enclosing cell at each coarser level, halving
// the coordinates per step. The candidate's own level is not searched, since the slot layout keeps
// those placements apart.
bool TooClose(ZoneMap* map, Vec2 at, float r, uint32_t level, int32_t cx, int32_t cy) {
    for (uint32_t i = level + 1; i <= 4; ++i) {
        const int32_t px = cx >> 1, py = cy >> 1;
        ZonePlacement* first = nullptr;
        uint32_t mask = 0;
        const uint32_t n = ZnCellLookup(map, i, px, py, &first, &mask);
        for (uint32_t k = 0; k < n; ++k)
            if (Near(first[k], at, r)) return true;
        const int32_t* b = map->levels[i].bounds;
        // Slot 0 of the cell below reaches up into the right half of this one, so it matters to
        // lower right children. For cell (5, 4) the parent is (2, 2) and the extra check is slot 0
        // of (2, 1). The bounds test keeps that lookup on the level's grid.
        if ((cx & 1) && !(cy & 1) && py > b[1]) {
            if (ZnCellLookup(map, i, px, py - 1, &first, &mask) && (mask & 1) && Near(first[0], at, r)) return true;
        } else if (!(cx & 1) && !(cy & 1) && px > b[0]) {
            // Slot 1 of the left neighbour reaches in the same way. Its record is read second when
            // slot 0 is taken too, otherwise first.
            if (ZnCellLookup(map, i, px - 1, py, &first, &mask) && (mask & 2) &&
                Near(first[(mask & 1) ? 1 : 0], at, r))
                return true;
        }
        cx = px;
        cy = py;
    }
    return false;
}

bool Normalise(Vec3* v) {
    const float l2 = v->x * v->x + v->y * v->y + v->z * v->z;
    // The negated comparison turns away NaN as well as zero length; v is left unchanged on
    // failure.
    if (!(l2 > 0.0f) || !std::isfinite(l2)) return false;
    const float k = FloatRsqrtTable(l2);
    *v = {v->x * k, v->y * k, v->z * k};
    return true;
}

Vec3 ZnPopCross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Here u lies across the heading and w is the heading laid into the plane of n. forward and up are
// rows of the matrix whose columns are w, u and n, so they are perpendicular if n has unit length.
// For n = (0, 0, -1) and angle 0, forward is (0, -1, 0) and up is (0, 0, -1). It fails when n is
// parallel to the heading, where the cross product vanishes.
bool AlongNormal(const Vec3& n, float angle, ZonePlacement* rec) {
    Vec3 u = ZnPopCross(n, {std::cos(angle), std::sin(angle), 0.0f});
    if (!Normalise(&u)) return false;
    Vec3 w = ZnPopCross(u, n);
    if (!Normalise(&w)) return false;
    rec->forward = {w.y, u.y, n.y};
    rec->up = {w.z, u.z, n.z};
    return true;
}

// The first flag set, in the order steep, normal, blend, decides alone. If its vector cannot be
// normalised, the placement stands upright with up along -z and faces along angle.
void Orient(const Terrain* t, uint32_t flags, Vec3 n, float angle, ZonePlacement* rec) {
    // A zero z means TerrainTest had no need of a normal and passed none on.
    if (n.z == 0.0f) TrnQueryNormal(t, {rec->position.x, rec->position.y}, &n);
    if (flags & ZnFlagSteep) {
        if (n.x != 0.0f || n.y != 0.0f) {
            Vec3 f{n.x, n.y, 0.0f};
            if (Normalise(&f)) {
                rec->forward = f;
                rec->up = {0.0f, 0.0f, -1.0f};
                return;
            }
        }
    } else if (flags & ZnFlagOrientNormal) {
        if (AlongNormal(n, angle, rec)) return;
    } else if (flags & ZnFlagOrientBlend) {
        // Mixes 35% of the normal with 65% of straight up: (0.6, 0, -0.8) becomes (0.21, 0, -0.93)
        // before normalising.
        Vec3 m{0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f};
        if (Normalise(&m) && AlongNormal(m, angle, rec)) return;
    }
    rec->up = {0.0f, 0.0f, -1.0f};
    rec->forward = {std::cos(angle), std::sin(angle), 0.0f};
}

// Rejects with false; *lit tells whether the point is lit (small footprints only).
bool TerrainTest(const Zones* z, Vec2 p, float r, float zoneLevel, uint32_t f, Vec3* normal, bool* lit) {
    const float* m = z->map.rect;
    const Terrain* t = z->pop.terrain;
    *normal = {0.0f, 0.0f, 0.0f};
    *lit = false;
    if (!(p.x >= m[0] && p.y >= m[1] && p.x < m[2] && p.y < m[3])) return false;  // NaN too
    // The window is widened by one 96-unit grid step to the right and downwards only. With the map
    // starting at 0, p.x = 100 and r = 10 it takes in columns 0 to 2.
    const float xlo = std::max(p.x - r, m[0]), xhi = std::min(p.x + r + 96.0f, m[2]);
    const float ylo = std::max(p.y - r - 96.0f, m[1]), yhi = std::min(p.y + r, m[3]);
    if (!(xlo < xhi) || !(ylo < yhi)) return true;
    const uint32_t c0 = static_cast<uint32_t>(std::floor((xlo - m[0]) / 96.0f));
    const uint32_t c1 = std::min(static_cast<uint32_t>(std::ceil((xhi - m[0]) / 96.0f)), t->width);
    // Rows count down from the map's top edge, m[3]. Clipping to the map first keeps the quotients
    // from going negative before the unsigned casts.
    const uint32_t r0 = static_cast<uint32_t>(std::floor((m[3] - yhi) / 96.0f));
    const uint32_t r1 = std::min(static_cast<uint32_t>(std::ceil((m[3] - ylo) / 96.0f)), t->height);
    if (c0 >= c1 || r0 >= r1) return true;
    uint32_t count = 0;
    const uint32_t* texFlags = TrnGetTextureTable(t, &count);
    for (uint32_t j = r0; j < r1; ++j) {
        for (uint32_t i = c0; i < c1; ++i) {
            const uint8_t index = *TrnPagedAt(&t->layers.texIndices, i, j);
            // An index past the table counts as having no flags, so it passes the first test but
            // fails ZnFlagOnlyTex40.
            const uint32_t tf = index < count ? texFlags[index] : 0;
            if ((tf & 0x2) && !(f & ZnFlagAllowTex2)) return false;
            if ((f & ZnFlagOnlyTex40) && !(tf & 0x40)) return false;
        }
    }
    // Up is -z, so greater heights lie lower. For a zone level of 50, every height in the window
    // must be at least 170 with ZnFlagFarBelowLevel, at least 50 with the at or below flags, and
    // at most 34 otherwise.
    if (!(f & ZnFlagNoLevelTest)) {
        for (uint32_t j = r0; j < r1; ++j) {
            for (uint32_t i = c0; i < c1; ++i) {
                const float h = *TrnPagedAt(&t->layers.heights, i, j);
                if (f & ZnFlagFarBelowLevel) {
                    if (!(h >= zoneLevel + 120.0f)) return false;
                } else if (f & (ZnFlagAtLevel | ZnFlagBelowLevel)) {
                    if (!(h >= zoneLevel)) return false;
                } else if (!(h <= zoneLevel - 16.0f)) {
                    return false;
                }
            }
        }
    }
    if (f & (ZnFlagFlat | ZnFlagSteep)) {
        Vec3 n{};
        TrnQueryNormal(t, p, &n);
        const float side = n.x * n.x + n.y * n.y;
        // Squaring removes the sign of z and the need for a unit normal. Flat accepts slopes up to
        // about 30 degrees and steep those from about 60; with both flags set, flat decides.
        if ((f & ZnFlagFlat) ? !(n.z * n.z >= 2.9929f * side) : !(0.332929f * side >= n.z * n.z)) return false;
        *normal = n;
    }
    *lit = r <= 76.8f && TrnPointIsLit(t, p);
    return true;
}

// Level 2, x = 3, y = 5 gives 0x20305. Larger coordinates overlap, as (1, 0) and (0, 256) both
// give 0x100 at level 0, so lookups pass the full ZnChunkKey as well.
uint32_t ChunkHash(uint32_t level, int32_t x, int32_t y) {
    return static_cast<uint32_t>(y) ^ (static_cast<uint32_t>(x) << 8) ^ (level << 16);
}

// A chosen position on its way to CreatePlacement. model counts from the entry's firstModel, and
// normal stays zero unless the slope was tested.
struct Slot {
    Vec2 p;
    uint32_t model;
    bool lit;
    Vec3 normal;
};

// Fills rec and, with report set, appends it to collectOut, which must then be non-null. A
// collection makes no model instances but takes the same draws, so it yields the same placements
// as normal population.
void CreatePlacement(Zones* z, bool report, const Slot& s, ZoneDef* def, const ZoneDefEntry& e, float zoneLevel,
                     LcgGen* gen, ZonePlacement* rec) {
    const uint32_t m = e.firstModel + s.model;
    const uint32_t flags = def->flags[m];
    const bool collecting = z->pop.collectOut != nullptr;
    *rec = ZonePlacement{};
    float altitude = zoneLevel;
    if (!(flags & ZnFlagAtLevel)) TrnQueryAltitude(z->pop.terrain, {s.p.x, s.p.y, 0.0f}, &altitude, nullptr);
    rec->position = {s.p.x, s.p.y, altitude};
    rec->level = static_cast<uint8_t>(e.level);
    rec->modelIndex = static_cast<uint8_t>(s.model);
    rec->entry = &e;
    const ZnModelOps& ops = ZnModels();
    float scaledRadius = 0.0f;
    if (e.level >= 1) {
        if (!collecting) {
            rec->model = ops.create(def->ModelName(m), rec->position, s.lit ? 64u : 0u);
            if (rec->model) ops.setRenderGroup(rec->model, 8);
        }
        Orient(z->pop.terrain, flags, s.normal, LcgFloat(gen) * kTwoPi, rec);
        if (e.scaleVariation != 0.0f) {
            // Either branch takes one draw. With a variation of 0.4, a draw of 0.75 gives a scale
            // of 1.2, or 0.9 with ZnFlagScaleDown. The result is rounded to steps of 0.004.
            const float g = (flags & ZnFlagScaleDown) ? LcgFloat(gen) : 2.0f * LcgFloat(gen);
            rec->scale = std::nearbyint(250.0f * (1.0f + (g - 1.0f) * e.scaleVariation)) * 0.004f;
        }
        // Needs the position, level and entry set above, and must come before setOpacity reads
        // alpha.
        ZnPlacementDistanceAlpha(&z->map, rec);
        if (rec->model) {
            ops.setPosition(rec->model, rec->position, rec->forward, rec->up);
            ops.setScale(rec->model, rec->scale);
            ops.setImpostorDistance(rec->model, def->fadeDistance[m]);
            ops.setOpacity(rec->model, static_cast<uint8_t>(std::nearbyint(rec->alpha * 255.0f)));
        }
        if (const auto* model = static_cast<const ZoneModel*>(def->resolved[m])) {
            scaledRadius = rec->scale * model->radius;
            rec->zoneModel = model;
        }
    } else {
        Orient(z->pop.terrain, flags, s.normal, LcgFloat(gen) * kTwoPi, rec);
        const auto* texture = static_cast<const GroundCoverTexture*>(def->resolved[m]);
        rec->groundCover = texture ? texture->number : 0;
    }
    if (!report || (flags & ZnFlagNotCollected)) return;
    // Ground cover and unresolved models still have a radius of 0 here, so a solid-only collection
    // drops them.
    if (z->pop.solidOnly && scaledRadius == 0.0f) return;
    z->pop.collectOut->Add({def->ModelName(m), rec->position, rec->forward, rec->up, scaledRadius, rec->scale});
}

void PopulateItems(Zones* z, uint32_t level, int32_t x, int32_t y) {
    ZonePop& pop = z->pop;
    const float W = static_cast<float>(ZnCellSize(level));
    const float cx0 = static_cast<float>(x) * W, cy0 = static_cast<float>(y) * W;
    // Shared by all items: an earlier item keeps its slots, and later ones pass over them without
    // drawing. This also bounds made to 5.
    bool slots[5] = {};
    ZonePlacement records[5];
    uint32_t made = 0;
    bool recorded = false;
    if (pop.collectOut) recorded = pop.chunks.Find(ZnChunkKey{level, x, y}, ChunkHash(level, x, y)) != nullptr;
    for (const ZnItem& item : pop.items) {
        const ZoneDefEntry& e = *item.entry;
        if (!e.modelCount) continue;
        LcgGen gen;
        // For x = 1, y = 2 and level 1 the cell part is 0x1201000. The entry is not mixed in, so
        // entries of one zone start from the same sequence.
        const uint32_t seed = ((((((static_cast<uint32_t>(x) << 4) ^ static_cast<uint32_t>(y)) << 8) ^ level) << 12) ^
                              item.zone->seed);
        LcgSeed(&gen, seed);
        const float r = e.radius;
        // The jitter left once the circle must stay inside its slot. With W = 100 and r = 5, J is
        // 30 and offsets run from 5 to 35; kind 4 draws none and sits at 35.
        const float J = 0.4f * W - 2.0f * r;
        for (uint32_t slot = 0; slot < 5; ++slot) {
            if (slots[slot]) continue;
            const float v = Distribution(e.kind, item.zone->seed, x, y, &gen);
            if (v > 1.0f) continue;
            if (LcgFloat(&gen) > v * e.density) continue;
            float ox = J + r, oy = J + r;
            if (e.kind != 4) {
                ox = r + LcgFloat(&gen) * J;
                oy = r + LcgFloat(&gen) * J;
            }
            Slot s{};
            s.p = {cx0 + W * kSlotX[slot] + ox, cy0 + W * kSlotY[slot] + oy};
            if (item.coverage == 1 && !ZnCircleInZone(&pop.shapes, item.zone, s.p, r)) continue;
            if (level < 4 && TooClose(&z->map, s.p, r, level, x, y)) continue;
            // The weights are read as running totals: with 0.3, 0.7 and 1.0 a pick of 0.5 takes
            // model 1. The last model stands in if none reaches the pick. Slots rejected earlier
            // never take this draw, so reordering the tests would change what follows.
            const float pick = LcgFloat(&gen);
            s.model = e.modelCount - 1;
            for (uint32_t i = 0; i < e.modelCount; ++i) {
                if (item.def->weights[e.firstModel + i] >= pick) {
                    s.model = i;
                    break;
                }
            }
            const uint32_t flags = item.def->flags[e.firstModel + s.model];
            if (!TerrainTest(z, s.p, r, item.zone->level, flags, &s.normal, &s.lit)) continue;
            // Must precede CreatePlacement, which reads resolved for the radius or texture number.
            if (!item.def->resolved[e.firstModel + s.model]) ZnEntryResolveModel(&z->registry, item.def, e, s.model);
            CreatePlacement(z, pop.collectOut && !recorded, s, item.def, e, item.zone->level, &gen, &records[made++]);
            slots[slot] = true;
        }
    }
    // The cell is noted even when nothing was placed, so a collection that meets it again does not
    // report it twice.
    if (pop.collectOut && !recorded) {
        auto* chunk = static_cast<IZones::CPlacementChunk*>(
            PoolAlloc(&pop.chunkPool, sizeof(IZones::CPlacementChunk), "IZones::CPlacementChunk"));
        new (chunk) IZones::CPlacementChunk{level, x, y, {}};
        pop.chunks.Add(chunk, ChunkHash(level, x, y));
    }
    if (made) ZnCellStore(&z->map, level, x, y, made, slots, records);
}
}  // namespace

// Gathers the zones over one cell, pairs them with their entries for this level and hands the
// pairs to PopulateItems. The order in which zones are found decides who gets a slot first.
void ZnPopulateCell(Zones* z, uint32_t level, int32_t x, int32_t y) {
    ZonePop& pop = z->pop;
    ED_ASSERT(pop.items.Empty() && pop.query.Empty());
    if (!pop.terrain || !pop.hasPartition) return;
    const int32_t* b = z->map.levels[level].bounds;
    // A partition cell is one level 4 cell, so finer cells shift down: at level 2, column 9 falls
    // in partition column 2. Rows count from the top, and cells outside stay negative for the
    // check below.
    const int64_t column = (int64_t(x) - b[0]) >> (4 - level), row = (int64_t(b[3]) - 1 - y) >> (4 - level);
    if (column < 0 || row < 0 || column >= pop.partition.nx || row >= pop.partition.ny) return;
    const auto c = static_cast<uint8_t>(column), r = static_cast<uint8_t>(row);
    PartitionCollectCells(&pop.partition, {c, r, static_cast<uint8_t>(c + 1), static_cast<uint8_t>(r + 1)});
    ++pop.queryStamp;
    for (PartitionCell* cell : pop.partition.result) {
        for (IPartition::Tag& tag : cell->tags) {
            auto* zone = static_cast<IZones::Zone*>(tag.object);
            // The stamp keeps a zone with several tags in this cell from being added, and
            // populated, twice.
            if (zone->queryStamp == pop.queryStamp) continue;
            zone->queryStamp = pop.queryStamp;
            pop.query.Add(zone);
        }
    }
    for (IZones::Zone* zone : pop.query) {
        if (!zone->def) continue;
        const uint32_t k = Coverage(&pop.shapes, zone, level, x, y);
        if (!k) continue;
        for (const ZoneDefEntry& e : zone->def->entries)
            if (e.level == level) pop.items.Add({zone, &e, zone->def, k});
    }
    if (pop.items.Count()) PopulateItems(z, level, x, y);
    // Both lists are scratch space reused by the next call, which asserts that they are empty.
    pop.items.Truncate(0);
    pop.query.Truncate(0);
}

void ZnSetCollect(Zones* z, TArray<ZonePlacementRecord>* out, bool solidOnly) {
    ZonePop& pop = z->pop;
    pop.collectOut = out;
    pop.solidOnly = solidOnly;
    // Only a null out forgets the recorded cells; switching from one list to another keeps them,
    // and they are not reported again.
    if (out) return;
    while (IZones::CPlacementChunk* chunk = pop.chunks.First()) {
        pop.chunks.Remove(chunk);
        chunk->~CPlacementChunk();
        PoolFree(&pop.chunkPool, chunk);
    }
    PoolDestroy(&pop.chunkPool);
}

void ZnPlacementDistanceAlpha(const ZoneMap* map, ZonePlacement* p) {
    const float D = static_cast<float>(ZnLevelRadius(p->level, map->q));
    const float F = p->entry->fadeStart;
    const float dx = p->position.x - map->eye.x, dy = p->position.y - map->eye.y;
    const float d2 = dx * dx + dy * dy;
    // An infinite distance stays infinite and fades out fully, while NaN counts as 0.
    const float d = d2 > 0.0f && std::isfinite(d2) ? FloatSqrtTable(d2) : (d2 > 0.0f ? d2 : 0.0f);
    if (d >= D)
        p->alpha = 0.0f;
    else if (d <= F)
        p->alpha = 1.0f;
    else
        p->alpha = std::clamp((D - d) / (D - F), 0.0f, 1.0f);
}
