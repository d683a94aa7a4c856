// Character rules shared by the client and its messages: the packing of the 32-bit
// appearance word, attribute rank costs, the experience of each level and the
// per-level value table. Pure functions over constant data; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t CharDataFieldCount = 8;
constexpr uint32_t CharAttributeMaxRank = 12;
constexpr uint32_t CharRankCostNone = 0xFFFFFFFF;  // no rank after the last

// Fields of the appearance word: 1 hair colour, 3 profession, 7 skin colour; 0, 1, 2
// and 7 hold the chapter-dependent choices (text/char/constappear.h).
constexpr uint32_t CharFieldHair = 1;
constexpr uint32_t CharFieldProfession = 3;
constexpr uint32_t CharFieldSkin = 7;

// Field 0..7: the value masked to the field's width, shifted into place.
uint32_t CharDataPack(uint32_t field, uint32_t value);
// Field 0..7: the field's value in the word.
uint32_t CharDataUnpack(uint32_t field, uint32_t word);

// Rank 0..12: the cost of reaching it from the rank below (0 for rank 0).
uint32_t CharAttributeRankCost(uint32_t rank);
// Rank 0..12: the cost of the rank after it; CharRankCostNone after rank 12.
uint32_t CharAttributeNextRankCost(uint32_t rank);

// The experience at which a level starts (saturating at 0xFFFFFFFF).
uint32_t CharXpForLevel(uint32_t level);
// The level of an amount of experience; any amount is valid.
uint32_t CharLevelFromXp(uint32_t xp);
// Where the level of xp starts and the next one starts (the end saturates).
void CharLevelXpRange(uint32_t xp, uint32_t* start, uint32_t* end);
// The level table; levels above 20 read the value of 20.
uint32_t CharLevelValue(uint32_t level);
