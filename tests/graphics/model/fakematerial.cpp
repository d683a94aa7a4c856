/*
 * Lets model code run on fake materials: while a FakeMaterials lives, the installed table reads a
 * FakeMaterial's fields, counts its marks and records requests for solids. The table's functions
 * carry no context, so the solid callback finds the list through g_current; a second list alive at
 * the same time would take over that pointer. The list keeps the handles it makes, and its
 * destructor closes them before removing the table.
 */
#include "graphics/model/fakematerial.h"

namespace {

constexpr uint32_t kKey = HandleKey("grmt");
FakeMaterials* g_current = nullptr;

// The cast is unchecked; it holds because the table resolves handles with kKey, under which Make
// registers FakeMaterial objects.
FakeMaterial* AsFake(RefObject* o) { return static_cast<FakeMaterial*>(o); }

const GrModelMaterialOps kOps = {
    [](HGrMaterial h) { return HandleGet(h, kKey); },
    [](RefObject* m, GrModelMaterialInfo* out) { *out = AsFake(m)->info; },
    [](RefObject* m) { return AsFake(m)->texArrayCount; },
    [](RefObject* m) { return AsFake(m)->texTransformCount; },
    [](RefObject* m) { return AsFake(m)->ready; },
    [](RefObject* m, uint32_t, uint32_t, float) { ++AsFake(m)->wanted; },
    [](Handle texture, uint32_t op, uint32_t flags, uint32_t sortOrder) {
        g_current->solids.push_back({texture, op, flags, sortOrder});
        return g_current->Make(sortOrder);
    },
};

}  // namespace

FakeMaterials::FakeMaterials() {
    g_current = this;
    GrModelSetMaterialOps(&kOps);
}

FakeMaterials::~FakeMaterials() {
    for (HGrMaterial h : handles_) HandleClose(h);
    GrModelSetMaterialOps(nullptr);
    g_current = nullptr;
}

HGrMaterial FakeMaterials::Make(uint32_t sortOrder, uint32_t texTransformCount, uint32_t stagesFlags) {
    auto* m = new FakeMaterial;
    m->info.sortOrder = sortOrder;
    m->info.stagesFlags = stagesFlags;
    m->texTransformCount = texTransformCount;
    HGrMaterial h = HandleCreate(m, "HGrMaterial", kKey, nullptr, nullptr);
    handles_.push_back(h);
    return h;
}

FakeMaterial* FakeMaterials::Of(HGrMaterial handle) { return HandleGetAs<FakeMaterial>(handle, kKey); }
