/*
 * Keeps one generator in a function-local static, so the random helpers all advance one sequence,
 * and a seeded run repeats only while draws keep their number and order. Ranges and ball vectors
 * are built on the unit draw. The colour table and bound helpers draw nothing.
 */
#include "graphics/effect/grfxrand.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/time/rand.h"

namespace {

// Seeded on first use, so a draw made before GrFxRandSeed still has a defined sequence.
LcgGen& Gen() {
    static LcgGen gen = [] {
        LcgGen g{};
        LcgSeed(&g, 0);
        LcgReset(&g);
        return g;
    }();
    return gen;
}

// w is the weight of b. The cast truncates: channels 0 and 255 at w 0.5 give 127.5, stored as 127.
uint32_t Mix(uint32_t a, uint32_t b, float w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF);
        const float cb = float((b >> shift) & 0xFF);
        const float c = (1.0f - w) * ca + w * cb;
        out |= (uint32_t(c) & 0xFF) << shift;
    }
    return out;
}

}  // namespace

void GrFxRandSeed(uint32_t seed) {
    LcgSeed(&Gen(), seed);
    LcgReset(&Gen());
}

// The generator's values are below 2^31, so the top 15 of its 31 bits.
uint32_t GrFxRand() { return LcgNext(&Gen()) >> 16; }

float GrFxRandUnit() { return float(GrFxRand()) / 32767.0f; }

bool GrRandRangeSet(GrRandRange* range, const float minMax[2]) {
    if (!(minMax[0] <= minMax[1])) return false;
    range->min = minMax[0];
    range->delta = minMax[1] - minMax[0];
    return true;
}

float GrRandRangeDraw(const GrRandRange& range) {
    if (range.delta == 0) return range.min;
    return range.min + GrFxRandUnit() * range.delta;
}

Vec3 GrFxRandBall(const GrRandRange& range) {
    if (range.min == 0 && range.delta == 0) return {0, 0, 0};
    if (range.min == 0) {
        const float r2 = range.delta * range.delta;
        // Tries points in the enclosing cube until one is inside the ball, which keeps the density
        // even. Each try costs three draws, so the total varies.
        for (;;) {
            Vec3 p;
            p.x = (2 * GrFxRandUnit() - 1) * range.delta;
            p.y = (2 * GrFxRandUnit() - 1) * range.delta;
            p.z = (2 * GrFxRandUnit() - 1) * range.delta;
            if (p.x * p.x + p.y * p.y + p.z * p.z <= r2) return p;
        }
    }
    Vec3 p;
    float len2;
    do {
        p.x = 2 * GrFxRandUnit() - 1;
        p.y = 2 * GrFxRandUnit() - 1;
        p.z = 2 * GrFxRandUnit() - 1;
        len2 = p.x * p.x + p.y * p.y + p.z * p.z;
    } while (!(len2 > 0 && len2 <= 1));
    const float scale = GrRandRangeDraw(range) / std::sqrt(len2);
    return {p.x * scale, p.y * scale, p.z * scale};
}

uint32_t GrFxTableLength(float lifeMax, uint32_t cap) {
    const float f = std::floor(lifeMax * 60.0f);
    if (!(f >= 0)) return 1;
    // Compared before the cast, so a huge life cannot overflow it. With cap 16, a life of 0.125
    // gives 7 + 1 = 8 and 0.25 gives 16.
    if (f >= float(cap - 1)) return cap;
    return uint32_t(f) + 1;
}

void GrFxBuildColorTable(TArray<uint32_t>* table, float* rate, uint32_t n, float lifeMax, uint32_t keyCount,
                         const float* times, const uint32_t* colours) {
    ED_ASSERT(n >= 1 && keyCount >= 1 && times && colours);
    table->Truncate(0);
    *rate = n > 1 ? float(n - 1) / lifeMax : 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        // With n 1 the rate is 0, and entry 0 must not compute 0 / 0.
        const float t = k ? float(k) / *rate : 0.0f;
        uint32_t b = 0;
        while (b < keyCount && !(times[b] > t)) ++b;
        if (b == 0) table->Add(colours[0]);
        else if (b == keyCount) table->Add(colours[keyCount - 1]);
        else {
            // Key a is at or before t and key b after it, so the divisor stays above 0 even when
            // keys share a time.
            const uint32_t a = b - 1;
            const float w = (t - times[a]) / (times[b] - times[a]);
            table->Add(Mix(colours[a], colours[b], w));
        }
    }
}

void GrFxBoundFromBox(GrBound* bound, const Vec3& lo, const Vec3& hi) {
    constexpr float kLimit = 1000000.0f;
    const bool sane = lo.x >= -kLimit && lo.y >= -kLimit && lo.z >= -kLimit && hi.x <= kLimit &&
                      hi.y <= kLimit && hi.z <= kLimit;
    if (sane) GrBoundFromBox(bound, &lo, &hi);
    else GrBoundClear(bound);
}
