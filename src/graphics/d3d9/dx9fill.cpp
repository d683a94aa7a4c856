/*
 * Turns one draw command into vertex and index buffers and a vertex code that the draw step can
 * use directly. Dynasets are generated anew for each draw into dynamic buffers. Geosets are
 * converted once and kept in the buffer manager's caches by list id, except where the content
 * depends on the draw: vertices skinned on the CPU and triangles sorted by depth. Results travel
 * in Dx9FillOut, whose pretransformed flag says that bones were already applied, so the draw must
 * not apply them again. Sorting uses scratch shared by all devices, so fills must not overlap.
 */
#include "graphics/d3d9/dx9fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9fvf.h"
#include "graphics/fvf/grfvf.h"

namespace {

constexpr uint32_t kIdIndexList = 4, kIdVertexList = 5;
// Any of these draw flags asks for triangles in depth order: 0x20000 by the smallest corner
// distance, 0x40000 by the sum, and 0x80000 by the largest.
constexpr uint32_t kSortFlags = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t kPerfStatic = 14, kPerfPretransformed = 15;

// One report for the whole run of the program: a fill that fails each frame would otherwise flood
// the log.
bool g_reported = false;

void ReportException(const char* lifetime, const char* what, const char* part, const void* at, uint32_t size) {
    if (g_reported) return;
    g_reported = true;
    LogPrintfA(2, "Exception while outputting %s %s %s to 0x%08x size %u.\n", lifetime, what, part,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)), size);
}

const GrMatrix* PartMatrices(const DdiDrawPartCmd* draw) {
    const GrMatrix* matrices = nullptr;
    if (Dx9Callbacks().DdiGetPartMatrices) Dx9Callbacks().DdiGetPartMatrices(draw->modelId, draw->part, &matrices);
    return matrices;
}

// Scratch shared by every device: the triangle sort runs inside one batch at a time.
std::vector<float> g_distances;
std::vector<float> g_keys;
std::vector<uint16_t> g_sorted;

// Copies the list into the scratch and sorts it by the view's depth planes.
const uint16_t* SortedIndices(const DdiDrawPartCmd* draw, const uint16_t* indices, uint32_t indexCount) {
    const DdiCallbacks& cb = Dx9Callbacks();
    // The engine's list is read-only and shared, so the sort works on a copy. The returned pointer
    // is good until the next call. If the geometry or planes cannot be had, the copy goes back in
    // its original order.
    g_sorted.assign(indices, indices + indexCount);
    const uint32_t triangles = indexCount / 3;
    if (triangles < 2 || !cb.DdiGetGeosetVertices || !cb.DdiGetDepthPlanes || !cb.GrFvfPlaneDistances)
        return g_sorted.data();
    uint32_t count = 0, fvf = 0;
    const uint8_t* bytes = nullptr;
    cb.DdiGetGeosetVertices(draw->verticesId, &count, &bytes, &fvf);
    const float (*rows)[4] = nullptr;
    cb.DdiGetDepthPlanes(draw->viewId, draw->modelId, draw->part, &rows);
    if (!bytes || !rows) return g_sorted.data();
    if (count == 0) return g_sorted.data();
    // Grows in steps of 64 and does not shrink here: 100 vertices get room for 128.
    if (g_distances.size() < count) g_distances.resize((size_t{count} + 63) / 64 * 64);
    // Just the first plane row is used, giving one distance per vertex.
    cb.GrFvfPlaneDistances(g_distances.data(), bytes, fvf, count, rows[0]);
    g_keys.resize(triangles);
    Dx9TriangleKeys(g_sorted.data(), triangles, g_distances.data(), count, draw->materialFlags, g_keys.data());
    Dx9SortTriangles(g_sorted.data(), g_keys.data(), triangles);
    return g_sorted.data();
}

}  // namespace

void Dx9TriangleKeys(const uint16_t* indices, uint32_t triangles, const float* distances, uint32_t vertexCount,
                     uint32_t drawFlags, float* keys) {
    // An index past the list reads distance 0 rather than beyond it.
    auto at = [&](uint16_t i) { return i < vertexCount ? distances[i] : 0.0f; };
    for (uint32_t t = 0; t < triangles; ++t) {
        const float a = at(indices[3 * t]), b = at(indices[3 * t + 1]), c = at(indices[3 * t + 2]);
        // For corner distances 1, 5 and 3 the key is 1 with flag 0x20000, 9 with 0x40000 and 5
        // otherwise. The sum orders triangles as their average would, without the division.
        float k = (drawFlags & 0x20000) ? std::min({a, b, c}) : (drawFlags & 0x40000) ? a + b + c : std::max({a, b, c});
        // A NaN would break the ordering that the sort relies on, so such a triangle gets the
        // lowest key and is drawn last.
        keys[t] = std::isnan(k) ? -INFINITY : k;
    }
}

// Orders triangles by descending key, so the greatest distance is drawn first. Each triangle moves
// as a unit with its three indices in their old order, which keeps its winding.
void Dx9SortTriangles(uint16_t* indices, const float* keys, uint32_t triangles) {
    struct Tri {
        float key;
        uint16_t i[3];
    };
    std::vector<Tri> tris(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        // Repeated here because the keys may come from a caller other than Dx9TriangleKeys, and
        // std::sort has undefined behaviour when comparisons are inconsistent.
        tris[t].key = std::isnan(keys[t]) ? -INFINITY : keys[t];
        memcpy(tris[t].i, indices + 3 * t, sizeof tris[t].i);
    }
    std::sort(tris.begin(), tris.end(), [](const Tri& x, const Tri& y) {
        if (x.key != y.key) return x.key > y.key;
        // std::sort is not stable; breaking ties by the indices keeps triangles of equal depth in
        // the same order from frame to frame.
        return std::lexicographical_compare(x.i, x.i + 3, y.i, y.i + 3);
    });
    for (uint32_t t = 0; t < triangles; ++t) memcpy(indices + 3 * t, tris[t].i, sizeof tris[t].i);
}

uint32_t Dx9HighestMatrixIndex(const uint8_t* vertices, uint32_t fvf, uint32_t count) {
    if (!(fvf & GrFvfMatrixIndex) || !vertices) return 0;
    const uint32_t stride = GrFvfGetSize(fvf);
    // The matrix index follows the position, which is three floats or 12 bytes. One byte is read
    // per vertex.
    const uint32_t at = (fvf & GrFvfPosition) ? 12 : 0;
    uint32_t highest = 0;
    for (uint32_t v = 0; v < count; ++v) highest = std::max<uint32_t>(highest, vertices[size_t{v} * stride + at]);
    return highest;
}

namespace {

// The back end's vertex code and stride for a GrFvf.
uint32_t CodeOf(const Dx9Device* dev, uint32_t fvf) {
    // Code and stride must come from the same source, the variant or the common path, or the
    // buffer layout would not match the vertex format it is bound with.
    return dev->variant ? dev->variant->vertexCode(fvf) : Dx9VertexCode(fvf);
}
uint32_t StrideOf(const Dx9Device* dev, uint32_t code, uint32_t fvf) {
    return dev->variant ? dev->variant->vertexStride(code) : GrFvfGetSize(fvf);
}

}  // namespace

// Nothing is cached here: count, format and content are asked of the engine for each draw. If a
// callback is missing or no vertex buffer is available, `vertices` stays null and the record is
// not drawn.
void Dx9FillDynaset(Dx9Device* dev, const DdiDrawPartCmd* draw, Dx9FillOut* out) {
    const DdiCallbacks& cb = Dx9Callbacks();
    *out = Dx9FillOut{};
    if (!cb.DdiDynasetFvf || !cb.DdiDynasetVertexCount || !cb.DdiDynasetIndexCount || !cb.DdiDynasetFill) return;
    const uint32_t id = draw->geometryId;
    const uint32_t fvf = cb.DdiDynasetFvf(id);
    const uint32_t vertexCount = cb.DdiDynasetVertexCount(id);
    out->vertexCount = vertexCount;
    const uint32_t code = CodeOf(dev, fvf);
    out->key = code;
    out->vertices = Dx9BufferAllocVertices(dev, code, StrideOf(dev, code, fvf), vertexCount, true);
    if (!out->vertices) return;
    void* vertexData = Dx9BufferLock(dev, out->vertices);
    const GrMatrix* palette = PartMatrices(draw);
    const uint32_t indexCount = cb.DdiDynasetIndexCount(id);
    void* indexData = nullptr;
    if (indexCount) {
        out->indices = Dx9BufferAllocIndices(dev, indexCount, true);
        if (out->indices) indexData = Dx9BufferLock(dev, out->indices);
    }
    // The filler writes both buffers in one call, so it runs just when each buffer it needs is
    // locked. A dynaset with no indices needs the vertex lock alone.
    if (vertexData && (!indexCount || indexData)) {
        uint32_t transformed = 0;
        // An exception from the engine's filler is stopped here, so both buffers are still
        // unlocked below.
        try {
            cb.DdiDynasetFill(vertexCount, vertexData, fvf, indexCount, static_cast<uint16_t*>(indexData), id,
                              draw->viewId, palette, &transformed, draw->materialFlags);
        } catch (...) {
            ReportException("dynamic", "dynaset", "vertices", vertexData, out->vertices->length);
        }
        // The filler itself reports whether it applied the palette; if so, the draw uses an
        // identity world matrix.
        out->pretransformed = transformed != 0;
    }
    if (indexData) Dx9BufferUnlock(out->indices);
    if (vertexData) Dx9BufferUnlock(out->vertices);
}

namespace {

struct VertexBuild {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    uint32_t source = 0;
    uint32_t target = 0;
    bool cpuSkin = false;
};

// Chooses the target format from the source format, the material and the device, and decides
// whether the CPU has to apply the bones.
VertexBuild PlanVertices(const Dx9Device* dev, uint32_t materialFlags, uint32_t verticesId) {
    VertexBuild b;
    Dx9Callbacks().DdiGetGeosetVertices(verticesId, &b.count, &b.bytes, &b.source);
    const uint32_t s = b.source;
    uint32_t t = s;
    // A lit material needs normals, unless the vertices bring their own diffuse colour and are
    // drawn unlit.
    if ((materialFlags & 0x80000) && !(s & GrFvfDiffuse)) t |= GrFvfNormal;
    if (materialFlags & 0x100000) t |= GrFvfNormal;
    constexpr uint32_t kFrame = GrFvfNormal | GrFvfTangent | GrFvfBinormal;
    if (dev->variant)
        t &= ~uint32_t{GrFvfTangent | GrFvfBinormal | GrFvfPackedFrame};
    else if ((materialFlags & 0x200000) && (!(s & GrFvfPackedFrame) || (s & kFrame) == kFrame))
        t = (t & ~kFrame) | GrFvfPackedFrame;
    // Every vertex counts: a list whose largest index sits before its last vertex
    // would otherwise pass the bone limit and read past the shader's bones.
    const uint32_t highest = b.count ? Dx9HighestMatrixIndex(b.bytes, s, b.count) : 0;
    // Indices count from 0, so with room for 60 matrices, index 59 still fits and index 60 sends
    // the list to the CPU. Dropping the matrix index from the target tells the later steps that
    // bones are no longer needed.
    if ((t & GrFvfMatrixIndex) && ((dev->adapter.compat & DxCompatCpuSkinning) || highest >= dev->skinningMatrices)) {
        t &= ~uint32_t{GrFvfMatrixIndex};
        b.cpuSkin = true;
    }
    ED_ASSERT(!(s & GrFvfMatrixIndex) || (t & GrFvfMatrixIndex) || b.cpuSkin);
    b.target = t;
    return b;
}

}  // namespace

// Each half, vertices and indices, is taken from its cache or rebuilt on its own, so one vertex
// list can serve several index lists.
void Dx9FillGeoset(Dx9Device* dev, uint32_t materialFlags, const DdiDrawPartCmd* draw, Dx9FillOut* out) {
    const DdiCallbacks& cb = Dx9Callbacks();
    *out = Dx9FillOut{};
    if (!cb.DdiGetGeosetIndices || !cb.DdiGetGeosetVertices || !cb.DdiConvertFvf) return;
    Dx9BufferManager* m = Dx9Buffers(dev);
    const uint32_t listId = draw->geometryId, verticesId = draw->verticesId;
    // Both caches grow before references into them are taken below, since a resize would leave
    // those dangling.
    if (m->indexCache.size() <= listId) m->indexCache.resize(size_t{listId} + 1);
    if (m->vertexCache.size() <= verticesId) m->vertexCache.resize(size_t{verticesId} + 1);
    const uint32_t drawFlags = draw->materialFlags;
    const bool sorted = (drawFlags & kSortFlags) != 0;

    bool rebuildVertices = true, rebuildIndices = true;
    Dx9GeosetVertexEntry& ve = m->vertexCache[verticesId];
    if (ve.alloc) {
        ED_ASSERT(ve.alloc->magic == Dx9AllocLive && ve.code != 0);
        // An allocation without an owner has lost its buffer. It is freed through the deferred
        // path and its entry cleared, so the list is rebuilt here.
        if (ve.alloc->owner) {
            out->vertices = ve.alloc;
            out->pretransformed = ve.pretransformed;
            out->key = ve.code;
            rebuildVertices = false;
        } else {
            Dx9BufferFreeDeferred(dev, ve.alloc);
            ve = {};
        }
    }
    Dx9GeosetIndexEntry& ie = m->indexCache[listId];
    if (ie.alloc) {
        ED_ASSERT(ie.alloc->magic == Dx9AllocLive && ie.alloc->code == 0);
        // A sorted draw cannot use a stored order, because the order depends on the view. It also
        // discards the stored list, so the next unsorted draw rebuilds it.
        if (!ie.alloc->owner || sorted) {
            Dx9BufferFreeDeferred(dev, ie.alloc);
            ie = {};
        } else {
            out->indices = ie.alloc;
            out->vertexCount = ie.vertexCount;
            rebuildIndices = false;
        }
    }
    if (!rebuildVertices && !rebuildIndices) return;

    uint32_t indexCount = 0, listVertexCount = 0;
    const uint16_t* indices = nullptr;
    cb.DdiGetGeosetIndices(listId, &indexCount, &indices, &listVertexCount);
    out->vertexCount = listVertexCount;

    if (rebuildVertices) {
        const VertexBuild b = PlanVertices(dev, materialFlags, verticesId);
        const uint32_t code = CodeOf(dev, b.target);
        // CPU skinning is paid per draw, so it stops at the vertex count given with the index
        // list: 200 of a shared 1000, for example. A static buffer takes the whole list, as other
        // index lists may use the rest.
        const uint32_t count = b.cpuSkin ? std::min(listVertexCount, b.count) : b.count;
        out->key = code;
        // The source had bone indices and the target does not, so the conversion applies the
        // bones.
        out->pretransformed = (b.source & GrFvfMatrixIndex) && !(b.target & GrFvfMatrixIndex);
        out->vertices = Dx9BufferAllocVertices(dev, code, StrideOf(dev, code, b.target), count, b.cpuSkin);
        if (out->vertices) {
            bool converted = false;
            if (void* data = Dx9BufferLock(dev, out->vertices)) {
                try {
                    cb.DdiConvertFvf(data, b.target, b.bytes, b.source, count,
                                     b.cpuSkin ? PartMatrices(draw) : nullptr);
                    converted = true;
                } catch (...) {
                    ReportException(b.cpuSkin ? "dynamic" : "static", "geoset", "vertices", data,
                                    out->vertices->length);
                }
                Dx9BufferUnlock(out->vertices);
            }
            // Just a complete, pose-independent conversion is stored and reported as resident.
            // After a failed lock or an exception the entry stays empty and the next draw tries
            // again.
            if (!b.cpuSkin && converted) {
                if (cb.DdiMarkResident) cb.DdiMarkResident(dev->index, kIdVertexList, verticesId);
                m->vertexCache[verticesId] = {out->vertices, code, out->pretransformed};
            }
        }
    }
    if (rebuildIndices && indexCount && indices) {
        const uint16_t* source = sorted ? SortedIndices(draw, indices, indexCount) : indices;
        out->indices = Dx9BufferAllocIndices(dev, indexCount, sorted);
        if (out->indices) {
            bool copied = false;
            if (void* data = Dx9BufferLock(dev, out->indices)) {
                try {
                    memcpy(data, source, size_t{indexCount} * 2);
                    copied = true;
                } catch (...) {
                    ReportException(sorted ? "dynamic" : "static", "geoset", "indices", data, out->indices->length);
                }
                Dx9BufferUnlock(out->indices);
            }
            if (!sorted && copied) {
                if (cb.DdiMarkResident) cb.DdiMarkResident(dev->index, kIdIndexList, listId);
                // The vertex count is stored with the list because a full cache hit returns before
                // asking the engine for it.
                m->indexCache[listId] = {out->indices, listVertexCount};
            }
        }
    }
    // Counts the vertices of the buffer in use, as its length divided by its stride. Fills served
    // wholly from the cache returned earlier and are not counted.
    if (out->vertices && cb.GrPerfAddCounter)
        cb.GrPerfAddCounter(out->pretransformed ? kPerfPretransformed : kPerfStatic,
                            out->vertices->length / out->vertices->stride);
}
