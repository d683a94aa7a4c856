// The terrain's task scheduler: five queues of chunk work (Build, Predecimate,
// Decimate, Light, Texture) with records from per-kind pools, served oldest
// request stamp first and, within a stamp, in kind order. The update loop runs
// the head task of the current kind. Game thread only; owned by the terrain.
#pragma once
#include <cstdint>

#include "base/containers/list.h"
#include "base/containers/pool.h"

enum TrnTaskKind : uint32_t {
    TrnTaskBuild = 0,
    TrnTaskPredecimate = 1,
    TrnTaskDecimate = 2,
    TrnTaskLight = 3,
    TrnTaskTexture = 4,
    TrnTaskNone = 5,
};

struct TrnTask {
    uint32_t stamp;
    TLink<TrnTask> link;
};
struct TrnChunkTask : TrnTask {
    uint32_t x, y;
};
struct TrnBuildTask : TrnChunkTask {
    uint32_t stage;
};
using TrnPredecimateTask = TrnChunkTask;
struct TrnDecimateTask : TrnTask {
    uint32_t stage;
};
using TrnLightTask = TrnChunkTask;
struct TrnTextureTask : TrnChunkTask {
    uint32_t stage;
    uint32_t scratch;
};

struct TrnTaskQueue {
    TList<TrnTask> list{&TrnTask::link};
    uint32_t count = 0;
    uint32_t headStamp = 0;
};

struct TrnTaskQueues {
    TrnTaskQueue queues[5];
    Pool pools[5];  // Build, Decimate, Light, Predecimate, Texture
    uint32_t currentStamp = 0;
    uint32_t currentKind = TrnTaskNone;
    uint32_t total = 0;
    uint32_t blocksOut = 0;  // blocks taken from the pools and not returned
};

void TrnTaskQueuesInit(TrnTaskQueues* q);
void TrnTaskAdd(TrnTaskQueues* q, uint32_t kind, uint32_t stamp, uint32_t x, uint32_t y);
uint32_t TrnTaskAddDecimate(TrnTaskQueues* q, uint32_t kind, uint32_t stamp);
uint32_t TrnTaskCurrentStamp(TrnTaskQueues* q);
void TrnTaskPop(TrnTaskQueues* q, uint32_t kind);
void TrnTaskRemoveChunk(TrnTaskQueues* q, uint32_t kind, uint32_t x, uint32_t y);
// Returns every queued block to its pool, then frees the pools.
void TrnTaskQueuesDestroy(TrnTaskQueues* q);

// The head task of a kind's queue (asserted non-empty).
TrnTask* TrnTaskHead(TrnTaskQueues* q, uint32_t kind);
// The head of the Texture queue, or null.
TrnTextureTask* TrnTaskCurrentTexture(TrnTaskQueues* q);
