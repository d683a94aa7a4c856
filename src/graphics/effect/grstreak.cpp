/*
 * Builds fading ribbons from the paths of two moving points, A and B. Each trail is a ring of
 * samples, oldest first, whose last entry is a live sample at the current position; an update
 * takes that entry off, ages the rest, stamps new samples at even intervals along a smoothed path
 * and puts the live one back. Bounds are gathered from boxes that the updates leave behind, so
 * they are refreshed after the updates. Drawing relies on the set's running sample count matching
 * the trails.
 */
#include "graphics/effect/grstreak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "graphics/effect/grstreak_internal.h"

namespace {

constexpr uint32_t kKey = HandleKey("grgm");
constexpr float kLimit = 1000000.0f;

Vec3 Load(const float p[3]) { return {p[0], p[1], p[2]}; }
Vec3 Mad(const Vec3& p, const Vec3& v, float s) { return {p.x + v.x * s, p.y + v.y * s, p.z + v.z * s}; }
Vec3 Blend(const Vec3& now, const Vec3& last, const Vec3& prev, float wn, float wl, float wp) {
    return {wn * now.x + wl * last.x + wp * prev.x, wn * now.y + wl * last.y + wp * prev.y,
            wn * now.z + wl * last.z + wp * prev.z};
}

void Widen(GrStreakTrail* t, const Vec3& p) {
    t->boxMin = {std::min(t->boxMin.x, p.x), std::min(t->boxMin.y, p.y), std::min(t->boxMin.z, p.z)};
    t->boxMax = {std::max(t->boxMax.x, p.x), std::max(t->boxMax.y, p.y), std::max(t->boxMax.z, p.z)};
}

// A full ring gives up its oldest sample: the step that overfills it cannot have
// left that one visible for long.
void Push(GrStreakTrail* t, const GrStreakSample& s) {
    if (t->count == t->capacity) {
        t->head = (t->head + 1) % t->capacity;
        --t->count;
    }
    t->ring[(t->head + t->count) % t->capacity] = s;
    ++t->count;
}

// A fade that went out of [0, 1] (a step that was not a number) shows nothing.
uint32_t FadedAlpha(uint8_t alpha, float fade) {
    return fade > 0 ? FloatToUIntFloor(float(alpha) * std::min(fade, 1.0f)) : 0u;
}

GrStreakTrail* Trail(CGrStreakSet* set, uint32_t index) {
    ED_ASSERT_MSG(index < set->streaks.Count(), "GrStreak: index past the streaks");
    return set->streaks[index];
}

}  // namespace

CGrStreakSet::~CGrStreakSet() {
    for (GrStreakTrail* t : streaks) delete t;
}

// A trail of count samples has count - 1 quads. An empty trail must be skipped, as the unsigned
// subtraction would wrap.
uint32_t CGrStreakSet::IndexCount() const {
    uint32_t n = 0;
    for (const GrStreakTrail* t : streaks)
        if (t->count) n += 6 * (t->count - 1);
    return n;
}

// Lightning uses the same id type and key, so the cast tells the two apart.
CGrStreakSet* GrStreakFromHandle(HGrStreak set) {
    auto* s = dynamic_cast<CGrStreakSet*>(GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, set));
    ED_ASSERT_MSG(s != nullptr, "GrStreak: not a streak set");
    return s;
}

HGrStreak GrStreakCreate(uint32_t matrixNumber) {
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(new CGrStreakSet(matrixNumber), "HGrStreak", kKey, nullptr, nullptr);
}

int32_t GrStreakAdd(HGrStreak handle, uint32_t flags, float duration, float interval, float textureScale) {
    auto* set = dynamic_cast<CGrStreakSet*>(GrIdFromHandleAs<CGrDynamic>(GrIdTypeDynaset, handle));
    // A wrong handle is answered with -1 here, while the other calls stop on it.
    if (!set) return -1;
    // Negated comparisons also refuse NaN.
    if (!(duration > 0) || !(interval > 0)) {
        LogPrintfA(2, "GrStreakAdd: duration %f and interval %f must be above 0\n", double(duration),
                   double(interval));
        return -1;
    }
    const float ratio = duration / interval;
    // Checked before the conversion to an integer, which keeps the capacity within
    // GrStreakMaxSamples. Duration 1 and interval 0.25 give a ratio of 4 and a capacity of 7.
    if (!(ratio <= float(GrStreakMaxSamples - 3))) {
        LogPrintfA(2, "GrStreakAdd: %f samples alive at once is too many\n", double(ratio));
        return -1;
    }
    auto* t = new GrStreakTrail;
    t->flags = flags;
    t->duration = duration;
    t->interval = interval;
    t->textureScale = textureScale;
    t->capacity = FloatToUIntCeil(ratio) + 3;
    t->ring = new GrStreakSample[t->capacity]{};
    return int32_t(set->streaks.Add(t) - 1);
}

void GrStreakSetColor(HGrStreak handle, uint32_t index, const uint32_t* colour) {
    GrStreakTrail* t = Trail(GrStreakFromHandle(handle), index);
    // The colour is packed as alpha, red, green, blue from the top byte down; OutputVertices packs
    // it again with the faded alpha.
    t->blue = uint8_t(*colour);
    t->green = uint8_t(*colour >> 8);
    t->red = uint8_t(*colour >> 16);
    t->alpha = uint8_t(*colour >> 24);
}

void GrStreakUpdate(HGrStreak handle, uint32_t index, float step, const float aIn[3], const float vaIn[3],
                    const float bIn[3], const float vbIn[3]) {
    CGrStreakSet* set = GrStreakFromHandle(handle);
    GrStreakTrail* t = Trail(set, index);
    const uint32_t before = t->count;
    const Vec3 A = Load(aIn), B = Load(bIn), vA = Load(vaIn), vB = Load(vbIn);

    // The box is rebuilt from the samples still held, so it can shrink as the trail does.
    t->boxMax = {-INFINITY, -INFINITY, -INFINITY};
    t->boxMin = {INFINITY, INFINITY, INFINITY};
    // With no history the path starts at rest here, and in distance mode the first advance is 0.
    if (t->first) {
        t->prevA = t->lastA = A;
        t->prevB = t->lastB = B;
        t->first = false;
    }
    // A lone sample is kept instead and becomes the start of the tail.
    if (t->count > 1) --t->count;  // the live sample, pushed again below

    // In distance mode the advance is the distance A has moved, so duration, interval and the
    // sample velocities all count in length rather than time.
    const float a = (t->flags & GrStreakDistance) ? std::sqrt(Vec3LengthSquared(Vec3Sub(A, t->lastA))) : step;
    const float fadeStep = a / t->duration;
    for (uint32_t i = 0; i < t->count;) {
        GrStreakSample& s = t->At(i);
        // The oldest sample goes only when the one after it would fade out too. One sample at fade
        // 0 therefore stays as the end of the ribbon, which fades out instead of being cut off.
        const bool newest = i + 1 == t->count;
        // Only the oldest can go: fades fall towards the tail.
        if (i == 0 && !newest && !(t->At(1).fade > fadeStep)) {
            t->head = (t->head + 1) % t->capacity;
            --t->count;
            // i stays 0, so the new oldest sample gets the same test before it is aged.
            continue;
        }
        s.fade = std::max(s.fade - fadeStep, 0.0f);
        s.a = Mad(s.a, s.velocityA, a);
        s.b = Mad(s.b, s.velocityB, a);
        Widen(t, s.a);
        Widen(t, s.b);
        ++i;
    }

    t->accumulator += a;
    // After a long step, whole intervals are dropped, since their samples would already be gone.
    // With duration 1, interval 0.25 and 3.1 saved up, 8 intervals go and 1.1 remains, which
    // stamps 4 samples.
    if (t->accumulator > t->duration)
        t->accumulator -= std::nearbyint((t->accumulator - t->duration) / t->interval) * t->interval;
    while (t->accumulator >= t->interval) {
        t->total += t->interval;
        t->accumulator -= t->interval;
        // The accumulator now holds the advance made since this sample, so s is its place within
        // the step: advance 1 with 0.25 left gives 0.75. The loop leaves less than one interval
        // behind, so an advance of 0 cannot get here and divide by zero.
        const float s = (a - t->accumulator) / a;
        const float s2 = s * s, s3 = s2 * s;
        // Cubic weights that sum to 1. At s 0 they give the last position and at s 1 the current
        // one; at 0.5 they are 0.40625, 0.6875 and -0.09375. The curve leaves the last position
        // with half the difference between the current and previous ones as its slope.
        const float wNow = 0.5f * s + 0.75f * s2 - 0.25f * s3;
        const float wLast = 1 - 1.5f * s2 + 0.5f * s3;
        const float wPrev = -0.5f * s + 0.75f * s2 - 0.25f * s3;
        GrStreakSample sample{};
        // The sample is placed on the curve and then moved by its velocity for the advance since,
        // as the aging loop does for older samples.
        sample.a = Mad(Blend(A, t->lastA, t->prevA, wNow, wLast, wPrev), vA, t->accumulator);
        sample.b = Mad(Blend(B, t->lastB, t->prevB, wNow, wLast, wPrev), vB, t->accumulator);
        sample.velocityA = vA;
        sample.velocityB = vB;
        sample.fade = 1 - t->accumulator / t->duration;
        sample.stamp = t->total;
        Push(t, sample);
        Widen(t, sample.a);
        Widen(t, sample.b);
    }

    // prev must take the old last position before that is overwritten.
    t->prevA = t->lastA;
    t->lastA = A;
    t->prevB = t->lastB;
    t->lastB = B;
    // The stamp equals the present moment as OutputVertices computes it, so the live sample gets u
    // 1 in relative texturing.
    Push(t, {A, B, vA, vB, 1.0f, t->total + t->accumulator});
    Widen(t, A);
    Widen(t, B);
    // Adjusted by this trail's change alone. OutputVertices checks its vertex count against the
    // sum, so any change to a trail's count must be carried over here.
    set->sampleCount = set->sampleCount - before + t->count;
}

void GrStreakUpdateBounds(HGrStreak handle) {
    CGrStreakSet* set = GrStreakFromHandle(handle);
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    bool any = false, sane = true;
    for (const GrStreakTrail* t : set->streaks) {
        if (!t->count) continue;
        any = true;
        for (const Vec3* p : {&t->boxMin, &t->boxMax}) {
            // A NaN or infinite corner fails the comparison, and a single such trail clears the
            // bound of the whole set.
            sane = sane && std::fabs(p->x) < kLimit && std::fabs(p->y) < kLimit && std::fabs(p->z) < kLimit;
        }
        lo = {std::min(lo.x, t->boxMin.x), std::min(lo.y, t->boxMin.y), std::min(lo.z, t->boxMin.z)};
        hi = {std::max(hi.x, t->boxMax.x), std::max(hi.y, t->boxMax.y), std::max(hi.z, t->boxMax.z)};
    }
    // With no samples at all the bound becomes a point at the origin, because the inverted box
    // must not be passed on.
    if (!any) lo = hi = {0, 0, 0};
    if (sane) GrBoundFromBox(&set->bound, &lo, &hi);
    else GrBoundClear(&set->bound);
}

void CGrStreakSet::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                                  uint16_t* indices, const GrMatrix*, const GrMatrix*, uint32_t* transformed,
                                  uint32_t drawFlags) {
    ED_ASSERT_MSG(format == GrStreakFormat && vertexCount == 2 * sampleCount, "GrStreak: output request");
    *transformed = 0;
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    auto* out = static_cast<uint8_t*>(vertices);
    uint32_t written = 0;
    auto put = [&](const Vec3& p, uint32_t colour, float u, float v) {
        const Vertex vx{p.x, p.y, p.z, colour, u, v};
        std::memcpy(out + size_t{written++} * sizeof(Vertex), &vx, sizeof(Vertex));
    };
    for (GrStreakTrail* t : streaks) {
        const uint32_t rgb = uint32_t(t->red) << 16 | uint32_t(t->green) << 8 | t->blue;
        const float now = t->total + t->accumulator;
        for (uint32_t i = 0; i < t->count; ++i) {
            const GrStreakSample& s = t->At(i);
            const uint32_t alpha =
                (t->flags & GrStreakOpaque) ? 255u : FadedAlpha(t->alpha, s.fade);
            uint32_t colour = alpha << 24 | rgb;
            if (drawFlags & 0x2000) colour = (colour >> 1) & 0x7F7F7F7F;
            // Absolute texturing ties u to the sample's stamp, so the texture stays put on the
            // ribbon. Relative texturing measures back from the present: scale 1, duration 2 and a
            // sample 1 old give 1 - 0.5 = 0.5.
            const float u = (t->flags & GrStreakAbsoluteTex)
                                ? t->textureScale * s.stamp / t->duration
                                : 1 + t->textureScale * (s.stamp - now) / t->duration;
            put(s.a, colour, u, 0.0f);
            put(s.b, colour, u, 1.0f);
        }
    }
    ED_ASSERT_MSG(written == vertexCount, "GrStreak: vertex count");

    uint32_t n = 0;
    uint32_t e = 0;
    for (const GrStreakTrail* t : streaks) {
        for (uint32_t i = 0; i + 1 < t->count; ++i, e += 2) {
            ED_ASSERT_MSG(n + 6 <= indexCount, "GrStreak: index count");
            // Even vertices lie on side A and odd ones on side B, so e to e + 3 are the corners of
            // the quad between two neighbouring samples.
            const uint16_t q[6] = {uint16_t(e), uint16_t(e + 2), uint16_t(e + 3),
                                   uint16_t(e), uint16_t(e + 3), uint16_t(e + 1)};
            std::memcpy(indices + n, q, sizeof(q));
            n += 6;
        }
        // Steps over the trail's last pair, so no quad joins one trail to the next.
        if (t->count) e += 2;
    }
    ED_ASSERT_MSG(n == indexCount, "GrStreak: index count");
}
