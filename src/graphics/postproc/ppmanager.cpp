/*
 * Keeps the targets, smoothed values and resting values of the effects and turns them into the
 * outputs the passes read. Setters store targets and mark an effect as requested; PostProcUpdate
 * then moves the values and blends each towards its base by the master. Once the master has died
 * out, an update clears the requests. A setter called while the master is at rest therefore needs
 * PostProcFadeIn before the next update, or its request is lost.
 */
#include "graphics/postproc/ppmanager.h"

namespace {

// On an 8-bit channel this is 255/512, just under half a step, so an effect this weak counts as
// off.
constexpr float kAlive = 1.0f / 512;

struct Manager {
    PostProcSmoothed<1> master;
    PostProcSmoothed<1> bloom;
    float bloomBase = 0;
    PostProcSmoothed<3> distortion;
    PostProcSmoothed<2> motion;
    float motionBase[2] = {0, 1};
    PostProcSmoothed<2> grade;  // tint amount, saturation
    PostProcSmoothed<3> colour;
    float gradeBase[2] = {0, 1};
    float colourBase[3] = {1, 1, 1};
    PostProcOutputs out;
};
Manager g_pp;

template <int N>
void Blend(const PostProcSmoothed<N>& v, const float* base, float master, float* out) {
    // Master 0 gives the base and 1 the current value: base 1, current 0.5 and master 0.4 give
    // 0.8.
    for (int i = 0; i < N; ++i) out[i] = base[i] + (v.current[i] - base[i]) * master;
}

// An effect starting again starts at rest: a velocity left from its last run would
// throw it off its start value.
template <int N>
void SetCurrent(PostProcSmoothed<N>* v, const float* values) {
    for (int i = 0; i < N; ++i) {
        v->current[i] = values[i];
        v->velocity[i] = 0;
    }
}

// The alpha byte is ignored: 0xFFFF8000 gives 1, 0.502, 0.
void ColourOf(const ArgbColor* c, float out[3]) {
    out[0] = static_cast<float>((*c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((*c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(*c & 0xFF) / 255.0f;
}

}  // namespace

// A critically damped spring, with e approximating exp(-x) by a polynomial so that large steps
// stay stable. With time 1, dt 0.1, current 0, target 1 and no velocity: x = 0.2, e = 0.819, t =
// -0.2, so current becomes 1 - 1.2 x 0.819 = 0.017 and velocity 0.33. The time is a divisor and
// has to be above 0.
template <int N>
void PostProcSmoothed<N>::Step(float dt) {
    const float omega = 2.0f / time, x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    for (int i = 0; i < N; ++i) {
        const float d = current[i] - target[i];
        const float t = (velocity[i] + omega * d) * dt;
        velocity[i] = (velocity[i] - omega * t) * e;
        current[i] = target[i] + (d + t) * e;
    }
}
// Step is defined in this file, so other files can link only to the sizes instantiated here; a new
// size needs its own line.
template struct PostProcSmoothed<1>;
template struct PostProcSmoothed<2>;
template struct PostProcSmoothed<3>;

void PostProcUpdate(float dt) {
    Manager& m = g_pp;
    PostProcOutputs& o = m.out;
    o.active = 0;
    m.master.Step(dt);
    // The target is tested too, because a fade-in starts from 0 and would otherwise be taken for
    // dead.
    if (m.master.current[0] <= kAlive && m.master.target[0] <= 0) {
        o.requested = 0;
        o.bloom = m.bloomBase;
        o.motion[0] = m.motionBase[0];
        o.motion[1] = m.motionBase[1];
        o.tint = m.gradeBase[0];
        o.saturation = m.gradeBase[1];
        for (int i = 0; i < 3; ++i) o.tintColour[i] = m.colourBase[i];
    } else {
        // While the effects live the master moves two steps an update.
        m.master.Step(dt);
        const float master = m.master.current[0];
        if (o.requested & PostProcDistortion) {
            m.distortion.Step(dt);
            // Adding up speed over time, instead of multiplying by a clock, keeps the ripple from
            // jumping when its speed changes.
            o.phase += dt * m.distortion.current[2];
        }
        if (o.requested & PostProcBloom) {
            m.bloom.Step(dt);
            Blend(m.bloom, &m.bloomBase, master, &o.bloom);
        } else {
            o.bloom = m.bloomBase;
        }
        if (o.requested & PostProcMotionBlur) {
            m.motion.Step(dt);
            Blend(m.motion, m.motionBase, master, o.motion);
        } else {
            o.motion[0] = m.motionBase[0];
            o.motion[1] = m.motionBase[1];
        }
        float grade[2];
        if (o.requested & PostProcColor) {
            m.grade.Step(dt);
            m.colour.Step(dt);
            Blend(m.grade, m.gradeBase, master, grade);
            Blend(m.colour, m.colourBase, master, o.tintColour);
        } else {
            grade[0] = m.gradeBase[0];
            grade[1] = m.gradeBase[1];
            for (int i = 0; i < 3; ++i) o.tintColour[i] = m.colourBase[i];
        }
        o.tint = grade[0];
        o.saturation = grade[1];
    }
    o.master = m.master.current[0];
    for (int i = 0; i < 3; ++i) o.distortion[i] = m.distortion.current[i];
    // Judged on the blended results, so a base alone can activate an effect with nothing
    // requested. Distortion gets no bit; the passes find it in requested.
    if (o.bloom > kAlive) o.active |= PostProcBloom;
    if (o.motion[0] > kAlive) o.active |= PostProcMotionBlur;
    if (o.tint > kAlive || o.saturation < 0.98f) o.active |= PostProcColor;
}

// Position and velocity carry on, so a fade-out can be reversed midway without a jump.
void PostProcFadeIn(float time) {
    g_pp.master.target[0] = 1;
    g_pp.master.time = time;
}

void PostProcFadeOut(float time) {
    g_pp.master.target[0] = 0;
    // At once means at rest too: the velocity of a fade in progress would lift the
    // master above the threshold again at the next update.
    if (time == 0)
        g_pp.master.current[0] = g_pp.master.velocity[0] = 0;
    else
        g_pp.master.time = time;
}

void PostProcSetBloom(float amount) {
    g_pp.bloom.target[0] = amount;
    // An effect already running only gets a new target and glides to it; a first request starts
    // from the base.
    if (g_pp.out.requested & PostProcBloom) return;
    SetCurrent(&g_pp.bloom, &g_pp.bloomBase);
    g_pp.out.requested |= PostProcBloom;
}

void PostProcSetDistortion(float amplitude, float frequency, float speed) {
    const float target[3] = {amplitude, frequency, speed};
    for (int i = 0; i < 3; ++i) g_pp.distortion.target[i] = target[i];
    if (g_pp.out.requested & PostProcDistortion) return;
    // The ripple grows in; its frequency and speed hold at once.
    const float start[3] = {0, frequency, speed};
    SetCurrent(&g_pp.distortion, start);
    g_pp.out.phase = 0;
    g_pp.out.requested |= PostProcDistortion;
}

void PostProcSetMotionBlur(float amount, float zoom) {
    g_pp.motion.target[0] = amount;
    g_pp.motion.target[1] = zoom;
    if (g_pp.out.requested & PostProcMotionBlur) return;
    // Starts on its target, because the master already blends it in from the base;
    // PostProcSetColor does the same.
    SetCurrent(&g_pp.motion, g_pp.motion.target);
    g_pp.out.requested |= PostProcMotionBlur;
}

void PostProcSetColor(const ArgbColor* colour, float tint, float saturation) {
    g_pp.grade.target[0] = tint;
    g_pp.grade.target[1] = saturation;
    ColourOf(colour, g_pp.colour.target);
    if (g_pp.out.requested & PostProcColor) return;
    SetCurrent(&g_pp.grade, g_pp.grade.target);
    SetCurrent(&g_pp.colour, g_pp.colour.target);
    g_pp.out.requested |= PostProcColor;
}

void PostProcSetBloomBase(uint32_t mode, float base) {
    // The mode takes effect at once, the base with the next update.
    g_pp.out.mode = mode;
    g_pp.bloomBase = base;
}

void PostProcSetColorBase(const ArgbColor* colour, float tint, float saturation) {
    g_pp.gradeBase[0] = tint;
    g_pp.gradeBase[1] = saturation;
    ColourOf(colour, g_pp.colourBase);
}

void PostProcReset() {
    Manager& m = g_pp;
    m.out.mode = 0;
    m.out.requested = 0;
    m.motionBase[0] = 0;
    m.motionBase[1] = 1;
    m.gradeBase[0] = 0;
    m.gradeBase[1] = 1;
    for (float& c : m.colourBase) c = 1;
    m.master.current[0] = m.master.target[0] = 0;
    m.bloomBase = 0;
}

// A reference to the live state: later updates and setters show through it.
const PostProcOutputs& PostProcGetOutputs() { return g_pp.out; }
