// Model setters: colours, enable words, materials, geometry, constants, transforms,
// layer, view and light zone.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>

// A run of bone steps has a second form where the compiler can target AVX2.
#include "base/core/cpufeat.h"
#include "base/core/vecshuffle.h"
#if CPU_FEATURES_KNOWN
#define GR_WIDE_STEPS 1
#endif

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/id/gridsets.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/view/grview.h"
#include "graphics/xform/grtrans.h"
#include "graphics/xform/grtrans_ops.h"

namespace {

constexpr uint32_t kReportLimit = 8;
constexpr float kTranslationLimit = 1000000.0f;

uint32_t g_badTransforms = 0;
TArray<GrMatrix> g_savedSlots{4};

GrModelPart& Part(GrModel* m, uint32_t part) {
    ED_ASSERT(part < m->parts.Count());
    return m->parts[part];
}

float RowLengthSquared(const GrMatrix& m, int r) {
    return m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
}

using GrSetLanes = float __attribute__((vector_size(16)));
using GrSetMask = int32_t __attribute__((vector_size(16)));

// An infinite row length, a NaN one past the first row or a translation not under the
// limit (NaN included: it would reach bounds and culling) refuses a transform. Checked
// on all rows at once, with one branch.
[[gnu::noinline]] bool RefusedRows(GrSetLanes r0, GrSetLanes r1, GrSetLanes r2) {
    // Columns by shuffles (lane k of each holds row k's element; lane 3 a zero).
    const GrSetLanes zero = {0, 0, 0, 0};
    const GrSetLanes lo01 = __builtin_shuffle(r0, r1, GrSetMask{0, 4, 1, 5});
    const GrSetLanes hi01 = __builtin_shuffle(r0, r1, GrSetMask{2, 6, 3, 7});
    const GrSetLanes lo2 = __builtin_shuffle(r2, zero, GrSetMask{0, 4, 1, 5});
    const GrSetLanes hi2 = __builtin_shuffle(r2, zero, GrSetMask{2, 6, 3, 7});
    const GrSetLanes x = __builtin_shuffle(lo01, lo2, GrSetMask{0, 1, 4, 5});
    const GrSetLanes y = __builtin_shuffle(lo01, lo2, GrSetMask{2, 3, 6, 7});
    const GrSetLanes z = __builtin_shuffle(hi01, hi2, GrSetMask{0, 1, 4, 5});
    const GrSetLanes t = __builtin_shuffle(hi01, hi2, GrSetMask{2, 3, 6, 7});
    const GrSetLanes lengths = x * x + y * y + z * z;
    const float inf = std::numeric_limits<float>::infinity();
    const GrSetLanes infs = {inf, inf, inf, inf};
    const GrSetLanes limit = {kTranslationLimit, kTranslationLimit, kTranslationLimit, kTranslationLimit};
    const GrSetMask first = {-1, 0, 0, 0};
    // Lane 3 holds zeros, which pass every test.
    const GrSetMask ok = ((lengths < infs) | ((lengths != infs) & first)) & (t < limit) & (-t < limit);
    // Every lane is a whole mask, so its sign bit tells it.
    return _mm_movemask_ps(reinterpret_cast<__m128>(ok)) != 0xF;
}

// Every posed bone passes here. Rows whose elements are all under 1e18 in size (NaN is
// not) have row lengths far inside the float range, so with the translation under the
// limit they pass the full test; the rest take it.
[[gnu::always_inline]] inline bool Refused(GrSetLanes r0, GrSetLanes r1, GrSetLanes r2) {
    constexpr float kElementBound = 1e18f;
    const GrSetLanes bound = {kElementBound, kElementBound, kElementBound, kTranslationLimit};
    const GrSetMask magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    const auto size = [&](GrSetLanes r) __attribute__((always_inline)) {
        return reinterpret_cast<GrSetLanes>(reinterpret_cast<GrSetMask>(r) & magnitude);
    };
    const GrSetMask inside = (size(r0) < bound) & (size(r1) < bound) & (size(r2) < bound);
    if (_mm_movemask_ps(reinterpret_cast<__m128>(inside)) == 0xF) [[likely]] return false;
    return RefusedRows(r0, r1, r2);
}

// After new geometry: the combiner made again over it, the slot transforms kept.
void GeometryChanged(GrModel* m) {
    g_savedSlots.Truncate(0);
    for (uint32_t s = 0; s < m->slotMap.Count(); ++s) g_savedSlots.Add(m->matrices[m->slotMap[s]]);
    GrModelBuildCombiner(m);
    const uint32_t kept = std::min(g_savedSlots.Count(), m->slotMap.Count());
    for (uint32_t s = 0; s < kept; ++s) m->matrices[m->slotMap[s]] = g_savedSlots[s];
    m->dirty = 1;
    ++m->edits;
    GrIdRelease(GrIdTypeModel, m->Id());
}

void SetGeometry(GrModel* m, uint32_t first, uint32_t count, const HGrGeoset* geometry) {
    ED_ASSERT(!GrModelIsQueued(m));
    for (uint32_t i = 0; i < count; ++i) {
        GrModelPart& p = Part(m, first + i);
        GrModelPartDropGeometry(&p);
        GrModelPartTakeGeometry(&p, geometry[i]);
    }
    GeometryChanged(m);
}

void SetZone(uint32_t count, const HGrModel* models, GrLightZone* zone) {
    for (uint32_t i = 0; i < count; ++i) {
        GrModel* m = GrModelFromHandle(models[i]);
        ED_ASSERT(!GrModelIsQueued(m));
        if (zone) GrLightZoneAddRef(zone);
        if (m->lightZone) GrLightZoneRelease(m->lightZone);
        m->lightZone = zone;
        ++m->edits;
    }
}

void CaptureView(GrModel* m, GrViewRecord* view) {
    ED_ASSERT(!GrModelIsQueued(m));
    if (view) view->AddRef();
    if (m->view) GrViewRelease(m->view);
    m->view = view;
}

}  // namespace

void GrModelResetBadTransformReports() { g_badTransforms = 0; }

void GrModelSetColor(HGrModel model, uint32_t part, const uint32_t* color) {
    GrModel* m = GrModelFromHandle(model);
    Part(m, part).color = *color;
    ++m->edits;
}

void GrModelSetColorAll(HGrModel model, const uint32_t* color) {
    GrModel* m = GrModelFromHandle(model);
    for (GrModelPart& p : m->parts) p.color = *color;
    ++m->edits;
}

void GrModelSetAlphaAll(HGrModel model, uint32_t alpha) {
    for (GrModelPart& p : GrModelFromHandle(model)->parts) p.color = (p.color & 0x00FFFFFF) | (alpha << 24);
}

void GrModelSetPartEnabled(HGrModel model, uint32_t part, uint32_t enabled) {
    Part(GrModelFromHandle(model), part).enabled = enabled;
}

void GrModelSetEnabledAll(HGrModel model, uint32_t enabled) {
    for (GrModelPart& p : GrModelFromHandle(model)->parts) p.enabled = enabled;
}

void GrModelSetMaterial(HGrModel model, uint32_t part, HGrMaterial material) {
    GrModel* m = GrModelFromHandle(model);
    GrModelPart& p = Part(m, part);
    ED_ASSERT(!GrModelIsQueued(m));
    const GrModelMaterialOps* ops = GrModelMaterialOpsGet();
    RefObject* mat = ops->resolve(material);
    ED_ASSERT(mat != nullptr);
    mat->AddRef();
    p.material->Release();
    p.material = mat;
    GrModelPartReadMaterial(&p);
    const uint32_t t = ops->getTexTransformCount(mat);
    GrModelGrowMatrices(&m->texTransforms, t);
    GrModelGrowMatrices(&m->bumpMatrices, t);
    ++m->edits;
    GrIdRelease(GrIdTypeModel, m->Id());
}

void GrModelSetMaterialAll(HGrModel model, HGrMaterial material) {
    for (uint32_t i = GrModelFromHandle(model)->parts.Count(); i-- > 0;) GrModelSetMaterial(model, i, material);
}

void GrModelSetGeoset(HGrModel model, uint32_t part, HGrGeoset geometry) {
    SetGeometry(GrModelFromHandle(model), part, 1, &geometry);
}

bool GrModelRefill(HGrModel model, uint32_t vertexCount, uint32_t format, const void* vertices, uint32_t indexCount,
                   const uint16_t* indices, HGrMaterial material) {
    GrModel* m = GrModelFromHandle(model);
    if (m->parts.Count() != 1) return false;
    GrModelPart& p = m->parts[0];
    if (!p.geoset || p.material != GrModelMaterialOpsGet()->resolve(material)) return false;
    ED_ASSERT(!GrModelIsQueued(m));
    // The part holds its geoset twice and is then its only holder: the block is refilled
    // where it is.
    if (!GrGeosetRefill(p.geoset, 2, vertexCount, format, vertices, indexCount, indices)) {
        GrGeoset* made = GrGeosetNew(vertexCount, format, const_cast<void*>(vertices), indexCount,
                                     const_cast<uint16_t*>(indices), 0);
        GrModelPartDropGeometry(&p);
        GrModelPartTakeGeoset(&p, made);
        GrGeosetRelease(made);
    }
    // The counts queueing would read from the geoset, known here: its draw need not reach it.
    p.triangles = indexCount / 3;
    p.vertices = vertexCount;
    p.countsEpoch = GrGeosetCountsEpoch();
    GeometryChanged(m);
    GrModelSettle(m);
    return true;
}

void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometry) {
    GrModel* m = GrModelFromHandle(model);
    ED_ASSERT(count >= 1 && count <= m->parts.Count() && geometry);
    SetGeometry(m, 0, count, geometry);
}

void GrModelSetPartConstant(HGrModel model, uint32_t part, uint32_t key, const float value[4]) {
    GrModel* m = GrModelFromHandle(model);
    ++m->edits;
    TArray<GrModelConstant>& c = Part(m, part).constants;
    uint32_t lo = 0, hi = c.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (c[mid].key < key) lo = mid + 1;
        else hi = mid;
    }
    if (lo < c.Count() && c[lo].key == key) {
        std::memcpy(c[lo].value, value, sizeof c[lo].value);
        return;
    }
    GrModelConstant entry{key, {value[0], value[1], value[2], value[3]}};
    c.Add(entry);
    c.MoveElements(lo + 1, lo, c.Count() - 1 - lo);
    c[lo] = entry;
}

void GrModelStoreTransform(GrModel* m, uint32_t slot) { GrModelStoreMatrix(m, slot, GrTransGetTop(GrTransWorld)); }

namespace {

// Kept out of line, so every posed bone's store saves no registers for the report.
[[gnu::noinline, gnu::cold]] void GrSetStoreRefused(GrModel* m, uint32_t slot, const GrMatrix& t, GrMatrix& out) {
    if (g_badTransforms++ < kReportLimit) {
        float lengths[3];
        for (int r = 0; r < 3; ++r) lengths[r] = RowLengthSquared(t, r);
        LogPrintfA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", slot, m->debugId,
                   double{lengths[0]}, double{lengths[1]}, double{lengths[2]});
        for (int r = 0; r < 3; ++r)
            LogPrintfA(2, "(%f, %f, %f, %f)", double{t.m[r][0]}, double{t.m[r][1]}, double{t.m[r][2]},
                       double{t.m[r][3]});
    }
    GrMatrixIdentity(&out);
}

// The store of rows already in registers (t holds the same rows, for the report).
[[gnu::always_inline]] inline void GrSetStoreRows(GrModel* m, uint32_t slot, const GrMatrix& t, GrSetLanes r0,
                                                  GrSetLanes r1, GrSetLanes r2, uint32_t flags) {
    ED_ASSERT(!(flags & GrMatrixNoTranspose));
    ED_ASSERT(slot < m->slotMap.Count());
    GrMatrix& out = m->matrices[m->slotMap[slot]];
    if (Refused(r0, r1, r2)) [[unlikely]] {
        GrSetStoreRefused(m, slot, t, out);
    } else {
        std::memcpy(out.m[0], &r0, 16);
        std::memcpy(out.m[1], &r1, 16);
        std::memcpy(out.m[2], &r2, 16);
        out.flags = flags;
    }
    m->dirty = 1;
}

}  // namespace

void GrModelStoreMatrix(GrModel* m, uint32_t slot, const GrMatrix* top) {
    const GrMatrix& t = *top;
    // The rows are loaded once, for the checks and the store.
    GrSetLanes r0, r1, r2;
    std::memcpy(&r0, t.m[0], 16);
    std::memcpy(&r1, t.m[1], 16);
    std::memcpy(&r2, t.m[2], 16);
    GrSetStoreRows(m, slot, t, r0, r1, r2, t.flags);
}

// Every bone that turns and owns a slot comes here: the product goes to the stack
// and, from the same registers, to the slot.
void GrModelStoreBoneStep(GrModel* m, uint32_t slot, uint32_t levels, const float rows[3][4]) {
    GrMatrixRowLanes v;
    const GrMatrix* top = GrTransBoneStepOn(g_grTransStacks[GrTransWorld], levels, rows, v);
    GrSetStoreRows(m, slot, *top, v.r0, v.r1, v.r2, top->flags);
}

namespace {

// The model's slot tables are read once for the run: the stores between its bones
// would otherwise have them read again for each.
[[gnu::always_inline]] inline void GrSetBoneSteps(GrModel* m, uint32_t slot, uint32_t count, const uint8_t* levels,
                                                  const float (*rows)[4], size_t stride) {
    ED_ASSERT(slot + count <= m->slotMap.Count());
    const uint32_t* map = m->slotMap.Data() + slot;
    GrMatrix* matrices = m->matrices.Data();
    const uint32_t matrixCount = m->matrices.Count();
    GrTransBoneStepsOn(g_grTransStacks[GrTransWorld], count, levels, reinterpret_cast<const uint8_t*>(rows), stride,
                       [&](uint32_t i, const GrMatrix& top, const GrMatrixRowLanes& v, uint32_t flags)
                           __attribute__((always_inline)) {
                               ED_ASSERT(!(flags & GrMatrixNoTranspose));
                               ED_ASSERT(map[i] < matrixCount);
                               GrMatrix& out = matrices[map[i]];
                               if (Refused(v.r0, v.r1, v.r2)) [[unlikely]] {
                                   GrSetStoreRefused(m, slot + i, top, out);
                               } else {
                                   std::memcpy(out.m[0], &v.r0, 16);
                                   std::memcpy(out.m[1], &v.r1, 16);
                                   std::memcpy(out.m[2], &v.r2, 16);
                                   out.flags = flags;
                               }
                           });
    if (count) m->dirty = 1;
}

void GrSetBoneStepsBase(GrModel* m, uint32_t slot, uint32_t count, const uint8_t* levels, const float (*rows)[4],
                        size_t stride) {
    GrSetBoneSteps(m, slot, count, levels, rows, stride);
}

#if GR_WIDE_STEPS
// The same operations in the same order with AVX2's three-operand forms, which spare
// most register copies of the product and the checks (no fused multiply-adds: the
// same results to the bit).
__attribute__((target("avx2"))) void GrSetBoneStepsWide(GrModel* m, uint32_t slot, uint32_t count,
                                                        const uint8_t* levels, const float (*rows)[4], size_t stride) {
    GrSetBoneSteps(m, slot, count, levels, rows, stride);
}

bool g_wideSteps = CpuHasAvx2();
#endif

}  // namespace

void GrModelUseWideBoneSteps(bool on) {
#if GR_WIDE_STEPS
    g_wideSteps = on && CpuHasAvx2();
#else
    (void)on;
#endif
}

void GrModelStoreBoneSteps(GrModel* m, uint32_t slot, uint32_t count, const uint8_t* levels, const float (*rows)[4],
                           size_t stride) {
#if GR_WIDE_STEPS
    if (g_wideSteps) {
        GrSetBoneStepsWide(m, slot, count, levels, rows, stride);
        return;
    }
#endif
    GrSetBoneStepsBase(m, slot, count, levels, rows, stride);
}

void GrModelSetTransform(HGrModel model, uint32_t slot) { GrModelStoreTransform(GrModelFromHandle(model), slot); }

void GrModelPushTransform(HGrModel model, uint32_t slot) {
    GrTransPush(GrTransWorld);
    GrModelLoadTransform(model, slot);
}

uint32_t GrModelSlotCount(HGrModel model) { return GrModelFromHandle(model)->slotMap.Count(); }

void GrModelLoadTransform(HGrModel model, uint32_t slot) {
    GrModel* m = GrModelFromHandle(model);
    ED_ASSERT(slot < m->slotMap.Count());
    GrTransLoad(GrTransWorld, &m->matrices[m->slotMap[slot]]);
}

void GrModelResetTransform(GrModel* model, uint32_t slot) {
    ED_ASSERT(slot < model->slotMap.Count());
    GrMatrixIdentity(&model->matrices[model->slotMap[slot]]);
    model->dirty = 1;
}

void GrModelSetTexTransform(HGrModel model, uint32_t index) {
    GrModel* m = GrModelFromHandle(model);
    GrModelGrowMatrices(&m->texTransforms, index + 1);
    m->texTransforms[index] = *GrTransGetTop(GrTransTexture);
    ++m->edits;
}

void GrModelSetBumpMatrix(HGrModel model, uint32_t index) {
    GrModel* m = GrModelFromHandle(model);
    GrModelGrowMatrices(&m->bumpMatrices, index + 1);
    m->bumpMatrices[index] = *GrTransGetTop(GrTransBump);
    ++m->edits;
}

void GrModelSetLayer(HGrModel model, uint32_t layer) {
    ED_ASSERT(layer < 32);
    GrModel* m = GrModelFromHandle(model);
    m->layer = layer;
    ++m->edits;
}

void GrModelSetDebugId(HGrModel model, uint32_t value) {
    GrModel* m = GrModelFromHandle(model);
    m->debugId = value;
    ++m->edits;
}

uint32_t GrModelEdits(HGrModel model) { return GrModelFromHandle(model)->edits; }

bool GrModelHeldAsMade(HGrModel model, uint32_t* edits) {
    GrModel* m = GrModelFromHandle(model);
    *edits = m->edits;
    if (m->RefCount() != 1 || m->cacheCount || GrModelIsQueued(m)) return false;
    // Group matrices as well as slots: the ones drawing reads anyway, and a slot is the
    // identity whenever every matrix is.
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (const GrMatrix& t : m->matrices)
        if (std::memcmp(t.m, kIdentity, sizeof kIdentity) != 0) return false;
    return true;
}

void GrModelCaptureView(HGrModel model) { CaptureView(GrModelFromHandle(model), GrViewGetCurrent()); }

void GrModelCaptureViewMany(uint32_t count, const HGrModel* models) {
    GrViewRecord* view = GrViewGetCurrent();
    for (uint32_t i = 0; i < count; ++i) CaptureView(GrModelFromHandle(models[i]), view);
}

void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    SetZone(count, models, GrLightZoneFromHandle(zone));
}

void GrModelSetCurrentLightZone(uint32_t count, const HGrModel* models) {
    SetZone(count, models, GrLightZoneGetCurrent());
}
