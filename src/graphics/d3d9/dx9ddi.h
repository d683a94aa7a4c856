// The Direct3D 9 back end's single entry: executes a command block for one device
// index, owns the table of device records, and holds every call to the thread that
// called first (until the table empties). Installed as API 3 by Dx9Install. Game
// thread only.
#pragma once
#include <cstdint>

struct Dx9Device;

// Puts the back end behind API 3 of the engine's back-end table (null: neutral again).
void Dx9Install();
void Dx9Uninstall();
uint32_t Dx9DdiProcess(uint32_t deviceIndex, uint32_t byteCount, const void* block);

// The table as it stands: its count and a slot's record (null when empty).
uint32_t Dx9DdiSlotCount();
Dx9Device* Dx9DdiDevice(uint32_t index);
// For tests: frees every record without device teardown and forgets the owner.
void Dx9DdiRestart();
