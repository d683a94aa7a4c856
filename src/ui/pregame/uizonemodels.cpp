/*
 * Adapts the model library to the function table through which the zones place, draw and close
 * models. Most entries only forward, turning references into the pointers the library takes;
 * Update and ReadCollision also convert between the two sides' list types. Install hands the zones
 * a pointer to one constant table, and Remove passes null.
 */
#include "ui/pregame/uizonemodels.h"

#include "map/zones/znmodelops.h"
#include "model/cluster/mdlcluster.h"
#include "model/collision/mdlcollision.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"

namespace {
Handle Create(const char16_t* name, const Vec3& position, uint32_t flags) { return ModelCreate(name, &position, flags); }
void RenderGroup(Handle model, uint32_t group) { ModelSetRenderGroup(model, group); }
void Position(Handle model, const Vec3& position, const Vec3& forward, const Vec3& up) {
    ModelSetPosition(model, &position, &forward, &up);
}
void Scale(Handle model, float scale) { ModelSetScale(model, scale); }
void ImpostorDistance(Handle model, float distance) { ModelSetImpostorDistance(model, distance); }
void Opacity(Handle model, uint8_t opacity) { ModelSetOpacity(model, opacity); }
void Close(Handle model) { HandleClose(model); }
void Update(Handle model, TArray<void*>* drawList, float dt, uint32_t flags) {
    static TArray<HGrModel> drawn;
    // Static, so it is emptied first; otherwise handles from an earlier call could reach the draw
    // list again. The results are appended to drawList, which is not cleared here.
    drawn.Truncate(0);
    ModelUpdate(model, &drawn, dt, flags);
    for (HGrModel m : drawn) drawList->Add(m);
}

// Returns false with both outputs untouched when the file does not open. On success the shapes are
// appended, and the file is closed as soon as the records are read.
bool ReadCollision(const char16_t* name, uint32_t* collisionFlags, TArray<ZnCollisionShape>* shapes) {
    Handle file = ModelOpenCollision(name, nullptr);
    if (!file) return false;
    TArray<ModelCollisionRecord> records;
    ModelReadCollisionShapes(file, collisionFlags, &records);
    HandleClose(file);
    for (const ModelCollisionRecord& r : records) shapes->Add({r.word, r.a, r.b, r.c});
    return true;
}

void ClusterLoad(uint32_t count, const char16_t* const* names, Handle* geosets, uint32_t* textureIndex,
                 Handle* textures, uint32_t* textureCount, uint32_t* flags) {
    const ModelClusterOutput out{geosets, textureIndex, textures, textureCount, flags};
    ModelClusterLoad(count, names, &out);
}

// Filled by position, so the order must match the members of ZnModelOps.
constexpr ZnModelOps kZoneModels = {&Create, &RenderGroup,      &Position, &Scale,
                                    &ImpostorDistance, &Opacity, &Close,    &ReadCollision,
                                    &Update, &ClusterLoad};
}  // namespace

void UiZoneModelsInstall() { ZnSetModelOps(&kZoneModels); }

void UiZoneModelsRemove() { ZnSetModelOps(nullptr); }
