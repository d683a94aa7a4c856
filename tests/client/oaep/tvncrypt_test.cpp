// Credential encryption checked against an independent RSAES-OAEP implementation:
// the test's own private key (the built-in public key's other half) decrypts through
// libcrypto.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/oaep/oaeptest.h"
#include "client/oaep/tvncrypt.h"
#include "support/fatal.h"

namespace {

using oaeptest::Decrypt;

std::vector<uint8_t> Encrypt(const char16_t* first, const char16_t* second) {
    std::vector<uint8_t> block(TvnModulusBytes);
    EXPECT_EQ(TvnEncryptCredentials(uint32_t(block.size()), block.data(), first, second), TvnModulusBytes);
    return block;
}

class TvnCryptTest : public ::testing::Test {
protected:
    void TearDown() override { TvnResetPublicKey(); }
};

TEST_F(TvnCryptTest, BlocksDecryptWithTheStandardSchemeToTheJoinedUtf8Text) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        std::string plain;
    } cases[] = {
        {u"a", u"b", "a:b"},
        {u"", u"", ":"},
        {u"4111111111111111", u"123", "4111111111111111:123"},
        {u"\u00e9t\u00e9", u"\u20ac", "\xc3\xa9t\xc3\xa9:\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = Encrypt(c.first, c.second);
        EXPECT_EQ(Decrypt(block.data(), block.size()), c.plain);
    }
}

TEST_F(TvnCryptTest, TheSameTextsEncryptDifferentlyEachTime) {
    EXPECT_NE(Encrypt(u"a", u"b"), Encrypt(u"a", u"b"));
}

TEST_F(TvnCryptTest, TheLongestMessageFitsAndOneByteMoreIsRefused) {
    const std::u16string first(213, u'x');  // 213 + ":" = 214 bytes
    const std::vector<uint8_t> block = Encrypt(first.c_str(), u"");
    EXPECT_EQ(Decrypt(block.data(), block.size()), std::string(213, 'x') + ":");
    uint8_t out[TvnModulusBytes];
    const std::u16string over(214, u'x');
    EXPECT_FATAL(TvnEncryptCredentials(sizeof out, out, over.c_str(), u""),
                 "TvnEncryptCredentials: joined text above 214 bytes");
    uint8_t em[TvnModulusBytes];
    const uint8_t m[TvnMaxMessage + 1] = {};
    EXPECT_FATAL(OaepEncode(TvnModulusBytes, em, TvnMaxMessage + 1, m), "OaepEncode: message too long for the key");
    EXPECT_FATAL(TvnEncryptCredentials(TvnModulusBytes - 1, out, u"a", u"b"),
                 "TvnEncryptCredentials: output smaller than the block");
}

TEST_F(TvnCryptTest, EncodingLaysOutSeedAndDataBlockAsTheStandardSays) {
    // Unmasking with the encoder's own MGF1 must give 0 || seed || lHash || 0..0 || 01 || M.
    const uint8_t m[3] = {'a', ':', 'b'};
    uint8_t em[TvnModulusBytes];
    OaepEncode(TvnModulusBytes, em, 3, m);
    EXPECT_EQ(em[0], 0);
    uint8_t seed[20];
    std::memcpy(seed, em + 1, 20);
    OaepMgf1(em + 21, TvnModulusBytes - 21, seed, 20);
    uint8_t db[TvnModulusBytes - 21];
    std::memcpy(db, em + 21, sizeof db);
    OaepMgf1(seed, 20, db, sizeof db);
    // SHA-1 of the empty string, standard byte order.
    const uint8_t emptyHash[20] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                   0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
    EXPECT_EQ(std::memcmp(db, emptyHash, 20), 0);
    for (size_t i = 20; i < sizeof db - 4; ++i) ASSERT_EQ(db[i], 0) << i;
    EXPECT_EQ(db[sizeof db - 4], 0x01);
    EXPECT_EQ(std::memcmp(db + sizeof db - 3, m, 3), 0);
}

TEST_F(TvnCryptTest, MemHelpersReverseAndXorEveryLength) {
    const uint8_t src[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t rev[7];
    MemReverseCopy(rev, src, 7);
    EXPECT_EQ(rev[0], 7);
    EXPECT_EQ(rev[6], 1);
    uint8_t dst[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    MemXor(src, dst, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(dst[i], uint8_t(0xFF ^ src[i]));
}

TEST_F(TvnCryptTest, TheKeySettingReplacesTheBuiltInKeyAndRefusesMalformedOnes) {
    EXPECT_FALSE(TvnSetPublicKeyHex("01 02 zz"));
    EXPECT_FALSE(TvnSetPublicKeyHex(std::string(510, 'F').c_str()));
    std::string even(512, 'F');
    even.back() = 'E';
    EXPECT_FALSE(TvnSetPublicKeyHex(even.c_str()));  // an even modulus
    // After a refusal the built-in key still serves.
    std::vector<uint8_t> block = Encrypt(u"a", u"b");
    EXPECT_EQ(Decrypt(block.data(), block.size()), "a:b");
    // Another key: the test key no longer decrypts.
    EXPECT_TRUE(TvnSetPublicKeyHex(std::string(512, 'F').c_str()));
    block = Encrypt(u"a", u"b");
    EXPECT_EQ(Decrypt(block.data(), block.size()), "<failed>");
}

}  // namespace
