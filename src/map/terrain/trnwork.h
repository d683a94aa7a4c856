// The terrain's work loop: runs the queued chunk tasks (build, select, decimate,
// light, texture) oldest request first within a budget of work units, charging
// each step a fixed cost, and installs finished work into the chunks' models when
// the request being served changes. Game thread only.
#pragma once
#include <cstdint>

struct Terrain;
struct TrnChunk;

// Work units are counted signed: a texture finish may take the budget below zero.
using TrnUnits = int64_t;

// Budget in thousands of units; 0 takes the larger of the floor and the burst.
void TrnRunTasks(Terrain* t, uint32_t budget);
// Runs work (even while updates are disabled) until chunk (x, y) has been decimated
// once, or the queues are empty.
void TrnRunUntilChunkReady(Terrain* t, uint32_t x, uint32_t y, uint32_t budget);
// Step kinds 2..7 with their fixed costs; false (nothing charged) when they do not fit.
bool TrnWorkCharge(uint32_t kind, TrnUnits* units, uint32_t n);
// The cost of a step kind for a node count n.
uint32_t TrnWorkCost(uint32_t kind, uint32_t n);

// Runs the Decimate runner until another kind is served, with 5,000,000 units in all.
void TrnDrainDecimate(Terrain* t);

// What the loop spent per task kind (units charged, runner calls and wall time),
// gathered while a record is installed; for measurements, off by default.
struct TrnWorkStats {
    TrnUnits units[5];
    uint64_t nanoseconds[5];
    uint32_t calls[5];
};
void TrnSetWorkStats(TrnWorkStats* stats);

void TrnQueueFinalize(Terrain* t, TrnChunk* c);
void TrnUnqueueFinalize(Terrain* t, uint32_t x, uint32_t y);
// Installs the pending work of every chunk in the finalize list, then empties it.
void TrnFlushFinalize(Terrain* t);
