/*
 * Computes positions, texture coordinates, colours and timing levels for the bar looks from plain
 * numbers, keeping no state of its own. UiEase is the shared curve: colour glides and glow levels
 * are both built on it, while UiStripFill starts from the edge that UiStripEdge places.
 */
#include "ui/ctl/uiprogressgeom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/core/edassert.h"

float UiEase(float timeLeft, float total) {
    if (total <= 0) return 1;
    // With 0.05 left of 0.2, b is 0.75 and the result 0.84; it runs from 0 at the start to 1 when
    // no time is left.
    const float b = 1 - timeLeft / total;
    return std::clamp(3 * b * b - 2 * b * b * b, 0.0f, 1.0f);
}

float UiStripEdge(const UiStrip& strip, float fraction, float x0, float x1) {
    const float e = strip.edgeEnd - strip.edgeStart;
    // Taking the edge width off the travel keeps the edge inside the bar: on 0..100 with an edge
    // of 6, fraction 1 gives 94.
    return std::round(x0 + fraction * (x1 - x0 - e));
}

uint32_t UiStripFill(const UiStrip& s, float fraction, float x0, float x1, UiStripQuad out[3]) {
    const float g = UiStripEdge(s, fraction, x0, x1);
    const float e = s.edgeEnd - s.edgeStart;
    // The strip keeps its pixel width and slides with the edge; what it leaves bare is stretched
    // from its end columns. A bar 0..600 at 0.5 has its edge at 297, so the quads are 0..117,
    // 117..373 and 373..600.
    const float left = g - s.edgeStart, right = g + e + (s.width - s.edgeEnd);
    const float cutL = std::max(left, x0), cutR = std::min(right, x1);
    auto uAt = [&](float x) { return s.u0 + (x - left) / s.width * (s.u1 - s.u0); };
    uint32_t n = 0;
    if (left > x0) out[n++] = UiStripQuad{x0, std::min(left, x1), s.u0, s.u0};
    if (cutR > cutL) out[n++] = UiStripQuad{cutL, cutR, uAt(cutL), uAt(cutR)};
    if (right < x1) out[n++] = UiStripQuad{std::max(right, x0), x1, s.u1, s.u1};
    return n;
}

uint32_t UiRateArrowLefts(float x0, float x1, int32_t count, float w, float gap, float out[], uint32_t max) {
    ED_ASSERT(count != 0 && w > 0 && gap >= 0 && x1 >= x0);
    const uint32_t n = uint32_t(std::abs(count));
    const float cx = (x0 + x1) / 2;
    const float d = gap > 0 ? gap + 2 * w : 3 * w;
    uint32_t placed = 0;
    if (count < 0) {
        // The max pulls the run towards the centre when the bar is short. On 0..200 with count -3,
        // width 10 and gap 40 it starts at 70, giving lefts 60, 50 and 40.
        float right = std::max(cx - d / 2, x0 + w * float(n + 1));
        for (uint32_t i = 0; i < n && placed < max; ++i, right -= w) {
            if (right - w < x0 || right > x1) break;
            out[placed++] = right - w;
        }
    } else {
        float left = std::min(cx + d / 2, x1 - w * float(n + 1));
        for (uint32_t i = 0; i < n && placed < max; ++i, left += w) {
            if (left < x0 || left + w > x1) break;
            out[placed++] = left;
        }
    }
    return placed;
}

void UiSpringStep(UiSpring* s, float dt, float smoothing) {
    const float w = 2 / smoothing, x = w * dt;
    // Approximates exp(-x) for a critically damped spring, which stays stable on long steps;
    // smoothing must not be 0.
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float t = (s->speed + w * (s->value - s->target)) * dt;
    s->value = s->target + (s->value - s->target + t) * k;
    s->speed = (s->speed - w * t) * k;
}

uint32_t UiGlideColour(uint32_t from, uint32_t to, float timeLeft, float total) {
    const float k = UiEase(timeLeft, total);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
        const long c = std::lround(a + k * (b - a));
        out |= uint32_t(std::clamp(c, 0L, 255L)) << shift;
    }
    return out;
}

uint32_t UiStatCell(uint32_t kind, uint32_t team) {
    ED_ASSERT(kind <= 9 && team <= 8);
    // Only kind 5 has team cells, 10..17. Without a team, kinds 7 and 8 move up by one, so cell 7
    // is never returned.
    if (team != 8) return kind == 5 ? 10 + team : UiStatCellNone;
    if (kind <= 6) return kind;
    if (kind == 7) return 8;
    if (kind == 8) return 9;
    return UiStatCellNone;
}

bool UiGlowLevel(float time, float* level) {
    // The level rises for 0.2 and falls for 1, so both halves meet at 1 and it ends at 0 at 1.2.
    if (time >= 1.2f) {
        *level = 0;
        return false;
    }
    *level = time < 0.2f ? UiEase(0.2f - time, 0.2f) : UiEase(time - 0.2f, 1);
    return true;
}
