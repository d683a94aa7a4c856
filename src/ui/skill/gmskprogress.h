// GmCtlSkProgressProc: a skill icon with a timed strip bar under or beside it and
// glows when the skill is done or reset, for the windows that show a skill being
// learned or used over time. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"

enum : uint32_t {
    GmSkProgressMsgDone = 64,        // first glow, bar kind 2, bar glow 1
    GmSkProgressMsgDoneFull = 65,    // the same and the bar filled
    GmSkProgressMsgReset = 66,       // second and third glows, bar kind 0, bar glow 0
    GmSkProgressMsgGetSkill = 67,    // out: u32
    GmSkProgressMsgSkill = 68,       // arg: skill id
    GmSkProgressMsgFill = 69,        // arg: const float* seconds
};
enum : uint32_t { GmSkProgressChildIcon = 0, GmSkProgressChildBar = 4 };
inline constexpr uint32_t GmSkProgressStyleNoIcon = 0x400;

uint32_t GmCtlSkProgressProc(const FrameMsg* msg, void* arg, void* out);
