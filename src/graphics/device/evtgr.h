// The device event hook: binds the graphics device to the event system at start-up,
// validating it once, and lets go of it when the interactive event context ends.
// One process-wide slot. Game thread only.
#pragma once
#include "graphics/device/grdev.h"

struct EvtContext;

// Keeps a duplicate of the device, installs EvtGrRelease as the event system's
// release hook and validates the device; a device that does not validate is fatal
// ("Failed to validate Gr device"). A second attach is fatal.
void EvtGrAttach(EvtContext* context, HGrDevice device);
// The hook: closes the kept handle. Fatal without one.
void EvtGrRelease(EvtContext* context);
// True while a device is attached.
bool EvtGrAttached();
