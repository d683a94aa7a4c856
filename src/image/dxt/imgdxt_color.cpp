// The colour half's end-point search: a line fit through the opaque texels in a
// luma/colour-difference space picks the initial end points, then single-level
// nudges of one field at a time keep whatever lowers the summed distance.
#include <cmath>

#include "base/core/edassert.h"
#include "image/dxt/imgdxt_internal.h"
#include "image/prec/imgprec.h"

namespace imgdxt {
namespace {

enum : uint32_t { kY = 0, kU = 1, kV = 2 };

struct Yuv {
    uint32_t c[3];
};

// BT.709 weights scaled by 65793: Y spans 0..0xFFFFFF, U and V centre on 8388480.
Yuv ToYuv(uint32_t argb) {
    // The differences can wrap below zero part-way, but the offset brings the unsigned sum back:
    // the negative weights of U and of V add up to 32896, and 32896 * 255 is exactly 8388480.
    // Every channel thus ends in 0..0xFFFFFF, which the error sum in MatchTexels counts on.
    const uint32_t r = R(argb), g = G(argb), b = B(argb);
    return {{13992 * r + 47053 * g + 4748 * b, 32897 * b - 7540 * r - 25356 * g + 8388480,
             32897 * r - 3015 * b - 29881 * g + 8388480}};
}

// Signed 64-bit input, since FromYuv can land outside a byte on both sides: black gives red -1,
// white gives red 256.
uint32_t DxtClamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v); }

// The inverse, each channel the floor of a division by 2^32, clamped.
ArgbColor FromYuv(const Yuv& e) {
    const int64_t y = e.c[kY], u = e.c[kU], v = e.c[kV];
    const uint32_t r = DxtClamp255(((y - 13209184) * 65536 + 103197 * v) >> 32);
    const uint32_t g = DxtClamp255(((y + 5498944) * 65536 - 12272 * u - 30688 * v) >> 32);
    const uint32_t b = DxtClamp255(((y - 15566416) * 65536 + 121613 * u) >> 32);
    return Argb(255, r, g, b);
}

// Truncates each field where Up565 rounds it up: red 100 is 3100 / 255, so 12 here and 13 there.
// EncodeColor takes the low end from this one and the high end from Up565, so rounding never
// narrows a field that rises from low to high.
uint32_t Down565(ArgbColor c) { return (R(c) * 31 / 255) << 11 | (G(c) * 63 / 255) << 5 | B(c) * 31 / 255; }
uint32_t Up565(ArgbColor c) {
    return ((R(c) * 31 + 254) / 255) << 11 | ((G(c) * 63 + 254) / 255) << 5 | (B(c) * 31 + 254) / 255;
}

uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

struct Texels {
    Yuv yuv[16];
    bool opaque[16];
    uint32_t count;
};

struct Line {
    double slope;
    double intercept;
};

// Least squares of channel y over channel x through the opaque texels, flat when
// the x extent is degenerate or the slope runs away.
Line FitLine(const Texels& t, uint32_t x, uint32_t y) {
    double sumX = 0, sumY = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (t.opaque[i]) {
            sumX += t.yuv[i].c[x];
            sumY += t.yuv[i].c[y];
        }
    // The count must not be zero; EncodeColor has returned before this for a block without opaque
    // texels.
    const double n = t.count;
    const double meanX = sumX / n, meanY = sumY / n;
    double sxx = 0, sxy = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (t.opaque[i]) {
            const double dx = t.yuv[i].c[x] - meanX;
            sxx += dx * dx;
            // The mean of y need not be subtracted: the dx values add up to zero, so it would
            // cancel out.
            sxy += t.yuv[i].c[y] * dx;
        }
    if (sxx < 1) return {0, meanY};
    const double slope = sxy / sxx;
    if (std::fabs(slope) > 100) return {0, meanY};
    return {slope, (sumY - slope * sumX) / n};
}

uint32_t ClampU32(double v) {
    // The negated test also turns NaN into 0. Converting a double outside the range of uint32_t is
    // undefined, so both ends are cut first; results above 0xFFFFFF pass and are clamped in
    // FromYuv.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// Four-colour mode (c0 > c1) exactly when every texel is opaque.
void Order(uint32_t c[2], bool fourColour) {
    if (fourColour ? c[0] < c[1] : c[0] > c[1]) {
        const uint32_t t = c[0];
        c[0] = c[1];
        c[1] = t;
    }
}

struct Palette {
    ArgbColor rgb[4];
    Yuv yuv[4];
};

void BuildPalette(Palette& p, const uint32_t c[2], bool fourColour) {
    // Equal end points are allowed in both modes, as a nudge can make them meet. Entry 3 then
    // repeats entry 2, and the strict comparison in MatchTexels never picks it for an opaque
    // texel.
    ED_ASSERT(c[0] == c[1] || (c[0] > c[1]) == fourColour);
    ImgDxtColorTable(c[0], c[1], p.rgb);
    for (uint32_t e = 0; e < 4; ++e) p.yuv[e] = ToYuv(p.rgb[e]);
}

struct Match {
    uint32_t error;
    uint32_t indices;
    int32_t sums[3];  // blue, green, red: texel minus chosen entry
};

Match MatchTexels(const Texels& t, const ArgbColor pixels[16], const Palette& p) {
    // Once a texel is transparent, index 3 is reserved for it and the opaque texels choose among
    // three entries.
    const uint32_t entries = t.count == 16 ? 4 : 3;
    Match m{0, 0, {0, 0, 0}};
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t index = 3;
        if (t.opaque[i]) {
            uint32_t best = UINT32_MAX;
            for (uint32_t e = 0; e < entries; ++e) {
                // At most 4 * 0xFFFFFF for a texel, so the sum of sixteen stays below 2^30 and
                // fits 32 bits.
                const uint32_t d = 2 * AbsDiff(t.yuv[i].c[kY], p.yuv[e].c[kY]) +
                                   AbsDiff(t.yuv[i].c[kU], p.yuv[e].c[kU]) + AbsDiff(t.yuv[i].c[kV], p.yuv[e].c[kV]);
                if (d < best) {
                    best = d;
                    index = e;
                }
            }
            m.error += best;
            const ArgbColor chosen = p.rgb[index];
            m.sums[0] += static_cast<int32_t>(B(pixels[i])) - static_cast<int32_t>(B(chosen));
            m.sums[1] += static_cast<int32_t>(G(pixels[i])) - static_cast<int32_t>(G(chosen));
            m.sums[2] += static_cast<int32_t>(R(pixels[i])) - static_cast<int32_t>(R(chosen));
        }
        m.indices |= index << (2 * i);
    }
    return m;
}

// Blue, green, red, the order of Match::sums: the search indexes both with one channel number.
constexpr uint32_t kFieldMask[3] = {0x001F, 0x07E0, 0xF800};
constexpr uint32_t kFieldStep[3] = {0x0001, 0x0020, 0x0800};

}  // namespace

void EncodeColor(uint32_t endpoints[2], uint32_t* indices, const ArgbColor pixels[16], uint32_t threshold) {
    const uint32_t limit = threshold << 24;
    Texels t{};
    for (uint32_t i = 0; i < 16; ++i) {
        // Alpha is the top byte, so comparing whole pixels compares alpha: threshold 128 gives
        // 0x80000000, which 0x7FFFFFFF misses whatever its colour.
        t.opaque[i] = pixels[i] >= limit;
        if (t.opaque[i]) {
            t.yuv[i] = ToYuv(pixels[i]);
            ++t.count;
        }
    }
    if (t.count == 0) {
        const ArgbColor p = pixels[0];
        const uint32_t s = ImgNarrow5(R(p)) << 11 | ImgNarrow6(G(p)) << 5 | ImgNarrow5(B(p));
        // Index 3 is transparent only while the first end point is not the larger one; s - 1 and s
        // keep that order, and a zero s becomes the pair 0 and 1.
        endpoints[0] = s ? s - 1 : 0;
        endpoints[1] = s ? s : 1;
        *indices = 0xFFFFFFFFu;
        return;
    }
    const bool fourColour = t.count == 16;

    uint32_t lo[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i)
        if (t.opaque[i])
            for (uint32_t c = 0; c < 3; ++c) {
                if (t.yuv[i].c[c] < lo[c]) lo[c] = t.yuv[i].c[c];
                if (t.yuv[i].c[c] > hi[c]) hi[c] = t.yuv[i].c[c];
            }

    // The main channel spans the widest; luma counts twice, ties keep the earlier.
    const uint32_t extent[3] = {2 * (hi[kY] - lo[kY]), hi[kU] - lo[kU], hi[kV] - lo[kV]};
    uint32_t main = kY;
    if (extent[kU] > extent[main]) main = kU;
    if (extent[kV] > extent[main]) main = kV;

    Yuv e0{}, e1{};
    e0.c[main] = lo[main];
    e1.c[main] = hi[main];
    for (uint32_t other = 0; other < 3; ++other) {
        if (other == main) continue;
        const Line line = FitLine(t, main, other);
        e0.c[other] = ClampU32(line.slope * lo[main] + line.intercept);
        e1.c[other] = ClampU32(line.slope * hi[main] + line.intercept);
    }
    uint32_t cand[2] = {Down565(FromYuv(e0)), Up565(FromYuv(e1))};
    // A single colour that fits 565 exactly gives equal ends, which would select three-colour
    // mode. Only blue moves, and downwards at 31 so that no carry reaches green: white's pair
    // 0xFFFF, 0xFFFF becomes 0xFFFE, 0xFFFF, and Order swaps it.
    if (cand[0] == cand[1]) {
        if ((cand[1] & 0x1F) == 0x1F)
            cand[0] -= 1;
        else
            cand[1] += 1;
    }
    Order(cand, fourColour);

    // No real error reaches this value, so the first pass always fills bestMatch before its sums
    // are used.
    uint32_t bestError = UINT32_MAX;
    uint32_t best[2] = {cand[0], cand[1]};
    Match bestMatch{};
    // An average distance below 2^19 ends the search. One grey level costs 2 * 65793 + 2 = 131588,
    // so that is just under four levels.
    const uint32_t goodEnough = t.count << 19;
    // Steps 0 to 5 take blue, green and red, each for end point 0 and then 1; step 6 ends the
    // loop. A pass measures the candidate left by the pass before. The loop terminates because a
    // step is repeated only after the error has strictly fallen.
    for (uint32_t step = 0;;) {
        Palette p;
        BuildPalette(p, cand, fourColour);
        const Match m = MatchTexels(t, pixels, p);
        if (m.error < bestError) {
            bestError = m.error;
            best[0] = cand[0];
            best[1] = cand[1];
            bestMatch = m;
            if (m.error < goodEnough) break;
            if (step > 0) --step;  // an improving nudge is tried again
        }
        const uint32_t channel = step / 2;
        if (channel == 3) break;
        // Starting from the best pair again drops a nudge that did not help.
        cand[0] = best[0];
        cand[1] = best[1];
        uint32_t& c = cand[step % 2];
        const uint32_t field = c & kFieldMask[channel];
        const uint32_t moved = bestMatch.sums[channel] > 0 ? field + kFieldStep[channel] : field - kFieldStep[channel];
        // The mask keeps a carry or borrow out of the next field: blue 31 plus 1 wraps to 0. Such
        // a candidate too is kept only if its error is lower.
        c = (c & ~kFieldMask[channel]) | (moved & kFieldMask[channel]);
        // A nudge can reverse the pair and so change the mode. The indices are matched after this,
        // so they belong to the ordered pair.
        Order(cand, fourColour);
        ++step;
    }
    endpoints[0] = best[0];
    endpoints[1] = best[1];
    *indices = bestMatch.indices;
}

}  // namespace imgdxt
