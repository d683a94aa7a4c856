// The skill icon's overlay children: marks, the adrenaline fill with its blinking,
// the duration bar, the hot-key label, the download placeholder, the animated and
// idle marks, the unavailable veil, the countdown sweep, the status badges and the
// flourish. Only the skill icon creates them; each draws into its own layers and
// animates on the time step. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

// Child ids under the skill icon.
enum GmSkChild : uint32_t {
    GmSkChildMarkA = 0,
    GmSkChildAdrenaline = 1,
    GmSkChildFlourish = 2,
    GmSkChildDuration = 3,
    GmSkChildVeil = 4,
    GmSkChildMark5 = 5,
    GmSkChildHotKey = 6,
    GmSkChildWait = 7,
    GmSkChildHover = 8,
    GmSkChildAnimated = 9,
    GmSkChildMarkB = 10,
    GmSkChildIdle = 11,
    GmSkChildCountdown = 12,
    GmSkChildStatus = 13,
    GmSkChildSelected = 14,
    GmSkChildCount = 15,
};

// Messages of the overlays.
enum : uint32_t {
    GmSkOverlayMsgSet = 64,    // fraction*, colour*, key code, {remaining, total}*, status query (out)
    GmSkOverlayMsgSet2 = 65,   // timer seconds*, {remaining, total}*, status record*
    GmSkOverlayMsgInspect = 96,  // out: GmSkOverlayState*; answers 1
};
// Notification code the countdown sends its parent when its time has run out.
inline constexpr uint32_t GmSkCountdownDone = 6;

// The procedure of a child id.
FrameProc GmSkOverlayProc(uint32_t child);

// What an overlay shows, for tests and tools: the adrenaline fill's fraction, blink
// state, time left and animation frame; the hot-key label's key; the countdown's
// elapsed time; the status record; the flourish's elapsed time.
struct GmSkOverlayState {
    float fraction = 0;
    bool hidden = false;
    uint32_t frame = 0;
    uint32_t key = 0;
    float elapsed = 0;
    uint32_t status[4] = {};
};
bool GmSkOverlayInspect(FrameId overlay, GmSkOverlayState* out);
