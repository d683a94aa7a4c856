// Small rules of the account and login protocol: the digest sent in place of the
// password, the digest of a login challenge, the password length rule and the
// adjustment of the account's content masks. Digests are the crypto API's five
// host-order SHA-1 words. Stateless; any thread.
#pragma once
#include <cstdint>

// SHA-1 of the password's first 100 characters, then the account name's first 63 in
// lower case (ASCII letters), both UTF-16 without terminators.
void AcctPasswordDigest(const char16_t* accountName, const char16_t* password, uint32_t digest[5]);
// SHA-1 of the 28 bytes a, b (32-bit words), c.
void AcctChallengeDigest(uint32_t a, uint32_t b, const uint8_t c[20], uint32_t digest[5]);
// A password of more than 6 characters.
bool AcctPasswordLongEnough(const char16_t* password);
// Masks as {low word, high word}; acts only when bit 30 of the content mask's high word is set.
void AcctFlagsAdjust(uint32_t contentMask[2], uint32_t secondMask[2], uint32_t accountKind);
