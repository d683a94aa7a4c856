// RC4 key schedule and keystream, the cipher behind the crypto API's key objects.
// A state belongs to one key; it is not locked, so one thread uses it at a time.
#pragma once
#include <cstdint>

struct CptRc4State {
    uint32_t i;  // keystream index, low 8 bits used
    uint32_t j;  // keystream index, low 8 bits used
    // The permutation of 0..255, held in words: byte-wide entries make every store
    // and reload of the keystream loop a partial-register access.
    uint32_t s[256];
};

// Keys the state with size (at least 1) bytes; the keystream starts at i = j = 0.
void CptRc4SetKey(CptRc4State* state, const uint8_t* key, uint32_t size);
// out = in XOR keystream; out may equal in. The state carries over to the next call.
void CptRc4Crypt(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size);
// The same keystream through C++ alone: the path of targets without the assembly
// block loop, callable on every target so that the two can be held equal.
void CptRc4CryptPortable(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size);
