// GmCtlSkImageProc: the square control that shows one skill wherever the game shows a
// skill: the icon inside a frame cell following the skill's kind, and up to fifteen
// overlay children (adrenaline, duration, countdown, hot key, badges, marks, the
// flourish and the download placeholder). Windows drive it with messages 64 to 81;
// with the live style it follows the target, the owner's weapon and agent states.
// Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"
#include "image/format/imgfmt.h"

using HGrModel = Handle;
using HGrMaterial = Handle;

enum : uint32_t {
    GmSkImageMsgFlourish = 64,
    GmSkImageMsgGetModel = 65,      // out: GmSkImageModel
    GmSkImageMsgOwner = 66,         // arg: agent id
    GmSkImageMsgAdrenaline = 67,    // arg: const uint32_t[2] {current, needed} or null
    GmSkImageMsgAdrenalineTimer = 68,  // arg: const float* seconds
    GmSkImageMsgMarkA = 69,         // arg: flag
    GmSkImageMsgDimmed = 70,        // arg: flag
    GmSkImageMsgDuration = 71,      // arg: const float[2] {remaining, total} or null
    GmSkImageMsgUnavailable = 72,   // arg: flag
    GmSkImageMsgMark5 = 73,         // arg: flag
    GmSkImageMsgHotKey = 74,        // arg: key code 0..117 (117: none)
    GmSkImageMsgHover = 75,         // arg: flag
    GmSkImageMsgAnimated = 76,      // arg: flag
    GmSkImageMsgMarkB = 77,         // arg: flag
    GmSkImageMsgCountdown = 78,     // arg: const float[2] {remaining, total} or null
    GmSkImageMsgSelected = 79,      // arg: flag
    GmSkImageMsgIdleMark = 80,      // arg: word
    GmSkImageMsgSkill = 81,         // arg: skill id 0..3409
};

struct GmSkImageModel {
    HGrModel model;  // a new reference the caller closes
    float u0, v0, u1, v1;
};

// Art of the control.
inline constexpr uint32_t GmSkAtlasFile = 265556, GmSkDefaultIconFile = 265559;
inline constexpr ArgbColor GmSkGreyColour = 0xC0404040;

uint32_t GmCtlSkImageProc(const FrameMsg* msg, void* arg, void* out);

// What a control shows, for tests and tools.
struct GmSkImageState {
    uint32_t skill, iconFile, quad, dimmed, owner;
};
bool GmSkImageInspect(FrameId frame, GmSkImageState* out);

// One textured quad model on graphics layer 6 over a rectangle, for the in-game windows.
HGrModel GmSkImageMakeQuadModel(const float rect[4], HGrMaterial material, const float uv[2], const float uvSize[2]);
