// Ghost effects: a model that plays one sequence somewhere in the world for a while,
// then fades out and goes, belonging to no view: spawn and death effects, markers,
// world flags, beams between two agents, effects riding an agent's link point or
// floating on water. Timers run in the view-trigger queue. A ghost destroyed (even
// from its own trigger callback) waits on the dying list until the next
// AvGhostUpdateAll frees it. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/trigger/avtrigger.h"
#include "base/containers/array.h"
#include "base/containers/list.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/agent/agtypes.h"

using HModel = Handle;
using HGrModel = Handle;

// Ghost flags.
constexpr uint32_t AvGhostLowered = 0x1;
constexpr uint32_t AvGhostNoPreload = 0x2;
constexpr uint32_t AvGhostModelFlags10 = 0x4;
constexpr uint32_t AvGhostOnWater = 0x8;
constexpr uint32_t AvGhostFading = 0x10;
constexpr uint32_t AvGhostBeamFlag = 0x20;
constexpr uint32_t AvGhostPlace = 0x40;
constexpr uint32_t AvGhostFollowFlag = 0x80;
constexpr uint32_t AvGhostFaceFlag = 0x100;

// Trigger kinds of a ghost's timers and the record kind of a sequence change.
constexpr uint32_t AvGhostKindRemove = 11;
constexpr uint32_t AvGhostKindEnd = 12;
constexpr uint32_t AvGhostKindSequence = 17;
constexpr uint32_t AvGhostRecordSequence = 28;

struct AvGhost;
using AvGhostHook = void (*)(AvGhost* ghost);

struct AvGhost {
    AgentId agent = 0;
    uint32_t linkId = 0;
    AvGhostHook endHook = nullptr;
    float direction[2] = {0, 0};
    uint32_t flags = 0;
    HModel model = nullptr;
    AgentId otherAgent = 0;
    Vec3 position{0, 0, 0};
    TList<AvTrigger> triggers{&AvTrigger::ownerLink};
    TLink<AvGhost> link;
    bool dying = false;
};

AvGhost* AvGhostCreate(HModel model, uint32_t sequence, float duration, const Vec3& position, uint32_t flags);
// Null when the file is not preloaded (unless flag 2) or gives no model.
AvGhost* AvGhostCreateFromFile(const char16_t* file, uint32_t sequence, float duration, const Vec3& position,
                               uint32_t flags);
AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags);
void AvGhostFollow(AvGhost* ghost, AgentId agent);
void AvGhostBeam(AvGhost* ghost, AgentId other);
void AvGhostFace(AvGhost* ghost, AgentId other);
void AvGhostSetDirection(AvGhost* ghost, const float direction[2]);
void AvGhostSetScale(AvGhost* ghost, float scale);
void AvGhostTint(AvGhost* ghost, uint32_t teamColour);
void AvGhostPlaySequence(AvGhost* ghost, uint32_t sequence);
AvGhost* AvGhostFind(AgentId key);
void AvGhostEndAfter(AvGhost* ghost, float seconds);
void AvGhostDestroy(AvGhost* ghost);
// Frees the dying records, then updates every active ghost into the draw list;
// answers whether the list grew.
bool AvGhostUpdateAll(float dt, TArray<HGrModel>* drawList);
void AvGhostShutdown();
uint32_t AvGhostActiveCount();
// Whether a ghost someone kept is still active (not destroyed, not freed by a shutdown).
bool AvGhostIsLive(const AvGhost* ghost);
uint32_t AvGhostDyingCount();

// Whether a model file is preloaded and loaded: the models' preload table (ModelPreload,
// which also enters the file there) unless a check of one's own is set (null: the table).
void AvSetPreloadCheck(bool (*check)(const char16_t* file));
bool AvIsPreloaded(const char16_t* file);
