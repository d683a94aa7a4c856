#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/osrandom.h"
#include "text/rules/cryptrand.h"
#include "text/rules/cryptrand_internal.h"
#include "support/fatal.h"

namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) out.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return out;
}

// Fixed sources: every call sees a later clock and file time.
uint32_t g_calls = 0;
uint32_t FixedClock() { return 0x7FFF1234 + 7 * g_calls; }
uint64_t FixedFileTime() { return 0x01D9000089ABCDEFull + 10000ull * g_calls++; }
uint32_t NoStat(uint32_t) { return 0; }
void FixedSystem(void* buffer, uint32_t size) { std::memset(buffer, 0x5A, size); }

class CryptRandomFixed : public testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        const CryptRandomSources fixed = {FixedClock, FixedFileTime, NoStat, FixedSystem};
        CryptRandomSetSources(&fixed);
    }
    void TearDown() override { CryptRandomSetSources(nullptr); }
};

// Replays three calls against a Python model of the pool (tools/gen_crypto_vectors.py):
// a short buffer receives several digest bytes per position, a long one absorbs and
// receives byte k mod n, and the pool carries each call's digest into the next.
TEST_F(CryptRandomFixed, CallsMatchTheModelInOrder) {
    const struct {
        const char* in;
        const char* out;
    } calls[] = {
        {"00000000", "908c74b9"},
        {"01080f161d242b323940474e555c636a71787f868d949ba2a9", "e0c937d57f7682b033679d1d1ab4f7124190d1ba6c55a361cb"},
        {"0000000000000000000000000000000000000000", "1bbbe8995c09fef94183cb72bec0b5d56d12a69b"},
    };
    for (const auto& c : calls) {
        std::vector<uint8_t> buffer = Hex(c.in);
        CryptRandomBytes(uint32_t(buffer.size()), buffer.data());
        EXPECT_EQ(buffer, Hex(c.out)) << c.in;
    }
}

TEST(CryptRandom, TwoCallsDifferAndZeroLengthIsFatal) {
    uint8_t a[16] = {}, b[16] = {};
    CryptRandomBytes(sizeof a, a);
    CryptRandomBytes(sizeof b, b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    uint32_t x = 0, y = 0;
    CryptRandomU32(&x);
    CryptRandomU32(&y);
    EXPECT_NE(x, y);
    EXPECT_FATAL(CryptRandomBytes(0, a), nullptr);
}

// The clocks alone repeat within a millisecond; the system's bytes keep two pools that
// start alike apart.
TEST_F(CryptRandomFixed, SystemBytesMakeEqualClocksDiffer) {
    const CryptRandomSources frozen = {[] { return 1u; }, [] { return uint64_t(2); }, NoStat, OsRandomBytes};
    CryptRandomSetSources(&frozen);
    uint8_t a[8] = {}, b[8] = {};
    CryptRandomBytes(sizeof a, a);
    CryptRandomSetSources(&frozen);  // back to an empty pool
    CryptRandomBytes(sizeof b, b);
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
