// Debug modes of a device: mode 1 shows the back end's performance overlay; modes 2
// to 5 attach a debug object holding replacement materials of solid colours, which
// answers a draw's material words with one of its own; modes 2 and 3 also make every
// clear paint the colour buffer. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "graphics/device/grdev.h"

using HGrMaterial = Handle;

struct GrDebugEntry {
    HGrMaterial material;
    uint32_t words[4];  // stages id, stages flags, texture-list id, material flags
};

class CGrDebug : public RefObject {
public:
    uint32_t mode = 0;
    uint32_t clearColour = 0;  // nonzero: clears also clear the colour buffer
    uint32_t entryCount = 0;
    GrDebugEntry entries[6] = {};
    // Overwrites the draw's four words with the picked entry's.
    void Select(uint32_t* stagesId, uint32_t* stagesFlags, uint32_t* texturesId, uint32_t* flags) const;

protected:
    ~CGrDebug() override;
};

// The object for modes 2..5 (one reference for the caller), null otherwise; also
// switches the performance overlay on for mode 1 and off for any other.
CGrDebug* GrDebugCreate(uint32_t mode);
// ShowPerfHud {on} into buffer 1 of the default device.
void GrDebugShowPerfHud(uint32_t on);
// The device's clear hook: colour added and the colour 0x00000080 when the object asks.
void GrDebugAdjustClear(RefObject* debugObject, uint32_t* flags, uint32_t* colour);
// Releases the old object and stores the new mode's; mode 0..5.
void GrDevSetDebugMode(HGrDevice device, uint32_t mode);
