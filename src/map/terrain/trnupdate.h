// The terrain's update record and what the map façade calls each frame: the view
// step that follows the eye (the rectangle of live chunks, when to revisit detail
// levels, the budget the step asks for), adding, refreshing and releasing chunks
// with their tasks, and the render that hands the visible chunks' models over.
// The work loop and the task runners are in trnwork.h. Game thread only; the
// record lives inside the terrain.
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

// Chunk work flags kept by the update (the others are beside the chunk table, the
// detail choice and the selection).
constexpr uint32_t TrnChunkFlagInFinalize = 0x8;
constexpr uint32_t TrnChunkFlagBuildHalfDone = 0x20;
constexpr uint32_t TrnChunkFlagLighting = 0x40;
constexpr uint32_t TrnChunkFlagTexturing = 0x80;
constexpr uint32_t TrnChunkFlagErrorsDirty = 0x200;
constexpr uint32_t TrnChunkFlagNearModel = 0x400;
constexpr uint32_t TrnChunkFlagBuildQueued = 0x20000;
constexpr uint32_t TrnChunkFlagLightQueued = 0x40000;
constexpr uint32_t TrnChunkFlagPredecimateQueued = 0x80000;
constexpr uint32_t TrnChunkFlagTextureQueued = 0x100000;
constexpr uint32_t TrnChunkFlagsQueued = 0x1E0000;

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
// Mode 0..2: the floor of every frame's budget, in thousands of units (3, 5, 5000).
void TrnSetUpdateBudget(Terrain* t, uint32_t mode);
constexpr uint32_t TrnBudgetFloors[3] = {3, 5, 5000};
constexpr uint32_t TrnBurstJump = 5000;  // thousands, after the eye jumped half a chunk
// Flags of the chunk calls: bit 0 geometry, bit 1 relight.
constexpr uint32_t TrnRedoGeometry = 1, TrnRedoLight = 2;
// Runs queued work with a budget of 5000 thousand units when any is queued.
void TrnFlushTasks(Terrain* t);
void TrnInvalidateRect(Terrain* t, TrnChunkRect rect, uint32_t flags);
void TrnRefreshRect(Terrain* t, TrnChunkRect rect, uint32_t flags);

// The view step: follows the eye, then, with run now, runs the frame's work.
void TrnUpdateView(Terrain* t, const float eye[3], const float target[3], bool runNow);
// The view-range multiplier shared by every terrain (0 counts as 1).
void TrnSetRadiusMultiplier(uint32_t multiplier);
uint32_t TrnRadiusMultiplier();
// The rectangle of chunks around chunk (cx, cy) with radius r, clipped to the terrain.
TrnChunkRect TrnViewRectAround(const Terrain* t, int32_t cx, int32_t cy, uint32_t r);

void TrnAddChunks(Terrain* t, TrnChunkRect rect, uint32_t flags);
void TrnRefreshChunks(Terrain* t, TrnChunkRect rect, uint32_t flags);
void TrnReleaseChunks(Terrain* t, TrnChunkRect rect);
// Every built chunk of the view chooses its detail again and gets the tasks that asks for.
void TrnRequeueView(Terrain* t);
void TrnLinkNeighbours(Terrain* t, uint32_t x, uint32_t y);

// The visibility bits of level 4 for a layer: one word per row of the 25 x 25
// chunks around the eye's chunk. The map installs its source; until then every
// chunk counts as visible.
using TrnVisBitsFn = const uint32_t* (*)(uint32_t layer);
void TrnSetVisibilitySource(TrnVisBitsFn fn);
// Appends the models (and debug grid models) of the visible built chunks.
void TrnRender(Terrain* t, uint32_t layer, TArray<void*>* out);
