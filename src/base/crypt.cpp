/*
 * Computes SHA-1 over a list of buffers as one continuous message, and turns a key of any nonzero
 * length into 20 bytes of key material. Hashing a single buffer is the list form with a count of
 * one. Both jobs first assert that the caller named the one algorithm they implement.
 */
#include "base/crypt.h"

#include <cstring>

#include "base/crypt_internal.h"
#include "base/cryptsha.h"

namespace {

void CheckAlgorithm(uint32_t algorithm, uint32_t wanted) {
    ED_ASSERT_MSG(algorithm == wanted, "Crypt algorithm not supported");
}

}  // namespace

void CptHashBuffer(uint32_t algorithm, uint32_t digest[5], uint32_t size, const void* data) {
    CptHashBuffers(algorithm, digest, 1, &size, &data);
}

void CptHashBuffers(uint32_t algorithm, uint32_t digest[5], uint32_t count, const uint32_t sizes[],
                    const void* const data[]) {
    CheckAlgorithm(algorithm, CptAlgSha1);
    ED_ASSERT(digest && ((sizes && data) || !count));
    CptShaContext context;
    CptShaInit(&context, digest);
    for (uint32_t k = 0; k < count; ++k) CptShaUpdate(&context, digest, data[k], sizes[k]);
    CptShaFinal(&context, digest);
}

void CptDeriveKey(uint32_t algorithm, uint32_t keySize, const uint8_t* key, TArray<uint8_t>* out) {
    CheckAlgorithm(algorithm, CptAlgRc4);
    // A keySize of zero would make the i % keySize below divide by zero.
    ED_ASSERT(keySize > 0 && key && out);
    // Fold: a short key repeats, a long one XORs its tail over the first 20 bytes.
    uint8_t folded[20];
    for (uint32_t i = 0; i < 20; ++i) folded[i] = key[i % keySize];
    // A 25-byte key has bytes 20 to 24 XORed into folded[0] to folded[4]; a 3-byte key skips this
    // loop.
    for (uint32_t i = 20; i < keySize; ++i) folded[i % 20] ^= key[i];
    uint32_t words[5], mixed[5];
    std::memcpy(words, folded, sizeof words);
    CptShaFiveRounds(words, mixed);
    out->Resize(20, 20);
    std::memcpy(out->Data(), mixed, sizeof mixed);
}
