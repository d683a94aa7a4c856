// Model objects: creation, merging, cloning, the render cache pins and destruction.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/geom/grprefetch.h"
#include "graphics/geom/grspare.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/view/grview.h"

namespace {

constexpr uint32_t kKey = HandleKey("grmd");
constexpr uint32_t kBumpUsed = 0x4000;

// Takes over the caller's one reference: the handle is made first and the release follows, so the
// model ends up held by the handle alone and the caller's pointer no longer keeps it alive. Game
// thread only, as the assert demands.
HGrModel MakeHandle(GrModel* model) {
    PROP_ASSERT_INTERACTIVE();
    HGrModel h = HandleCreate(model, "HGrModel", kKey, nullptr, nullptr);
    model->Release();
    return h;
}

// Matrix arrays sized by the parts' materials (construction step 3).
void SizeMatrixArrays(GrModel* m) {
    const GrModelMaterialOps* ops = GrModelMaterialOpsGet();
    uint32_t tex = 0, bump = 0;
    for (const GrModelPart& p : m->parts) {
        const uint32_t t = ops->getTexTransformCount(p.material);
        tex = std::max(tex, t);
        if (p.stagesFlags & kBumpUsed) bump = std::max(bump, t);
    }
    GrModelGrowMatrices(&m->texTransforms, tex);
    GrModelGrowMatrices(&m->bumpMatrices, bump);
}

// texture sets named by the merge code: one per 4-bit group up to the highest set bit
uint32_t CodeGroups(uint32_t code) {
    // With no bit set the search below would never stop at bit 0 and would shift by a wrapped
    // count. Otherwise, code 0x200 has its highest bit at 9, and 9 / 4 + 1 gives 3 groups.
    if (!code) return 0;
    uint32_t high = 31;
    while (!(code & (1u << high))) --high;
    return high / 4 + 1;
}

// Spares: model blocks and the tables of small models (larger ones go back to the heap).
constexpr uint32_t kModelSpares = 256;
constexpr uint32_t kModelSpareBytes = 4096;

// The same arrays as GrModel's, so that storage can change hands without copying. A table added to
// GrModel takes part in the reuse only when it is added here, in Swap, and in both the sum and the
// truncations of KeepTables.
struct ModelTables {
    TArray<GrModelPart> parts;
    TArray<GrModelDynamicPart> dynamicParts;
    TArray<uint32_t> slotMap;
    TArray<GrMatrix> texTransforms{4};
    TArray<GrBound> groupBounds;
    TArray<uint32_t> groupStart;
    TArray<GrMatrix> matrices;
    TArray<GrModelSphere> groupSpheres;
    TArray<uint32_t> combineProgram;
    TArray<GrMatrix> bumpMatrices{4};
    void Swap(GrModel* m) {
        parts.Swap(m->parts);
        dynamicParts.Swap(m->dynamicParts);
        slotMap.Swap(m->slotMap);
        texTransforms.Swap(m->texTransforms);
        groupBounds.Swap(m->groupBounds);
        groupStart.Swap(m->groupStart);
        matrices.Swap(m->matrices);
        groupSpheres.Swap(m->groupSpheres);
        combineProgram.Swap(m->combineProgram);
        bumpMatrices.Swap(m->bumpMatrices);
    }
};

// Allocated once and never deleted, so a model destroyed during process exit still finds the pool
// alive.
GrSpareBlocks& ModelBlocks() {
    static GrSpareBlocks& spares = *new GrSpareBlocks(kModelSpares);
    return spares;
}
GrSpareTables<ModelTables>& ModelSpareTables() {
    static GrSpareTables<ModelTables>& spares = *new GrSpareTables<ModelTables>(kModelSpares);
    return spares;
}

template <class T>
uint64_t CapacityBytes(const TArray<T>& array) {
    return uint64_t{array.Capacity()} * sizeof(T);
}

// Empties the model's tables into the spares when they are small.
void KeepTables(GrModel* m) {
    // Capacity is summed rather than count, because the storage is what would stay in memory: a
    // model that once grew large is measured by that size even when its tables are nearly empty
    // now.
    const uint64_t bytes = CapacityBytes(m->parts) + CapacityBytes(m->dynamicParts) + CapacityBytes(m->slotMap) +
                           CapacityBytes(m->texTransforms) + CapacityBytes(m->groupBounds) +
                           CapacityBytes(m->groupStart) + CapacityBytes(m->matrices) +
                           CapacityBytes(m->groupSpheres) + CapacityBytes(m->combineProgram) +
                           CapacityBytes(m->bumpMatrices);
    // Here the arrays stay in the model, and their own destructors free them.
    if (bytes > kModelSpareBytes || !PropIsInteractive()) return;
    // Parts hold plain pointers to materials and geometry, so their references must be given back
    // before this point; after it nothing remembers them.
    m->parts.Truncate(0);
    m->dynamicParts.Truncate(0);
    m->slotMap.Truncate(0);
    m->texTransforms.Truncate(0);
    m->groupBounds.Truncate(0);
    m->groupStart.Truncate(0);
    m->matrices.Truncate(0);
    m->groupSpheres.Truncate(0);
    m->combineProgram.Truncate(0);
    m->bumpMatrices.Truncate(0);
    ModelSpareTables().Keep(m);
}

// A new model whose tables start from a closed one's storage.
GrModel* NewModel() {
    auto* m = new GrModel;
    // Off the game thread the spares are not touched and the model keeps the empty tables it was
    // constructed with.
    if (PropIsInteractive()) ModelSpareTables().Take(m);
    return m;
}

}  // namespace

void* GrModel::operator new(size_t size) {
    // Without a spare block, or on another thread, the memory comes from RefObject's allocator.
    if (void* block = PropIsInteractive() ? ModelBlocks().Take() : nullptr) return block;
    return RefObject::operator new(size);
}

void GrModel::operator delete(void* block, size_t size) {
    // The destructor is virtual, so size is that of the object really deleted; a block of another
    // size must not enter a pool that hands out GrModel blocks. Blocks the pool does not keep go
    // back through RefObject.
    if (size != sizeof(GrModel) || !PropIsInteractive() || !ModelBlocks().Keep(block))
        RefObject::operator delete(block);
}

void GrModelGrowMatrices(TArray<GrMatrix>* array, uint32_t n) { array->SetCount(n, true); }

// Overwrites the part's pointers without releasing them, so a part that already has geometry must
// go through GrModelPartDropGeometry first. The two references match the two releases there;
// changing one side alone leaks the geoset or frees it early.
void GrModelPartTakeGeoset(GrModelPart* part, GrGeoset* geoset) {
    part->geoset = geoset;
    GrGeosetAddRef(geoset);
    GrGeosetAddRef(geoset);
    part->dynaset = nullptr;
    part->dynasetId = GrIdNone;
    GrGeosetGetIds(geoset, &part->geosetId, &part->verticesId);
    // Epoch 0 means not read yet, so the triangle and vertex counts of an earlier geoset are not
    // taken for this one's.
    part->countsEpoch = 0;
}

void GrModelPartTakeGeometry(GrModelPart* part, Handle geometry) {
    auto* object = HandleGetAs<GrIdObject>(geometry, HandleKey("grgm"));
    ED_ASSERT(object != nullptr);
    if (object->Type() == GrIdTypeGeoset) {
        GrModelPartTakeGeoset(part, GrGeosetFromHandle(geometry));
    } else {
        ED_ASSERT(object->Type() == GrIdTypeDynaset);
        part->dynaset = static_cast<CGrDynamic*>(object);
        // A dynaset is held once, unlike a geoset. Its part has no geoset ids, which is why
        // GrModelGetPartGeometry answers false for it.
        part->dynaset->AddRef();
        part->dynasetId = object->Id();
        part->geoset = nullptr;
        part->geosetId = part->verticesId = GrIdNone;
    }
}

// Clearing both pointers makes a second call harmless. The ids and the material are left as they
// were, so a part that lives on needs new geometry taken afterwards.
void GrModelPartDropGeometry(GrModelPart* part) {
    if (part->dynaset) part->dynaset->Release();
    if (part->geoset) {
        GrGeosetRelease(part->geoset);
        GrGeosetRelease(part->geoset);
    }
    part->dynaset = nullptr;
    part->geoset = nullptr;
}

// The part keeps copies of these values, so they stay as they were read until this is called
// again. The part's material must already be set.
void GrModelPartReadMaterial(GrModelPart* part) {
    GrModelMaterialInfo info;
    GrModelMaterialOpsGet()->getDrawInfo(part->material, &info);
    part->sortOrder = info.sortOrder;
    part->stagesId = info.stagesId;
    part->stagesFlags = info.stagesFlags;
    part->textureListId = info.textureListId;
    part->materialFlags = info.materialFlags;
}

void GrModelPrefetch(HGrModel model, uint32_t step) {
    if (step == 0) {
        // A prefetch does not fault on a bad address, so the handle needs no check yet. Later
        // steps read through it and do check.
        __builtin_prefetch(model);
        return;
    }
    // Repeated at every later step, because the handle may have been closed since the previous
    // one.
    if (!model || model->accessKey != kKey || !model->object) return;
    const auto* m = static_cast<const GrModel*>(model->object);
    if (step == 1) {
        GrPrefetchLines(m, sizeof(GrModel));
    } else if (step == 2) {
        // Reads the table pointers out of the model object, the memory step 1 asked for; taken
        // without that step, this one would itself wait on the misses.
        GrPrefetchLines(m->parts.Data(), sizeof(GrModelPart) * m->parts.Count());
        GrPrefetchLines(m->matrices.Data(), sizeof(GrMatrix) * m->matrices.Count());
        __builtin_prefetch(m->groupStart.Data());
        __builtin_prefetch(m->slotMap.Data());
        __builtin_prefetch(m->combineProgram.Data());
        __builtin_prefetch(m->groupBounds.Data());
        __builtin_prefetch(m->groupSpheres.Data());
        __builtin_prefetch(m->view);
    } else if (!m->parts.Empty() && m->parts[0].geoset) {
        // Steps 3, 4 and 5 become the geoset's steps 0, 1 and 2. A model whose first part is
        // dynamic has nothing to ask for here.
        GrGeosetPrefetch(m->parts[0].geoset, step - 3);
    }
}

GrModel* GrModelFromHandle(HGrModel model) {
    return GrIdFromHandleFast<GrModel>(GrIdTypeModel, model);  // never null
}

namespace {

// A part's material and the fields every new part starts with, after its geometry.
void SetUpPart(GrModel* m, uint32_t i, HGrMaterial material, uint32_t enabled, uint32_t color) {
    GrModelPart& p = m->parts[i];
    p.material = GrModelMaterialOpsGet()->resolve(material);
    ED_ASSERT(p.material != nullptr);
    // Held until the model's destructor releases it. Resolving alone is not relied on to keep the
    // material alive.
    p.material->AddRef();
    p.modelId = m->Id();
    p.index = i;
    // Needs p.material set above, and fills the stagesFlags that SizeMatrixArrays looks at later.
    GrModelPartReadMaterial(&p);
    p.enabled = enabled;
    p.color = color;
}

}  // namespace

// The result carries one reference that belongs to the caller, normally passed on to MakeHandle.
// Null enabled turns every part on, and null colors makes every part opaque white.
GrModel* GrModelNew(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* materials,
                    const uint32_t* enabled, const uint32_t* colors) {
    ED_ASSERT(count >= 1 && geometry && materials);
    GrModel* m = NewModel();
    m->AddRef();
    m->parts.SetCount(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        GrModelPartTakeGeometry(&m->parts[i], geometry[i]);
        SetUpPart(m, i, materials[i], enabled ? enabled[i] : 1, colors ? colors[i] : 0xFFFFFFFF);
    }
    // Waits until all parts are set up, since the sizes are maxima over every part's material.
    SizeMatrixArrays(m);
    GrModelBuildCombiner(m);
    return m;
}

GrModel* GrModelNewOfGeoset(GrGeoset* geoset, HGrMaterial material) {
    ED_ASSERT(geoset && material);
    GrModel* m = NewModel();
    m->AddRef();
    m->parts.SetCount(1, false);
    // Works from the object itself, so the handle lookup and type check of GrModelPartTakeGeometry
    // are skipped.
    GrModelPartTakeGeoset(&m->parts[0], geoset);
    SetUpPart(m, 0, material, 1, 0xFFFFFFFF);
    SizeMatrixArrays(m);
    GrModelBuildCombiner(m);
    return m;
}

HGrModel GrModelMakeHandle(GrModel* model) {
    // Has to come before MakeHandle, while the caller's reference still holds the model.
    // GrModelCreate does not settle, leaving that work to the first use.
    GrModelSettle(model);
    return MakeHandle(model);
}

HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* materials,
                       const uint32_t* enabled, const uint32_t* colors) {
    return MakeHandle(GrModelNew(count, geometry, materials, enabled, colors));
}

// Works in two passes: the first adds up vertices and indices so that one geoset of the exact size
// can be made, the second appends each source with its own world and texture matrices. The sources
// are only read, and the resulting model has a single part.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*row0)[4], const float (*row1)[4], const float (*row2)[4],
                             const Vec3* texU, const Vec3* texV, uint32_t texCoordCode) {
    ED_ASSERT(geosets && row0 && row1 && row2 && texU && texV);
    const GrModelMaterialOps* ops = GrModelMaterialOpsGet();
    RefObject* mat = ops->resolve(material);
    ED_ASSERT(mat != nullptr);
    uint32_t vertices = 0, indices = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GrGeoset* g = GrGeosetFromHandle(geosets[i]);
        ED_ASSERT(GrGeosetPartCount(g) <= 1);
        vertices += GrGeosetVertexCount(g);
        indices += GrGeosetIndexCount(g);
    }
    // The merged geoset's indices are 16-bit.
    if (vertices > GrModelMergedVertexLimit) {
        LogPrintfA(2, "GrModelCreateMerged: %u vertices do not fit 16-bit indices", vertices);
        return nullptr;
    }
    // Room for both the sets the material reads and those the code writes: a material with 1 set
    // and code 0x200 give 3.
    const uint32_t sets = std::max(ops->getTexArrayCount(mat), CodeGroups(texCoordCode));
    uint8_t* dstVertices;
    uint16_t* dstIndices;
    uint32_t format;
    GrGeoset* merged = GrGeosetNewForFill(vertices, sets, indices, &dstVertices, &format, &dstIndices);
    const uint32_t stride = GrGeosetVertexSize(merged);
    uint32_t vertexBase = 0, indexBase = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GrGeoset* g = GrGeosetFromHandle(geosets[i]);
        GrMatrix world, tex;
        GrMatrixFromRows(&world, row0[i], row1[i], row2[i]);
        const float u[3] = {texU[i].x, texU[i].y, texU[i].z}, v[3] = {texV[i].x, texV[i].y, texV[i].z};
        GrMatrixFromUV(&tex, u, v);
        // The append moves vertexBase on, so the start of this geoset's run is remembered for the
        // texture set edits below.
        const uint32_t first = vertexBase;
        GrGeosetAppendTo(g, dstVertices, format, dstIndices, &vertexBase, &indexBase, &world, &tex);
        uint8_t* run = dstVertices + size_t{first} * stride;
        const float pair[2] = {world.m[0][3], world.m[1][3]};
        // The first test ends the loop before a shift by 32, which is undefined; the second ends
        // it once no groups remain. Code 0x21 fills set 0 with the pair, clears set 1 and stops. A
        // group of 0 leaves its set as it was appended.
        for (uint32_t k = 0; k * 4 < 32 && (texCoordCode >> (4 * k)); ++k) {
            const uint32_t op = (texCoordCode >> (4 * k)) & 0xF;
            if (op == 1) GrGeosetFillTexCoords(g, run, format, stride, pair, k);
            else if (op == 2) GrGeosetClearTexCoords(g, run, format, stride, k);
        }
    }
    // Both passes must agree, or the geoset would have entries left unwritten or written past its
    // end.
    ED_ASSERT(vertexBase == vertices && indexBase == indices);
    HGrGeoset handle = GrGeosetMakeHandle(merged);
    HGrModel model = GrModelCreate(1, &handle, &material, nullptr, nullptr);
    // The model took its own references to the geoset, so closing this handle leaves the model as
    // the holder.
    HandleClose(handle);
    return model;
}

HGrModel GrModelClone(HGrModel source) {
    const GrModel* src = GrModelFromHandle(source);
    auto* m = new GrModel;
    m->AddRef();
    m->dynamicParts = src->dynamicParts;
    m->groupBounds = src->groupBounds;
    m->dirty = src->dirty;
    m->groupStart = src->groupStart;
    m->matrices = src->matrices;
    m->groupSpheres = src->groupSpheres;
    m->combineProgram = src->combineProgram;
    m->slotMap = src->slotMap;
    m->bumpMatrices = src->bumpMatrices;
    m->texTransforms = src->texTransforms;
    // Copies the pointers but not the references behind them. The loop adds what the destructor
    // will give back for each part: two for a geoset, one for a dynaset and one for the material.
    m->parts = src->parts;
    for (GrModelPart& p : m->parts) {
        // The copied parts still name the source model.
        p.modelId = m->Id();
        if (p.geoset) {
            GrGeosetAddRef(p.geoset);
            GrGeosetAddRef(p.geoset);
        }
        if (p.dynaset) p.dynaset->AddRef();
        p.material->AddRef();
    }
    m->view = src->view;
    if (m->view) m->view->AddRef();
    m->lightZone = src->lightZone;
    if (m->lightZone) GrLightZoneAddRef(m->lightZone);
    // The queue and cache counts were not copied and start at 0, so a clone of a queued or cached
    // model can be closed on its own.
    return MakeHandle(m);
}

// Both counts are plain numbers, not references: they do not keep the model alive, so destruction
// has to check them.
void GrModelCheckClose(const GrModel* m) {
    if (GrModelIsQueued(m)) {
        LogPrintfA(2, "Model 0x%x closed while queued for render.\n", m->debugId);
        ED_ASSERT_MSG(false, "Model closed while in render queue");
    }
    if (m->cacheCount) {
        LogPrintfA(2, "Model 0x%x closed while cached.\n", m->debugId);
        ED_ASSERT_MSG(false, "Model closed while cached");
    }
}

GrModel::~GrModel() {
    GrModelCheckClose(this);
    // Testing before the decrement lets the unsigned index run down to 0 and skips an empty list.
    for (uint32_t i = parts.Count(); i-- > 0;) {
        GrModelPart& p = parts[i];
        p.material->Release();
        GrModelPartDropGeometry(&p);
    }
    if (view) GrViewRelease(view);
    if (lightZone) GrLightZoneRelease(lightZone);
    // Comes last because it empties parts, whose pointers the loop above needs.
    KeepTables(this);
}

// Counts each mention, so a model listed twice needs two releases before it may be destroyed.
void GrModelCacheAcquire(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) ++GrModelFromHandle(models[i])->cacheCount;
}

void GrModelCacheRelease(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        GrModel* m = GrModelFromHandle(models[i]);
        // Going below 0 would wrap to a huge count, and the model would look cached for good.
        ED_ASSERT(m->cacheCount != 0);
        --m->cacheCount;
    }
}

uint32_t GrModelGetDebugId(const GrModel* model) { return model->debugId; }

// On false, verticesId is left untouched.
bool GrModelGetPartGeometry(const GrModel* model, uint32_t part, uint32_t* verticesId) {
    if (part >= model->parts.Count() || model->parts[part].verticesId == GrIdNone) return false;
    *verticesId = model->parts[part].verticesId;
    return true;
}
