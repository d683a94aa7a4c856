// Model source codes: bytes written by hand, the logged failures, round trips of the
// encoders, directions and the angle-to-quaternion rule against a double reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/loglines.h"
#include "model/bloat/mdlcode.h"

namespace {

// Checks the variable-length codes for key times and rotation words, the packed directions, the
// angle-to-quaternion rule and the checksum. The decoders take a pointer to the read position and
// an end, and the tests check that success leaves the position just after the last byte used. Byte
// tables worked out by hand fix the format and the logged errors; the round trips then show that
// encoder and decoder agree, which alone would not catch the same mistake in both.
TEST(ModelCodeTest, KeyTimesByHand) {
    // +10, +0, -4: the sign bit set, set, clear.
    const uint8_t bytes[] = {0x40 | 10, 0x40, 0x04};
    const uint8_t* p = bytes;
    uint32_t times[3];
    ASSERT_TRUE(MdlDecodeKeyTimes(&p, bytes + 3, 3, times));
    // Each time is twice the previous one minus the one before, plus the signed step, starting
    // from 0 and 0: 0 + 10 = 10, then 20 - 0 + 0 = 20, then 40 - 10 - 4 = 26.
    EXPECT_EQ(times[0], 10u);
    EXPECT_EQ(times[1], 20u);
    EXPECT_EQ(times[2], 26u);
    EXPECT_EQ(p, bytes + 3);
}

TEST(ModelCodeTest, KeyTimeFailures) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t a, b;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, 0, 0, {}},
        {{0xC0}, 0, 0, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"}},
        {{0xC0, 0x80}, 0, 0, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(1)"}},
        {{0xC0, 0x80, 0x80}, 0, 0, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(2)"}},
        {{0xC0, 0x80, 0x80, 0x80}, 0, 0, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(3)"}},
        {{0xC0, 0x80, 0x80, 0x80, 32}, 0, 0, {"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"}},
        // 2*10 - 0 - 11 = 9 is below the previous time 10.
        {{11},
         10,
         0,
         {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 9 10 0 11",
          "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"}},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        const uint8_t* p = c.bytes.data();
        // A marker value: a failed call must leave the output untouched.
        uint32_t value = 77;
        EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&p, p + c.bytes.size(), &value, c.a, c.b));
        EXPECT_EQ(value, 77u);
        // The level counts the bytes after the first that were read before the input ran out.
        // Level 4 is a fifth byte above 31, level 5 a time that would run backwards, and empty
        // input fails without a line.
        EXPECT_EQ(log.Take(), c.lines) << c.bytes.size();
    }
    // The five-byte form with a last byte of 31 carries the top bits.
    const uint8_t top[] = {0xC0, 0x80, 0x80, 0x80, 31};
    const uint8_t* p = top;
    uint32_t value = 0;
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&p, top + 5, &value, 0, 0));
    // The first byte holds 6 bits and the next three 7 each, so the fifth starts at bit 27 and has
    // room for only 5 bits: 31 fits, 32 does not.
    EXPECT_EQ(value, 31u << 27);
}

TEST(ModelCodeTest, RotationWords) {
    // Here the sign bit 0x40 means minus, the reverse of key times. {0x81, 0x02} is 1 + (2 << 6) =
    // 129. The third byte starts at bit 13, so 7 is its limit, and 0 - (7 << 13) wraps to 8192.
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t previous;
        bool ok;
        uint16_t value;
        std::string line;
    } cases[] = {
        {{0x41}, 100, true, 99, ""},
        {{0x01}, 100, true, 101, ""},
        {{0x81, 0x02}, 0, true, 129, ""},
        {{0x40 | 0x80, 0x80, 7}, 0, true, uint16_t(0 - (7u << 13)), ""},
        {{}, 0, false, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(0)"},
        {{0x81}, 0, false, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(1)"},
        {{0x81, 0x80}, 0, false, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(2)"},
        {{0x81, 0x80, 8}, 0, false, 0, "ExpandSignedDeltaVLEToWord() parse error lvl(3)"},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        const uint8_t* p = c.bytes.data();
        uint16_t value = 0;
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&p, p + c.bytes.size(), &value, c.previous), c.ok);
        const std::vector<std::string> lines = log.Take();
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(p, c.bytes.data() + c.bytes.size());
            EXPECT_TRUE(lines.empty());
        } else {
            // Unlike key times, empty input logs a line too. The value is not checked after a
            // failure.
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        }
    }
}

TEST(ModelCodeTest, EncodersRoundTrip) {
    std::mt19937 random(95);
    for (int32_t round = 0; round < 200; ++round) {
        // At most 40 times with steps below 2^26 stay under 2.7e9, which fits 32 bits. The steps
        // are never negative, as the decoder refuses a falling time.
        std::vector<uint32_t> times(1 + random() % 40);
        uint32_t t = 0;
        for (uint32_t& time : times) {
            // Steps from none to 2^26, so that every byte form occurs without overflow.
            t += round % 4 == 0 ? random() % 3 : uint32_t(random()) >> (6 + random() % 26);
            time = t;
        }
        std::vector<uint8_t> bytes;
        MdlEncodeKeyTimes(times.data(), uint32_t(times.size()), &bytes);
        std::vector<uint32_t> back(times.size());
        const uint8_t* p = bytes.data();
        ASSERT_TRUE(MdlDecodeKeyTimes(&p, p + bytes.size(), uint32_t(back.size()), back.data()));
        EXPECT_EQ(back, times);
        EXPECT_EQ(p, bytes.data() + bytes.size());

        for (int32_t k = 0; k < 20; ++k) {
            // The value may lie on either side of previous, so both signs of the step are covered.
            const uint16_t previous = uint16_t(random()), value = uint16_t(random() >> (random() % 16));
            std::vector<uint8_t> word;
            MdlEncodeSignedDelta(value, previous, &word);
            const uint8_t* q = word.data();
            uint16_t decoded = 0;
            ASSERT_TRUE(ExpandSignedDeltaVLEToWord(&q, q + word.size(), &decoded, previous));
            EXPECT_EQ(decoded, value);
            EXPECT_EQ(q, word.data() + word.size());
        }
    }
}

TEST(ModelCodeTest, Directions) {
    float d[3];
    MdlUnpackDirection(65535, 65535, d);
    // Just below 1 before rounding to f32; not rescaled onto the sphere.
    EXPECT_GE(d[0], 1.0f - 1e-6f);
    EXPECT_LE(d[0], 1.0f);
    EXPECT_GE(d[1], 1.0f - 1e-6f);
    EXPECT_LE(d[1], 1.0f);
    EXPECT_EQ(d[2], 0.0f);
    // Negative zero compares equal to zero, so only signbit shows that the sign of z was kept.
    EXPECT_TRUE(std::signbit(d[2]));
    MdlUnpackDirection(32768, 16384, d);
    EXPECT_NEAR(d[0], 0.0f, 1e-4f);
    EXPECT_NEAR(d[1], 0.0f, 1e-4f);
    EXPECT_NEAR(d[2], 1.0f, 1e-4f);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int32_t k = 0; k < 500; ++k) {
        float v[3] = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Skips vectors too short to normalise accurately.
        if (length < 0.1f) continue;
        for (float& c : v) c /= length;
        uint16_t a, b;
        MdlPackDirection(v, &a, &b);
        MdlUnpackDirection(a, b, d);
        for (int32_t i = 0; i < 2; ++i) EXPECT_NEAR(d[i], v[i], 1e-4f);
        // z comes from x and y, so it is coarse near the rim only.
        EXPECT_NEAR(d[2], v[2], std::fabs(v[2]) > 0.1f ? 2e-3f : 2e-2f);
    }
}

// The same rule in double precision, written from the matrices directly.
void ReferenceQuat(uint16_t x, uint16_t y, uint16_t z, double q[4]) {
    // The angle is formed in float and only then widened, so the reference starts from the rounded
    // f32 angle. Words 0 to 65535 span -pi to +pi.
    auto angle = [](uint16_t v) { return double(float(v) * 9.5875264e-5f - 3.1415927f); };
    const double ax = angle(x), ay = angle(y), az = angle(z);
    const double cx = cos(ax), sx = sin(ax), cy = cos(ay), sy = sin(ay), cz = cos(az), sz = sin(az);
    // Rx * Ry * Rz multiplied out by hand.
    const double m00 = cy * cz, m01 = cy * sz, m02 = -sy;
    const double m10 = sx * sy * cz - cx * sz, m11 = sx * sy * sz + cx * cz, m12 = sx * cy;
    const double m20 = cx * sy * cz + sx * sz, m21 = cx * sy * sz - sx * cz, m22 = cx * cy;
    const double t = m00 + m11 + m22;
    // Each branch divides by twice its largest safe component: with t > 0, r is above 1, and
    // otherwise the largest diagonal entry gives r of at least 1. For three angles of -pi the
    // matrix is the identity, t = 3, r = 2 and q[3] = 1.
    if (t > 0) {
        const double r = sqrt(t + 1);
        q[3] = r / 2, q[0] = (m12 - m21) / (2 * r), q[1] = (m20 - m02) / (2 * r), q[2] = (m01 - m10) / (2 * r);
    } else if (m11 < m00 && m22 < m00) {
        const double r = sqrt(m00 - m11 - m22 + 1);
        q[0] = r / 2, q[3] = (m12 - m21) / (2 * r), q[1] = (m10 + m01) / (2 * r), q[2] = (m20 + m02) / (2 * r);
    } else if (m11 > m22) {
        const double r = sqrt(m11 - m22 - m00 + 1);
        q[1] = r / 2, q[3] = (m20 - m02) / (2 * r), q[2] = (m21 + m12) / (2 * r), q[0] = (m10 + m01) / (2 * r);
    } else {
        const double r = sqrt(m22 - m00 - m11 + 1);
        q[2] = r / 2, q[3] = (m01 - m10) / (2 * r), q[0] = (m20 + m02) / (2 * r), q[1] = (m21 + m12) / (2 * r);
    }
}

TEST(ModelCodeTest, AnglesToQuaternion) {
    float q[4];
    MdlAnglesToQuat(0, 0, 0, q);  // every angle -pi: the identity
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    EXPECT_NEAR(q[2], 0.0f, 1e-6f);
    EXPECT_NEAR(q[3], 1.0f, 1e-6f);
    // 32768 is an angle of about 0, 16384 about -pi/2, 49151 about +pi/2; the rows
    // reach the positive trace, then the m00, m11 and m22 branches.
    const uint16_t cases[][3] = {
        {32768, 32768, 32768}, {36000, 30000, 33000}, {32768, 32768, 0}, {0, 32768, 32768},
        {32768, 0, 32768},     {0, 0, 32768},         {20000, 50000, 9000}, {60000, 10000, 45000},
    };
    for (const auto& c : cases) {
        double r[4];
        // For {0, 32768, 32768} the diagonal is about (1, -1, -1), which takes the m00 branch.
        ReferenceQuat(c[0], c[1], c[2], r);
        MdlAnglesToQuat(c[0], c[1], c[2], q);
        // Compared component by component, so the sign has to match too, although q and -q are the
        // same rotation.
        for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(q[i], r[i], 1e-6) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(ModelCodeTest, RotationTrackKeepsHemisphere) {
    // One axis turning through a full circle in 64 steps crosses 180 degrees.
    std::vector<uint16_t> angles;
    // At k = 64 the angle 65536 wraps to 0, so the last key repeats the first and its step crosses
    // the end of the 16-bit range.
    for (uint32_t k = 0; k <= 64; ++k) angles.insert(angles.end(), {32768, 32768, uint16_t(k * 1024)});
    std::vector<uint8_t> bytes;
    MdlEncodeRotationKeys(angles.data(), 65, &bytes);
    std::vector<float> q(4 * 65);
    const uint8_t* p = bytes.data();
    ASSERT_TRUE(MdlDecodeRotationKeys(&p, p + bytes.size(), 65, q.data()));
    EXPECT_EQ(p, bytes.data() + bytes.size());
    EXPECT_GE(q[3], 0.0f);
    for (uint32_t k = 1; k < 65; ++k) {
        const float* a = &q[4 * (k - 1)];
        const float* b = &q[4 * k];
        // Neighbouring keys are about 5.6 degrees apart, so the dot product is close to +1 or -1
        // and a negative one can only mean a flipped sign.
        EXPECT_GE(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3], 0.0f) << k;
    }
}

TEST(ModelCodeTest, Checksum) {
    // By hand: h = (h ^ k ^ (k << 2)) << 1 from 0xA20B56F5.
    EXPECT_EQ(MdlDecompChecksum(nullptr, 0), 0xA20B56F5u);
    const uint8_t one[] = {1};
    // 1 ^ 4 is 5, so h becomes 0xA20B56F0 and the shift drops the top bit, giving 0x4416ADE0.
    EXPECT_EQ(MdlDecompChecksum(one, 1), ((0xA20B56F5u ^ 1u ^ 4u) << 1));
    // 0x80 shows that bytes enter unsigned; a sign-extended one would change the upper bits of h.
    const uint8_t two[] = {1, 0x80};
    EXPECT_EQ(MdlDecompChecksum(two, 2), ((((0xA20B56F5u ^ 1u ^ 4u) << 1) ^ 0x80u ^ 0x200u) << 1));
}

}  // namespace
