/*
 * Checks the multi-word integer arithmetic behind the key exchange: byte import and export,
 * comparison, shifts, products, division, modular powers, Montgomery products and the seeded
 * generator. Numbers are held as 32-bit words, lowest first, with no zero word on top, and zero
 * has no words at all. Expected values come from tables of little-endian hex or are rebuilt in the
 * test from simpler operations, so a power is checked through squaring and division. Random tests
 * use fixed seeds and therefore repeat exactly. The choice between the portable and ADX kernels is
 * shared state, so tests that change it switch ADX back on afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypto/bignum.h"
#include "base/crypto/bignum_internal.h"
#include "support/fatal.h"

namespace {

// A number from little-endian hex, as the byte form stands in memory.
void SetHex(BigNum* n, const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Two digits make one byte, lowest byte first, so "0000008001000080" becomes the words
    // 0x80000000 and 0x80000001. The bound k + 1 < size drops an unpaired last digit instead of
    // reading past the string.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
    BigNumSetBytes(n, uint32_t(bytes.size()), bytes.empty() ? nullptr : bytes.data());
}

// Prints the exported bytes in memory order, two digits each. The export is whole words, so the
// text has eight digits per word and expected strings must carry the padding zeros of the top
// word.
std::string GetHex(const BigNum* n) {
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BigNumGetBytes(n, &size));
    std::string out;
    char two[3];
    for (uint32_t k = 0; k < size; ++k) {
        std::snprintf(two, sizeof two, "%02x", bytes[k]);
        out += two;
    }
    return out;
}

// Copies the words as they stand, lowest first, without normalizing, so a comparison also catches
// a zero word left on top.
std::vector<uint32_t> Words(const BigNum& n) { return {n.words.begin(), n.words.end()}; }

TEST(BigNum, ByteFormTrimsTopWordsAndIsWholeWords) {
    BigNum n;
    const uint8_t one[5] = {1, 0, 0, 0, 0};
    BigNumSetBytes(&n, 5, one);
    // Five bytes span two words, 1 and 0. The zero top word is dropped on import, which is why the
    // export below is 4 bytes and not 8.
    EXPECT_EQ(Words(n), std::vector<uint32_t>{1});
    uint32_t size = 0;
    BigNumGetBytes(&n, &size);
    EXPECT_EQ(size, 4u);

    BigNumSetBytes(&n, 0, nullptr);
    EXPECT_EQ(n.words.Count(), 0u);
    BigNumGetBytes(&n, &size);
    EXPECT_EQ(size, 0u);

    // Three bytes: the top word is zero-padded above, and exported as a whole word.
    const uint8_t three[3] = {0x11, 0x22, 0x33};
    BigNumSetBytes(&n, 3, three);
    EXPECT_EQ(Words(n), std::vector<uint32_t>{0x00332211});
    EXPECT_EQ(GetHex(&n), "11223300");
    // A null pointer is accepted together with size 0, as above, but is fatal as soon as one byte
    // is to be read.
    EXPECT_FATAL(BigNumSetBytes(&n, 1, nullptr), nullptr);
}

TEST(BigNum, CompareNormalizeAndBitRanges) {
    BigNum a(5), b(7), zero;
    EXPECT_EQ(BigNumCompare(&a, &b), -1);
    EXPECT_EQ(BigNumCompare(&b, &a), 1);
    EXPECT_EQ(BigNumCompare(&zero, &zero), 0);
    BigNumSetU32(&a, 0);
    EXPECT_EQ(a.words.Count(), 0u);

    BigNumSetBitRange(&a, 30, 5);  // bits 30..34
    // Bits 30 and 31 fill the top of word 0 (0xC0000000) and bits 32 to 34 the bottom of word 1
    // (0x7). The calls that follow show that the old value is replaced, not merged with the new
    // range.
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xC0000000, 0x7}));
    BigNumSetBitRange(&a, 64, 1);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0, 0, 1}));
    BigNumSetBitRange(&a, 0, 64);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
    BigNumSetBitRange(&a, 9, 0);
    EXPECT_EQ(a.words.Count(), 0u);

    BigNumSetBitRange(&a, 0, 96);
    // Writing words directly bypasses normalization: the count stays 3 with two zero words on top.
    // Comparison refuses such a number, so code that edits words must call BigNumNormalize before
    // using it.
    a.words[2] = 0;
    a.words[1] = 0;
    EXPECT_FATAL(BigNumCompare(&a, &b), "BigNum not normalized");
    BigNumNormalize(&a, 3);
    EXPECT_EQ(Words(a), std::vector<uint32_t>{0xFFFFFFFF});
    // One word is left after the call above, so a count of 2 no longer fits the number and is
    // fatal.
    EXPECT_FATAL(BigNumNormalize(&a, 2), nullptr);
}

TEST(BigNum, ShiftsInPlace) {
    BigNum a;
    SetHex(&a, "0000008001000080");  // 0x80000001_80000000
    BigNumShiftLeft(&a, &a, 1);
    // 0x80000001_80000000 doubled is 0x1_00000003_00000000: the top bit of each word moves into
    // the next, and the number grows by one word. The right shift then has to drop that word again
    // once it is zero.
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0, 3, 1}));
    BigNumShiftRight(&a, &a, 1);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x80000000, 0x80000001}));
    BigNumShiftRight(&a, &a, 31);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x00000003, 0x1}));
    // A shift of 0 needs care in any change here: taking the carry from the neighbouring word as a
    // shift by 32 - 0 would be undefined for a 32-bit word.
    BigNumShiftLeft(&a, &a, 0);
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x00000003, 0x1}));
    EXPECT_FATAL(BigNumShiftLeft(&a, &a, 32), "BigNum shift over 31");
}

TEST(BigNum, MultiplyAndSquareAgreeAndWorkInPlace) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        BigNum a, b, product, square;
        // Lengths run from 0 to 19 words, so zero operands and unequal lengths occur. About a
        // third of the words of the first operand are all ones, which drives long carries through
        // the product.
        std::vector<uint32_t> wa(rng() % 20), wb(rng() % 20);
        for (uint32_t& w : wa) w = rng() % 3 == 0 ? 0xFFFFFFFF : rng();
        for (uint32_t& w : wb) w = rng();
        BigNumSetBytes(&a, uint32_t(wa.size() * 4), wa.data());
        BigNumSetBytes(&b, uint32_t(wb.size() * 4), wb.data());
        BigNumMul(&product, &a, &b);
        // (a * b) / b gives a back with no remainder.
        if (b.words.Count()) {
            BigNum q, r;
            BigNumDivMod(&q, &product, &b, &r);
            ASSERT_EQ(BigNumCompare(&q, &a), 0);
            ASSERT_EQ(r.words.Count(), 0u);
        }
        BigNumSquare(&square, &a);
        // Squaring is held against the general product of the number with itself. This reuses the
        // product object, so the division check above has to come first.
        BigNumMul(&product, &a, &a);
        ASSERT_EQ(BigNumCompare(&square, &product), 0);
        BigNumSquare(&a, &a);
        ASSERT_EQ(BigNumCompare(&a, &square), 0);
        BigNumMul(&b, &b, &b);
    }
}

// One division a = q m + r, each number as little-endian hex in the form SetHex reads. The
// quotient and remainder are compared with GetHex text, so they are padded to whole words.
struct DivCase {
    const char* a;
    const char* m;
    const char* q;
    const char* r;
};

// Python divmod (tools/gen_crypto_vectors.py); the first two divisors have a top word
// of 0xFFFFFFFF, where the quotient estimate divides by 2^32.
const DivCase kDivCases[] = {
    {"aae27f046d531a674ee021e5b64f301d841e229e37ba8f8e765fb159b663e3b762241238ec9b88ab9d432e2c3c6e96f34e2283a03c69afe9bada396a140b8ea4996a8385e722635b9250f9834314cfedfe848a95e51974746e1a7a7bbf653ace584b221574569e8cb5f4bdfb727899848f6f55d32c216bd126dbb32042080eb9", "3fced43f3a6ad244ffffffff", "59f0a4503ffefcd21199650f5108a61523a5470378ed5615c5d3d7bbc39f826a499eaa414f652dfe91bbec4324c72aac6e881ee105cdf27c00ac92f179be8c5352635390f17605ae9b2fd6f855d68784758b1404dc7e44eec8a312f8c5df04a3c954c5cc2fcc703a08116113eb0e02a842080eb9", "c31ecd810c2114678708f794"},
    {"fa9b56ee83c26e5887ec62efa2721250bcc424b2943d456799fb3611a20895d1f4867e1642040000", "ffffffff", "71b398aaedf029526604c762c391b41207cd8f60728f4af9d89313e8368b7e1642040000", "6b4fef98"},
    {"f14c1259021868fe380a9714a3498fa1218e01127db3e8369bfaf6d05072b06bf8e24eadfa0b0000", "18a71e99de99423c1fdcd5110386cd79be6ee08fd4e8ef9c200b3f7d803fa5ac", "13f2764ac3110000", "2936c70c08f0b29f0929dec68ca788dcdb7034b3104921847a2b2ae5d7ac3465"},
    {"962f85669c52a4c57632c6b5fbaea7357b6cc90fb65025ebe39c45923af8e09cf39d73a95a0f0000", "c7d8146ab0680a27ffbc904b", "5331d55f15d15c8d421fb6430a0a747445786ea27073774604340000", "11d0b1cdfe5de0517c88a302"},
    {"b3f3f477c6557c53", "b79282ad138c6a2ab1d7a24a", "", "b3f3f477c6557c53"},
    {"ec46510b18e9ecec7bb39c89a91b85b4cf021fdd4125ba091d64a591ff8df8417d1f10073b010000", "bed48b10ca5baaf3ea32bc7b", "08a91b6e630a2c8ac7130c9e8814049caa2dc73bc93c8ac58b020000", "fc32772338208b7ead04210a"},
};

TEST(BigNum, DivisionMatchesPython) {
    for (const DivCase& c : kDivCases) {
        BigNum a, m, q, r;
        SetHex(&a, c.a);
        SetHex(&m, c.m);
        BigNumDivMod(&q, &a, &m, &r);
        EXPECT_EQ(GetHex(&q), c.q);
        EXPECT_EQ(GetHex(&r), c.r);
        // The quotient and the remainder may each be the dividend.
        BigNum a2;
        // The in-place division overwrites its dividend, so it works on a copy and leaves the
        // original for BigNumMod below, which may then overwrite it as the last step. The null
        // argument shows that a caller may decline the remainder.
        BigNumCopy(&a2, &a);
        BigNumDivMod(&a2, &a2, &m, nullptr);
        EXPECT_EQ(GetHex(&a2), c.q);
        BigNumMod(&a, &a, &m);
        EXPECT_EQ(GetHex(&a), c.r);
    }
}

TEST(BigNum, DivisionEdgeCases) {
    BigNum a, m(3), q, r;
    // One bit at position 64 makes 2^64, a three-word dividend over a one-word divisor. Since 3 *
    // 0x5555555555555555 is 2^64 - 1, the remainder is 1.
    BigNumSetBitRange(&a, 64, 1);
    BigNumDivMod(&q, &a, &m, &r);
    EXPECT_EQ(Words(q), (std::vector<uint32_t>{0x55555555, 0x55555555}));  // (2^64 - 1) / 3
    EXPECT_EQ(Words(r), std::vector<uint32_t>{1});
    BigNum seven(7);
    BigNumMod(&r, &seven, &seven);
    EXPECT_EQ(r.words.Count(), 0u);
    // The divisor may be the remainder's object.
    BigNumSetU32(&r, 5);
    // The divisor must be read in full before the remainder is stored over it. 2^4 is 1 mod 5 and
    // 64 is a multiple of 4, so the result is 1.
    BigNumDivMod(&q, &a, &r, &r);
    EXPECT_EQ(Words(r), std::vector<uint32_t>{1});  // 2^64 mod 5
    // A dividend below the divisor is the remainder, quotient 0.
    BigNumDivMod(&q, &seven, &a, &r);
    EXPECT_EQ(q.words.Count(), 0u);
    EXPECT_EQ(Words(r), std::vector<uint32_t>{7});

    BigNum top;
    BigNumSetBitRange(&top, 0, 64);  // top bit set: the normalized form
    // This entry point requires the top bit of the divisor's top word to be set, as in 2^64 - 1,
    // and 2^64 leaves 1. A divisor of 7 breaks the precondition and is fatal, while BigNumMod
    // accepts it.
    BigNumModNormalized(&r, &a, &top);
    EXPECT_EQ(Words(r), std::vector<uint32_t>{1});
    EXPECT_FATAL(BigNumModNormalized(&r, &a, &seven), "BigNumModNormalized top bit clear");

    BigNum zero;
    EXPECT_FATAL(BigNumDivMod(&q, &a, &zero, &r), "BigNum divisor zero or not normalized");
    // The quotient and the remainder are both outputs, so one object cannot hold the two; other
    // sharing of operands is allowed.
    EXPECT_FATAL(BigNumDivMod(&q, &a, &m, &q), "BigNumDivMod quotient is the remainder");
}

// Random property check: a = q m + r with r < m, over sizes and word values that hit the
// estimate's corrections (all-ones words, divisors of one word, equal lengths).
TEST(BigNum, DivisionIdentityOverRandomOperands) {
    std::mt19937 rng(11);
    // A quarter of the words are all ones and a quarter zero, on average. Zero words on top are
    // trimmed at import, so the number may have fewer words than the count asked for.
    auto fill = [&](BigNum* n, uint32_t count) {
        std::vector<uint32_t> w(count);
        for (uint32_t& x : w) {
            const uint32_t pick = rng() % 4;
            x = pick == 0 ? 0xFFFFFFFF : pick == 1 ? 0 : rng();
        }
        BigNumSetBytes(n, count * 4, w.data());
    };
    for (int round = 0; round < 2000; ++round) {
        BigNum a, m, q, r, check;
        fill(&a, rng() % 24);
        // Draws again until the divisor is nonzero, since even several words may all be zero.
        do fill(&m, 1 + rng() % 12); while (!m.words.Count());
        BigNumDivMod(&q, &a, &m, &r);
        ASSERT_LT(BigNumCompare(&r, &m), 0);
        BigNumMul(&check, &q, &m);
        // check + r, by words
        std::vector<uint32_t> sum(Words(check));
        // One word more than the longer number leaves room for the final carry. The resize fills
        // with zeros, so a product shorter than the remainder still adds correctly.
        sum.resize(std::max(sum.size(), size_t(r.words.Count())) + 1);
        uint64_t carry = 0;
        for (size_t k = 0; k < sum.size(); ++k) {
            // Two 32-bit words and a carry of at most 1 stay below 2^33, so the 64-bit sum cannot
            // overflow. Words beyond the remainder's length count as 0.
            const uint64_t t = uint64_t(sum[k]) + (k < r.words.Count() ? r.words[uint32_t(k)] : 0) + carry;
            sum[k] = uint32_t(t);
            carry = t >> 32;
        }
        // Importing the sum trims the unused carry word; without that the comparison would meet a
        // number that is not normalized.
        BigNumSetBytes(&check, uint32_t(sum.size() * 4), sum.data());
        ASSERT_EQ(BigNumCompare(&check, &a), 0) << round;
    }
}

// One modular power, with the numbers in the little-endian hex of SetHex and the result in the
// whole-word text of GetHex.
struct ExpCase {
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* result;
};

// Python pow(b, e, m) over random 512-bit numbers (tools/gen_crypto_vectors.py): a
// modulus whose top word is 0xFFFFFFFF, one of 500 bits, an even one, a 1024-bit base.
const ExpCase kExpCases[] = {
    {"52f62648082c08067e98a4e8f2993fa936a05697cf32c5e29e16d5a6c471db706d6081ea618b1db5a60bd098eb64537f6d4f57def784000beca9d54de765b088",
     "b0eacc8d53203037792e112cac817e18fc90123a6bc04c2dd43aae09a25fcc6aee337126e8a38542023dd3e07ec44c37a718b0a12ac69a4e57f31c80ed60eb40",
     "5a771890243add6e8b4ce18c8db18786d27aab7d220cd41e1757a09bbee7e63fb7f65392994d67cb1955ec3b7cde382dbd13a5bd4d9eb3575cacf020a9abfcba",
     "08c84dddcc18d34b12fc009e5026b4f4e2f782aa7ff36390c5fd304ac8c59033bc7f6d9c22b589d726b1e45b77dcdeb0281a3d9d0af9376a20cb9d4498a7e63c"},
    {"d55cfacbdbc9e2adc1dc5f77815452f7372c5974ce813e358da6fc56ea5397994b91fc51941ea1ad34d69ba9c6bac7a5bb40ba81952bce7240e58b73c45de187",
     "d407aeb48756df3da77e84bb4c6ca0bb10e525f65d582b3ed6d524794509019c96461f60ff7bc1fb1252e6c85ac0bf62e5de057b25f3317f0ecfc0c2080c66f3",
     "beabc77d5858ba1dc7f1684ba843d3b49b18d522113ef04daf1e527d512b8af71513c671bf329c184133a3d8d872359c100c7a8302d9819f555e43eaffffffff",
     "4fbf3c45b7ee64648b9f0fcbbbc216f649e1bba4382d5f0da90d363b73ee63b62ae200cba4e0836d08f4d988dddfb010da04d774786fcbd985a16e4305bff404"},
    {"7131aadeec74c08668cae1fe3bfe3240475d373c7650740cab3b87be31881cbdb8f0ddf6d50f16aec6d07f8daef341372c41e26188f71a8d001ddef10a38439b",
     "f320dccf152ec99ea1ca362d0ce6f0d6c5dfbe2bd589fa78b566844110256174dd64f47bebcc273a8c8bc54086d730f5c96b479ce2fcd25e8496cc3013044b70",
     "c5be2534fca7af7b536de5e70ceb6f637be8e0ba9c034bc891a745e9fea9ce88006c31376cc656d0ce7957b16be4a0da084220a1dd1624c43e5606d680a80a00",
     "b8527871a061cd93385f07a19b37163bcb9939a8173e007039ce9227ac352df95b6a1bd4713a99f7e0b0d6db685e04fa6a638a10a9099289addaf4de7d630500"},
    {"aba4b1c50e23437c81fa79af9f4c34c8bf433b70fe11c704c2615a48fd1b4c20592bc1438c708bc99ae892b8de833f974f33934ec1425efd54bbd103b4456e62",
     "2c124b8baffa2409ec2933548e86cabbc32f8b183bb51e9bc790e86abc3cd1137e1e8db78e2bbc2917d10c396854a0570936a8c4a8007224d1d4cabfceda20a1",
     "d6f819d4c8e21713de29a8d2b9b6bf368d06d5f77005e49577fb180372cc282e4c9b14b012ad1d1305d8e97e4ae491dfa8c40eff70aa34b1568e446019b61bcb",
     "8b13d947da73425c906b187bddf5bcad6aec70139242787d926512fded267d46700eb928f37a2c6ca49a4462d82336fd2d4d9d8b0e3593e65cecde10abcad504"},
    {"8a2d0ce93a7582f55e038056e7734c3f1e40ea9a319e3671eeb1a136807d8d7bf79b002779ddf632faae944be725552600db42b7856a842ba79623e82ee40f19bd4dc7537b616a630b154f30d04fab1893ae68a23c2a6b932d890c480c08fdabeef36353bc33af3a7f489476b24e2608cc59ed28072b052ac10c59669ee29f3f",
     "5ae6a49377a777812f8a0875dcba3d21587a9dcbac347339205f94fadd35725abbfc15c0e5fd309a4c997b193d78d9004b0c61912c46dc10f474563e6340a3a9",
     "13abeb2f103ab8692b41528731095390492a8d64c7952c7804da32886195871ced75c13007765ef3f530528092d2220601eecb459ce0142297c8662e9136b780",
     "04422db711040bf4df937e4db6a1c808663b250a085daf0ec8429b97d6a1118d7b838326bf3dcb04a3834a30e140d4d003e067f2da7b15e4d62efe396650f808"},
    {"255bf05b285af0b4147316892df1f5eed725e8dcb51a24e1a5b31e6f89111e9cb8f6b5ef18bdea25ccb7cc67eef573c1836402419d1ac6b551ef7d0c66e23b78",
     "7b2a8addb17f5053307ab789e0b6e74e5b0026d5f5fb731b14fb44359991ecd73f7996cef1b2bf441163aa7fe2cdcef2c6bb5e55c2d0e401f337c7528d4904b9",
     "281db1fda1098fa8db71c9475f00d67dc6c27b7310ec5796c9c53f23e67932426a83e5f5b1e0b6d9fecb396ec93c22b44d8a04e2ed46526a827e54a20256bce1",
     "d54306af605c7d3c20a6a4ea706ca842167b2536acf6058abbbb0ae880c139692329bbcb13d3cf4581d18a3df8691854b4dcd0a5887f46d363a4aac13ca4bc7d"},
    {"15c8d9f394a2542a0a6c2cd259be652ee43fac916cd2e5783185b1a3e775c9238c90178d6e14d9b28a1268b78e1f7ece80f9d58fd6f93de961e8363147ec4408",
     "9f47679ce358e498d18accd2c4ccb53029d5799a01d733dd643bbfb2c9eef15d329880584a885d744109629bdda7951a42d69b17f632626f64bb8f8479016b1a",
     "cbc1459332892605972eb008c556a8a63dd1ddb23efcdfb23576d26a4d59903d41095bb14d944997b25498a411252e067d545a97d2aa9bc584bcb512b874feb8",
     "2228b1088e3424f8540eb8a3d297d1eef85f4d6d4b156d05a6d4da231cb9cb555cb5c020c9fe85e0fd756aba0e00349ef2e8d681e340ef6161f435d17bd8b2ae"},
    {"09853da35c26693fa5f60787c850f26ce0d09a71c1b34551c391b7e489f7ee89b5474f97f5002620e7a7ceff239aeed2615d1a8078df5b6885ed854cc462e507",
     "445b081452458b7ef137c27b86724b80672f65c59de1fe4bda3b2f3cb02176594212362ab84d1957498fb1940b16bd59ad129d7711392d19895191c48d76c084",
     "92c99440314502936e39dcdb880155291e60ee0738208d6cf4d20e6f63905b48c142ac2491660053e58c9c47691bf6249f5bc248299892b93ad2294c564b87e0",
     "fb2e0c56d25595cff111aa843f8e8db74b0d618e1562d063bcc4a76f4ab342cd0d832662f0ee36210f8b83d17a77e7ee878dd3e699453a9c1f6e58d67d6c7fa2"},
};

TEST(BigNum, ModExpMatchesPython) {
    for (const ExpCase& c : kExpCases) {
        BigNum b, e, m, r;
        SetHex(&b, c.base);
        SetHex(&e, c.exponent);
        SetHex(&m, c.modulus);
        BigNumModExp(&r, &b, &e, &m);
        EXPECT_EQ(GetHex(&r), c.result);
        // The result may be the base, the exponent or the modulus.
        BigNumModExp(&e, &b, &e, &m);
        EXPECT_EQ(GetHex(&e), c.result);
        // The call before stored its result over the exponent, so it is loaded again. The modulus
        // is overwritten last because nothing after it needs the old value.
        SetHex(&e, c.exponent);
        BigNumModExp(&m, &b, &e, &m);
        EXPECT_EQ(GetHex(&m), c.result);
    }
}

TEST(BigNum, ModExpSmallCases) {
    struct Small {
        uint32_t b, e, m, r;
    };
    // The table fixes the conventions at the edges: 0^0 is 1, a zero exponent gives 1 mod m, and
    // modulus 1 gives 0 even then. Even moduli occur too, as 2^10 mod 1024 = 0.
    const Small cases[] = {
        {4, 13, 497, 445}, {0, 0, 497, 1}, {12345, 0, 7, 1}, {2, 10, 1024, 0},
        {3, 1, 5, 3},      {10, 1, 3, 1},  {0, 5, 7, 0},     {5, 3, 1, 0},
        {5, 0, 1, 0},  // every number is 0 mod 1
        {0xFFFFFFFF, 2, 0xFFFFFFFB, 16},  // the base is reduced first: 4^2
    };
    for (const Small& c : cases) {
        BigNum b(c.b), e(c.e), m(c.m), r;
        BigNumModExp(&r, &b, &e, &m);
        // A result of zero has no words, so word 0 must not be read in that case.
        const uint32_t got = r.words.Count() ? r.words[0] : 0;
        EXPECT_EQ(got, c.r) << c.b << "^" << c.e << " mod " << c.m;
        EXPECT_LE(r.words.Count(), 1u);
    }
}

TEST(BigNum, KeyExchangeParametersAgree) {
    // The protocol's default block: 2 ^ server private mod p is the server's public value.
    BigNum g(2), p, x, y, r;
    SetHex(&p, "cf9e729ea29540408516e84eee364b3579f3e630a9f22059c550adbab2d6e241c5b7eea0d3f6d2dadd4f01fee5b19d583d6a61dab31bda3771babbf7927872dc");
    SetHex(&x, "4692833b77c6ef3b563f76a86b1de4dad7f273ad97f7549c836e5a9c37ce3d53245790ee00f98c5553acc4a9864f3e7159eeb652cc8667c8a103d300740cd747");
    SetHex(&y, "4246aa73e89b63fae03bfcfeab9817d3a37c4c83ab1ef97af762dfb95b2bcb09f400375a76bdb2e4232c4f8c9cbf2286cf559a44df5fadadd44cefba6db996b5");
    BigNumModExp(&r, &g, &x, &p);
    EXPECT_EQ(BigNumCompare(&r, &y), 0);
}

// Seeded mutation loop over numbers a peer chooses: the key exchange's public value comes
// from the server as bytes of any length and content. Import, exponentiation against
// mutated moduli and export never reach a fatal check, every number survives the byte
// round trip, and each power equals the one built from squarings and divisions.
TEST(BigNum, MutatedPeerBytesStayWellFormed) {
    std::vector<uint8_t> seed;
    // Gives 64 varied bytes by keeping the low eight bits: k = 0 gives 11 and k = 7 gives 270 -
    // 256 = 14.
    for (int k = 0; k < 64; ++k) seed.push_back(uint8_t(k * 37 + 11));
    std::mt19937 rng(29);
    BigNum exponent(65537), zero;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = seed, modBytes = seed;
        for (auto* v : {&bytes, &modBytes}) {
            // Half of the draws fall to the default, which overwrites one to eight positions. The
            // others change the length to between 0 and 79 bytes, with case 1 also making the
            // content all ones or all zeros.
            switch (rng() % 4) {
            case 0: v->resize(rng() % 80); break;                   // cut or zero-extend
            case 1: v->assign(rng() % 80, uint8_t(rng() % 2 ? 0xFF : 0)); break;
            default:
                for (int flips = 1 + int(rng() % 8); flips > 0 && !v->empty(); --flips)
                    (*v)[rng() % v->size()] = uint8_t(rng());
            }
        }
        BigNum base(uint32_t(bytes.size()), bytes.empty() ? nullptr : bytes.data());
        BigNum modulus(uint32_t(modBytes.size()), modBytes.empty() ? nullptr : modBytes.data());
        uint32_t size = 0;
        const auto* out = static_cast<const uint8_t*>(BigNumGetBytes(&base, &size));
        BigNum again(size, out);
        ASSERT_EQ(BigNumCompare(&again, &base), 0);
        // The byte round trip is checked before this, so a round whose modulus is zero still tests
        // the import and export of its base.
        if (BigNumCompare(&modulus, &zero) == 0) continue;  // callers refuse a zero modulus
        BigNum r;
        BigNumModExp(&r, &base, &exponent, &modulus);
        ASSERT_LT(BigNumCompare(&r, &modulus), 0);
        // 65537 = 2^16 + 1: sixteen squarings and one product, each reduced by division.
        BigNum check;
        BigNumMod(&check, &base, &modulus);
        for (int k = 0; k < 16; ++k) {
            BigNumSquare(&check, &check);
            BigNumMod(&check, &check, &modulus);
        }
        // After sixteen squarings the value is base^65536 mod m, and one more factor makes 65537.
        // The base may be unreduced here because the next division reduces the product.
        BigNumMul(&check, &check, &base);
        BigNumMod(&check, &check, &modulus);
        ASSERT_EQ(BigNumCompare(&r, &check), 0) << round;
    }
}

// Odd moduli of every length from one word to past RSA's, with exponents long enough to
// use each window width and ones that are mostly zero bits, against plain square and
// multiply reduced by division after every step.
// Both kernels (the portable one and, where the processor has it, the ADX one), with
// random bases and the key exchange's base 2.
class BigNumOddModExp : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the kernel before the body runs: false for the portable one, true for
    // ADX.
    void SetUp() override { BnSetAdxForTest(GetParam()); }
    // Runs even when an assertion has ended the body early, so the portable choice does not leak
    // into later tests.
    void TearDown() override { BnSetAdxForTest(true); }
};

TEST_P(BigNumOddModExp, MatchesSquareAndMultiply) {
    if (GetParam() && !BnAdxAvailable()) GTEST_SKIP() << "no ADX on this processor";
    std::mt19937 rng(56);
    auto randomNumber = [&](BigNum* n, uint32_t words, uint32_t topMask) {
        std::vector<uint32_t> w(words);
        for (uint32_t& x : w) x = uint32_t(rng());
        // The mask 0x0000000F leaves a top word with at most four bits in use, and the low bit
        // keeps it nonzero, so trimming cannot shorten the number below the length under test.
        w.back() = (w.back() & topMask) | 1u;  // nonzero top word
        BigNumSetBytes(n, words * 4, w.data());
    };
    const uint32_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33, 64, 65};
    for (uint32_t words : lengths) {
        for (uint32_t topMask : {0xFFFFFFFFu, 0x0000000Fu}) {
            for (bool two : {false, true}) {
                BigNum m, b, e, r, check;
                randomNumber(&m, words, topMask);
                // The helper makes the top word odd, which settles the parity for one-word numbers
                // alone; longer ones need their lowest word set as well.
                m.words[0] |= 1;
                // A modulus of 1 would turn every power into 0 and test nothing, so it becomes 3.
                if (m.words.Count() == 1 && m.words[0] == 1) m.words[0] = 3;
                randomNumber(&b, words + 1, 0xFFFFFFFFu);  // above m: reduced first
                // The random base is drawn even when 2 replaces it, so this choice does not shift
                // the random sequence for what follows.
                if (two) BigNumSetU32(&b, 2);
                const uint32_t expWords = words > 8 ? 3 + rng() % 20 : 1 + rng() % 30;
                randomNumber(&e, expWords, 0xFFFFFFFFu);
                if (rng() % 2) {  // mostly zero bits
                    // Keeps at most two bits in each word below the top one. The top word is left
                    // alone, so the exponent keeps its length and contains long runs of zero bits.
                    for (uint32_t k = 0; k + 1 < e.words.Count(); ++k) e.words[k] &= 0x01000080;
                }
                BigNumModExp(&r, &b, &e, &m);

                BigNum g;
                BigNumMod(&g, &b, &m);
                BigNumSetU32(&check, 1);
                BigNumMod(&check, &check, &m);
                const uint32_t ne = e.words.Count();
                // Walks from the highest bit down to bit 0; testing before the decrement lets the
                // unsigned counter stop cleanly. For each bit the value is squared, then
                // multiplied by g if the bit is set: for exponent 5, binary 101, it goes g, g^2,
                // g^4 * g.
                for (uint32_t bit = ne * 32; bit-- > 0;) {
                    BigNumSquare(&check, &check);
                    BigNumMod(&check, &check, &m);
                    if ((e.words[bit / 32] >> (bit % 32)) & 1) {
                        BigNumMul(&check, &check, &g);
                        BigNumMod(&check, &check, &m);
                    }
                }
                ASSERT_EQ(BigNumCompare(&r, &check), 0) << words << " words, mask " << topMask << ", base 2: " << two;
            }
        }
    }
}

// Runs the test body once per kernel and names the runs Portable and Adx, so a failure shows which
// kernel it came from.
INSTANTIATE_TEST_SUITE_P(Kernels, BigNumOddModExp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Adx" : "Portable"; });

// The ADX kernels against the portable ones on single Montgomery products, at the limb
// counts with kernels of their own (8 held in registers; 16 and 32 unrolled) and those
// beside them. The moduli's top limbs include all ones (too wide for the registers) and
// one short of that (the tightest that fits), the operands m - 1, m - 2 .. m - 17, 0
// and 1 beside random ones. Every result is also checked by division: r 2^(64 n) = a b mod m.
TEST(BigNum, MontgomeryKernelsAgree) {
    if (!BnAdxAvailable()) GTEST_SKIP() << "no ADX on this processor";
    std::mt19937_64 rng(71);
    // Zero limbs put in at the low end multiply the value by 2^(64 * shiftLimbs). The limbs are
    // handed over as raw memory, so this relies on a little-endian host.
    auto toBigNum = [](BigNum* out, const std::vector<uint64_t>& limbs, uint32_t shiftLimbs) {
        std::vector<uint64_t> shifted(shiftLimbs, 0);
        shifted.insert(shifted.end(), limbs.begin(), limbs.end());
        BigNumSetBytes(out, uint32_t(shifted.size() * 8), shifted.data());
    };
    // Subtracts a small number and passes the borrow upwards. A limb that grew has wrapped: {0, 5}
    // minus 1 gives all ones in the low limb, a borrow of 1, then 4. The vector is taken by value,
    // so the modulus itself stays unchanged.
    auto minus = [](std::vector<uint64_t> v, uint64_t k) {
        for (uint64_t& x : v) {
            const uint64_t before = x;
            x -= k;
            k = x > before;
            if (!k) break;
        }
        return v;
    };
    for (uint32_t n : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u}) {
        // Whether a sum would outgrow nine limbs depends on m too: several of each kind.
        for (uint64_t top : {~0ull, ~0ull, ~0ull, ~0ull - 1, ~0ull - 1, 1ull << 63, 0x1Dull, 0ull}) {
            std::vector<uint64_t> m(n);
            for (uint64_t& x : m) x = rng();
            // A top of 0 stands for a random top limb with its high bit set; other values are used
            // as given.
            m[n - 1] = top ? top : m[n - 1] | (1ull << 63);
            // Montgomery reduction needs the inverse of the lowest limb modulo 2^64, which exists
            // for odd values only.
            m[0] |= 1;
            std::vector<uint64_t> work(2 * n + 1);
            // The context points into m and work rather than owning them, so neither vector may be
            // resized or destroyed while it is in use.
            const BnMont c{m.data(), BnNegInverse(m[0]), n, work.data()};
            auto operand = [&](uint32_t kind) {
                std::vector<uint64_t> v(n, 0);
                if (kind == 0) {
                    for (uint64_t& x : v) x = rng();
                    // A top limb below the modulus's top limb makes the whole operand smaller than
                    // m, whatever the lower limbs are.
                    v[n - 1] = rng() % m[n - 1];
                } else if (kind == 1) {
                    v = minus(m, 1);
                } else if (kind == 2) {
                    v = minus(m, 2 + rng() % 16);  // the smallest m is 29
                } else {
                    // Kind 3 gives the operand 0 and kind 4 gives 1; the upper limbs are already
                    // zero.
                    v[0] = kind - 3;
                }
                return v;
            };
            for (uint32_t round = 0; round < 50; ++round) {
                // Random pairs, every pairing of the kinds, then more just below m (where
                // the sums run widest).
                const uint32_t pairing = round < 5 ? 0 : round < 30 ? round - 5 : 12;
                // The pairing is a two-digit number in base 5, with the low digit choosing a and
                // the high digit b. Rounds 5 to 29 go through all 25 pairs; the value 12 in the
                // later rounds selects kind 2 for both, operands from m - 2 to m - 17.
                const std::vector<uint64_t> a = operand(pairing % 5);
                const std::vector<uint64_t> b = operand(pairing / 5);
                std::vector<uint64_t> mul[2], square[2], inPlace[2];
                // The flag doubles as the array index, so entry 0 holds the portable results and
                // entry 1 the ADX ones. Both passes get the same operands.
                for (bool adx : {false, true}) {
                    BnSetAdxForTest(adx);
                    mul[adx].resize(n);
                    square[adx].resize(n);
                    BnMontMul(c, mul[adx].data(), a.data(), b.data());
                    BnMontSquare(c, square[adx].data(), a.data());
                    inPlace[adx] = a;
                    BnMontMul(c, inPlace[adx].data(), inPlace[adx].data(), b.data());
                }
                // Switched back before the assertions, because a failing ASSERT returns from the
                // test at once and would skip a later reset.
                BnSetAdxForTest(true);
                ASSERT_EQ(mul[0], mul[1]) << n << " limbs, round " << round;
                ASSERT_EQ(square[0], square[1]) << n << " limbs, round " << round;
                ASSERT_EQ(inPlace[1], mul[1]) << n << " limbs, round " << round;
                BigNum bm, ba, bb, product, r;
                toBigNum(&bm, m, 0);
                toBigNum(&ba, a, 0);
                toBigNum(&bb, b, 0);
                BigNumMul(&product, &ba, &bb);
                BigNumMod(&product, &product, &bm);
                toBigNum(&r, mul[1], 0);
                // Agreement mod m is not enough: the kernels must return the fully reduced value,
                // below m.
                ASSERT_LT(BigNumCompare(&r, &bm), 0) << n << " limbs, round " << round;
                // A Montgomery product carries a factor of 2^(-64 n). Moving the result up by n
                // limbs cancels it, so after reduction it must equal a * b mod m from ordinary
                // division.
                toBigNum(&r, mul[1], n);
                BigNumMod(&r, &r, &bm);
                ASSERT_EQ(BigNumCompare(&r, &product), 0) << n << " limbs, round " << round;
            }
        }
    }
}

// One run of the generator: the state words before and after, the number of bits asked for, and
// the result as whole-word hex. The state is a plain word list because zero words in it count.
struct RandomCase {
    std::vector<uint32_t> seed;
    uint32_t bits;
    const char* result;
    std::vector<uint32_t> seedAfter;
};

// From an independent Python model of the generator with our mask 0x9E3779B9.
const RandomCase kRandomCases[] = {
    {{0x00000001, 0x00000002, 0x00000003}, 512, "da068618873c2c20f87f4ac8286fd901fccc52f6b5add4a425687b74fb52e4b7095ac1f6bf820d8ab3b1195b62f7c06a3114e5687bcef364b7e5e43d1afb25ec", {0x42F964F3, 0x63CD3DE4, 0x5F87EC25}},
    {{0x7FFFFFFF}, 20, "b4b50b00", {0x51A73F5B}},
    {{0x00000005, 0x00000006, 0x00000007, 0x00000008, 0x00000009}, 96, "16f90e78c32eb57f3472d227", {0x00000008, 0x00000009, 0x64C4780E, 0x056B7FB5, 0x7A8927D2}},
    {{0x00000000}, 33, "69c3687001000000", {0x74CB5356}},
};

TEST(BigNum, RandomMatchesTheModelAndAdvancesTheSeed) {
    for (const RandomCase& c : kRandomCases) {
        BigNum seed, r;
        // The seed is a generator state: a zero word stays a word.
        seed.words.Resize(uint32_t(c.seed.size()), uint32_t(c.seed.size()));
        // Words are copied in directly, since BigNumSetBytes would trim a zero top word and leave
        // the state {0} with no words, which BigNumRandom refuses.
        std::memcpy(seed.words.Data(), c.seed.data(), c.seed.size() * 4);
        BigNumRandom(&r, c.bits, &seed);
        EXPECT_EQ(GetHex(&r), c.result);
        // The state moves on with each call, so repeated calls continue the sequence. In the
        // 96-bit case three words are drawn from five, and the new state begins with the old
        // fourth and fifth words, 8 and 9.
        EXPECT_EQ(Words(seed), c.seedAfter);
        // The count is rounded up to whole words, so 33 bits allow two. It is an upper limit
        // because zero words on top are trimmed from the result.
        EXPECT_LE(r.words.Count(), (c.bits + 31) / 32);
    }
}

TEST(BigNum, RandomBoundsAndMisuse) {
    BigNum seed, r;
    BigNumSetU32(&seed, 99);
    for (int k = 0; k < 50; ++k) {
        BigNumRandom(&r, 20, &seed);
        ASSERT_LE(r.words.Count(), 1u);
        if (r.words.Count()) {
            // The bits of the top word above the requested count must be cleared: 20 bits means a
            // value below 2^20, not a full random word.
            ASSERT_LT(r.words[0], 1u << 20);
        }
    }
    const uint32_t before = seed.words[0];
    BigNumRandom(&r, 0, &seed);
    EXPECT_EQ(r.words.Count(), 0u);
    EXPECT_EQ(seed.words[0], before);  // zero bits leave the seed alone
    BigNum empty;
    EXPECT_FATAL(BigNumRandom(&r, 32, &empty), "BigNumRandom seed has no words");
    // The call writes both the result and the advanced state, so they must be separate objects.
    EXPECT_FATAL(BigNumRandom(&seed, 32, &seed), "BigNumRandom result is the seed");
}

}  // namespace
