/*
 * Works out how muffled each sound is and writes that into its EAX record. A refresh picks a
 * target from a sight test when one is due, moves the sound's own openness toward it, and caps the
 * result with the shared fader. SndStepOcclusionFader should run once a frame before the
 * refreshes, because it advances the fader and resets the count that limits the sight tests.
 */
#include "sound/category/sndocclusion.h"

#include <algorithm>
#include <random>

#include "sound/options/sndsettings.h"

namespace {

struct Fader {
    float from = 1.0f, to = 1.0f, value = 1.0f;
    uint32_t start = 0, duration = 0;
    bool active = false;
    bool started = false;
};

struct OcclusionState {
    const SndSightOps* ops = nullptr;
    Fader fader;
    uint32_t tests = 0;
    std::minstd_rand random{0x5EED};
};

OcclusionState& Occlusion() {
    static OcclusionState s;
    return s;
}

void Clamp(SndEaxOcclusion& r) {
    r.direct = std::clamp(r.direct, -10000, 1000);
    r.directHF = std::clamp(r.directHF, -10000, 0);
    r.room = std::clamp(r.room, -10000, 1000);
    r.roomHF = std::clamp(r.roomHF, -10000, 0);
    r.roomRolloff = std::clamp(r.roomRolloff, 0.0f, 10.0f);
    r.obstruction = std::clamp(r.obstruction, -10000, 0);
    r.obstructionLFRatio = std::clamp(r.obstructionLFRatio, 0.0f, 1.0f);
    r.occlusion = std::clamp(r.occlusion, -10000, 0);
    r.occlusionLFRatio = std::clamp(r.occlusionLFRatio, 0.0f, 1.0f);
    r.exclusion = std::clamp(r.exclusion, -10000, 0);
    r.exclusionLFRatio = std::clamp(r.exclusionLFRatio, 0.0f, 1.0f);
}

}  // namespace

void SndSetSightOps(const SndSightOps* ops) { Occlusion().ops = ops; }

SndOcclusionState SndOcclusionStart() {
    SndOcclusionState s = {};
    s.record = {0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};
    s.target = 1.0f;
    return s;
}

// Starts from the present value, so a fade that interrupts another does not jump. The clock is not
// known here; started stays false until the next step supplies the start time.
void SndFadeOcclusion(float target, uint32_t durationMs) {
    Fader& f = Occlusion().fader;
    f.from = f.value;
    f.to = std::clamp(target, 0.0f, 1.0f);
    f.duration = durationMs;
    f.active = true;
    f.started = false;
}

void SndStepOcclusionFader(uint32_t nowMs) {
    OcclusionState& s = Occlusion();
    s.tests = 0;
    Fader& f = s.fader;
    if (!f.active) return;
    if (!f.started) {
        f.start = nowMs;
        f.started = true;
    }
    const uint32_t elapsed = nowMs - f.start;
    // A duration of 0 ends here at once and never reaches the division below. Otherwise a fade
    // from 1 to 0 over 1000 ms stands at 0.75 after 250 ms.
    if (elapsed >= f.duration) {
        f.value = f.to;
        f.active = false;
    } else {
        f.value = f.from + (f.to - f.from) * float(elapsed) / float(f.duration);
    }
}

float SndOcclusionFaderValue() { return Occlusion().fader.value; }
uint32_t SndOcclusionTestsThisFrame() { return Occlusion().tests; }

// Falls from 0.4 close by to 0.2 at about 5995 units and stays there beyond; p = 0.5 gives 0.3.
float SndOccludedTarget(float d2) {
    const float p = d2 * 2.7822294e-8f;
    return p > 0.0f ? 0.4f - 0.2f * std::min(p, 1.0f) : 0.4f;
}

void SndRefreshEaxRecord(SndOcclusionState* state, const float position[3], const float listener[3],
                         int32_t effects, uint32_t nowMs, uint32_t frameMs, CSndDevice* device,
                         DevSoundObject* sound) {
    OcclusionState& s = Occlusion();
    SndEaxOcclusion& r = state->record;
    const bool eax = SndGetEax();
    r.room = eax ? effects : 0;
    r.roomHF = eax ? effects : 0;
    // The progress lives only in the record's level, which already includes the fader's cap from
    // the previous refresh.
    float current = SndLevelToVolume(r.occlusion);
    const bool firstTest = state->nextTestMs == 0;
    bool jump = false;
    // The signed difference keeps the comparison right when the millisecond clock wraps.
    if (firstTest || int32_t(nowMs - state->nextTestMs) > 0) {
        const float from[3] = {listener[0], listener[1], listener[2] - 120.0f};
        const float dx = position[0] - from[0], dy = position[1] - from[1], dz = position[2] - from[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        const bool map = s.ops && s.ops->mapLoaded && s.ops->querySight && s.ops->mapLoaded();
        float target = 1.0f;
        if (map && eax && d2 > kSndOcclusionNearSq) {
            // A sound's first test ignores the limit of three per frame. Where no test runs,
            // nextTestMs is left alone, so the choice is made again at the next refresh.
            if (SndGetQuality() < 3 || (s.tests >= 3 && !firstTest)) {
                target = 1.0f;
            } else {
                float fraction = 1.0f;
                const bool hit = s.ops->querySight(from, position, kSndSightFlags, &fraction);
                const bool occluded = hit && fraction < 0.75f;
                // The random part spreads the tests of sounds that started together over different
                // frames.
                state->nextTestMs = (nowMs + 1500 + s.random() % 500) | 1;  // 0 means never tested
                ++s.tests;
                target = occluded ? SndOccludedTarget(d2) : 1.0f;
                jump = firstTest;
            }
        }
        state->target = target;
    }
    if (jump) {
        current = state->target;
    } else {
        // Openness changes by at most 0.5 per second, or 0.01 in a 20 ms frame, so going from 1.0
        // to 0.4 takes 1.2 seconds. Only the first test jumps, so a sound that begins behind a
        // wall starts muffled.
        const float most = 0.5f * float(frameMs) / 1000.0f;
        current += std::clamp(state->target - current, -most, most);
    }
    current = std::clamp(current, 0.0f, 1.0f);
    r.occlusion = std::min(SndVolumeToLevel(current), SndVolumeToLevel(SndOcclusionFaderValue()));
    Clamp(r);
    if (device && sound) device->SetOcclusion(sound, r);
}
