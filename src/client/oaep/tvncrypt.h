// Credential encryption for the store order: RSAES-OAEP (SHA-1, MGF1-SHA1, empty
// label) under a 2048-bit public key, e = 65537, giving a big-endian 256-byte block.
// The key is a setting whose default is the built-in key; it is replaced at start-up,
// before any order is sent. Encryption itself keeps no state; any thread.
#pragma once
#include <cstdint>

constexpr uint32_t TvnModulusBytes = 256;            // k
constexpr uint32_t TvnMaxMessage = TvnModulusBytes - 42;  // 214
constexpr uint32_t TvnDigestBytes = 20;

// Formats "first:second" (UTF-16), encodes it as UTF-8 and encrypts it into out;
// answers the bytes written (k). capacity below k or a joined text of more than 214
// UTF-8 bytes is fatal; callers bound their texts.
uint32_t TvnEncryptCredentials(uint32_t capacity, uint8_t* out, const char16_t* first, const char16_t* second);

// The encoding step: em (k bytes) = 0 || masked seed || masked DB. mLen <= k - 42 (fatal).
void OaepEncode(uint32_t k, uint8_t* em, uint32_t mLen, const uint8_t* m);
// XORs MGF1-SHA1(seed) over length bytes of out.
void OaepMgf1(const uint8_t* seed, uint32_t seedLength, uint8_t* out, uint32_t length);
// The standard SHA-1 digest (big-endian bytes).
void OaepHash(const void* data, uint32_t length, uint8_t digest[20]);
void MemReverseCopy(void* destination, const void* source, uint32_t length);
void MemXor(const void* source, void* destination, uint32_t length);

// The public key setting: a modulus of 256 bytes, least significant first, with its
// top bit set and odd; false (logged, key kept) otherwise.
bool TvnSetPublicKey(const uint8_t* modulus, uint32_t length);
// The same from the setting's text form: 512 hex digits, most significant first
// (as `openssl rsa -modulus` prints it; spaces and colons ignored).
bool TvnSetPublicKeyHex(const char* text);
void TvnResetPublicKey();  // back to the built-in key
