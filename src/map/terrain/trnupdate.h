// The terrain's update record in its least form: its fields with their initial
// values, the view range from the terrain header and the setters the façade calls.
// The view step, the work loop and the task runners come with the terrain's on-
// screen code; until then no task runs and queued tasks wait for the terrain's
// destruction, which drops them. Game thread only; lives inside the terrain.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct TrnChunkPair {
    uint32_t x, y;
};
struct TrnEdgeItem {
    uint32_t x, y, side;
};
struct TrnChunkRect {
    uint32_t x0, y0, x1, y1;
};

constexpr uint32_t TrnUpdateFlagNearLacking = 1;
constexpr uint32_t TrnUpdateFlagDisabled = 2;
constexpr uint32_t TrnUpdateFlagRevisit = 4;
constexpr uint32_t TrnUpdateFlagDeferred = 8;

constexpr uint32_t TrnNormalVertexBytes = 32;
constexpr uint32_t TrnNearVertexBytes = 56;

struct TrnUpdate {
    uint32_t lastStamp = 0;
    TrnChunkRect view{};
    uint32_t stampCounter = 0;
    uint32_t burst = 3;
    uint32_t floor = 3;
    int32_t bufferX = -1, bufferY = -1;
    float eye[3] = {-50000, 50000, 0};
    float target[3] = {};
    int32_t eyeChunkX = INT32_MIN, eyeChunkY = INT32_MIN;
    int32_t eyeHalfX = INT32_MIN, eyeHalfY = INT32_MIN;
    uint32_t flags = 0;
    uint32_t changedCursor = 0, edgeCursor = 0, decimateCursor = 0;
    TArray<TrnChunkPair> finalize{32};
    TArray<TrnChunkPair> changed{32};
    TArray<TrnEdgeItem> edgeItems{21};
    TArray<TrnChunkPair> decimate{32};
    uint8_t* vertices = nullptr;    // 1089 normal-detail vertices
    uint8_t* nearBlock = nullptr;   // 4096 near-detail vertices, while held
    uint32_t viewRadius = 8;
};

void TrnUpdateInit(TrnUpdate* u);
void TrnUpdateFreeLists(TrnUpdate* u);

struct Terrain;
// Radius := max(round(distance / 3072), 3) chunks, halves to even.
void TrnSetViewRange(Terrain* t, float distance);
void TrnEnableUpdates(Terrain* t, bool enable);
void TrnSetUpdateBudget(Terrain* t, uint32_t mode);
// Runs queued work out; nothing runs until the work loop is in place.
void TrnFlushTasks(Terrain* t);
void TrnInvalidateRect(Terrain* t, TrnChunkRect rect, uint32_t flags);
