/*
 * Builds, refills, shares and measures indexed triangle geometry. A GrGeoset holds indices and
 * part tables and refers to a GrGeosetVertices block that other geosets may share. Plain and
 * multi-part creation both run through NewEx, which checks the caller's data, fills both objects
 * and then derives the part tables from the vertices. Creation, refilling and new indices draw a
 * fresh stamp, by which the kept part bounds are known to be stale. In-place changes also release
 * the ids under which back ends hold copies. On the interactive thread, closed objects and small
 * tables go to spare pools that later creations draw from.
 */
#include "graphics/geom/grgeoset.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grbound.h"
#include "graphics/geom/grgeoset_internal.h"
#include "graphics/geom/grprefetch.h"
#include "graphics/geom/grspare.h"
#include "graphics/id/gridsets.h"

namespace {

constexpr uint32_t kKey = HandleKey("grgm");

// Geosets may be made off the interactive thread (their handles are not): two stamps
// must never be equal, or one geometry's kept combine program would serve another.
std::atomic<uint64_t> g_geosetLastStamp{0};

// Adding 1 makes the first stamp 1, so a boundsStamp of 0 means that no bounds were worked out
// yet. Relaxed order is enough: only the uniqueness of the number matters, and no other data is
// published through it.
void GeosetRestamp(GrGeoset* g) { g->stamp = g_geosetLastStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

// Spares: object blocks and the tables of small geosets (larger ones go back to the heap).
constexpr uint32_t kGeosetSpares = 256;
// Limit on the storage one closed object may leave behind, measured by capacity: 16384 bytes hold
// 8192 indices if the other tables are empty.
constexpr uint32_t kGeosetSpareBytes = 16384;

// Keeps the array storage of a closed geoset between uses. Swapping exchanges storage instead of
// copying elements, so only capacity is passed on; the destructor empties the arrays beforehand.
struct GeosetTables {
    TArray<uint16_t> indices{128};
    TArray<uint32_t> partVertexCounts, partMatrixCounts, matrixIndices;
    void Swap(GrGeoset* g) {
        indices.Swap(g->indices);
        partVertexCounts.Swap(g->partVertexCounts);
        partMatrixCounts.Swap(g->partMatrixCounts);
        matrixIndices.Swap(g->matrixIndices);
    }
};
struct VertexTables {
    TArray<uint8_t> bytes{256};
    void Swap(GrGeosetVertices* v) { bytes.Swap(v->bytes); }
};

// Allocated once and never deleted, as are the three pools below, so a geoset released during
// static destruction still finds its pool.
GrSpareBlocks& GeosetBlocks() {
    static GrSpareBlocks& spares = *new GrSpareBlocks(kGeosetSpares);
    return spares;
}
GrSpareBlocks& VertexBlocks() {
    static GrSpareBlocks& spares = *new GrSpareBlocks(kGeosetSpares);
    return spares;
}
GrSpareTables<GeosetTables>& GeosetSpareTables() {
    static GrSpareTables<GeosetTables>& spares = *new GrSpareTables<GeosetTables>(kGeosetSpares);
    return spares;
}
GrSpareTables<VertexTables>& VertexSpareTables() {
    static GrSpareTables<VertexTables>& spares = *new GrSpareTables<VertexTables>(kGeosetSpares);
    return spares;
}

// Off the interactive thread the pool is bypassed, as it is used here without a lock. An empty
// pool also falls back to RefObject's allocator. Pooled blocks came from that allocator in the
// first place, so a block may be made on one path and given back on the other.
void* SpareNew(GrSpareBlocks& spares, size_t size) {
    if (void* block = PropIsInteractive() ? spares.Take() : nullptr) return block;
    return RefObject::operator new(size);
}

// When Keep returns false the block was not taken and is still ours to free.
void SpareDelete(GrSpareBlocks& spares, void* block) {
    if (!PropIsInteractive() || !spares.Keep(block)) RefObject::operator delete(block);
}

// A new geoset's tables start from a closed one's storage.
GrGeoset* NewGeoset() {
    // Neither object has a reference yet: each caller adds the first one to both the geoset and
    // its vertex block.
    auto* g = new GrGeoset;
    g->vertices = new GrGeosetVertices;
    if (PropIsInteractive()) {
        GeosetSpareTables().Take(g);
        VertexSpareTables().Take(g->vertices);
    }
    return g;
}

// Replaces the array's contents. Adopting hands the caller's block to the array, so the caller
// must not free it afterwards; copying leaves the caller's data alone and reuses whatever storage
// the array already has.
template <class T>
void Fill(TArray<T>* array, T* data, uint32_t count, bool adopt) {
    if (adopt) {
        array->Attach(data, count);
        return;
    }
    // AddSpace appends, so the array is emptied first to end with exactly count elements. The test
    // on count keeps a null data pointer away from memcpy when there is nothing to copy.
    array->Truncate(0);
    if (count) std::memcpy(array->AddSpace(count), data, sizeof(T) * size_t{count});
}

// Counts are fixed at creation except through new indices; 0 is never current.
uint32_t g_geosetCountsEpoch = 1;

// The part tables and part sizes of a new geoset over its (filled) vertex block.
void BuildParts(GrGeoset* g, uint32_t partCount, const uint32_t* partMatrixCounts, uint32_t matrixIndexCount,
                const uint32_t* matrixIndices) {
    // The vertex bytes, format and vertexSize must be set before this runs, and the part tables
    // must be empty, because everything below appends to them.
    const uint32_t format = g->vertices->format;
    const uint32_t vertexCount = g->vertices->vertexCount;
    if (partCount == 0) partCount = 1;
    g->partCount = partCount;
    std::memset(g->partVertexCounts.AddSpace(partCount), 0, sizeof(uint32_t) * partCount);
    if (vertexCount > 0 && (format & GrFvfMatrixIndex)) {
        const uint8_t* v = g->vertices->bytes.Data();
        // The matrix index sits right after the 12 bytes of position and names the vertex's part.
        // Only the totals are kept: vertices of parts 0, 0, 1, 1, 1 give counts 2 and 3. Later
        // walks over the parts rely on vertices being grouped by part in ascending order.
        for (uint32_t i = 0; i < vertexCount; ++i, v += g->vertexSize) {
            uint32_t part;
            std::memcpy(&part, v + 12, 4);
            ED_ASSERT(part < partCount);
            ++g->partVertexCounts[part];
        }
    } else {
        // Without a matrix index, or without vertices, nothing can tell parts apart, so there is
        // just one and it owns every vertex.
        ED_ASSERT(partCount == 1);
        g->partVertexCounts[0] = vertexCount;
    }
    for (uint32_t i = 0; i < partCount; ++i) {
        const uint32_t m = partMatrixCounts ? partMatrixCounts[i] : 1;
        ED_ASSERT(m != 0);
        g->partMatrixCounts.Add(m);
    }
    // There is at least one slot entry per part. A null table becomes all zeros, which puts every
    // part on slot 0.
    const uint32_t n = std::max(partCount, matrixIndexCount);
    uint32_t* out = g->matrixIndices.AddSpace(n);
    if (matrixIndices) std::memcpy(out, matrixIndices, sizeof(uint32_t) * n);
    else std::memset(out, 0, sizeof(uint32_t) * n);
    // One past the highest slot named, not the number of entries: slots 0, 3, 1 give 4. The
    // caller's matrix array must have that many elements.
    g->matrixCount = 0;
    for (uint32_t i = 0; i < n; ++i) g->matrixCount = std::max(g->matrixCount, out[i] + 1);
}

// The contract checks on the caller's data, before anything is made.
void CheckParts(uint32_t vertexCount, uint32_t format, const uint8_t* v, uint32_t partCount,
                const uint32_t* partMatrixCounts) {
    // Treats 0 as one part, just as BuildParts does, so both apply the same limit to the matrix
    // indices. The stride comes from the format because no geoset exists yet to ask.
    const uint32_t parts = partCount ? partCount : 1;
    if (vertexCount > 0 && (format & GrFvfMatrixIndex)) {
        const uint32_t size = GrFvfGetSize(format);
        for (uint32_t i = 0; i < vertexCount; ++i, v += size) {
            uint32_t part;
            std::memcpy(&part, v + 12, 4);
            ED_ASSERT(part < parts);
        }
    } else {
        ED_ASSERT(parts == 1);
    }
    for (uint32_t i = 0; partMatrixCounts && i < parts; ++i) ED_ASSERT(partMatrixCounts[i] != 0);
}

GrGeoset* NewEx(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount, uint16_t* indices,
                uint32_t partCount, const uint32_t* partMatrixCounts, uint32_t matrixIndexCount,
                const uint32_t* matrixIndices, uint32_t flags) {
    // Several parts need a matrix index in the format, since it is the only record of which part a
    // vertex belongs to.
    ED_ASSERT(!(partCount > 1 && !(format & GrFvfMatrixIndex)));
    // Bounds and hit tests read the first 12 bytes of each vertex as its position without looking
    // at the format again.
    ED_ASSERT(format & GrFvfPosition);
    CheckParts(vertexCount, format, static_cast<const uint8_t*>(vertices), partCount, partMatrixCounts);
    GrGeoset* g = NewGeoset();
    g->vertices->AddRef();
    g->vertices->format = format;
    g->vertices->vertexCount = vertexCount;
    g->vertexSize = GrFvfGetSize(format);
    // The count is kept twice on purpose: the block's is what it stores, while the geoset's is how
    // many it uses and can be changed by GrGeosetSetIndices.
    g->vertexCount = vertexCount;
    const uint32_t bytes = vertexCount * g->vertexSize;
    Fill(&g->vertices->bytes, static_cast<uint8_t*>(vertices), bytes, flags & GrGeosetAdoptVertices);
    Fill(&g->indices, indices, indexCount, flags & GrGeosetAdoptIndices);
    // Must follow both the vertex fill and the vertexSize assignment, since it steps through the
    // bytes to count vertices per part.
    BuildParts(g, partCount, partMatrixCounts, matrixIndexCount, matrixIndices);
    GeosetRestamp(g);
    // This reference belongs to the caller, who either releases it or passes it on to
    // GrGeosetMakeHandle.
    g->AddRef();
    return g;
}

// Texture set `set` of every vertex of a destination block.
void WriteTexSet(const GrGeoset* g, uint8_t* dst, uint32_t dstFormat, uint32_t dstStride, const float pair[2],
                 uint32_t set) {
    // A set the geoset has itself was already converted into the destination and must not be
    // overwritten; only sets it lacks are written.
    if (set < GrFvfTexSetCount(g->vertices->format)) return;
    ED_ASSERT(set < GrFvfTexSetCount(dstFormat));
    // Texture sets come last in a vertex, 8 bytes each. If the format without its texture bits
    // takes 24 bytes, set 1 starts at 24 + 8 = 32.
    const uint32_t offset = GrFvfGetSize(dstFormat & ~GrFvfTexMask) + 8 * set;
    for (uint32_t i = 0; i < g->vertexCount; ++i) std::memcpy(dst + size_t{i} * dstStride + offset, pair, 8);
}

}  // namespace

void* GrGeoset::operator new(size_t size) { return SpareNew(GeosetBlocks(), size); }
void GrGeoset::operator delete(void* block, size_t size) {
    // Take is not told a size, so only blocks of exactly this class's size may enter the pool.
    if (size == sizeof(GrGeoset)) SpareDelete(GeosetBlocks(), block);
    else RefObject::operator delete(block);
}
void* GrGeosetVertices::operator new(size_t size) { return SpareNew(VertexBlocks(), size); }
void GrGeosetVertices::operator delete(void* block, size_t size) {
    if (size == sizeof(GrGeosetVertices)) SpareDelete(VertexBlocks(), block);
    else RefObject::operator delete(block);
}

GrGeoset::~GrGeoset() {
    // Drops only this geoset's hold on the block; others sharing it keep it alive.
    if (vertices) vertices->Release();
    // Capacity counts, not element count, because capacity is what a spare would tie up. Room for
    // 6000 indices and 16 entries in each table is 12000 + 192 = 12192 bytes and is kept; 9000
    // indices take 18000 bytes and go back to the heap. The 64-bit sums cannot wrap.
    const uint64_t bytes = uint64_t{indices.Capacity()} * 2 +
                           (uint64_t{partVertexCounts.Capacity()} + partMatrixCounts.Capacity() +
                            matrixIndices.Capacity()) * 4;
    if (bytes <= kGeosetSpareBytes && PropIsInteractive()) {
        // The next owner appends to these arrays and expects them empty. This has to happen in the
        // destructor body, before the members themselves are destroyed.
        indices.Truncate(0);
        partVertexCounts.Truncate(0);
        partMatrixCounts.Truncate(0);
        matrixIndices.Truncate(0);
        GeosetSpareTables().Keep(this);
    }
}

GrGeosetVertices::~GrGeosetVertices() {
    // Judged apart from the geoset's tables, so large vertex data does not stop a small index
    // table from being kept, nor the other way round.
    if (bytes.Capacity() <= kGeosetSpareBytes && PropIsInteractive()) {
        bytes.Truncate(0);
        VertexSpareTables().Keep(this);
    }
}

// For handles that must be valid: a failed lookup is a broken contract, not a result to test for.
GrGeoset* GrGeosetFromHandle(HGrGeoset geoset) {
    auto* g = GrIdFromHandleAs<GrGeoset>(GrIdTypeGeoset, geoset);
    ED_ASSERT(g != nullptr);
    return g;
}

// Consumes the caller's reference, so the caller must not release the geoset afterwards. The
// handle has to exist before Release, or the count would reach zero and destroy the object.
HGrGeoset GrGeosetMakeHandle(GrGeoset* geoset) {
    PROP_ASSERT_INTERACTIVE();
    // Vertices filled through the pointer the creation gave are final now.
    GeosetRestamp(geoset);
    HGrGeoset h = HandleCreate(geoset, "HGrGeoset", kKey, nullptr, nullptr);
    geoset->Release();  // the handle holds the one reference now
    return h;
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t flags) {
    return GrGeosetCreateEx(vertexCount, format, vertices, indexCount, indices, 0, nullptr, 0, nullptr, flags);
}

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t partCount, const uint32_t* partMatrixCounts,
                           uint32_t matrixIndexCount, const uint32_t* matrixIndices, uint32_t flags) {
    return GrGeosetMakeHandle(NewEx(vertexCount, format, vertices, indexCount, indices, partCount,
                                    partMatrixCounts, matrixIndexCount, matrixIndices, flags));
}

// Makes no handle, so it does not require the interactive thread. The result carries one reference
// owned by the caller.
GrGeoset* GrGeosetNew(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                      uint16_t* indices, uint32_t flags) {
    return NewEx(vertexCount, format, vertices, indexCount, indices, 0, nullptr, 0, nullptr, flags);
}

// The vertex block is shared by reference while the part tables are copied, so new indices on one
// geoset leave the other's parts alone. The second reference on the block also makes
// GrGeosetRefill refuse both geosets while they share it.
HGrGeoset GrGeosetCreateShared(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t flags) {
    const GrGeoset* src = GrGeosetFromHandle(source);
    auto* g = new GrGeoset;
    g->vertices = src->vertices;
    g->vertices->AddRef();
    g->vertexSize = src->vertexSize;
    g->vertexCount = src->vertexCount;
    g->partCount = src->partCount;
    g->partVertexCounts = src->partVertexCounts;
    g->partMatrixCounts = src->partMatrixCounts;
    g->matrixIndices = src->matrixIndices;
    g->matrixCount = src->matrixCount;
    Fill(&g->indices, indices, indexCount, flags & GrGeosetAdoptIndices);
    GeosetRestamp(g);
    g->AddRef();
    return GrGeosetMakeHandle(g);
}

GrGeoset* GrGeosetNewForFill(uint32_t vertexCount, uint32_t texSetCount, uint32_t indexCount, uint8_t** vertices,
                             uint32_t* format, uint16_t** indices) {
    uint32_t size = 0;
    GrFvfMake(1, texSetCount, 1, format, &size);
    GrGeoset* g = NewGeoset();
    g->vertices->AddRef();
    g->vertices->format = *format;
    g->vertices->vertexCount = vertexCount;
    g->vertexSize = size;
    g->vertexCount = vertexCount;
    g->vertices->bytes.AddSpace(vertexCount * size);
    g->indices.AddSpace(indexCount);
    // This can run before the vertices are written: with one part and no matrix index in the
    // format, it takes the branch that reads no vertex bytes.
    BuildParts(g, 1, nullptr, 0, nullptr);
    // GrGeosetMakeHandle stamps again once the caller has filled the storage, so bounds worked out
    // in between are not reused.
    GeosetRestamp(g);
    *vertices = g->vertices->bytes.Data();
    *indices = g->indices.Data();
    g->AddRef();
    return g;
}

bool GrGeosetRefill(GrGeoset* g, uint32_t holds, uint32_t vertexCount, uint32_t format, const void* vertices,
                    uint32_t indexCount, const uint16_t* indices) {
    ED_ASSERT(format & GrFvfPosition);
    // The matrix tables are reused as they stand, so they must already be those of a plain geoset.
    // A matrixCount of 1 means the single slot is 0. A single matrixIndices entry also rules out a
    // geoset made with several parts whose partCount was later cut to 1 by new indices.
    if (uint32_t(g->RefCount()) != holds || g->vertices->RefCount() != 1 || (format & GrFvfMatrixIndex) ||
        g->partCount != 1 || g->matrixCount != 1 || g->partMatrixCounts[0] != 1 || g->matrixIndices.Count() != 1)
        return false;
    // Back ends copy by id, so both ids are released along with the change; otherwise they could
    // go on using copies of the old contents.
    GrIdRelease(GrIdTypeGeoset, g->Id());
    GrIdRelease(GrIdTypeVertexBlock, g->vertices->Id());
    g->vertices->format = format;
    g->vertices->vertexCount = vertexCount;
    g->vertexSize = GrFvfGetSize(format);
    g->vertexCount = vertexCount;
    // Always a copy: the casts only satisfy Fill's signature, and with adopt false the source is
    // just read.
    Fill(&g->vertices->bytes, static_cast<uint8_t*>(const_cast<void*>(vertices)), vertexCount * g->vertexSize,
         false);
    Fill(&g->indices, const_cast<uint16_t*>(indices), indexCount, false);
    g->partVertexCounts[0] = vertexCount;
    GeosetRestamp(g);
    return true;
}

// Each step reads a pointer that the step before asked for, so calls should go in order with other
// work between them. Doing all in one call would wait on memory at each link.
void GrGeosetPrefetch(const GrGeoset* g, uint32_t step) {
    if (step == 0) {
        GrPrefetchLines(g, sizeof(GrGeoset));
    } else if (step == 1) {
        GrPrefetchLines(g->vertices, sizeof(GrGeosetVertices));
        GrPrefetchLines(g->indices.Data(), sizeof(uint16_t) * g->indices.Count());
        __builtin_prefetch(g->partVertexCounts.Data());
        __builtin_prefetch(g->partMatrixCounts.Data());
        __builtin_prefetch(g->matrixIndices.Data());
    } else {
        GrPrefetchLines(g->vertices->bytes.Data(), g->vertices->bytes.Count());
    }
}

void GrGeosetAddRef(GrGeoset* geoset) { geoset->AddRef(); }
void GrGeosetRelease(GrGeoset* geoset) { geoset->Release(); }

void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t vertexCount,
                        uint32_t flags) {
    GrGeoset* g = GrGeosetFromHandle(geoset);
    if (++g_geosetCountsEpoch == 0) g_geosetCountsEpoch = 1;
    Fill(&g->indices, indices, indexCount, flags & GrGeosetAdoptIndices);
    g->vertexCount = vertexCount;
    // Takes parts until their sum exceeds vertexCount. With counts 4, 4, 4, a vertexCount of 7
    // gives 2 parts, while 8 gives 3, since a sum equal to the count still takes the next one. The
    // table itself is not shortened, so a later call with a larger count can bring parts back.
    uint32_t parts = 0, sum = 0;
    const uint32_t total = g->partVertexCounts.Count();
    while (parts < total && sum <= vertexCount) sum += g->partVertexCounts[parts++];
    g->partCount = parts;
    GeosetRestamp(g);
    // Only the geoset's id is released. The vertex bytes did not change and may be shared, so
    // copies of the block stay good.
    GrIdRelease(GrIdTypeGeoset, g->Id());
}

uint32_t GrGeosetAppendTo(const GrGeoset* geoset, uint8_t* dstVertices, uint32_t dstFormat, uint16_t* dstIndices,
                          uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transform,
                          const GrMatrix* texTransform) {
    // The block's full count, not the geoset's own, so the indices keep their meaning against the
    // whole block.
    const uint32_t count = geoset->vertices->vertexCount;
    ConvertFvf(dstVertices, *vertexBase, dstFormat, geoset->vertices->bytes.Data(), geoset->vertices->format, count,
               transform, transform ? 1 : 0);
    if ((dstFormat & GrFvfTexMask) && texTransform)
        GrFvfTransformTexCoords(dstVertices, *vertexBase, dstFormat, 0, count, texTransform);
    // Indices are rebased by the vertices already present: with a base of 100, index 3 becomes
    // 103. The result is stored in 16 bits, so callers must keep the destination within 65536
    // vertices. Both bases then move on, ready for the next append.
    const uint32_t old = *indexBase;
    const uint16_t base = static_cast<uint16_t>(*vertexBase);
    for (uint32_t i = 0; i < geoset->indices.Count(); ++i)
        dstIndices[old + i] = static_cast<uint16_t>(geoset->indices[i] + base);
    *vertexBase += count;
    *indexBase += geoset->indices.Count();
    return old;
}

uint32_t GrGeosetComputePartBounds(const GrGeoset* geoset, GrBound* bounds) {
    // Every model instance of a geometry asks again; the positions are final, so the
    // bounds are worked out once per stamp.
    const uint32_t parts = geoset->partCount;
    // The cache members are mutable, so this const call may write to the geoset. The caller's
    // array needs room for partCount bounds.
    const bool stale = geoset->boundsStamp != geoset->stamp;
    GrBound* kept = geoset->inlineBounds;
    uint8_t* bad = geoset->inlineBoundsBad;
    if (parts > GrGeoset::kInlineBounds) {
        if (stale) {
            geoset->partBounds.Truncate(0);
            geoset->partBoundsBad.Truncate(0);
            geoset->partBounds.AddSpace(parts);
            geoset->partBoundsBad.AddSpace(parts);
        }
        // Taken after AddSpace, which may move the storage. When nothing is stale the arrays
        // already have the right size, because a change of partCount also changes the stamp.
        kept = geoset->partBounds.Data();
        bad = geoset->partBoundsBad.Data();
    }
    if (stale) {
        const uint8_t* v = geoset->vertices->bytes.Data();
        // Parts lie one after another in the block, so each starts where the previous one's
        // vertices end.
        for (uint32_t k = 0; k < parts; ++k) {
            const uint32_t n = geoset->partVertexCounts[k];
            bad[k] = !GrBoundTryFromPoints(&kept[k], n, reinterpret_cast<const float*>(v), geoset->vertexSize);
            v += size_t{n} * geoset->vertexSize;
        }
        geoset->boundsStamp = geoset->stamp;
    }
    // The warning is kept with the bounds and so repeats on each call, not only on the one that
    // computed them.
    for (uint32_t k = 0; k < parts; ++k) {
        bounds[k] = kept[k];
        if (bad[k]) LogPrintfA(2, "GrGeosetComputePartBounds: part %u has positions out of range\n", k);
    }
    return parts;
}

uint64_t GrGeosetStamp(const GrGeoset* geoset) { return geoset->stamp; }

void GrGeosetFillTexCoords(const GrGeoset* geoset, uint8_t* dst, uint32_t dstFormat, uint32_t dstStride,
                           const float pair[2], uint32_t set) {
    WriteTexSet(geoset, dst, dstFormat, dstStride, pair, set);
}

// Like GrGeosetFillTexCoords, leaves the destination alone when the geoset has this set itself.
void GrGeosetClearTexCoords(const GrGeoset* geoset, uint8_t* dst, uint32_t dstFormat, uint32_t dstStride,
                            uint32_t set) {
    const float zero[2] = {0.0f, 0.0f};
    WriteTexSet(geoset, dst, dstFormat, dstStride, zero, set);
}

// The pointers lead into the geoset's own arrays and hold only while it lives and its tables stay
// unchanged.
void GrGeosetGetPartTables(const GrGeoset* geoset, const uint32_t** partMatrixCounts,
                           const uint32_t** matrixIndices) {
    *partMatrixCounts = geoset->partMatrixCounts.Data();
    *matrixIndices = geoset->matrixIndices.Data();
}

void GrGeosetGetIds(const GrGeoset* geoset, uint32_t* geosetId, uint32_t* verticesId) {
    *geosetId = geoset->Id();
    *verticesId = geoset->vertices->Id();
}

uint32_t GrGeosetGetVerticesId(const GrGeoset* geoset) { return geoset->vertices->Id(); }
uint32_t GrGeosetPartCount(const GrGeoset* geoset) { return geoset->partCount; }
uint32_t GrGeosetMatrixCount(const GrGeoset* geoset) { return geoset->matrixCount; }
uint32_t GrGeosetIndexCount(const GrGeoset* geoset) { return geoset->indices.Count(); }
// Vertices in use by this geoset, which may differ from the number its block stores.
uint32_t GrGeosetVertexCount(const GrGeoset* geoset) { return geoset->vertexCount; }
uint32_t GrGeosetCountsEpoch() { return g_geosetCountsEpoch; }
uint32_t GrGeosetVertexSize(const GrGeoset* geoset) { return geoset->vertexSize; }
uint32_t GrGeosetFormat(const GrGeoset* geoset) { return geoset->vertices->format; }
// May have more entries than GrGeosetPartCount reports, since new indices change the part count
// but not this table.
const uint32_t* GrGeosetPartVertexCounts(const GrGeoset* geoset) { return geoset->partVertexCounts.Data(); }

// The id must belong to a live geoset. The vertex count is the geoset's own, whereas
// GrGeosetDdiGetVertices reports all that the block stores.
void GrGeosetDdiGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                           uint32_t* vertexCount) {
    const auto* g = GrIdFromIdAs<GrGeoset>(GrIdTypeGeoset, geosetId);
    *indexCount = g->indices.Count();
    *indices = g->indices.Data();
    *vertexCount = g->vertexCount;
}

void GrGeosetDdiGetVertices(uint32_t verticesId, uint32_t* vertexCount, const uint8_t** bytes, uint32_t* format) {
    const auto* v = GrIdFromIdAs<GrGeosetVertices>(GrIdTypeVertexBlock, verticesId);
    *vertexCount = v->vertexCount;
    *bytes = v->bytes.Data();
    *format = v->format;
}
