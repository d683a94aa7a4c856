/*
 * Converts seconds to model ticks and blends float and byte keys at a position the key search has
 * already found.
 */
#include "model/anim/mdltrack.h"

#include <cstring>

namespace {

float FloatAt(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

int32_t ModelTicks(float seconds) {
    const double t = double(seconds) * ModelTicksPerSecond;
    // NaN and out-of-range values are caught first, since casting them to int32_t is undefined.
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return int32_t(t);
}

float ModelKeyFloat(const uint8_t* values, ModelKeyPos p) {
    const float a = FloatAt(values + 4 * p.k);
    // With frac 0 key k + 1 is not read; k may be the last key.
    return p.frac != 0.0f ? a + (FloatAt(values + 4 * p.k + 4) - a) * p.frac : a;
}

void ModelKeyBytes(const uint8_t* values, uint32_t count, ModelKeyPos p, uint8_t* out) {
    const uint8_t* a = values + count * p.k;
    for (uint32_t c = 0; c < count; ++c) {
        const float v = p.frac != 0.0f ? float(a[c]) + (float(a[c + count]) - float(a[c])) * p.frac : float(a[c]);
        // Truncates: halfway from 10 to 13 is 11.5, stored as 11.
        out[c] = uint8_t(v);
    }
}
