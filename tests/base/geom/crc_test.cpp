#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/geom/crc.h"
#include "support/fatal.h"

TEST(Crc, CheckValueAndEmptyInput) {
    EXPECT_EQ(CrcCalc(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCalc(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    EXPECT_EQ(CrcCalc(0, "x", 0), 0u);
    EXPECT_EQ(CrcCalc(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCalc(0x12345678, nullptr, 0), 0x12345678u);
    EXPECT_FATAL(CrcCalc(0, nullptr, 1), nullptr);
}

// zlib reads the same format: every length and alignment around the eight-byte loop.
TEST(Crc, MatchesZlibAndChains) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096 + 16);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (uint32_t offset = 0; offset < 8; ++offset) {
        for (uint32_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1000u, 4096u}) {
            const uint8_t* p = data.data() + offset;
            const uint32_t want = static_cast<uint32_t>(crc32(0, p, length));
            ASSERT_EQ(CrcCalc(0, p, length), want) << offset << "+" << length;
            for (uint32_t split : {0u, 1u, 5u, 8u, length / 2, length}) {
                if (split > length) continue;
                EXPECT_EQ(CrcCalc(CrcCalc(0, p, split), p + split, length - split), want)
                    << "split " << split << " of " << length;
            }
        }
    }
}
