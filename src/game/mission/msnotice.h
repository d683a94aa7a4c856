// Mission notices, server texts, window values and scores: short server codes about
// the mission's sides become coloured notices, long texts are gathered piece by
// piece, and plain server values and the score table reach the windows. Game thread
// only; the state is the mission context's.
#pragma once
#include <cstdint>

constexpr uint32_t MsNoticeRed = 0xFFFF0000;
constexpr uint32_t MsNoticeWhite = 0xFFFFFFFF;
constexpr uint32_t MsNoticeGreen = 0xFF00FF00;
constexpr uint32_t MsNoticeKindCount = 18;
constexpr uint32_t MsTextAccumulatorLimit = 0x8000;  // ours: units one gathered text may hold

// Who sees a notice: an onlooker, the side it names (same) or another side.
enum MsNoticeViewer : uint32_t { MsViewerOnlooker = 0, MsViewerSame, MsViewerOther };

// One cell of the notice table: the text (0: nothing shown), whether the side name
// is its nested parameter, its colour (0: the viewer's colour), its second line
// (0: none; MsNoticeSecondByMap: 2652 unless the map's kind is 0, 3 or 16).
struct MsNoticeCell {
    uint32_t text;
    bool withName;
    uint32_t colour;
    uint32_t second;
};
constexpr uint32_t MsNoticeSecondByMap = 1;
constexpr uint32_t MsNoticeRedIfSame = 1;  // colour: red when same, else white

// The cell for a kind and viewer; `same` tells an onlooker's own-side rule apart.
MsNoticeCell MsNoticeLookup(uint32_t kind, MsNoticeViewer viewer);

// The score table's time of an entry: 0 without a timer; the elapsed or stored time;
// with a limit the time left.
uint32_t MsCliGetScoreTime(uint32_t index);
