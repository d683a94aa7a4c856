// Drawing models: the visible parts of the models handed in are queued into 17 sort
// lists (one per sort order), each list is sorted by its order's rule, and the
// result is written as draw batches into the device's general buffer. Inside a
// batch material and texture-list changes are written only where they change.
// The lists and tables live for the process and only grow.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/device/grdev.h"

using HGrModel = Handle;
class GrDevice;
struct GrModelPart;

constexpr uint32_t GrRenderSortLists = 17;

// flags bit 0: keep the nearest-distance tables of earlier calls; bit 1: only the
// parts of sort order 16 (without it, only the other orders).
void GrDevRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
// Seconds spent in GrDevRenderModels while timing was on (culling the parts against
// the view, sorting them and writing the batches), and whether a call is under way (a
// back end run inside one is the back end's time): frame-time figures. Timing is off
// by default: two clock reads cost as much as a small draw's culling.
void GrRenderSetTiming(bool on);
double GrRenderSeconds();
bool GrRenderIsRunning();

// Engine-internal: the models drawn so far in the scene under way, each remembered for
// loading ahead in the next scene (for tests).
uint32_t GrRenderTracedDraws();
// Engine-internal: steps after queueing (nearest tables, sort, batches) over lists
// the caller filled. Used by GrDevRenderModels and by tests with hand-made parts.
void GrRenderWriteQueued(GrDevice* device, TArray<GrModelPart*>* lists, uint32_t flags);
// The comparison mode of a sort order 1..16 (1 state groups front to back, 2 parts
// back to front, 3 state only).
uint32_t GrRenderSortMode(uint32_t sortOrder);
