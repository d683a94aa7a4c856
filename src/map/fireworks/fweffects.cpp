// The fireworks' effects: stars, ring rockets and burst rockets, with the random
// sky points, directions and burst colours they draw.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/time/rand.h"
#include "map/fireworks/fireworks.h"

namespace {

// Raised and lowered only by FwEffect's constructor and destructor, so it also counts an effect
// that has not yet been added to a show.
uint32_t g_fweLive = 0;
uint32_t g_fweRand = 1;

constexpr float kFweSkyRadius = 14036.0f;
// Stretches 0..32767 to 0..2; FwRandomDir then subtracts 1 to get -1..1.
constexpr float kFweDirScale = 6.1037019e-5f;  // the float nearest 2 / 32767
constexpr float kFweRiseSeconds = 1.0f;
constexpr float kFweTrailSeconds = 1.0f / 40;
constexpr uint32_t kFweWhite = 0xFFFFFFFF;

// Memory order blue, green, red, alpha.
constexpr uint8_t kFweColors[2][6][4] = {
    {{90, 135, 33, 255}, {230, 255, 7, 255}, {63, 200, 76, 255}, {6, 137, 41, 255}, {131, 185, 44, 255},
     {144, 105, 163, 255}},
    {{255, 247, 16, 255}, {233, 150, 0, 255}, {255, 211, 0, 255}, {0, 69, 238, 255}, {0, 41, 200, 255},
     {0, 158, 247, 255}},
};

float FweDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 FweNormalized(const Vec3& v) {
    Vec3 out;
    Vec3Normalize(&out, v);
    return out;
}

FwParticle FweParticle(const Vec3& at, const Vec3& velocity, float lifetime, float size0, float size1,
                       uint32_t color, float fadeIn, float hold) {
    return FwParticle{at, velocity, {0, 0, 0}, 0, lifetime, size0, size1, color, 0, fadeIn, hold};
}

// Lives for a single update: it adds one growing white flash that asks for the light, and
// returning false has it deleted at once. The particle lives on in the show for its 0.6 seconds.
class FwStar final : public FwEffect {
public:
    using FwEffect::FwEffect;
    bool Update(float) override {
        FwAddParticle(show_, 0, FweParticle(FwSkyPoint(), {0, 0, 0}, 0.6f, 250, 5000, kFweWhite, 0.1f, 0), true);
        return false;
    }
};

// Climbs in a straight line from z = 0 to a sky point directly above, leaving puffs on layer 2,
// then calls Burst once and ends. Derived rockets differ only in Burst.
class FwRocket : public FwEffect {
public:
    explicit FwRocket(FwShow* show) : FwEffect(show), end_(FwSkyPoint()), start_{end_.x, end_.y, 0} {}
    bool Update(float dt) override {
        rise_ += dt;
        // Capped at 1 so that a long frame cannot carry the rocket past its end point.
        const float f = std::min(rise_ / kFweRiseSeconds, 1.0f);
        const Vec3 at{start_.x + (end_.x - start_.x) * f, start_.y + (end_.y - start_.y) * f,
                      start_.z + (end_.z - start_.z) * f};
        trail_ += dt;
        if (trail_ > kFweTrailSeconds) {
            // Reset to zero, not reduced by the interval, so an update leaves at most one puff. At
            // 60 updates a second, every second one leaves a puff.
            trail_ = 0;
            FwAddParticle(show_, 2, FweParticle(at, {0, 0, 0}, 2.0f, 100, 2000, 0x30FFFFFF, 0.1f, 0.4f), false);
        }
        if (rise_ < kFweRiseSeconds) return true;
        Burst();
        return false;
    }

protected:
    virtual void Burst() = 0;
    uint32_t Color() const { return FwBurstColor(show_->colorSet, FwRand15() % 6); }
    // end_ must stay declared before start_: members are initialised in declaration order, and
    // start_ reads end_.
    Vec3 end_, start_;
    float rise_ = 0, trail_ = 0;
};

class FwBurstRocket final : public FwRocket {
public:
    using FwRocket::FwRocket;

private:
    void Burst() override {
        // Drawn once, so the whole burst shares one colour.
        const uint32_t q = Color();
        for (uint32_t i = 0; i < 99; ++i) {
            // Normalising gives all 99 sparks the same speed, so they form a sphere that reaches a
            // radius of 2000 * 2 = 4000 by the end of their lives.
            const Vec3 d = FweNormalized(FwRandomDir());
            FwAddParticle(show_, 1, FweParticle(end_, {d.x * 2000, d.y * 2000, d.z * 2000}, 2.0f, 100, 1000, q, 0.1f, 0.3f),
                          false);
        }
        // A motionless particle of size zero shows nothing itself but asks for the light, which
        // then shines from the burst's centre for two seconds.
        FwAddParticle(show_, 1, FweParticle(end_, {0, 0, 0}, 2.0f, 0, 0, q, 0.1f, 0.3f), true);
    }
};

class FwRingRocket final : public FwRocket {
public:
    using FwRocket::FwRocket;

private:
    void Burst() override {
        const float r = RandFloatThread();
        // The same r sets the ring's speed and the flash's final size, so faster rings get larger
        // flashes: r = 0.5 gives 1850 and 5750.
        const float speed = 1200 + (2500 - 1200) * r;
        const Vec3 axis = FweNormalized(FwRandomDir());
        const float fadeIn = RandFloatRange(0.05f, 0.15f);
        const float hold = RandFloatRange(0.0f, 0.6f);
        FwAddParticle(show_, 0, FweParticle(end_, {0, 0, 0}, 0.6f, 250, 4000 + 3500 * r, kFweWhite, fadeIn, hold),
                      false);
        const uint32_t q = Color();
        for (uint32_t i = 0; i < 59; ++i) {
            const Vec3 d = Direction(axis);
            FwAddParticle(show_, 0, FweParticle(end_, {d.x * speed, d.y * speed, d.z * speed}, 2.0f, 100, 500, q, 0.1f, 0.3f),
                          false);
        }
        FwAddParticle(show_, 0, FweParticle(end_, {0, 0, 0}, 2.0f, 0, 0, q, 0.1f, 0.3f), true);
    }

    // A direction across the ring's axis.
    static Vec3 Direction(const Vec3& axis) {
        Vec3 d = FweNormalized(FwRandomDir());
        // A direction within about 18 degrees of the axis would leave little after the projection
        // below, so it is drawn again, once.
        if (FweDot(d, axis) >= 0.95f) d = FweNormalized(FwRandomDir());
        const float along = FweDot(d, axis);
        // Removing the part along the axis puts the direction in the ring's plane. With axis (0,
        // 0, 1), (0.6, 0, 0.8) becomes (0.6, 0, 0), which is then scaled to about unit length.
        d = {d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z};
        const float scale = FloatRsqrtTable(d.x * d.x + d.y * d.y + d.z * d.z);
        return {d.x * scale, d.y * scale, d.z * scale};
    }
};

}  // namespace

FwEffect::FwEffect(FwShow* show) : show_(show) { ++g_fweLive; }
FwEffect::~FwEffect() { --g_fweLive; }
uint32_t FwLiveEffects() { return g_fweLive; }

FwEffect* FwNewStar(FwShow* show) { return new FwStar(show); }
FwEffect* FwNewRingRocket(FwShow* show) { return new FwRingRocket(show); }
FwEffect* FwNewBurstRocket(FwShow* show) { return new FwBurstRocket(show); }

// The C library's portable sample generator: the same sequence on every platform.
void FwRandSeed(uint32_t seed) { g_fweRand = seed; }
uint32_t FwRand15() {
    // Unsigned arithmetic wraps modulo 2^32 by definition. From the initial state 1 the state
    // becomes 1103527590, whose upper bits give 16838.
    g_fweRand = g_fweRand * 1103515245u + 12345u;
    return (g_fweRand >> 16) & 0x7FFF;
}

uint32_t FwBurstColor(uint32_t colorSet, uint32_t index) {
    const uint8_t* c = kFweColors[colorSet ? 0 : 1][index % 6];
    return uint32_t(c[3]) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
}

// Angle a keeps y at or below zero. The horizontal distance is a constant 14036, and b alone sets
// the height, from about 2738 to 13349 towards negative z.
Vec3 FwSkyPoint() {
    const float a = RandFloatRange(-std::numbers::pi_v<float>, 0);
    const float b = RandFloatRange(0.19634955f, 1.2566371f);
    return {kFweSkyRadius * std::cos(a), kFweSkyRadius * std::sin(a), -kFweSkyRadius * std::sin(b)};
}

// The result is not of unit length, so callers normalise it. The first draw goes to z and the last
// to x; changing that alters the directions a given seed produces.
Vec3 FwRandomDir() {
    const float a = float(FwRand15()), b = float(FwRand15()), c = float(FwRand15());
    const Vec3 v{c * kFweDirScale - 1, b * kFweDirScale - 1, a * kFweDirScale - 1};
    // Vectors shorter than 0.1 are replaced, so callers never normalise one close to zero.
    if (v.x * v.x + v.y * v.y + v.z * v.z < 0.01f) return {0, 0, -1};
    return v;
}

// Rises linearly, holds at 1, then falls linearly to 0 at t = 1. With fadeIn 0.1 and hold 0.3, t =
// 0.05 gives 0.5, t = 0.2 gives 1 and t = 0.7 gives 1 - 0.3 / 0.6 = 0.5.
float FwStrength(float t, float fadeIn, float hold) {
    if (fadeIn != 0 && t < fadeIn) return t / fadeIn;
    const float e = fadeIn + hold;
    return t < e ? 1.0f : 1.0f - (t - e) / (1.0f - e);
}
