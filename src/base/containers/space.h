// Scratch buffers: a process-wide pool of released buffers of up to 64 KB that
// hands the largest free one out again; larger requests bypass the pool. Thread-
// safe (one lock). A buffer is lent until SpaceFree; at exit every buffer must be
// back, and the pool frees them all.
#pragma once
#include <cstdint>

// At least size bytes (size > 0); with zeroFill the first size bytes are cleared.
void* SpaceAlloc(uint32_t size, bool zeroFill);
// Returns a buffer that SpaceAlloc handed out; any other pointer is fatal.
void SpaceFree(void* data);
