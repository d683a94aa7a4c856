// The scroll bar: an integer position in a range with a page size, two arrows, a track
// and a thumb. It never moves itself when used: it tells its parent what the user asked
// for (6/7 a line toward max/min, 8/9 a page, 10 a new position) and the parent sets the
// position. It can animate a move over a quarter second. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

inline constexpr uint32_t CtlScrollStyleHorizontal = 0x800;
inline constexpr uint32_t CtlScrollStyleReversed = 0x1000;
inline constexpr uint32_t CtlScrollStyleArrowsOnly = 0x2000;

enum : uint32_t {
    CtlMsgScrollMetrics = 64,    // to its own top handler; out: float {thickness, arrow length}
    CtlMsgScrollPressed = 65,    // out: u32 pressed part
    CtlMsgScrollGetPage = 66,    // out: int
    CtlMsgScrollGetPos = 67,     // out: int
    CtlMsgScrollGetRange = 68,   // out: int {min, max}
    CtlMsgScrollSmooth = 69,     // arg: signed amount (intptr_t)
    CtlMsgScrollShowSpan = 70,   // arg: int {first, last}
    CtlMsgScrollSetPage = 71,    // arg: int (intptr_t)
    CtlMsgScrollSetPos = 72,     // arg: int (intptr_t)
    CtlMsgScrollSetRange = 73,   // arg: int {min, max}
};
enum : uint32_t {
    CtlScrollLineUp = 6,     // one line toward max
    CtlScrollLineDown = 7,   // one line toward min
    CtlScrollPageUp = 8,
    CtlScrollPageDown = 9,
    CtlScrollMoveTo = 10,    // argument: the position (intptr_t)
};
// Parts: 1 max-end arrow, 2 min-end arrow, 3 track toward max, 4 track toward min, 5 thumb.
enum : uint32_t { CtlScrollPartMaxArrow = 1, CtlScrollPartMinArrow, CtlScrollPartTrackMax, CtlScrollPartTrackMin,
                  CtlScrollPartThumb };

// Default looks.
inline constexpr uint32_t CtlScrollArrowColour = 0xFF606060;
inline constexpr uint32_t CtlScrollTrackColour = 0xFFC8C8C8;
inline constexpr uint32_t CtlScrollThumbColour = 0xFF808080;
// A smooth move's length in seconds.
inline constexpr float CtlScrollSmoothSeconds = 0.25f;

// Base CtlDefProc; vertical unless style 0x800.
uint32_t CtlScrollProc(const FrameMsg* msg, void* arg, void* out);

// Whether the page is smaller than the range (page < max - min + 1).
bool CtlScrollIsNeeded(FrameId bar);
void CtlScrollGetRange(int32_t out[2], FrameId bar);

// The geometry of a bar of the given size and state along its axis: arrow boundary A,
// track start B, thumb length t, step per position s and the thumb's ends (not pressed).
struct CtlScrollGeometry {
    float a, b, track, thumb, step, thumbStart, thumbEnd;
};
struct CtlScrollState {
    int32_t page, pos, min, max;
};
CtlScrollGeometry CtlScrollMeasureGeometry(uint32_t style, float width, float height, float arrowLength,
                                           const CtlScrollState& state);
// Position p clamped for page g over {min, max}.
int32_t CtlScrollClamp(int32_t p, int32_t page, int32_t min, int32_t max);
// What a smooth move by `total` adds between elapsed times e0 and e1: the difference of
// the rounded totals, so every step of a move adds up to exactly `total`.
int32_t CtlScrollSmoothStep(int32_t total, float e0, float e1);
