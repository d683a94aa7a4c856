// Match score series for the score windows: up to 32 series selected by a bit mask,
// each a list of rows of three words, built from the word chunks of message 192 by
// a whole table (194) or one new row (195); the header notice (193) and the getters.
// The state lives in the character client's context until its next reset. Game
// thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "game/chmsg/chmsg.h"

constexpr uint32_t ChCliScoreSeriesCount = 32;
// Bounds of ours: collected words and rows of a table.
constexpr uint32_t ChCliScoreDataMax = 1u << 13;
constexpr uint32_t ChCliScoreRowsMax = 1u << 12;

struct ChCliScoreRow {
    uint32_t words[3];
};
static_assert(sizeof(ChCliScoreRow) == 12);

struct ChCliScoreState {
    TArray<uint32_t> data{64};  // words collected by message 192
    TArray<ChCliScoreRow> series[ChCliScoreSeriesCount];
    uint32_t rowCount = 0;
    ChCliScoreState() {
        for (TArray<ChCliScoreRow>& s : series) s.SetGrowStep(21);
    }
};

// 0x10000156: {first value, first text, second value, second text, third value}.
struct ChCliScoreHeaderNotice {
    uint32_t first;
    const char16_t* text1;
    uint32_t second;
    const char16_t* text2;
    uint32_t third;
};

// ---- messages: false (after a level-2 line) when the message was dropped ----
bool ChCliOnScoreData(ChCliScoreState& s, ChWords words);                                              // 192
void ChCliOnScoreHeader(uint32_t first, uint32_t second, uint32_t third, ChText text1, ChText text2);  // 193
bool ChCliOnScoreTable(ChCliScoreState& s, uint32_t mask, uint32_t rows);                              // 194
bool ChCliOnScoreRow(ChCliScoreState& s, uint32_t row, uint32_t mask);                                 // 195
void ChCliScoreApply(ChCliScoreState& s, const void* record);

// The next series at or after the iterator holding rows (the iterator moves past
// it); 0 when none is left. Series 0 and the end both answer 0.
uint32_t ChCliEnumScoreSeries(const ChCliScoreState& s, uint32_t* iterator);
// Appends word `column` (0..2) of every row of the series to out.
void ChCliScoreColumn(const ChCliScoreState& s, uint32_t series, uint32_t column, TArray<uint32_t>* out);
void ChCliScoreReset(ChCliScoreState& s);

// Registers the topic with the character context and routes its messages to it
// (192, 193, 194, 195); idempotent.
void ChCliScoreInstall();
// The topic's state in the current character context.
ChCliScoreState& ChCliScoreTopic();

// ---- the same over the current character context, as the windows call them ----
uint32_t ChCliEnumScoreSeries(uint32_t* iterator);
void ChCliScoreColumn(uint32_t series, uint32_t column, TArray<uint32_t>* out);
