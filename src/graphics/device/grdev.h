// Graphics devices: the engine's side of one back-end device and its window. A
// device keeps three banks of display values, the settings not yet applied, and the
// frame and scene flags; every change becomes a command for the back end chosen at
// creation. The first device created is the default, used wherever a device handle
// is null. Game thread only; a device lives until its handle is closed.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

using HGrDevice = Handle;

constexpr uint32_t GrDevBankCount = 3;
constexpr uint32_t GrDevValueCount = 25;
constexpr uint32_t GrDevNoBank = 3;

// Device values read by name elsewhere in the engine.
enum GrDevValue : uint32_t {
    GrDevValueBitsPerPixel = 0,
    GrDevValueFrameRateLimit = 3,
    GrDevValueGamma = 4,
    GrDevValueTextureLevel = 9,
    GrDevValueWidth = 10,
    GrDevValueHeight = 11,
    GrDevValueCaps = 19,
    GrDevValueVideoMemory = 24,
};

// api 0 chooses with GrDevGetApi. Null when the back end refused the device.
HGrDevice GrDeviceCreate(uint32_t api, uint32_t creationWord, HGrDevice templateDevice);
// The process-wide back end (3 or 2), chosen by asking the back ends once.
uint32_t GrDevGetApi();
// 1 when the back end answered 0. Outputs are cleared first; each may be null.
uint32_t GrDevEnumAdapter(uint32_t api, uint32_t adapter, uint32_t nameChars, char16_t* name, uint32_t* caps,
                          uint32_t* second);
// 1 while the mode exists; every output is required.
uint32_t GrDevEnumDisplayMode(uint32_t api, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                              uint32_t* bitsPerPixel, uint32_t* refreshRate);
uint32_t GrDevExists();
uint32_t GrDevCount();
void GrDevSetDefault(HGrDevice device);

// Banks 0..2; indexes 0..24, and the setter refuses 22 and 23.
void GrDevSetModeValue(HGrDevice device, uint32_t bank, uint32_t index, uint32_t value);
uint32_t GrDevGetModeValue(HGrDevice device, uint32_t bank, uint32_t index);
void GrDevSetMode(HGrDevice device, uint32_t bank);
// The current bank, 3 while none was selected.
uint32_t GrDevGetMode(HGrDevice device);
// The current bank's value, 0 when never set or no bank is selected.
uint32_t GrDevGetCap(HGrDevice device, uint32_t index);
// Value 9 of the current bank, 3 when not set.
uint32_t GrDevGetDetailLevel(uint32_t deviceId);
// Outside a scene: applies pending settings; non-zero on success.
uint32_t GrDevValidate(HGrDevice device);
uint32_t GrDevGetResetCount(HGrDevice device);
void GrDevRestore(HGrDevice device);
void GrDevClearCapFlags(HGrDevice device, uint32_t flags);
uint32_t GrDevGetDebugMode(HGrDevice device);
uint32_t GrDevGetDeviceApi(HGrDevice device);
// Hands every queued command to the back end: 1 when the last buffer sent was
// accepted or nothing was sent.
uint32_t GrDevSubmit(HGrDevice device);

// The frame cycle: any number of clears, drawing and flushes, then a present.
void GrDevClear(HGrDevice device, uint32_t flags, const uint32_t* colour);
// Sends what was queued; the frame stays open. The submission's result.
uint32_t GrDevFlush(HGrDevice device);
// Ends the frame and runs the engine's per-frame upkeep.
void GrDevPresent(HGrDevice device);
