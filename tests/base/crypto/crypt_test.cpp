#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypto/crypt.h"
#include "base/time/handle.h"
#include "base/crypto/cryptrc4.h"
#include "base/geom/crc.h"
#include "base/crypto/cryptsha.h"
#include "support/fatal.h"

namespace {

std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t k = 0; hex[k] && hex[k + 1]; k += 2) out.push_back(uint8_t(std::stoul(std::string(hex + k, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> Pattern(uint32_t n) {
    std::vector<uint8_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7 + 1);
    return out;
}

struct ShaCase {
    uint32_t size;
    uint32_t digest[5];
};

// hashlib.sha1 of pattern(n) (tools/gen_crypto_vectors.py), as the five state words.
// The lengths straddle the padding boundaries: 55 fits the length in the last block,
// 56 to 63 need an extra block, 64 and 119 end on or near block edges.
const ShaCase kShaCases[] = {
    {0, {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
    {3, {0x29C4BB97, 0x4BF7A401, 0xE2E225F0, 0xF9D7AB5E, 0x498CC742}},
    {55, {0x04BB34AE, 0xF4880B62, 0x5E6B1564, 0xA014ABD2, 0x5FC02BFE}},
    {56, {0x83B9FCB6, 0xD3E3B20F, 0x376AB989, 0xA1B6353B, 0xCC6C0F44}},
    {63, {0xAB15090E, 0x8DBE512F, 0x3733350F, 0x9623AB11, 0xF9B5165B}},
    {64, {0x54305EE7, 0xE4C7BC5A, 0x96AFC6D1, 0x994FC52D, 0x9BCB665F}},
    {65, {0x5985422A, 0x25357371, 0xEBD2A7F6, 0xECD7EEBE, 0xD43DB42C}},
    {119, {0x6839D6C2, 0x7F22ED88, 0x4AC43AE6, 0xBD3BFCEE, 0x9E04B938}},
    {1000, {0xF50D11C8, 0xAE2B20FE, 0x2598E99A, 0x6A2CB859, 0xE302615C}},
};

class ShaVectors : public testing::TestWithParam<ShaCase> {};

TEST_P(ShaVectors, WholeAndSplitAtEveryThirdEqualTheReference) {
    const ShaCase& c = GetParam();
    const std::vector<uint8_t> data = Pattern(c.size);
    uint32_t digest[5];
    CptHashBuffer(CptAlgSha1, digest, c.size, c.size ? data.data() : nullptr);
    EXPECT_EQ(std::memcmp(digest, c.digest, 20), 0);

    // Three pieces, cut at every pair of points for the short inputs.
    const uint32_t step = c.size > 130 ? 97 : 1;
    for (uint32_t a = 0; a <= c.size; a += step) {
        for (uint32_t b = a; b <= c.size; b += step) {
            const uint32_t sizes[3] = {a, b - a, c.size - b};
            const void* parts[3] = {data.data(), data.data() + a, data.data() + b};
            uint32_t split[5];
            CptHashBuffers(CptAlgSha1, split, 3, sizes, parts);
            ASSERT_EQ(std::memcmp(split, c.digest, 20), 0) << a << "," << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Crypt, ShaVectors, testing::ValuesIn(kShaCases));

TEST(Crypt, DigestOfAbcIsTheStandardOneWordByWord) {
    uint32_t digest[5];
    CptHashBuffer(CptAlgSha1, digest, 3, "abc");
    const uint32_t fips[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};
    EXPECT_EQ(std::memcmp(digest, fips, 20), 0);
    // In memory each word's bytes stand reversed against the standard byte string.
    const std::vector<uint8_t> standard = Hex("a9993e364706816aba3e25717850c26c9cd0d89d");
    const auto* bytes = reinterpret_cast<const uint8_t*>(digest);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], standard[(i & ~3) + 3 - (i & 3)]);
}

TEST(Crypt, LongMessageCountsItsBitsInBothWords) {
    // 2^29 bytes would carry into the high word; a context set just below the carry
    // shows the 64-bit count without hashing half a gigabyte.
    CptShaContext context;
    uint32_t state[5];
    CptShaInit(&context, state);
    context.bitsLow = 0xFFFFFE00;  // 64-byte aligned, so the block buffer is empty
    const std::vector<uint8_t> data = Pattern(128);
    CptShaUpdate(&context, state, data.data(), 128);
    EXPECT_EQ(context.bitsHigh, 1u);
    EXPECT_EQ(context.bitsLow, 0x00000200u);
}

TEST(Crypt, MisuseIsFatal) {
    uint32_t digest[5];
    EXPECT_FATAL(CptHashBuffer(CptAlgRc4, digest, 0, nullptr), "Crypt algorithm not supported");
    TArray<uint8_t> out;
    const uint8_t key[1] = {1};
    EXPECT_FATAL(CptDeriveKey(CptAlgSha1, 1, key, &out), "Crypt algorithm not supported");
    CptShaContext context;
    CptShaInit(&context, digest);
    EXPECT_FATAL(CptShaUpdate(&context, digest, nullptr, 1), nullptr);
}

struct DeriveCase {
    const char* key;
    const char* derived;
};

// From an independent Python model of the fold and the five rounds.
const DeriveCase kDeriveCases[] = {
    {"01", "b904d4e100087898ab962d4829429aa06e672e29"},
    {"0102030405060708", "a0cde7af29185cee8ebfa0856ed071c1aee8f02c"},
    {"0102030405060708090a0b0c0d0e0f10111213141516171819", "efd1cff00e15824af055c5201569024a423d0503"},
};

TEST(Crypt, DerivedKeysMatchTheModel) {
    for (const DeriveCase& c : kDeriveCases) {
        const std::vector<uint8_t> key = Hex(c.key);
        TArray<uint8_t> out;
        out.Add(0xEE);  // old contents are replaced
        CptDeriveKey(CptAlgRc4, uint32_t(key.size()), key.data(), &out);
        ASSERT_EQ(out.Count(), 20u);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), Hex(c.derived)) << c.key;
    }
}

TEST(Crypt, DerivationFoldsLongKeysOverTheFirstTwentyBytes) {
    // A 25-byte key XORs bytes 20..24 into K[0..4]: the same as a 20-byte key holding
    // the folded bytes.
    std::vector<uint8_t> longKey = Pattern(25);
    std::vector<uint8_t> folded(longKey.begin(), longKey.begin() + 20);
    for (int i = 20; i < 25; ++i) folded[i - 20] ^= longKey[i];
    TArray<uint8_t> a, b;
    CptDeriveKey(CptAlgRc4, 25, longKey.data(), &a);
    CptDeriveKey(CptAlgRc4, 20, folded.data(), &b);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 20), 0);
    // An 8-byte key repeats: the same as its 20-byte repetition.
    const std::vector<uint8_t> eight = Pattern(8);
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 20; ++i) repeated.push_back(eight[i % 8]);
    CptDeriveKey(CptAlgRc4, 8, eight.data(), &a);
    CptDeriveKey(CptAlgRc4, 20, repeated.data(), &b);
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 20), 0);
}

struct Rc4Case {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published RC4 test vectors.
const Rc4Case kRc4Cases[] = {
    {"Key", "Plaintext", "bbf316e8d940af0ad3"},
    {"Wiki", "pedia", "1021bf0420"},
    {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
};

TEST(Crypt, Rc4PublishedVectors) {
    for (const Rc4Case& c : kRc4Cases) {
        CptRc4State state;
        CptRc4SetKey(&state, reinterpret_cast<const uint8_t*>(c.key), uint32_t(std::strlen(c.key)));
        const uint32_t n = uint32_t(std::strlen(c.plain));
        std::vector<uint8_t> out(n);
        CptRc4Crypt(&state, out.data(), reinterpret_cast<const uint8_t*>(c.plain), n);
        EXPECT_EQ(out, Hex(c.cipher)) << c.key;
    }
}

using Rc4CryptFn = void (*)(CptRc4State*, uint8_t*, const uint8_t*, uint32_t);

// The cipher's paths: the one this target runs and the C++ one other targets run.
const struct {
    const char* name;
    Rc4CryptFn crypt;
} kRc4Paths[] = {{"target", CptRc4Crypt}, {"portable", CptRc4CryptPortable}};

// A long keystream in uneven pieces, pinned by its CRC-32: any change to the cipher's
// loop that alters one byte of a megabyte shows here.
TEST(Crypt, Rc4LongStreamIsPinned) {
    for (const auto& path : kRc4Paths) {
        CptRc4State state;
        const uint8_t key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        CptRc4SetKey(&state, key, sizeof key);
        std::vector<uint8_t> data(1 << 20);
        for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 7 + (k >> 9));
        uint32_t crc = 0;
        for (uint32_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 1471 + 1) {
            const uint32_t n = std::min<uint32_t>(piece, uint32_t(data.size()) - at);
            if (at % 2) {
                path.crypt(&state, data.data() + at, data.data() + at, n);  // in place
            } else {
                std::vector<uint8_t> out(n);
                path.crypt(&state, out.data(), data.data() + at, n);
                std::copy(out.begin(), out.end(), data.begin() + at);
            }
            crc = CrcCalc(crc, data.data() + at, n);
        }
        EXPECT_EQ(crc, 0x6FCBF930u) << path.name;
    }
}

// Random keys of every length class cut into random pieces (single bytes, a block's
// worth, the index wrapping past 255 mid-block): both paths give the same bytes and
// leave the same state after every piece.
TEST(Crypt, Rc4PathsAgreeOverRandomKeysAndPieces) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> key(1 + random() % 40);
        for (uint8_t& b : key) b = uint8_t(random());
        CptRc4State a, b;
        CptRc4SetKey(&a, key.data(), uint32_t(key.size()));
        CptRc4SetKey(&b, key.data(), uint32_t(key.size()));
        std::vector<uint8_t> in(4096), outA(in.size()), outB(in.size());
        for (uint8_t& v : in) v = uint8_t(random());
        for (uint32_t at = 0; at < in.size();) {
            const uint32_t cap = random() % 3 == 0 ? 9 : 700;
            const uint32_t n = std::min<uint32_t>(random() % cap, uint32_t(in.size()) - at);
            CptRc4Crypt(&a, outA.data() + at, in.data() + at, n);
            std::copy(in.begin() + at, in.begin() + at + n, outB.begin() + at);
            CptRc4CryptPortable(&b, outB.data() + at, outB.data() + at, n);  // in place
            ASSERT_TRUE(std::equal(outA.begin() + at, outA.begin() + at + n, outB.begin() + at))
                << "round " << round << " at " << at;
            ASSERT_EQ(a.i & 0xFF, b.i & 0xFF);
            ASSERT_EQ(a.j & 0xFF, b.j & 0xFF);
            ASSERT_TRUE(std::equal(std::begin(a.s), std::end(a.s), std::begin(b.s)));
            at += n;
        }
    }
}

}  // namespace

namespace {

std::vector<uint8_t> Crypt(HCryptKey key, const uint8_t* in, uint32_t size) {
    TArray<uint8_t> out;
    CptKeyCrypt(key, &out, size, in);
    return {out.begin(), out.end()};
}

TEST(CryptKey, PublishedVectorThroughTheHandle) {
    const HCryptKey key = CptKeyCreate(CptAlgRc4, 3, reinterpret_cast<const uint8_t*>("Key"));
    EXPECT_EQ(Crypt(key, reinterpret_cast<const uint8_t*>("Plaintext"), 9), Hex("bbf316e8d940af0ad3"));
    HandleClose(key);
}

TEST(CryptKey, PiecesContinueTheKeystream) {
    const std::vector<uint8_t> key = Pattern(8), data = Pattern(100);
    const HCryptKey whole = CptKeyCreate(CptAlgRc4, 8, key.data());
    const HCryptKey split = CptKeyCreate(CptAlgRc4, 8, key.data());
    const std::vector<uint8_t> once = Crypt(whole, data.data(), 100);
    std::vector<uint8_t> pieces = Crypt(split, data.data(), 30);
    const std::vector<uint8_t> rest = Crypt(split, data.data() + 30, 70);
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_EQ(once, pieces);
    HandleClose(whole);
    HandleClose(split);

    // Deciphering in place: the input is the output array's own bytes.
    const HCryptKey again = CptKeyCreate(CptAlgRc4, 8, key.data());
    TArray<uint8_t> buffer;
    for (uint8_t b : once) buffer.Add(b);
    CptKeyCrypt(again, &buffer, 100, buffer.Data());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), data);
    HandleClose(again);
}

class OtherObject : public RefObject {};

TEST(CryptKey, MisuseIsFatal) {
    const Handle other = HandleCreate(new OtherObject, "HFile", HandleKey("file"), nullptr, nullptr);
    TArray<uint8_t> out;
    const uint8_t byte = 0;
    char message[80];
    std::snprintf(message, sizeof message, "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
                  CptKeyAccess, HandleKey("file"), unsigned(reinterpret_cast<uintptr_t>(other->object)));
    EXPECT_FATAL(CptKeyCrypt(other, &out, 1, &byte), message);
    HandleClose(other);
    EXPECT_FATAL(CptKeyCreate(CptAlgRc4, 0, &byte), nullptr);
    EXPECT_FATAL(CptKeyCreate(CptAlgSha1, 1, &byte), "Crypt algorithm not supported");
}

}  // namespace
