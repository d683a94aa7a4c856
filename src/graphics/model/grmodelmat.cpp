/*
 * Keeps the current and the default table as bare pointers, so a table passed in must stay alive
 * for as long as either points to it.
 */
#include "graphics/model/grmodelmat.h"

#include <cstring>

namespace {

RefObject* Resolve(HGrMaterial material) { return HandleGet(material, HandleKey("grmt")); }
void DrawInfo(RefObject*, GrModelMaterialInfo* out) { std::memset(out, 0, sizeof *out); }
uint32_t Zero(RefObject*) { return 0; }
uint32_t One(RefObject*) { return 1; }
void MarkNothing(RefObject*, uint32_t, uint32_t, float) {}
HGrMaterial NoSolid(Handle, uint32_t, uint32_t, uint32_t) { return nullptr; }

const GrModelMaterialOps kNeutral = {&Resolve, &DrawInfo, &Zero, &Zero, &One, &MarkNothing, &NoSolid};
const GrModelMaterialOps* g_default = &kNeutral;
const GrModelMaterialOps* g_ops = &kNeutral;

}  // namespace

void GrModelSetMaterialOps(const GrModelMaterialOps* ops) { g_ops = ops ? ops : g_default; }
void GrModelSetDefaultMaterialOps(const GrModelMaterialOps* ops) {
    // Compared before g_default changes: a current table equal to the old default follows to the
    // new one, while an override stays.
    if (g_ops == g_default) g_ops = ops;
    g_default = ops;
}
const GrModelMaterialOps* GrModelMaterialOpsGet() { return g_ops; }
