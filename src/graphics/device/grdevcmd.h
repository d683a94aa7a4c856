// How engine modules reach a device's command buffers: reserve a command in buffer
// 0 (id releases), 1 (preloads, dirty rectangles, overlay switch) or 2 (the rest),
// and submit. While a buffer is being handed to the back end, requests for it go to
// the next buffer. Game thread only; pointers stay valid until the next reservation.
#pragma once
#include <cstdint>

// Room for `bytes` at the end of the buffer, its size word written; the caller
// writes the code and the payload. The device must exist.
void* GrDevAllocCommand(uint32_t deviceId, uint32_t buffer, uint32_t bytes);
// The default device's id, or 0xFFFFFFFF when there is none.
uint32_t GrDevDefaultId();
