// The combine program: slot transforms to group matrices (each the mean of up to
// four slots), built once per geometry, run when a slot changed; then the group
// spheres and part bounds follow the matrices. Programs built twice for the same
// geometry are kept for its next instances; most geometry has one model, and pays
// nothing to keep.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel_internal.h"

namespace {

constexpr uint32_t kEnd = 0xFFFFFFFF;
constexpr uint32_t kOneSlotKey = 0x1000000;

TArray<uint32_t> g_best{64};
TArray<uint32_t> g_dynCounts{64};

// A part's groups: their slot counts and slot lists, in order.
struct PartGroups {
    uint32_t count;
    const uint32_t* slotCounts;
    const uint32_t* slots;
};

PartGroups GroupsOf(const GrModelPart& p, TArray<uint32_t>* scratch) {
    if (p.geoset) {
        const uint32_t *counts, *slots;
        GrGeosetGetPartTables(p.geoset, &counts, &slots);
        return {GrGeosetPartCount(p.geoset), counts, slots};
    }
    const uint32_t* numbers;
    GrDynamicGetPartTables(p.dynaset, scratch, &numbers);
    return {p.dynaset->groupCount, scratch->Data(), numbers};
}

uint32_t PaletteOf(const GrModelPart& p) {
    return p.geoset ? GrGeosetMatrixCount(p.geoset) : p.dynaset->matrixLimit;
}

void Average(GrMatrix* dst, const GrMatrix* const* src, uint32_t n) {
    static constexpr float kScale[5] = {0, 1, 0.5f, 0.33333334f, 0.25f};
    GrMatrix out{};
    for (uint32_t i = 0; i < n; ++i) out.flags |= src[i]->flags;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (uint32_t i = 0; i < n; ++i) sum += src[i]->m[r][c];
            out.m[r][c] = n == 1 ? sum : sum * kScale[n];
        }
    }
    *dst = out;
}

void LogInvalid(const GrModel* m, uint32_t at) {
    const TArray<uint32_t>& prog = m->combineProgram;
    LogPrintfA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", at, prog.Count(),
               m->debugId);
    char line[160];
    int used;
    uint32_t from = 0, to = prog.Count();
    if (prog.Count() < 8) {
        used = std::snprintf(line, sizeof line, "GrCombiner: All instructions: ");
    } else {
        used = std::snprintf(line, sizeof line, "GrCombiner: Instructions: ");
        from = at;
        to = std::min(prog.Count(), at + 8);
    }
    for (uint32_t i = from; i < to; ++i)
        used += std::snprintf(line + used, sizeof line - used, "%08x ", prog[i]);
    LogPrintfA(2, "%s", line);
}

// False on the first instruction naming a matrix beyond the array (or a cut program).
bool RunProgram(GrModel* m) {
    const TArray<uint32_t>& prog = m->combineProgram;
    const uint32_t count = m->matrices.Count();
    uint32_t at = 0;
    for (uint32_t section = 0; section < 4; ++section) {
        const uint32_t sources = 4 - section;
        while (true) {
            if (at >= prog.Count()) {
                LogInvalid(m, at);
                return false;
            }
            if (prog[at] == kEnd) {
                ++at;
                break;
            }
            bool valid = at + sources < prog.Count();
            for (uint32_t k = 0; valid && k <= sources; ++k) valid = prog[at + k] < count;
            if (!valid) {
                LogInvalid(m, at);
                return false;
            }
            const GrMatrix* src[4];
            for (uint32_t k = 0; k < sources; ++k) src[k] = &m->matrices[prog[at + 1 + k]];
            Average(&m->matrices[prog[at]], src, sources);
            at += sources + 1;
        }
    }
    return true;
}

uint64_t g_lastBoundsStamp = 0;

void RefreshBounds(GrModel* m) {
    m->boundsStamp = ++g_lastBoundsStamp;
    for (const GrModelDynamicPart& d : m->dynamicParts) m->groupBounds[d.group] = d.dynamic->bound;
    ED_ASSERT(m->groupBounds.Count() == m->groupSpheres.Count() && m->groupBounds.Count() != 0);
    for (uint32_t g = m->groupBounds.Count(); g-- > 0;) {
        const GrBound& b = m->groupBounds[g];
        const GrMatrix& t = m->matrices[g];
        GrModelSphere& s = m->groupSpheres[g];
        if (t.flags & (GrMatrixRotation | GrMatrixScaled)) {
            s.centre = GrMatrixTransformPoint(&t, b.centre);
            s.radius = b.radius * GrMatrixGetScale(&t);
        } else {
            s.centre = {b.centre.x + t.m[0][3], b.centre.y + t.m[1][3], b.centre.z + t.m[2][3]};
            s.radius = b.radius;
        }
    }
    for (uint32_t i = 0; i < m->parts.Count(); ++i) {
        const uint32_t first = m->groupStart[i], n = m->groupStart[i + 1] - first;
        GrBound& bound = m->parts[i].bound;
        const GrMatrix& t = m->matrices[first];
        if (n == 1 && !(t.flags & (GrMatrixRotation | GrMatrixScaled))) {
            bound = m->groupBounds[first];
            bound.centre = {bound.centre.x + t.m[0][3], bound.centre.y + t.m[1][3], bound.centre.z + t.m[2][3]};
        } else {
            GrBoundFromSpheres(&bound, n, &m->groupSpheres[first].centre.x);
        }
    }
}

// A built program, its slot map and group starts, for the parts' geosets as they were
// (their stamps: a stamp never comes back, so an entry for changed or freed geometry
// only goes unused until it is replaced).
struct CombCacheEntry {
    TArray<uint64_t> key{8};
    TArray<uint32_t> groupStart{8};
    TArray<uint32_t> slotMap{8};
    TArray<uint32_t> program{16};
    uint32_t matrixCount = 0;
};

constexpr uint32_t kCombCacheSize = 8;
CombCacheEntry g_combCache[kCombCacheSize];
uint32_t g_combCacheNext = 0;
TArray<uint64_t> g_combKey{8};
// Hashes of keys built once and not kept: a program is kept when its key comes back.
// A collision only keeps a program early.
constexpr uint32_t kCombSeenSize = 16;
uint64_t g_combSeen[kCombSeenSize] = {};
uint32_t g_combSeenNext = 0;

template <class T>
void CombCopy(TArray<T>* dst, const TArray<T>& src) {
    dst->Truncate(0);
    if (src.Count()) std::memcpy(dst->AddSpace(src.Count()), src.Data(), sizeof(T) * size_t{src.Count()});
}

// Sizes are known before a model's tables are filled: each takes one block of its
// exact size instead of growing entry by entry. SetCapacity does the sizing; emptying
// first lets the fill after it start from a count known to be 0 (SetCapacity alone
// costs some six more instructions per table, measured).
template <class T>
void CombSizeExactly(TArray<T>* array, uint32_t capacity) {
    array->Truncate(0);
    if (array->Capacity() != capacity) array->SetCapacity(capacity, 0);
}

// False for a model with dynamic parts: their group tables follow their contents.
bool CombMakeKey(const GrModel* m) {
    g_combKey.Truncate(0);
    for (const GrModelPart& p : m->parts) {
        if (!p.geoset) return false;
        g_combKey.Add(GrGeosetStamp(p.geoset));
    }
    return true;
}

uint64_t CombKeyHash() {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ g_combKey.Count();
    for (uint64_t k : g_combKey) h = (h ^ k) * 0xFF51AFD7ED558CCDull;
    return h | 1;  // never 0, the empty seen entry
}

// True when the key was built before: the caller keeps this build's program.
bool CombSeenBefore() {
    const uint64_t h = CombKeyHash();
    for (uint64_t& seen : g_combSeen) {
        if (seen == h) {
            seen = 0;
            return true;
        }
    }
    g_combSeen[g_combSeenNext] = h;
    g_combSeenNext = (g_combSeenNext + 1) % kCombSeenSize;
    return false;
}

CombCacheEntry* CombFind() {
    for (CombCacheEntry& e : g_combCache) {
        if (e.key.Count() == g_combKey.Count() &&
            std::memcmp(e.key.Data(), g_combKey.Data(), sizeof(uint64_t) * size_t{g_combKey.Count()}) == 0)
            return &e;
    }
    return nullptr;
}

void CombStore(const GrModel* m) {
    CombCacheEntry& e = g_combCache[g_combCacheNext];
    g_combCacheNext = (g_combCacheNext + 1) % kCombCacheSize;
    CombCopy(&e.key, g_combKey);
    CombCopy(&e.groupStart, m->groupStart);
    CombCopy(&e.slotMap, m->slotMap);
    CombCopy(&e.program, m->combineProgram);
    e.matrixCount = m->matrices.Count();
}

// Group bounds and spheres from the parts' geometry; marks the model for combining.
void CombStartBounds(GrModel* m) {
    const uint32_t parts = m->parts.Count();
    const uint32_t groups = m->groupStart[parts];
    CombSizeExactly(&m->groupBounds, groups);
    m->groupBounds.SetCount(groups, true);
    CombSizeExactly(&m->groupSpheres, groups);
    m->groupSpheres.SetCount(groups, true);
    m->dynamicParts.Truncate(0);
    for (uint32_t i = 0; i < parts; ++i) {
        const GrModelPart& p = m->parts[i];
        const uint32_t first = m->groupStart[i];
        if (p.geoset) {
            GrGeosetComputePartBounds(p.geoset, &m->groupBounds[first]);
            const GrBound& b = m->groupBounds[first];
            m->groupSpheres[first] = {b.centre, b.radius};
        } else {
            GrDynamicWriteGroupBounds(p.dynaset, &m->groupBounds[first]);
            m->dynamicParts.Add({p.dynaset, first});
        }
    }
    m->dirty = 1;
}

// One part of one group on one slot, the shape nearly every interface model has: its
// tables are known without building (slot 0 is group 0 directly, the program is only
// the section ends), so neither the builder nor the kept programs are consulted.
bool CombIsSingle(const GrModel* m) {
    if (m->parts.Count() != 1) return false;
    const GrGeoset* g = m->parts[0].geoset;
    if (!g || GrGeosetPartCount(g) != 1 || GrGeosetMatrixCount(g) != 1) return false;
    const uint32_t *counts, *slots;
    GrGeosetGetPartTables(g, &counts, &slots);
    return counts[0] == 1;
}

void CombBuildSingle(GrModel* m) {
    CombSizeExactly(&m->groupStart, 2);
    uint32_t* start = m->groupStart.AddSpace(2);
    start[0] = 0;
    start[1] = 1;
    CombSizeExactly(&m->slotMap, 1);
    m->slotMap.Add(0);
    CombSizeExactly(&m->matrices, 1);
    m->matrices.SetCount(1, true);
    CombSizeExactly(&m->combineProgram, 4);
    uint32_t* prog = m->combineProgram.AddSpace(4);
    prog[0] = prog[1] = prog[2] = prog[3] = kEnd;
    CombStartBounds(m);
}

}  // namespace

void GrModelBuildCombiner(GrModel* m) {
    if (CombIsSingle(m)) {
        CombBuildSingle(m);
        return;
    }
    const bool keyed = CombMakeKey(m);
    if (const CombCacheEntry* e = keyed ? CombFind() : nullptr) {
        CombCopy(&m->groupStart, e->groupStart);
        CombCopy(&m->slotMap, e->slotMap);
        CombCopy(&m->combineProgram, e->program);
        CombSizeExactly(&m->matrices, e->matrixCount);
        m->matrices.SetCount(e->matrixCount, true);
        CombStartBounds(m);
        return;
    }
    const uint32_t parts = m->parts.Count();
    TArray<uint32_t> scratch{8};
    uint32_t slots = 0;
    for (const GrModelPart& p : m->parts) slots = std::max(slots, PaletteOf(p));

    CombSizeExactly(&m->groupStart, parts + 1);
    m->groupStart.Add(0);
    for (const GrModelPart& p : m->parts) m->groupStart.Add(*m->groupStart.Last() + GroupsOf(p, &scratch).count);
    const uint32_t groups = m->groupStart[parts];
    ED_ASSERT(groups != 0);

    g_best.Truncate(0);
    CombSizeExactly(&m->slotMap, slots);
    for (uint32_t s = 0; s < slots; ++s) {
        g_best.Add(kEnd);
        m->slotMap.Add(kEnd);
    }
    uint32_t slotRefs = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        const PartGroups pg = GroupsOf(m->parts[i], &scratch);
        const uint32_t* slot = pg.slots;
        for (uint32_t k = 0; k < pg.count; ++k) {
            const uint32_t g = m->groupStart[i] + k, n = pg.slotCounts[k];
            slotRefs += n;
            for (uint32_t j = 0; j < n; ++j, ++slot) {
                const uint32_t key = n * kOneSlotKey - g;
                if (key < g_best[*slot]) {
                    g_best[*slot] = key;
                    m->slotMap[*slot] = g;
                }
            }
        }
    }
    uint32_t next = groups, direct = 0;
    for (uint32_t s = slots; s-- > 0;) {
        if (g_best[s] <= kOneSlotKey) {
            ++direct;
        } else if (m->slotMap[s] == kEnd) {
            m->slotMap[s] = next++;
        } else {
            for (uint32_t j = 0; j < s; ++j) {
                if (m->slotMap[j] == m->slotMap[s]) {
                    m->slotMap[s] = next++;
                    break;
                }
            }
        }
    }
    CombSizeExactly(&m->matrices, next);
    m->matrices.SetCount(next, true);
    ED_ASSERT(groups >= direct && slotRefs >= groups);

    const uint32_t words = groups + slotRefs - 2 * direct + 4;
    TArray<uint32_t>& prog = m->combineProgram;
    CombSizeExactly(&prog, words);
    for (uint32_t c = 4; c >= 1; --c) {
        for (uint32_t i = 0; i < parts; ++i) {
            const PartGroups pg = GroupsOf(m->parts[i], &scratch);
            const uint32_t* slot = pg.slots;
            for (uint32_t k = 0; k < pg.count; ++k) {
                const uint32_t g = m->groupStart[i] + k, n = pg.slotCounts[k];
                ED_ASSERT(n >= 1 && n <= 4);
                if (n == c && !(n == 1 && m->slotMap[*slot] == g)) {
                    prog.Add(g);
                    for (uint32_t j = 0; j < n; ++j) prog.Add(m->slotMap[slot[j]]);
                }
                slot += n;
            }
        }
        prog.Add(kEnd);
    }
    ED_ASSERT(prog.Count() == words);
    if (keyed && CombSeenBefore()) CombStore(m);
    CombStartBounds(m);
}

void GrModelCombine(GrModel* m) {
    ED_ASSERT(m->dirty || !m->dynamicParts.Empty());
    if (m->dirty) {
        m->dirty = 0;
        if (!RunProgram(m)) {
            GrModelBuildCombiner(m);
            return;
        }
    }
    RefreshBounds(m);
}

void GrModelSettle(GrModel* m) {
    if (m->dirty && m->dynamicParts.Empty()) GrModelCombine(m);
}

const GrMatrix* GrModelGetPartMatrices(GrModel* m, uint32_t part, uint32_t* count) {
    if (m->dirty) GrModelCombine(m);
    ED_ASSERT(part < m->parts.Count());
    *count = m->groupStart[part + 1] - m->groupStart[part];
    return &m->matrices[m->groupStart[part]];
}

GrMatrix* GrModelGetSlotMatrix(GrModel* m, uint32_t slot) {
    ED_ASSERT(slot < m->slotMap.Count());
    return &m->matrices[m->slotMap[slot]];
}

void GrModelGetGroupSpheres(GrModel* m, uint32_t* count, const float** spheres) {
    if (m->dirty || !m->dynamicParts.Empty()) GrModelCombine(m);
    *count = m->groupSpheres.Count();
    *spheres = &m->groupSpheres.Data()->centre.x;
}
