// The output device over a software-mixing audio kit (the kit shape of
// oslayer/openal/sndkit.h): every voice is mixed in software, sounds are shared by
// duplicated voices, streams are rings written while they play. One lock per device
// guards every kit call, from the game and the decode thread alike.
#pragma once
#include "oslayer/openal/sndkit.h"
#include "sound/device/snddevice.h"

// The process's device over OpenAL Soft.
CSndDevice* SndDevFMod();
// A separate device over the given kit (tests); the caller deletes it after Shutdown.
CSndDevice* SndDevFModCreate(KitCreateFn createKit);
