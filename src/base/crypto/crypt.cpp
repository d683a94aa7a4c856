/*
 * Backs the crypto API along three separate paths. Hashing runs init, one update per buffer and
 * final over a context on the stack; derivation folds the key bytes into five words and mixes
 * them; encryption goes through a key object looked up from its handle. Only the key object keeps
 * state between calls: its RC4 state advances with every byte, so data must be decrypted in the
 * order it was encrypted.
 */
#include "base/crypto/crypt.h"

#include <cstring>

#include "base/crypto/crypt_internal.h"
#include "base/crypto/cryptrc4.h"
#include "base/crypto/cryptsha.h"
#include "base/diag/edreport.h"

namespace {

void CheckAlgorithm(uint32_t algorithm, uint32_t wanted) {
    ED_ASSERT_MSG(algorithm == wanted, "Crypt algorithm not supported");
}

// The key object's operations after the destructor; "reserved" is always 0.
class CptKeyObject : public RefObject {
public:
    virtual void Crypt(uint32_t reserved, TArray<uint8_t>* out, uint32_t size, const uint8_t* in) = 0;
};

class CptRc4Key final : public CptKeyObject {
public:
    CptRc4Key(const uint8_t* key, uint32_t size) {
        CptRc4SetKey(&state_, key, size);
        EdSecretAdd(&state_, sizeof state_);  // never shown in a crash report or dump
    }
    ~CptRc4Key() override {
        EdSecretRemove(&state_);
        // The permutation is the key's equivalent; leave none of it in freed memory.
        volatile uint8_t* wipe = reinterpret_cast<uint8_t*>(&state_);
        // Volatile stores, because plain ones to an object about to die may be optimised away.
        for (size_t k = 0; k < sizeof state_; ++k) wipe[k] = 0;
    }
    void Crypt(uint32_t, TArray<uint8_t>* out, uint32_t size, const uint8_t* in) override {
        ED_ASSERT(out && (in || !size));
        // Growing the output may move it; input that lives there moves with it.
        const uint8_t* base = out->Data();
        // Measured against the capacity, not the count, so input in the array's spare room is
        // recognised too. With in = base + 4 the offset is 4, and after the resize reading starts
        // at the new base + 4.
        const bool inside = base && in >= base && in < base + out->Capacity();
        const size_t offset = inside ? size_t(in - base) : 0;
        if (inside) ED_ASSERT(offset + size <= out->Capacity());
        out->Resize(size, size);
        if (inside) in = out->Data() + offset;
        // Input inside the output starts at or after it, and the cipher loads each byte or block
        // before storing, so no unread input is overwritten.
        CptRc4Crypt(&state_, out->Data(), in, size);
    }

private:
    CptRc4State state_;
};

}  // namespace

void CptHashBuffer(uint32_t algorithm, uint32_t digest[5], uint32_t size, const void* data) {
    CptHashBuffers(algorithm, digest, 1, &size, &data);
}

void CptHashBuffers(uint32_t algorithm, uint32_t digest[5], uint32_t count, const uint32_t sizes[],
                    const void* const data[]) {
    CheckAlgorithm(algorithm, CptAlgSha1);
    ED_ASSERT(digest && ((sizes && data) || !count));
    CptShaContext context;
    // The digest array is the running state and is overwritten here, before any input is read, so
    // no input buffer may overlap it. A count of 0 gives the digest of the empty message.
    CptShaInit(&context, digest);
    for (uint32_t k = 0; k < count; ++k) CptShaUpdate(&context, digest, data[k], sizes[k]);
    CptShaFinal(&context, digest);
}

void CptDeriveKey(uint32_t algorithm, uint32_t keySize, const uint8_t* key, TArray<uint8_t>* out) {
    CheckAlgorithm(algorithm, CptAlgRc4);
    ED_ASSERT(keySize > 0 && key && out);
    // Fold: a short key repeats, a long one XORs its tail over the first 20 bytes.
    uint8_t folded[20];
    // A 5-byte key fills the 20 bytes four times; a 22-byte key has key[20] and key[21] XORed into
    // folded[0] and folded[1].
    for (uint32_t i = 0; i < 20; ++i) folded[i] = key[i % keySize];
    for (uint32_t i = 20; i < keySize; ++i) folded[i % 20] ^= key[i];
    uint32_t words[5], mixed[5];
    // The words take the machine's byte order, unlike the hash's big-endian load.
    std::memcpy(words, folded, sizeof words);
    CptShaFiveRounds(words, mixed);
    // The key has been fully read by now, so it may point into out.
    out->Resize(20, 20);
    std::memcpy(out->Data(), mixed, sizeof mixed);
}

HCryptKey CptKeyCreate(uint32_t algorithm, uint32_t keySize, const uint8_t* key) {
    CheckAlgorithm(algorithm, CptAlgRc4);
    ED_ASSERT(keySize > 0 && key);
    return HandleCreate(new CptRc4Key(key, keySize), "HCryptKey", CptKeyAccess, nullptr, nullptr);
}

void CptKeyCrypt(HCryptKey key, TArray<uint8_t>* out, uint32_t size, const uint8_t* in) {
    auto* object = HandleGetAs<CptKeyObject>(key, CptKeyAccess);
    ED_ASSERT(object);
    object->Crypt(0, out, size, in);
}
