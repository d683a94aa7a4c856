// RSAES-OAEP encryption of the store order's credentials over the big-number library.
#include "client/oaep/tvncrypt.h"

#include <cstring>
#include <mutex>
#include <string.h>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/crypto/bignum.h"
#include "base/crypto/crypt.h"
#include "base/diag/log.h"
#include "text/rules/cryptrand.h"

namespace {

// The built-in public key, least significant byte first. The matching private key
// belongs to the server side (the test suite holds its own copy to decrypt).
constexpr uint8_t kBuiltInModulus[TvnModulusBytes] = {
    0x9B, 0x0A, 0x9D, 0xB9, 0x48, 0x32, 0x97, 0x8A, 0x9E, 0x4B, 0x05, 0xD3, 0xC8, 0xEE, 0x67, 0x5B,
    0xCA, 0x47, 0x79, 0xA4, 0xA0, 0x3F, 0x16, 0x2F, 0x1A, 0x44, 0x0E, 0x7C, 0x58, 0xA7, 0xD4, 0x0C,
    0x0B, 0xE9, 0x04, 0x03, 0x63, 0x06, 0x83, 0x59, 0xF0, 0x3C, 0x9E, 0x2A, 0x71, 0x43, 0x4A, 0x62,
    0xAD, 0xC8, 0x56, 0x6C, 0x7D, 0x89, 0xAC, 0x0F, 0x33, 0xDA, 0x6D, 0x73, 0x80, 0x54, 0x6D, 0xF6,
    0xCB, 0x1B, 0xB0, 0x3F, 0xC5, 0x7F, 0x28, 0xCB, 0xC2, 0xFA, 0x6C, 0xF6, 0x0C, 0x0E, 0x52, 0xE8,
    0x35, 0x68, 0xA8, 0x44, 0x7D, 0xB6, 0x71, 0xF4, 0x02, 0x87, 0x7B, 0x98, 0xE8, 0x71, 0x7E, 0xD9,
    0x55, 0xE6, 0xF4, 0x1A, 0x57, 0x14, 0xD6, 0xCD, 0x24, 0xF4, 0xD1, 0x1A, 0xCE, 0x64, 0xE8, 0x05,
    0x72, 0x57, 0x75, 0x17, 0xBC, 0x2D, 0x53, 0x62, 0xF1, 0x33, 0x65, 0x36, 0x3B, 0x77, 0x4A, 0xD2,
    0x38, 0xBD, 0xC1, 0xBD, 0x02, 0xE5, 0xD7, 0x4D, 0x38, 0x9D, 0x4F, 0xBA, 0x26, 0x52, 0x2B, 0xF7,
    0xD5, 0x6C, 0x63, 0xF9, 0xE0, 0x2E, 0x20, 0x68, 0x69, 0x5C, 0x88, 0xF9, 0xC9, 0x37, 0x96, 0x1C,
    0xDF, 0x63, 0x0C, 0xF8, 0xF3, 0x74, 0x29, 0xF4, 0xC7, 0x63, 0x11, 0x2D, 0xE5, 0x86, 0x06, 0x13,
    0x5A, 0x10, 0x98, 0x52, 0x2C, 0xFE, 0x0E, 0xEE, 0x76, 0xFE, 0x64, 0x68, 0x18, 0x1D, 0x38, 0xF2,
    0x70, 0xBE, 0x39, 0xD6, 0x27, 0x3F, 0xB1, 0xD3, 0x25, 0xD7, 0x40, 0x37, 0xD3, 0xC5, 0x61, 0x83,
    0x74, 0xE0, 0xB7, 0xA0, 0xE1, 0xA2, 0x53, 0x97, 0x8D, 0x88, 0x2C, 0x0F, 0xC8, 0x20, 0xF9, 0xB0,
    0x19, 0x7C, 0x35, 0xD5, 0x1D, 0x15, 0xC1, 0xEB, 0x35, 0x5E, 0xED, 0x8C, 0xBB, 0x81, 0xD8, 0xD9,
    0x9A, 0x2C, 0x4D, 0x8A, 0xD5, 0x8A, 0xDA, 0x04, 0x8E, 0x66, 0x73, 0x9A, 0x31, 0x58, 0xF8, 0xA7,
};
constexpr uint8_t kExponent[3] = {0x01, 0x00, 0x01};  // 65537, least significant first

std::mutex g_keyLock;
uint8_t g_modulus[TvnModulusBytes];
bool g_modulusSet = false;

void CurrentModulus(uint8_t out[TvnModulusBytes]) {
    std::lock_guard hold(g_keyLock);
    std::memcpy(out, g_modulusSet ? g_modulus : kBuiltInModulus, TvnModulusBytes);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void MemReverseCopy(void* destination, const void* source, uint32_t length) {
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t k = 0; k < length; ++k) d[k] = s[length - 1 - k];
}

void MemXor(const void* source, void* destination, uint32_t length) {
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    uint32_t k = 0;
    for (; k + 4 <= length; k += 4) {
        uint32_t a, b;
        std::memcpy(&a, s + k, 4);
        std::memcpy(&b, d + k, 4);
        b ^= a;
        std::memcpy(d + k, &b, 4);
    }
    for (; k < length; ++k) d[k] ^= s[k];
}

void OaepHash(const void* data, uint32_t length, uint8_t digest[20]) {
    uint32_t words[5];
    CptHashBuffer(CptAlgSha1, words, length, data);
    for (uint32_t w = 0; w < 5; ++w)
        for (uint32_t b = 0; b < 4; ++b) digest[4 * w + b] = uint8_t(words[w] >> (24 - 8 * b));
}

void OaepMgf1(const uint8_t* seed, uint32_t seedLength, uint8_t* out, uint32_t length) {
    ED_ASSERT(seed && out && seedLength <= TvnModulusBytes);
    uint8_t input[TvnModulusBytes + 4];
    std::memcpy(input, seed, seedLength);
    uint8_t digest[TvnDigestBytes];
    for (uint32_t counter = 0, done = 0; done < length; ++counter) {
        for (uint32_t b = 0; b < 4; ++b) input[seedLength + b] = uint8_t(counter >> (24 - 8 * b));
        OaepHash(input, seedLength + 4, digest);
        const uint32_t n = length - done < TvnDigestBytes ? length - done : TvnDigestBytes;
        MemXor(digest, out + done, n);
        done += n;
    }
    explicit_bzero(input, sizeof input);
    explicit_bzero(digest, sizeof digest);
}

void OaepEncode(uint32_t k, uint8_t* em, uint32_t mLen, const uint8_t* m) {
    ED_ASSERT_MSG(k >= 42 && k <= TvnModulusBytes && mLen <= k - 42, "OaepEncode: message too long for the key");
    ED_ASSERT(em && (m || mLen == 0));
    std::memset(em, 0, k);
    uint8_t* seed = em + 1;
    uint8_t* db = em + 1 + TvnDigestBytes;
    OaepHash("", 0, db);  // the empty label's hash
    em[k - mLen - 1] = 0x01;
    if (mLen) std::memcpy(em + k - mLen, m, mLen);
    CryptRandomBytes(TvnDigestBytes, seed);
    OaepMgf1(seed, TvnDigestBytes, db, k - 1 - TvnDigestBytes);
    OaepMgf1(db, k - 1 - TvnDigestBytes, seed, TvnDigestBytes);
}

uint32_t TvnEncryptCredentials(uint32_t capacity, uint8_t* out, const char16_t* first, const char16_t* second) {
    ED_ASSERT(out && first && second);
    uint8_t modulusBytes[TvnModulusBytes];
    CurrentModulus(modulusBytes);
    const uint32_t k = TvnModulusBytes;
    ED_ASSERT_MSG(capacity >= k, "TvnEncryptCredentials: output smaller than the block");

    // "first:second" as UTF-8.
    const uint32_t firstLength = StrLen(first), secondLength = StrLen(second);
    ED_ASSERT_MSG(firstLength + secondLength < 511, "TvnEncryptCredentials: texts too long");
    char16_t joined[512];
    std::memcpy(joined, first, 2 * firstLength);
    joined[firstLength] = u':';
    std::memcpy(joined + firstLength + 1, second, 2 * secondLength);
    joined[firstLength + 1 + secondLength] = 0;
    char utf8[3 * 512 + 1];
    const uint32_t mLen = StrToUtf8(utf8, joined, sizeof utf8);
    ED_ASSERT_MSG(mLen <= k - 42, "TvnEncryptCredentials: joined text above 214 bytes");

    uint8_t em[TvnModulusBytes];
    OaepEncode(k, em, mLen, reinterpret_cast<const uint8_t*>(utf8));
    uint8_t reversed[TvnModulusBytes];
    MemReverseCopy(reversed, em, k);
    BigNum message(k, reversed), modulus(k, modulusBytes), exponent(sizeof kExponent, kExponent), cipher;
    BigNumModExp(&cipher, &message, &exponent, &modulus);
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BigNumGetBytes(&cipher, &size));
    // Always k bytes: the number's high zero bytes are written as well.
    uint8_t little[TvnModulusBytes] = {};
    std::memcpy(little, bytes, size < k ? size : k);
    MemReverseCopy(out, little, k);

    explicit_bzero(joined, sizeof joined);
    explicit_bzero(utf8, sizeof utf8);
    explicit_bzero(em, sizeof em);
    explicit_bzero(reversed, sizeof reversed);
    BigNumSetU32(&message, 0);
    return k;
}

bool TvnSetPublicKey(const uint8_t* modulus, uint32_t length) {
    if (!modulus || length != TvnModulusBytes || !(modulus[TvnModulusBytes - 1] & 0x80) || !(modulus[0] & 1)) {
        LogPrintfA(2, "TvnSetPublicKey: key refused (%u bytes), built-in key kept", length);
        return false;
    }
    std::lock_guard hold(g_keyLock);
    std::memcpy(g_modulus, modulus, TvnModulusBytes);
    g_modulusSet = true;
    return true;
}

bool TvnSetPublicKeyHex(const char* text) {
    uint8_t big[TvnModulusBytes] = {};
    uint32_t digits = 0;
    bool ok = text != nullptr;
    for (const char* p = text ? text : ""; ok && *p; ++p) {
        if (*p == ' ' || *p == ':' || *p == '\n') continue;
        const int v = HexValue(*p);
        if (v < 0 || digits >= 2 * TvnModulusBytes) ok = false;
        else big[digits / 2] = uint8_t(digits % 2 == 0 ? v << 4 : big[digits / 2] | v), ++digits;
    }
    if (!ok || digits != 2 * TvnModulusBytes) {
        LogPrintfA(2, "TvnSetPublicKeyHex: not %u hex digits, built-in key kept", 2 * TvnModulusBytes);
        return false;
    }
    uint8_t little[TvnModulusBytes];
    MemReverseCopy(little, big, TvnModulusBytes);
    return TvnSetPublicKey(little, TvnModulusBytes);
}

void TvnResetPublicKey() {
    std::lock_guard hold(g_keyLock);
    g_modulusSet = false;
}
