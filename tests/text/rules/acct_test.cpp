/*
 * Checks the account rules: two SHA-1 digests, the minimum password length and the adjustment of
 * two pairs of flag words. The digests are compared with fixed results computed elsewhere, so a
 * change in input order, cutting or case folding shows up as a mismatch. The functions take all
 * their input as arguments, and the cases do not depend on each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/rules/acct.h"

namespace {

struct DigestCase {
    std::u16string name;
    std::u16string password;
    uint32_t digest[5];
};

// hashlib.sha1 over UTF-16LE (password[:100] + name[:63].lower()) (tools/gen_crypto_vectors.py);
// the second case cuts both inputs.
const DigestCase kDigestCases[] = {
    {u"Alice", u"Secret!1", {0x357092CD, 0x400003AA, 0xD65873E9, 0x943837A7, 0x1560727C}},
    {std::u16string(70, u'x'), std::u16string(120, u'p'), {0xB9C5348D, 0x597DAE66, 0x97F9ECBC, 0x2D86F287, 0x8E45A6DB}},
    {u"Ab", u"", {0x5B408540, 0x1E259F39, 0x18FB1701, 0xD3D9399C, 0x2C8CCE73}},
};

TEST(Acct, PasswordDigestMatchesTheReference) {
    for (const DigestCase& c : kDigestCases) {
        uint32_t digest[5];
        // The first case hashes "Secret!1alice", 13 characters or 26 bytes. The second keeps 100
        // of 120 password characters and 63 of 70 name characters. The third has an empty password
        // and hashes just "ab".
        AcctPasswordDigest(c.name.c_str(), c.password.c_str(), digest);
        EXPECT_EQ(std::memcmp(digest, c.digest, 20), 0) << c.name.size();
    }
}

TEST(Acct, PasswordDigestFoldsOnlyTheAccountName) {
    uint32_t upper[5], lower[5], other[5];
    AcctPasswordDigest(u"ALICE.SMITH", u"pass", upper);
    AcctPasswordDigest(u"alice.smith", u"pass", lower);
    EXPECT_EQ(std::memcmp(upper, lower, 20), 0);
    AcctPasswordDigest(u"alice.smith", u"PASS", other);
    EXPECT_NE(std::memcmp(other, lower, 20), 0);
    // Letters outside ASCII keep their case.
    AcctPasswordDigest(u"\u00C9LAN", u"pass", upper);
    AcctPasswordDigest(u"\u00E9lan", u"pass", lower);
    EXPECT_NE(std::memcmp(upper, lower, 20), 0);
}

TEST(Acct, ChallengeDigestHashesTheTwentyEightBytes) {
    uint8_t c[20];
    for (int i = 0; i < 20; ++i) c[i] = uint8_t(i);
    uint32_t digest[5];
    // The 28 bytes are the two 32-bit values, 4 each, and the 20 bytes of c.
    AcctChallengeDigest(0x01020304, 0xA0B0C0D0, c, digest);
    const uint32_t want[5] = {0x3ACE017C, 0xB15FA472, 0x4E9D8105, 0x11108C91, 0xB80B5997};
    EXPECT_EQ(std::memcmp(digest, want, 20), 0);
}

TEST(Acct, PasswordLongEnoughNeedsSevenCharacters) {
    EXPECT_TRUE(AcctPasswordLongEnough(u"1234567"));
    EXPECT_FALSE(AcctPasswordLongEnough(u"123456"));
    EXPECT_FALSE(AcctPasswordLongEnough(u""));
}

TEST(Acct, FlagsAdjust) {
    struct Case {
        uint32_t content[2], second[2], kind;
        uint32_t wantContent[2], wantSecond[2];
    };
    // Bit 30 of content[1] switches the change on; 0xBFFFFFFF has every other bit set and changes
    // nothing. Bits are only added: for kind 3, 0x100 becomes 0x13F, and second goes from {5, 6}
    // to {0x20005, 7}. Kinds 10 and 12 leave second alone.
    const Case cases[] = {
        {{0, 0}, {0, 0}, 1, {0, 0}, {0, 0}},  // bit 30 clear: unchanged
        {{0x100, 0xBFFFFFFF}, {5, 6}, 3, {0x100, 0xBFFFFFFF}, {5, 6}},
        {{0x100, 0x40000000}, {5, 6}, 3, {0x13F, 0x40000000}, {0x20005, 7}},
        {{0, 0x40000000}, {0, 0}, 10, {0x2D, 0x40000000}, {0, 0}},
        {{0x2, 0x40000000}, {0, 0}, 12, {0x2F, 0x40000000}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Works on copies, because the call changes both arrays in place and the case is const.
        uint32_t content[2] = {c.content[0], c.content[1]}, second[2] = {c.second[0], c.second[1]};
        AcctFlagsAdjust(content, second, c.kind);
        EXPECT_EQ(content[0], c.wantContent[0]);
        EXPECT_EQ(content[1], c.wantContent[1]);
        EXPECT_EQ(second[0], c.wantSecond[0]);
        EXPECT_EQ(second[1], c.wantSecond[1]);
    }
}

}  // namespace
