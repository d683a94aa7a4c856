/*
 * Keeps the one live table of model operations, g_ops, through which the zones reach the models.
 * It starts as the neutral set, whose functions, apart from close, do nothing or report failure.
 * ZnModels hands out a reference to that same object, so a caller that keeps the reference sees
 * the next install.
 */
#include "map/zones/znmodelops.h"

#include "map/host/mapops_internal.h"

namespace {
Handle NeutralCreate(const char16_t*, const Vec3&, uint32_t) { return nullptr; }
void NeutralGroup(Handle, uint32_t) {}
void NeutralPosition(Handle, const Vec3&, const Vec3&, const Vec3&) {}
void NeutralFloat(Handle, float) {}
void NeutralOpacity(Handle, uint8_t) {}
// Null is let through because the neutral create returns it.
void NeutralClose(Handle model) {
    if (model) HandleClose(model);
}
bool NeutralCollision(const char16_t*, uint32_t*, TArray<ZnCollisionShape>*) { return false; }
void NeutralUpdate(Handle, TArray<void*>*, float, uint32_t) {}
// A null geoset marks a model as failed, and the count of 0 tells the caller that textures holds
// no entries.
void NeutralClusterLoad(uint32_t count, const char16_t* const*, Handle* geosets, uint32_t* textureIndex,
                        Handle* textures, uint32_t* textureCount, uint32_t* flags) {
    for (uint32_t i = 0; i < count; ++i) geosets[i] = textures[i] = nullptr, textureIndex[i] = flags[i] = 0;
    *textureCount = 0;
}

constexpr ZnModelOps kNeutral = {&NeutralCreate, &NeutralGroup,   &NeutralPosition, &NeutralFloat,
                                 &NeutralFloat,  &NeutralOpacity, &NeutralClose,    &NeutralCollision,
                                 &NeutralUpdate, &NeutralClusterLoad};
ZnModelOps g_ops = kNeutral;
}  // namespace

// Null resets the whole table. Otherwise members are taken singly, each with its neutral
// counterpart as fallback, so a new member of ZnModelOps needs a neutral function and its own line
// here.
void ZnSetModelOps(const ZnModelOps* ops) {
    if (!ops) {
        g_ops = kNeutral;
        return;
    }
    MapTakeOp(&g_ops.create, ops->create, kNeutral.create);
    MapTakeOp(&g_ops.setRenderGroup, ops->setRenderGroup, kNeutral.setRenderGroup);
    MapTakeOp(&g_ops.setPosition, ops->setPosition, kNeutral.setPosition);
    MapTakeOp(&g_ops.setScale, ops->setScale, kNeutral.setScale);
    MapTakeOp(&g_ops.setImpostorDistance, ops->setImpostorDistance, kNeutral.setImpostorDistance);
    MapTakeOp(&g_ops.setOpacity, ops->setOpacity, kNeutral.setOpacity);
    MapTakeOp(&g_ops.close, ops->close, kNeutral.close);
    MapTakeOp(&g_ops.readCollision, ops->readCollision, kNeutral.readCollision);
    MapTakeOp(&g_ops.update, ops->update, kNeutral.update);
    MapTakeOp(&g_ops.clusterLoad, ops->clusterLoad, kNeutral.clusterLoad);
}

const ZnModelOps& ZnModels() { return g_ops; }
