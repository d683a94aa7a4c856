// The crypto API: SHA-1 digests of one or several buffers, the key derivation that
// turns a short stored key into a 20-byte cipher key, and RC4 key objects behind
// HCryptKey handles (access key 'cryp', closed with HandleClose). Digests are the five
// SHA-1 state words in host order, not the standard big-endian bytes. Hashing and
// derivation share no state; a key object is used by one thread at a time.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"

constexpr uint32_t CptAlgSha1 = 0;  // hashing
constexpr uint32_t CptAlgRc4 = 1;   // keys

void CptHashBuffer(uint32_t algorithm, uint32_t digest[5], uint32_t size, const void* data);
// The digest of the count buffers' concatenation, in array order.
void CptHashBuffers(uint32_t algorithm, uint32_t digest[5], uint32_t count, const uint32_t sizes[],
                    const void* const data[]);
// out becomes the 20-byte key derived from keySize (at least 1) bytes.
void CptDeriveKey(uint32_t algorithm, uint32_t keySize, const uint8_t* key, TArray<uint8_t>* out);

// An RC4 key object behind a handle of type "HCryptKey".
using HCryptKey = Handle;
constexpr uint32_t CptKeyAccess = HandleKey("cryp");

// A new key whose RC4 state is keyed with keySize (at least 1) bytes.
HCryptKey CptKeyCreate(uint32_t algorithm, uint32_t keySize, const uint8_t* key);
// out becomes size bytes of in XOR the keystream, which carries over to the next call;
// in may lie inside out. A handle of another type is fatal.
void CptKeyCrypt(HCryptKey key, TArray<uint8_t>* out, uint32_t size, const uint8_t* in);
