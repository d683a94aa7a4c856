// The input conversion as the event system calls it. Only src/platform and the
// tests include this header.
#pragma once
#include <cstdint>

class EvtQueue;

// Pumps the window's messages and queues their events; the default input hook.
void EvtInputPump(EvtQueue* posted);
// Follows every dispatched event into the dispatched input state; the default track hook.
void EvtInputTrack(uint32_t type, uint32_t size, const void* payload);
// Forgets the conversion and the dispatched state.
void EvtInputResetForTest();
