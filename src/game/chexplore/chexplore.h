// The map windows' bit sets: the explored area of the current map (one bit per
// cell, filled from a run-length coded transfer and then as the player walks) and
// the five per-map completion sets of the world map; messages 138, 139, 140, 149,
// 150 and 154 and their getters. The state lives in the character client's context
// until its next reset. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/chmsg/chmsg.h"

// Bounds of ours: an explored set of at most this many cells (width x height,
// computed in 64 bits), a transfer of at most this many bytes.
constexpr uint64_t ChCliExploredCellsMax = uint64_t{1} << 24;
constexpr uint32_t ChCliExploredTransferMax = 1u << 20;
constexpr uint32_t ChCliMapSetCount = 5;

struct ChCliExploredSize {
    uint32_t width, height;  // in cells
};

struct ChCliExploreState {
    // The transfer under way: announced size, bytes so far, write position.
    TArray<uint8_t> transfer{64};
    uint32_t transferSize = 0;
    uint32_t writePos = 0;
    ChCliExploredSize announced{0, 0};
    bool transferOpen = false;  // a 139 was taken and its data is still due
    // The explored set: bit x + y * width.
    TArray<uint32_t> cells{64};
    ChCliExploredSize size{0, 0};
    // Map sets 1 to 5 (index 0 to 4): bit n = map n.
    TArray<uint32_t> maps[ChCliMapSetCount] = {TArray<uint32_t>(64), TArray<uint32_t>(64), TArray<uint32_t>(64),
                                               TArray<uint32_t>(64), TArray<uint32_t>(64)};
};

// ---- messages: false (after a level-2 line) when the message was dropped ----
bool ChCliOnExploredStart(ChCliExploreState& s, uint32_t width, uint32_t height, uint32_t size);  // 139
bool ChCliOnExploredData(ChCliExploreState& s, ChWords words);                                    // 138
bool ChCliOnExploredCell(ChCliExploreState& s, uint32_t x, uint32_t y);                           // 140
bool ChCliOnMapCompletion(ChCliExploreState& s, const ChWords (&sets)[ChCliMapSetCount]);         // 149
void ChCliOnMapCompletionBit(ChCliExploreState& s, uint32_t map, uint32_t flags);                 // 150
void ChCliOnMapBit5(ChCliExploreState& s, uint32_t map, uint32_t value);                          // 154
// One record of those ids as the catalogue unpacks it.
void ChCliExploreApply(ChCliExploreState& s, const void* record);

// ---- getters ----
const TArray<uint32_t>* ChCliGetExploredCells(const ChCliExploreState& s);
const ChCliExploredSize* ChCliGetExploredSize(const ChCliExploreState& s);
bool ChCliIsCellExplored(const ChCliExploreState& s, uint32_t x, uint32_t y);
// 2 x (bit of set 1) + (bit of set 2); the second form sets 3 and 4.
uint32_t ChCliGetMapCompletion(const ChCliExploreState& s, uint32_t map);
uint32_t ChCliGetMapCompletion2(const ChCliExploreState& s, uint32_t map);
// Sets 1 to 5 by number.
const TArray<uint32_t>* ChCliGetMapSet(const ChCliExploreState& s, uint32_t number);
void ChCliExploreReset(ChCliExploreState& s);

// Registers the topic with the character context and routes its messages to it
// (138, 139, 140, 149, 150, 154); idempotent.
void ChCliExploreInstall();
// The topic's state in the current character context.
ChCliExploreState& ChCliExploreTopic();

// ---- the same over the current character context, as the windows call them ----
const TArray<uint32_t>* ChCliGetExploredCells();
const ChCliExploredSize* ChCliGetExploredSize();
uint32_t ChCliGetMapCompletion(uint32_t map);
uint32_t ChCliGetMapCompletion2(uint32_t map);
const TArray<uint32_t>* ChCliGetMapCompletionSet();
const TArray<uint32_t>* ChCliGetMapCompletionBits();
const TArray<uint32_t>* ChCliGetMapCompletionSet2();
const TArray<uint32_t>* ChCliGetMapCompletionBits2();
const TArray<uint32_t>* ChCliGetMapBitSet5();
