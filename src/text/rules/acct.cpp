/*
 * Hashes login data with SHA-1 and applies two small account rules, a minimum password length and
 * a content mask adjustment. The functions are independent and keep no state between calls.
 */
#include "text/rules/acct.h"

#include <cstring>

#include "base/crypto/crypt.h"
#include "base/core/str.h"

void AcctPasswordDigest(const char16_t* accountName, const char16_t* password, uint32_t digest[5]) {
    ED_ASSERT(accountName && password && digest);
    char16_t pass[100 + 1];
    char16_t name[63 + 1];
    StrCopy(pass, password, 100 + 1);
    StrCopyLower(name, accountName, 63 + 1);
    // Sizes are in bytes, two per UTF-16 unit: a 7-character password adds 14.
    const uint32_t sizes[2] = {StrLen(pass) * 2, StrLen(name) * 2};
    const void* parts[2] = {pass, name};
    CptHashBuffers(CptAlgSha1, digest, 2, sizes, parts);
    // The copies held the password in clear.
    volatile char16_t* wipe = pass;
    // The volatile pointer keeps the compiler from dropping writes to an array that is not read
    // again.
    for (uint32_t i = 0; i < 100 + 1; ++i) wipe[i] = 0;
}

void AcctChallengeDigest(uint32_t a, uint32_t b, const uint8_t c[20], uint32_t digest[5]) {
    ED_ASSERT(c && digest);
    uint8_t message[28];
    std::memcpy(message, &a, 4);
    std::memcpy(message + 4, &b, 4);
    std::memcpy(message + 8, c, 20);
    CptHashBuffer(CptAlgSha1, digest, sizeof message, message);
}

bool AcctPasswordLongEnough(const char16_t* password) { return password && StrLen(password) > 6; }

void AcctFlagsAdjust(uint32_t contentMask[2], uint32_t secondMask[2], uint32_t accountKind) {
    if (!(contentMask[1] & (1u << 30))) return;
    // 0x2D is 0x3F without bits 1 and 4; these two kinds also leave the second mask as it was.
    if (accountKind == 10 || accountKind == 12) {
        contentMask[0] |= 0x2D;
        return;
    }
    contentMask[0] |= 0x3F;
    secondMask[0] |= 1u << 17;
    secondMask[1] |= 1u;
}
