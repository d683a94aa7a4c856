// The Direct3D 8 back end's single entry: executes a command block for one device
// index over its own table of device records, with the same thread rule as the
// Direct3D 9 entry; unknown codes are fatal here. Installed as API 2 by DxInstall.
// Game thread only.
#pragma once
#include <cstdint>

struct DxDevice;

// Puts the back end behind API 2 of the engine's back-end table. Its first device
// puts the GL layer of the Direct3D 8 shape behind the shared binding unless a layer
// of that shape is already there (tests install the recording one).
void DxInstall();
void DxUninstall();
uint32_t DxDdiProcess(uint32_t deviceIndex, uint32_t byteCount, const void* block);

uint32_t DxDdiSlotCount();
DxDevice* DxDdiDevice(uint32_t index);
// For tests: frees every record without device teardown and forgets the owner.
void DxDdiRestart();
