#include "base/crypto/cryptrc4.h"

#include <utility>

#include "base/core/edassert.h"

void CptRc4SetKey(CptRc4State* state, const uint8_t* key, uint32_t size) {
    ED_ASSERT(state && key && size > 0);
    state->i = 0;
    state->j = 0;
    for (uint32_t k = 0; k < 256; ++k) state->s[k] = uint8_t(k);
    uint8_t j = 0;
    uint32_t keyIndex = 0;
    for (uint32_t k = 0; k < 256; ++k) {
        j = uint8_t(j + state->s[k] + key[keyIndex]);
        if (++keyIndex == size) keyIndex = 0;
        std::swap(state->s[k], state->s[j]);
    }
}

void CptRc4Crypt(CptRc4State* state, uint8_t* out, const uint8_t* in, uint32_t size) {
    ED_ASSERT(state);
    ED_ASSERT((out && in) || !size);
    uint8_t i = uint8_t(state->i), j = uint8_t(state->j);
    uint8_t* s = state->s;
    for (uint32_t k = 0; k < size; ++k) {
        i = uint8_t(i + 1);
        const uint8_t si = s[i];
        j = uint8_t(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        out[k] = in[k] ^ s[uint8_t(si + sj)];
    }
    state->i = i;
    state->j = j;
}
