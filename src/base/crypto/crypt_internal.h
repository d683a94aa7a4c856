// Pieces of the crypto API shared between its source files; no other folder includes this.
#pragma once
#include <cstdint>

// The key derivation's mixing step: SHA-1 rounds 0 to 4 from the initial state over the
// message words W0..W4, giving Wt plus each working variable.
void CptShaFiveRounds(const uint32_t words[5], uint32_t out[5]);
