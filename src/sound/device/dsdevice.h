// The output device over the DirectSound shape (oslayer/openal/sndds.h): one primary
// buffer kept playing, a secondary buffer per sound, duplicates for concurrent voices,
// a deferred 3D listener committed once per listener update, and reverb through
// property sets where the hardware has them. One lock per device; flags are atomic.
#pragma once
#include "oslayer/openal/sndds.h"
#include "sound/device/snddevice.h"

// The process's device over OpenAL Soft.
CSndDevice* SndDevDs();
// A separate device over the given library (tests); the caller deletes it after Shutdown.
CSndDevice* SndDevDsCreate(DsLoadFn load);
