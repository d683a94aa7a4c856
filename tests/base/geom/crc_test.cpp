/*
 * Checks CrcCalc against published check values, zlib's crc32 and one pinned result. The first
 * argument is the CRC so far, so feeding one call's result to the next continues the sum over
 * split data. CrcUseCarrylessMultiply picks the form for later calls too, so the tests that switch
 * it set it back to true at the end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/geom/crc.h"
#include "support/fatal.h"

// A length of zero returns the incoming CRC unchanged, and only then may the pointer be null.
TEST(Crc, CheckValueAndEmptyInput) {
    EXPECT_EQ(CrcCalc(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCalc(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    EXPECT_EQ(CrcCalc(0, "x", 0), 0u);
    EXPECT_EQ(CrcCalc(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCalc(0x12345678, nullptr, 0), 0x12345678u);
    EXPECT_FATAL(CrcCalc(0, nullptr, 1), nullptr);
}

// zlib reads the same format: every length and alignment around the sliced loops and
// the folding's blocks, in both forms, whole and split anywhere.
TEST(Crc, MatchesZlibAndChains) {
    std::mt19937 rng(7);
    // The 16 spare bytes cover the largest offset: 15 + 70000 stays inside the buffer.
    std::vector<uint8_t> data(70000 + 16);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (const bool clmul : {true, false}) {
        CrcUseCarrylessMultiply(clmul);
        for (uint32_t offset = 0; offset < 16; offset += 3) {
            for (uint32_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 63u, 64u, 65u, 79u, 80u, 127u, 128u,
                                    129u, 191u, 1000u, 4096u, 65537u, 70000u}) {
                const uint8_t* p = data.data() + offset;
                const uint32_t want = static_cast<uint32_t>(crc32(0, p, length));
                ASSERT_EQ(CrcCalc(0, p, length), want) << clmul << " " << offset << "+" << length;
                for (uint32_t split : {0u, 1u, 5u, 8u, 17u, length / 2, length - length / 3, length}) {
                    // Without this skip, length - split would wrap round to a huge unsigned count
                    // for short inputs.
                    if (split > length) continue;
                    EXPECT_EQ(CrcCalc(CrcCalc(0, p, split), p + split, length - split), want)
                        << clmul << " split " << split << " of " << length;
                }
            }
        }
    }
    CrcUseCarrylessMultiply(true);
}

// A large deterministic input, pinned: a change to either form shows here too.
TEST(Crc, LargeInputIsPinned) {
    std::vector<uint8_t> data(1 << 22);
    uint32_t x = 12345;
    // The unsigned multiplication wraps by definition, so the sequence is the same on every
    // platform.
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 23);
    for (const bool clmul : {true, false}) {
        CrcUseCarrylessMultiply(clmul);
        const uint32_t crc = CrcCalc(0, data.data(), uint32_t(data.size()));
        EXPECT_EQ(crc, static_cast<uint32_t>(crc32(0, data.data(), uInt(data.size()))));
        EXPECT_EQ(crc, 0x2F9A7A82u);
    }
    CrcUseCarrylessMultiply(true);
}
