// Operating-system input as events: each run of the interactive context turns the
// game window's queued messages into key, character, mouse, window and input-method
// events, and every dispatched event updates the input state that handlers query.
// The conversion and the dispatched state belong to the game thread; no lock.
#pragma once
#include <cstdint>

// Type 14's payload, and the input-method state the edit controls share.
struct EvtImeState {
    int32_t x;
    uint32_t code;
    uint32_t flags;
};
static_assert(sizeof(EvtImeState) == 12);

// Modifier mask bits.
constexpr uint32_t EvtModAlt = 1;
constexpr uint32_t EvtModCtrl = 2;
constexpr uint32_t EvtModShift = 4;

// As of the event being dispatched. Ids above 116 and buttons above 4 are fatal.
bool EvtIsKeyDown(uint32_t keyId);
bool EvtIsKeyToggled(uint32_t keyId);
bool EvtIsButtonDown(uint32_t button);
uint32_t EvtGetModifiers();
void EvtGetMousePos(float* x, float* y);
void EvtGetWindowSize(int32_t* width, int32_t* height);

uint32_t EvtGetImeMode();
uint32_t EvtGetImeModeFlags();
void EvtSetImeMode(const EvtImeState& state);

// Relative mouse mode while the button stays held; ignored in a playback context.
// Fatal when no button is held.
void EvtBeginRelativeMouse(uint32_t button);
