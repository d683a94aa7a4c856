// SHA-1 (FIPS 180-1) in the crypto API's form: the state is five host-order words that
// hashing updates in place, and those words are the digest. A context lives within one
// hashing call; nothing is shared, so any thread may hash at any time.
#pragma once
#include <cstdint>

struct CptShaContext {
    uint32_t bitsLow;   // message length in bits, low word
    uint32_t bitsHigh;  // message length in bits, high word
    uint8_t block[64];  // bytes of the block not yet compressed
};

void CptShaInit(CptShaContext* context, uint32_t state[5]);
void CptShaUpdate(CptShaContext* context, uint32_t state[5], const void* data, uint32_t size);
void CptShaFinal(CptShaContext* context, uint32_t state[5]);
