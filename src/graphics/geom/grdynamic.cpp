/*
 * Stores geometry that its owner rewrites and hands it to the renderer on request. Owners reach a
 * dynaset through its handle, size and fill its arrays between lock and unlock calls, and supply
 * the bound when they unlock the vertices. The Ddi functions start from an id instead: they report
 * format and counts, then DdiDynasetFill passes the caller's buffers to the object's
 * OutputVertices. A fill must ask for exactly the counts reported, so no resize may come between
 * the two. Matrix numbers are kept per group, with matrixLimit one above the highest.
 */
#include "graphics/geom/grdynamic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/time/prop.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/view/grview.h"

namespace {

constexpr uint32_t kDynasetKey = HandleKey("grgm");
constexpr float kLimit = 1000000.0f;

class CGrDynaset : public CGrDynamic {
public:
    explicit CGrDynaset(uint32_t format) : CGrDynamic(0u), format(format), vertexSize(GrFvfGetSize(format)) {}

    uint32_t Fvf() const override { return format; }
    uint32_t IndexCount() const override { return indices.Count(); }
    uint32_t VertexCount() const override { return vertexCount; }
    // Copies the stored bytes unchanged and ignores both matrix arguments, so transformed is set
    // to 0. Lock flags are not tested here.
    void OutputVertices(uint32_t count, void* out, uint32_t fmt, uint32_t indexCount, uint16_t* indexOut,
                        const GrMatrix*, const GrMatrix*, uint32_t* transformed, uint32_t) override {
        ED_ASSERT(fmt == format && indexCount == indices.Count() && count == vertexCount);
        if (count) std::memcpy(out, vertices.Data(), size_t{count} * vertexSize);
        *transformed = 0;
        if (indexCount) std::memcpy(indexOut, indices.Data(), sizeof(uint16_t) * indexCount);
    }

    TArray<uint16_t> indices{128};
    TArray<uint8_t> vertices{256};
    // The flags only enforce pairing: a second lock, or an unlock without a lock, asserts.
    // Vertices and indices lock independently.
    bool indexLock = false;
    bool vertexLock = false;
    // Held separately because the vertices array counts bytes, not vertices.
    uint32_t vertexCount = 0;
    uint32_t format;
    uint32_t vertexSize;
};

// Every CGrDynamic carries the same id type, so the type does not tell a dynaset from its
// siblings; pass only handles from GrDynasetCreate.
CGrDynaset* Dynaset(HGrDynaset handle) {
    auto* d = GrIdFromHandleAs<CGrDynaset>(GrIdTypeDynaset, handle);
    ED_ASSERT(d != nullptr);
    return d;
}

// Resizes to n elements, keeping the bytes already there.
template <class T>
T* LockRange(TArray<T>* array, uint32_t n) {
    if (n > array->Count()) array->SetCount(n, false);
    else array->Truncate(n);
    // Use the pointer only until the next resize, which may move the storage.
    return array->Data();
}

}  // namespace

CGrDynamic::CGrDynamic(uint32_t matrixNumber) : GrIdObject(GrIdTypeDynaset) {
    matrixCounts.Add(1);
    matrixNumbers.Add(matrixNumber);
    matrixLimit = matrixNumber + 1;
}

// Zero groups become one, and null counts mean one matrix per group.
CGrDynamic::CGrDynamic(uint32_t groups, const uint8_t* counts, uint32_t numberCount, const uint32_t* numbers)
    : GrIdObject(GrIdTypeDynaset) {
    groupCount = groups ? groups : 1;
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint8_t m = counts ? counts[g] : 1;
        ED_ASSERT(m != 0);
        matrixCounts.Add(m);
    }
    // At least one number per group is stored, so a non-null numbers array must hold that many.
    // Three groups with null numbers give 0, 0, 0 and a matrixLimit of 1.
    numberCount = std::max(numberCount, groupCount);
    matrixLimit = 0;
    for (uint32_t i = 0; i < numberCount; ++i) {
        const uint32_t n = numbers ? numbers[i] : 0;
        matrixNumbers.Add(n);
        matrixLimit = std::max(matrixLimit, n + 1);
    }
    const Vec3 origin{0, 0, 0};
    // A box of one point at the origin has zero extents and radius, the same values as the empty
    // bound.
    GrBoundFromBox(&bound, &origin, &origin);
}

// The counts are copied and widened, but numbers points into the object's own array and must not
// outlive it or a change to it.
void GrDynamicGetPartTables(const CGrDynamic* dynamic, TArray<uint32_t>* counts, const uint32_t** numbers) {
    counts->Truncate(0);
    for (uint8_t m : dynamic->matrixCounts) counts->Add(m);
    *numbers = dynamic->matrixNumbers.Data();
}

// The bounds array needs room for groupCount entries.
void GrDynamicWriteGroupBounds(const CGrDynamic* dynamic, GrBound* bounds) {
    for (uint32_t g = 0; g < dynamic->groupCount; ++g) bounds[g] = dynamic->bound;
}

CGrDynamic* GrDynamicFromHandle(Handle handle) {
    auto* d = GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, handle);
    ED_ASSERT(d != nullptr);
    return d;
}

HGrDynaset GrDynasetCreate(uint32_t format, uint32_t matrixNumber) {
    PROP_ASSERT_INTERACTIVE();
    auto* d = new CGrDynaset(format);
    // The constructor already stored matrix 0, so only another number needs writing. The limit
    // must follow it: number 5 gives limit 6.
    if (matrixNumber) {
        d->matrixNumbers[0] = matrixNumber;
        d->matrixLimit = matrixNumber + 1;
    }
    return HandleCreate(d, "HGrDynaset", kDynasetKey, nullptr, nullptr);
}

void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CGrDynaset* d = Dynaset(dynaset);
    ED_ASSERT(!d->vertexLock);
    d->vertexLock = true;
    // The count changes together with the byte array, so the size copied by OutputVertices stays
    // within it.
    d->vertexCount = vertexCount;
    return LockRange(&d->vertices, vertexCount * d->vertexSize);
}

// The box is taken from the caller; the vertices are not scanned, so min and max must enclose
// them.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3* min, const Vec3* max) {
    CGrDynaset* d = Dynaset(dynaset);
    ED_ASSERT(d->vertexLock);
    d->vertexLock = false;
    const float lo[3] = {min->x, min->y, min->z};
    const float hi[3] = {max->x, max->y, max->z};
    bool sane = true;
    // A not-a-number maximum empties the bound as well: it would reach culling otherwise.
    for (int a = 0; a < 3; ++a) sane = sane && lo[a] >= -kLimit && hi[a] <= kLimit;
    // The range test comes first because GrBoundFromBox asserts on a not-a-number radius.
    if (sane) GrBoundFromBox(&d->bound, min, max);
    else GrBoundClear(&d->bound);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CGrDynaset* d = Dynaset(dynaset);
    ED_ASSERT(!d->indexLock);
    d->indexLock = true;
    return LockRange(&d->indices, indexCount);
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CGrDynaset* d = Dynaset(dynaset);
    ED_ASSERT(d->indexLock);
    d->indexLock = false;
}

// Replaces the indices in one call, without taking or testing the index lock.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices) {
    CGrDynaset* d = Dynaset(dynaset);
    if (indexCount == 0) {
        TArray<uint16_t> freed{128};
        // The local array takes over the old storage and releases it on return.
        d->indices.Swap(freed);
        return;
    }
    // The source must not lie in this dynaset's own index array, since resizing may move it before
    // the copy.
    std::memcpy(LockRange(&d->indices, indexCount), indices, sizeof(uint16_t) * indexCount);
}

// These three use the looked-up object directly, so the id must belong to a live dynamic object.
uint32_t DdiDynasetFvf(uint32_t id) { return GrIdFromIdAs<CGrDynamic>(GrIdTypeDynaset, id)->Fvf(); }
uint32_t DdiDynasetIndexCount(uint32_t id) { return GrIdFromIdAs<CGrDynamic>(GrIdTypeDynaset, id)->IndexCount(); }
uint32_t DdiDynasetVertexCount(uint32_t id) { return GrIdFromIdAs<CGrDynamic>(GrIdTypeDynaset, id)->VertexCount(); }

void DdiDynasetFill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount, uint16_t* indices,
                    uint32_t id, uint32_t viewId, const GrMatrix* matrices, uint32_t* transformed,
                    uint32_t drawFlags) {
    CGrDynamic* d = GrIdFromIdAs<CGrDynamic>(GrIdTypeDynaset, id);
    const auto* view = GrIdFromIdAs<GrViewRecord>(GrIdTypeView, viewId);
    // The view's matrices come from its record and the model's from the caller. Both are passed on
    // for subclasses that transform; a plain dynaset ignores them.
    d->OutputVertices(vertexCount, vertices, format, indexCount, indices, GrViewGetMatrix(view), matrices,
                      transformed, drawFlags);
}
