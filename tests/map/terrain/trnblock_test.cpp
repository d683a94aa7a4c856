#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "map/terrain/trnblock.h"
#include "map/terrain/trnfixture.h"

namespace {
using Block8 = std::array<uint8_t, 8>;
using Block16 = std::array<uint8_t, 16>;

uint16_t Pack(TrnColor565 c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }

// A DXT3 block of one colour and one alpha nibble everywhere.
Block16 Layer(TrnColor565 colour, uint8_t nibble) {
    Block16 b{};
    for (uint32_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(nibble | nibble << 4);
    b[8] = b[10] = static_cast<uint8_t>(Pack(colour));
    b[9] = b[11] = static_cast<uint8_t>(Pack(colour) >> 8);
    return b;
}

Block8 Encode(const TrnColor565 t[16]) {
    Block8 out{};
    TrnBlockEncode(t, out.data());
    return out;
}

std::vector<TrnColor565> Decoded(const uint8_t* block) {
    std::vector<TrnColor565> t(16);
    TrnBlockDecode(block, t.data());
    return t;
}

constexpr TrnColor565 kBlack{0, 0, 0}, kWhite{31, 63, 31}, kBlue{31, 0, 0}, kYellow{0, 63, 31};
}  // namespace

TEST(TrnBlockEncode, HandWrittenBlocks) {
    struct Case {
        const char* what;
        std::array<TrnColor565, 16> texels;
        Block8 bytes;
    };
    std::array<TrnColor565, 16> grey, ramp, close;
    grey.fill({10, 20, 10});
    // Row 0 black, row 1 two greys between black and white, the rest white.
    ramp.fill(kWhite);
    for (int k = 0; k < 4; ++k) ramp[k] = kBlack;
    ramp[4] = {0, 44, 0};  // key 220: level 1
    ramp[5] = {3, 58, 0};  // key 293: level 2
    // Keys 0 and 3: a range of 3 draws the darker colour everywhere.
    for (int i = 0; i < 16; ++i) close[i] = i % 3 ? TrnColor565{3, 0, 0} : kBlack;
    const Case cases[] = {
        {"one colour: both ends, indices 0", grey, {0x8A, 0x52, 0x8A, 0x52, 0, 0, 0, 0}},
        // Ends swapped so colour0 >= colour1; indices flip their low bit: black 1, white 0, greys 3 and 2.
        {"ramp", ramp, {0xFF, 0xFF, 0x00, 0x00, 0x55, 0x0B, 0x00, 0x00}},
        {"range 3", close, {0x03, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.texels.data()), c.bytes) << c.what;
    // The darker colour at every texel of the range-3 block.
    const Block8 b = Encode(close.data());
    for (const TrnColor565& t : Decoded(b.data())) EXPECT_EQ(t, kBlack);
}

TEST(TrnBlockBlend, LayerChoiceAndComposite) {
    const Block16 base = Layer(kBlue, 15), opaque = Layer(kYellow, 15), clear = Layer(kWhite, 0), half = Layer(kYellow, 8);
    auto blend = [](const Block16& a, const Block16& b, const Block16& c) {
        Block8 out{};
        TrnBlockBlend(a.data(), b.data(), c.data(), out.data());
        return out;
    };
    auto colourOf = [](const Block16& b) { return Block8{b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]}; };
    Block16 ramp = opaque;  // layer 2 with its own pattern of indices, opaque
    ramp[12] = 0x1B;
    EXPECT_EQ(blend(base, half, ramp), colourOf(ramp));           // layer 2 opaque: its colour half as it stands
    EXPECT_EQ(blend(base, clear, clear), colourOf(base));         // nothing above the base
    EXPECT_EQ(blend(base, opaque, clear), colourOf(opaque));      // layer 1 opaque, layer 2 clear
    // Yellow at alpha 8 x 17 = 136 over blue: ((src a + dst (255 - a)) 258) >> 16 per channel = (14, 33, 16).
    const Block8 mixed = {0x2E, 0x84, 0x2E, 0x84, 0, 0, 0, 0};
    EXPECT_EQ(blend(base, half, clear), mixed);
    EXPECT_EQ(blend(base, clear, half), mixed);                   // the same through layer 2 alone
    EXPECT_EQ(blend(base, opaque, half), colourOf(opaque));       // yellow over yellow stays yellow
    // Three layers: half yellow over blue, then half blue over that.
    const Block16 halfBlue = Layer(kBlue, 8);
    const Block8 three = blend(base, half, halfBlue);
    for (const TrnColor565& t : Decoded(three.data())) EXPECT_EQ(t, (TrnColor565{23, 15, 7}));
    // A layer of one colour blended over the same colour keeps it.
    const Block8 same = blend(Layer(kYellow, 0), half, clear);
    EXPECT_EQ(same, (Block8{0xE0, 0xFF, 0xE0, 0xFF, 0, 0, 0, 0}));
}

TEST(TrnBlockHalve, QuadrantsOfTwoByTwoAverages) {
    // Four uniform blocks of one colour give that colour with indices 0.
    std::vector<uint8_t> plane(8 * 6, 0);  // 3 x 2 blocks, stride 3
    const uint16_t c = Pack({7, 40, 20});
    for (int b = 0; b < 6; ++b) plane[8 * b] = static_cast<uint8_t>(c), plane[8 * b + 1] = static_cast<uint8_t>(c >> 8);
    Block8 out{};
    TrnBlockHalve(&plane[8], 3, out.data());
    EXPECT_EQ(out, (Block8{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                           static_cast<uint8_t>(c >> 8), 0, 0, 0, 0}));
    // Generated blocks: texel for texel, the 2 x 2 averages of the decoded sources placed in
    // their quadrants and requantised by the encoder.
    trntest::Lcg rng{77};
    for (int round = 0; round < 200; ++round) {
        for (uint8_t& byte : plane) byte = static_cast<uint8_t>(rng.Next() >> 24);
        TrnBlockHalve(plane.data(), 3, out.data());
        TrnColor565 expect[16];
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                const std::vector<TrnColor565> src = Decoded(&plane[8 * (3 * (r / 2) + k / 2)]);
                int sum[3] = {};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const TrnColor565 t = src[4 * (2 * (r % 2) + dy) + 2 * (k % 2) + dx];
                        sum[0] += t.b, sum[1] += t.g, sum[2] += t.r;
                    }
                expect[4 * r + k] = {uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)};
            }
        ASSERT_EQ(Decoded(out.data()), Decoded(Encode(expect).data())) << round;
    }
}
