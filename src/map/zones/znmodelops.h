// What the zones ask of the models, which live beside the map rather than below it:
// one table of operations the program installs (ZnSetModelOps). Members left null
// keep the neutral behaviour: no instance is made (placements carry no model) and
// every model reads as having no collision stream. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

// One collision shape as the model's collision stream gives it; kinds 0 and 1 carry
// the radius in a and the height in b.
struct ZnCollisionShape {
    uint32_t kind;
    float a, b, c;
};

struct ZnModelOps {
    // ModelCreate (name, position, flags, no textures): null when it cannot be made.
    Handle (*create)(const char16_t* name, const Vec3& position, uint32_t flags);
    void (*setRenderGroup)(Handle model, uint32_t group);
    void (*setPosition)(Handle model, const Vec3& position, const Vec3& forward, const Vec3& up);
    void (*setScale)(Handle model, float scale);
    void (*setImpostorDistance)(Handle model, float distance);
    void (*setOpacity)(Handle model, uint8_t opacity);
    // Closes an instance (neutral: HandleClose).
    void (*close)(Handle model);
    // ModelOpenCollision, ModelReadCollisionShapes and the stream's close in one:
    // false when the model has no collision stream; shapes are appended.
    bool (*readCollision)(const char16_t* name, uint32_t* collisionFlags, TArray<ZnCollisionShape>* shapes);
    // ModelUpdate: advances the instance by dt and appends its graphics models (neutral: nothing).
    void (*update)(Handle model, TArray<void*>* drawList, float dt, uint32_t flags);
    // The models' cluster loader: per name a geoset (null when the model failed), the
    // index of its texture and its cluster flags; the unique textures and their count.
    // Every output array has `count` entries (neutral: every model fails).
    void (*clusterLoad)(uint32_t count, const char16_t* const* names, Handle* geosets, uint32_t* textureIndex,
                        Handle* textures, uint32_t* textureCount, uint32_t* flags);
};

// Null restores the neutral table; the table must outlive its use.
void ZnSetModelOps(const ZnModelOps* ops);
const ZnModelOps& ZnModels();
