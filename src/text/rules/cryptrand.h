// The process-wide random-byte pool for key exchange, padding and nonces. Each call
// mixes the caller's buffer, the clocks and the operating system's generator into the
// pool and hands back bytes derived from its SHA-1. Thread-safe (the pool is locked).
#pragma once
#include <cstdint>

// Fills n (at least 1) bytes; the buffer's old contents are mixed in first.
void CryptRandomBytes(uint32_t n, void* buffer);
void CryptRandomU32(void* buffer);  // 4 bytes
