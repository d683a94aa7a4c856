// Model source codes.
#include "model/bloat/mdlcode.h"

#include <cmath>

#include "base/diag/log.h"

namespace {

// Decodes and encodes the compact number forms of model sources. Key times are stored as
// corrections to a straight-line prediction from the two times before, and rotation angles as
// differences from the previous key's angles, so both lists must be read from their start and in
// order. The list functions carry that running state and call the single-value functions, which
// move the cursor only on success. Rotation words then pass through MdlAnglesToQuat, and each
// encoder mirrors the state of its decoder.
void TimeParseError(int32_t level) {
    LogPrintfA(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
}

void WordParseError(int32_t level) {
    LogPrintfA(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
}

}  // namespace

// The first byte holds the low six bits of the change, 0x40 for "add" and 0x80 for "more bytes
// follow". Logged levels 0 to 3 mean that the input ended early, 4 that the last byte is too
// large, and 5 that time ran backwards.
bool ExpandUnsignedDeltaDeltaVLEToDword(const uint8_t** cursor, const uint8_t* end, uint32_t* out, uint32_t a,
                                        uint32_t b) {
    const uint8_t* p = *cursor;
    if (p >= end) return false;
    const uint8_t first = *p++;
    uint32_t d = first & 0x3F;
    bool more = (first & 0x80) != 0;
    // Bytes 1..3 carry seven bits each; byte 4 the last five.
    for (int32_t level = 0; more && level < 4; ++level) {
        if (p >= end) {
            TimeParseError(level);
            return false;
        }
        const uint8_t byte = *p++;
        if (level == 3) {
            // 6 + 3 * 7 = 27 bits are already filled, so only five more fit into 32.
            if (byte >= 32) {
                TimeParseError(4);
                return false;
            }
            d |= uint32_t(byte) << 27;
            more = false;
        } else {
            d |= uint32_t(byte & 0x7F) << (6 + 7 * level);
            more = (byte & 0x80) != 0;
        }
    }
    // Assumes that the last step repeats; the arithmetic wraps modulo 2^32, as it does in the
    // encoder.
    const uint32_t predicted = 2 * a - b;
    const uint32_t value = (first & 0x40) ? predicted + d : predicted - d;
    // Times may repeat but not decrease.
    if (value < a) {
        LogPrintfA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value, a, b, d);
        TimeParseError(5);
        return false;
    }
    *out = value;
    *cursor = p;
    return true;
}

// Six, seven and three bits make up a 16-bit magnitude, so a third byte above 7 is refused. Here
// 0x40 means subtract, the opposite of the time code. The result wraps at 16 bits: from 100, bytes
// C8 02 subtract 136 and give 65500.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out, uint16_t previous) {
    const uint8_t* p = *cursor;
    if (p >= end) {
        WordParseError(0);
        return false;
    }
    const uint8_t first = *p++;
    uint32_t m = first & 0x3F;
    if (first & 0x80) {
        if (p >= end) {
            WordParseError(1);
            return false;
        }
        const uint8_t second = *p++;
        m |= uint32_t(second & 0x7F) << 6;
        if (second & 0x80) {
            if (p >= end) {
                WordParseError(2);
                return false;
            }
            const uint8_t third = *p++;
            if (third > 7) {
                WordParseError(3);
                return false;
            }
            m |= uint32_t(third) << 13;
        }
    }
    *out = (first & 0x40) ? uint16_t(previous - m) : uint16_t(previous + m);
    *cursor = p;
    return true;
}

bool MdlDecodeKeyTimes(const uint8_t** cursor, const uint8_t* end, uint32_t count, uint32_t* out) {
    // Bytes 40, E4 01, 40 decode to 0, 100, 200: the second time adds 100 to a prediction of 0,
    // and the third matches its prediction of 200.
    uint32_t a = 0, b = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (!ExpandUnsignedDeltaDeltaVLEToDword(cursor, end, &out[k], a, b)) return false;
        b = a;
        a = out[k];
    }
    return true;
}

bool MdlDecodeRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count, float* out) {
    // Kept across keys, since each word is coded against the same axis of the key before. `out`
    // needs room for 4 * count floats.
    uint16_t angles[3] = {0, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        for (uint16_t& angle : angles)
            if (!ExpandSignedDeltaVLEToWord(cursor, end, &angle, angle)) return false;
        float* q = out + 4 * k;
        MdlAnglesToQuat(angles[0], angles[1], angles[2], q);
        // Keep each key on the same side as the one before, so blending takes the short way.
        const bool flip = k == 0 ? q[3] < 0.0f
                                 : q[0] * q[-4] + q[1] * q[-3] + q[2] * q[-2] + q[3] * q[-1] < 0.0f;
        if (flip)
            for (int32_t i = 0; i < 4; ++i) q[i] = -q[i];
    }
    return true;
}

void MdlUnpackDirection(uint16_t a, uint16_t b, float out[3]) {
    // The factors spread the full word range over -1 to 1: 65535 * 65537 is 2^32 - 1, and 32767 *
    // 32769 is 2^30 - 1. The top bit of `b` is the sign of z.
    const double x = double(a) * 65537.0 * 0x1p-31 - 1.0;
    const double y = double(b & 0x7FFF) * 32769.0 * 0x1p-29 - 1.0;
    // Rounding can push x and y slightly outside the unit circle; the limit keeps the square root
    // real.
    const double s = std::fmin(x * x + y * y, 1.0);
    const double z = std::sqrt(1.0 - s);
    out[0] = float(x);
    out[1] = float(y);
    out[2] = float((b & 0x8000) ? -z : z);
}

void MdlAnglesToQuat(uint16_t x, uint16_t y, uint16_t z, float out[4]) {
    // Word 0 is -pi and 65535 is pi. Three zero words turn half a circle about each axis, which
    // cancels out to about (0, 0, 0, 1).
    const float ax = float(x) * 9.5875264e-5f - 3.1415927f;
    const float ay = float(y) * 9.5875264e-5f - 3.1415927f;
    const float az = float(z) * 9.5875264e-5f - 3.1415927f;
    const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    const float cz = std::cos(az), sz = std::sin(az);
    // M = Rx * Ry * Rz with the row-major rotations of the format.
    const float rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
    const float ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    const float rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
    float t[3][3], m[3][3];
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) t[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) m[i][j] = t[i][0] * rz[0][j] + t[i][1] * rz[1][j] + t[i][2] * rz[2][j];
    const float trace = m[0][0] + m[1][1] + m[2][2];
    float qx, qy, qz, qw;
    // Each branch takes the square root for the largest component and divides the others by it,
    // which keeps the divisor well away from zero. The matrix differences and sums then supply the
    // remaining signs.
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        qw = r / 2, qx = (m[1][2] - m[2][1]) / (2 * r), qy = (m[2][0] - m[0][2]) / (2 * r),
        qz = (m[0][1] - m[1][0]) / (2 * r);
    } else if (m[1][1] < m[0][0] && m[2][2] < m[0][0]) {
        const float r = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        qx = r / 2, qw = (m[1][2] - m[2][1]) / (2 * r), qy = (m[1][0] + m[0][1]) / (2 * r),
        qz = (m[2][0] + m[0][2]) / (2 * r);
    } else if (m[1][1] > m[2][2]) {
        const float r = std::sqrt(m[1][1] - m[2][2] - m[0][0] + 1.0f);
        qy = r / 2, qw = (m[2][0] - m[0][2]) / (2 * r), qz = (m[2][1] + m[1][2]) / (2 * r),
        qx = (m[1][0] + m[0][1]) / (2 * r);
    } else {
        const float r = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        qz = r / 2, qw = (m[0][1] - m[1][0]) / (2 * r), qx = (m[2][0] + m[0][2]) / (2 * r),
        qy = (m[2][1] + m[1][2]) / (2 * r);
    }
    out[0] = qx, out[1] = qy, out[2] = qz, out[3] = qw;
}

// Order matters, because the hash shifts after every byte. Empty input returns the start value;
// the single byte 1 gives 0x4416ADE0.
uint32_t MdlDecompChecksum(const uint8_t* bytes, uint32_t size) {
    uint32_t h = 0xA20B56F5u;
    for (uint32_t i = 0; i < size; ++i) h = (h ^ bytes[i] ^ (uint32_t(bytes[i]) << 2)) << 1;
    return h;
}

void MdlEncodeKeyTimes(const uint32_t* times, uint32_t count, std::vector<uint8_t>* out) {
    uint32_t a = 0, b = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t predicted = 2 * a - b;
        // The sign bit set means "add"; the change is taken modulo 2^32 the short way.
        const uint32_t up = times[k] - predicted;
        // A change of exactly 2^31 counts as an addition. No change at all still sets the bit,
        // giving the single byte 0x40.
        const bool add = up <= 0x80000000u;
        const uint32_t d = add ? up : predicted - times[k];
        uint8_t first = uint8_t((d & 0x3F) | (add ? 0x40 : 0));
        uint32_t rest = d >> 6;
        if (rest == 0) {
            out->push_back(first);
        } else {
            out->push_back(uint8_t(first | 0x80));
            for (int32_t level = 0; level < 3; ++level) {
                const uint8_t bits = uint8_t(rest & 0x7F);
                rest >>= 7;
                if (rest == 0) {
                    out->push_back(bits);
                    break;
                }
                out->push_back(uint8_t(bits | 0x80));
                // After three full groups the last five bits go out without a continuation flag,
                // as the decoder expects.
                if (level == 2) out->push_back(uint8_t(rest));
            }
        }
        b = a;
        a = times[k];
    }
}

void MdlEncodeSignedDelta(uint16_t value, uint16_t previous, std::vector<uint8_t>* out) {
    const uint16_t up = uint16_t(value - previous);
    // Picks the shorter way round the 16-bit circle, so a step across the wrap stays small;
    // exactly half a turn is added.
    const bool subtract = up > 0x8000;
    const uint32_t m = subtract ? uint16_t(previous - value) : up;
    const uint8_t first = uint8_t((m & 0x3F) | (subtract ? 0x40 : 0));
    // One byte covers magnitudes below 64, two below 8192, and three the rest.
    if (m < 0x40) {
        out->push_back(first);
    } else if (m < 0x2000) {
        out->push_back(uint8_t(first | 0x80));
        out->push_back(uint8_t(m >> 6));
    } else {
        out->push_back(uint8_t(first | 0x80));
        out->push_back(uint8_t(((m >> 6) & 0x7F) | 0x80));
        out->push_back(uint8_t(m >> 13));
    }
}

void MdlEncodeRotationKeys(const uint16_t* angles, uint32_t count, std::vector<uint8_t>* out) {
    // Starts at zero like the decoder, so the first key is coded as its distance from zero.
    uint16_t previous[3] = {0, 0, 0};
    for (uint32_t k = 0; k < count; ++k)
        for (int32_t i = 0; i < 3; ++i) {
            MdlEncodeSignedDelta(angles[3 * k + i], previous[i], out);
            previous[i] = angles[3 * k + i];
        }
}

// Only the sign of z is stored and MdlUnpackDirection rebuilds its size from x and y, so `dir`
// should have unit length. Zero is not exactly representable: x = 0 packs to 32768 and comes back
// as about 0.000015.
void MdlPackDirection(const float dir[3], uint16_t* a, uint16_t* b) {
    const double x = std::fmin(std::fmax(double(dir[0]), -1.0), 1.0);
    const double y = std::fmin(std::fmax(double(dir[1]), -1.0), 1.0);
    *a = uint16_t(std::lround((x + 1.0) * 0x1p31 / 65537.0));
    // Limited to 15 bits so that y can never touch the sign bit of z.
    const long yb = std::lround((y + 1.0) * 0x1p29 / 32769.0);
    *b = uint16_t((yb > 0x7FFF ? 0x7FFF : yb) | (std::signbit(dir[2]) ? 0x8000 : 0));
}
