// Random bytes from the operating system's generator, for the entropy the game's own
// random-byte pool lacks. Thread-safe. Failure of the system generator is fatal: the key
// exchange cannot go on without it.
#pragma once
#include <cstdint>

void OsRandomBytes(void* buffer, uint32_t size);
