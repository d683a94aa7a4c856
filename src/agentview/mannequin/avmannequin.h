// Mannequins: character models that stand in the world without an agent, dressed
// in an appearance and items the game server sends, numbered 0..63 and placed by
// the server; drawn when near the camera. Their models come from the composite
// builder's players through a table of its operations (CpsCreatePlayer, CpsSetItem,
// CpsAddManifestIds); until it is installed no model is built and the entries only
// keep their places. Game thread only; the table is freed at the agent views'
// shut-down.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"

using HModel = Handle;
using HGrModel = Handle;
using HCompositePlayer = Handle;

constexpr uint32_t AvMannequinLimit = 64;
constexpr uint32_t AvMannequinSequence = 0x8985FC38;
constexpr float AvMannequinScale = 2.5f;
constexpr float AvMannequinDrawDistanceSq = 2.5e7f;

// What the mannequins ask of the composite builder.
struct AvMannequinCompositeOps {
    // CpsCreatePlayer: a player composite and a duplicate of its model (the caller
    // closes it) with the model's scale.
    HCompositePlayer (*createPlayer)(uint32_t createFlags, uint32_t quality, uint32_t appearance,
                                     const Vec3* position, HModel* model, float* scale);
    // CpsSetItem: a composite id with its dye word and dye parameter.
    void (*setItem)(HCompositePlayer composite, uint32_t id, uint32_t dye, uint32_t kind);
    // CpsAddManifestIds: appends the archive file ids the items need.
    void (*addManifestIds)(uint32_t count, const uint32_t* ids, TArray<uint32_t>* out);
};
// Null: no composite builder (nothing is built). The table must outlive its use.
void AvMannequinSetCompositeOps(const AvMannequinCompositeOps* ops);

// Numbers above 63 are ignored with a log line.
void AvMannequinBuild(uint32_t number, uint32_t appearance, uint32_t itemCount, const uint32_t* itemIds,
                      const uint32_t* dyes, const uint32_t* kinds);
void AvMannequinPlace(uint32_t number, const Vec3& position, const Vec2& direction);
void AvMannequinFree(uint32_t number);
void AvMannequinDraw(const Vec3& camera, TArray<HGrModel>* drawList);
void AvMannequinClearAll();

// What the tests read: false when the entry does not exist.
struct AvMannequinInfo {
    Vec3 position;
    Vec2 direction;
    HCompositePlayer composite;
    HModel model;
};
bool AvMannequinGet(uint32_t number, AvMannequinInfo* out);
uint32_t AvMannequinTableCount();
