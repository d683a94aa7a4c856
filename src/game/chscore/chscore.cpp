/*
 * Collects the words of message 192 in one buffer until message 194 or 195 says how to cut them
 * into rows: the bits of a mask pick the series, 194 replaces the whole table and 195 appends one
 * row. Both accept only a word count that matches mask and rows exactly, and both empty the buffer
 * whether they accept or drop, so the words must arrive before the message that uses them. An
 * accepted table or row is announced by a notice after the state has changed. ChCliScoreApply
 * unpacks the records for these handlers, and the getters read the finished series.
 */
#include "game/chscore/chscore.h"

#include <iterator>

#include "game/chmsg/chtopic.h"

#include <bit>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "client/notify/uinotify.h"

namespace {

// Rows from the collected words, series by series, lowest bit first.
void Fill(ChCliScoreState& s, uint32_t mask, uint32_t first, uint32_t rows) {
    // The position runs on across the series, so the words lie grouped by series, not by row: mask
    // 0x5 with 2 rows puts words 0 to 5 in series 0 and words 6 to 11 in series 2. The callers
    // check the word count first, which keeps the position inside the data.
    uint32_t at = 0;
    for (uint32_t b = 0; b < ChCliScoreSeriesCount; ++b) {
        if (!(mask >> b & 1)) continue;
        TArray<ChCliScoreRow>& series = s.series[b];
        series.SetCount(first + rows, true);
        for (uint32_t r = first; r < first + rows; ++r, at += 3)
            series[r] = {{s.data[at], s.data[at + 1], s.data[at + 2]}};
    }
}

}  // namespace

bool ChCliOnScoreData(ChCliScoreState& s, ChWords words) {
    // The sum is taken in 64 bits, so a large count cannot wrap and pass the bound.
    if (uint64_t{s.data.Count()} + words.count > ChCliScoreDataMax) {
        LogPrintfA(2, "ChCliOnScoreData (%u words): more than %u words collected, dropped", words.count,
                   ChCliScoreDataMax);
        return false;
    }
    ChWordsAppend(s.data, words);
    return true;
}

void ChCliOnScoreHeader(uint32_t first, uint32_t second, uint32_t third, ChText text1, ChText text2) {
    const ChCliScoreHeaderNotice n{first, text1.data, second, text2.data, third};
    ChPost(UiNotifyScoreHeader, &n);
}

bool ChCliOnScoreTable(ChCliScoreState& s, uint32_t mask, uint32_t rows) {
    const uint64_t needed = uint64_t{3} * std::popcount(mask) * rows;
    const bool fits = needed == s.data.Count() && rows <= ChCliScoreRowsMax;
    if (!fits) {
        LogPrintfA(2, "ChCliOnScoreTable (mask 0x%x, rows %u): %u words collected, dropped", mask, rows,
                   s.data.Count());
    } else {
        // Series outside the mask must end up empty too, so all are cleared, not just those Fill
        // sets.
        for (TArray<ChCliScoreRow>& series : s.series) series.Truncate(0);
        Fill(s, mask, 0, rows);
        s.rowCount = rows;
        ChPost(UiNotifyScoreTable, nullptr);
    }
    s.data.SetCapacity(0, 0);
    return fits;
}

bool ChCliOnScoreRow(ChCliScoreState& s, uint32_t row, uint32_t mask) {
    // Rows can only be appended: with 5 rows held the row number must be 5, and three words per
    // mask bit must be waiting.
    const bool fits =
        uint64_t{3} * std::popcount(mask) == s.data.Count() && row == s.rowCount && row < ChCliScoreRowsMax;
    if (!fits) {
        LogPrintfA(2, "ChCliOnScoreRow (row %u, mask 0x%x): %u words collected, %u rows, dropped", row, mask,
                   s.data.Count(), s.rowCount);
    } else {
        // A series left out of earlier rows is shorter than the table; padding it keeps its row
        // numbers in step with the others.
        for (uint32_t b = 0; b < ChCliScoreSeriesCount; ++b)
            if (mask >> b & 1) s.series[b].SetCount(row, true);  // rows before it, zeroed
        Fill(s, mask, row, 1);
        s.rowCount = row + 1;
        const uint32_t payload[1] = {s.rowCount};
        ChPost(UiNotifyScoreRow, payload);
    }
    s.data.Truncate(0);
    return fits;
}

void ChCliScoreApply(ChCliScoreState& s, const void* record) {
    ChRecord r(record);
    switch (r.Id()) {
    case 192: {
        const ChWords words = r.Words(64);
        if (r.Ok()) ChCliOnScoreData(s, words);
        break;
    }
    case 193: {
        // The fields are read into locals because the order in which call arguments are evaluated
        // is not fixed.
        const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
        const ChText t1 = r.Wstr(128), t2 = r.Wstr(128);
        if (r.Ok()) ChCliOnScoreHeader(a, b, c, t1, t2);
        break;
    }
    case 194: {
        const uint32_t mask = r.U32();
        ChCliOnScoreTable(s, mask, r.U32());
        break;
    }
    case 195: {
        const uint32_t row = r.U32();
        ChCliOnScoreRow(s, row, r.U32());
        break;
    }
    default:
        LogPrintfA(2, "ChCliScoreApply: message %u is not a score message, dropped", r.Id());
        return;
    }
    if (!r.Ok()) LogPrintfA(2, "ChCliScoreApply: message %u breaks its definition, dropped", r.Id());
}

uint32_t ChCliEnumScoreSeries(const ChCliScoreState& s, uint32_t* iterator) {
    ED_ASSERT(iterator);
    while (*iterator < ChCliScoreSeriesCount) {
        // The iterator tells the two meanings of 0 apart: it stands at 1 after series 0 was found
        // and at 32 at the end.
        const uint32_t k = (*iterator)++;
        if (s.series[k].Count()) return k;
    }
    return 0;
}

void ChCliScoreColumn(const ChCliScoreState& s, uint32_t series, uint32_t column, TArray<uint32_t>* out) {
    ED_ASSERT(series < ChCliScoreSeriesCount && column <= 2 && out);
    for (const ChCliScoreRow& row : s.series[series]) out->Add(row.words[column]);
}

void ChCliScoreReset(ChCliScoreState& s) {
    s.data.SetCapacity(0, 0);
    for (TArray<ChCliScoreRow>& series : s.series) series.SetCapacity(0, 0);
    s.rowCount = 0;
}

void ChCliScoreInstall() {
    static constexpr uint32_t kIds[] = {192, 193, 194, 195};
    ChCliTopicInstall<ChCliScoreState, ChCliTopicScores, &ChCliScoreApply, &ChCliScoreReset>(kIds,
                                                                                             uint32_t(std::size(kIds)));
}

ChCliScoreState& ChCliScoreTopic() { return ChCliTopicOf<ChCliScoreState, ChCliTopicScores>(); }

uint32_t ChCliEnumScoreSeries(uint32_t* iterator) { return ChCliEnumScoreSeries(ChCliScoreTopic(), iterator); }
void ChCliScoreColumn(uint32_t series, uint32_t column, TArray<uint32_t>* out) {
    ChCliScoreColumn(ChCliScoreTopic(), series, column, out);
}
