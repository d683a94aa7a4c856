// The Diffie-Hellman parameter block of the message protocol: u32 version (1),
// u32 generator, 64-byte prime, 64-byte server public value, numbers least
// significant byte first (136 bytes). The built-in default can be replaced by a
// setting at start-up, before any connection is created; reading is then lock-free.
#pragma once
#include <cstdint>

constexpr uint32_t MsgDhBlockBytes = 136;
constexpr uint32_t MsgDhNumberBytes = 64;

// The current block and its length.
const uint8_t* MsgDhParams(uint32_t* length);
// Replaces the block; false (logged, block kept) unless it is 136 bytes of version 1
// with a generator of at least 2 and an odd prime above it.
bool MsgDhSetParams(const void* block, uint32_t length);
// The same from the setting's text form: 272 hex digits (spaces ignored).
bool MsgDhSetParamsHex(const char* text);
// Back to the built-in block.
void MsgDhResetParams();
