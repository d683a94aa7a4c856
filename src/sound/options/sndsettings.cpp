/*
 * Derives the working sound limits from a few settings and moves the faders and the headroom over
 * time. The quality index selects a column of preset values, and together with the acceleration
 * mode it sets the channel budget. One shared SndSettingsState holds the results, and the device,
 * clock and refresh calls are reached through an optional ops table. SndSettingsUpdate is the
 * periodic part; the setters act at once.
 */
#include "sound/options/sndsettings.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "sound/device/snddevice.h"
#include "sound/options/sndsettings_internal.h"

namespace {

constexpr uint32_t kChannelMaximum[kSndPresetCount] = {28, 36, 44, 60, 92};
// Rows: the seven values; columns: presets 0 (lowest) .. 4.
constexpr float kPresets[7][kSndPresetCount] = {
    {6, 8, 10, 12, 14},
    {80, 60, 40, 30, 20},
    {200, 150, 100, 50, 25},
    {100, 50, 0, 0, 0},
    {4, 6, 8, 10, 12},
    {1296.0f, 900.0f, 576.0f, 324.0f, 144.0f},
    {0.970296f, 0.974370f, 0.978148f, 0.981627f, 0.984808f},
};

void CopyPreset(SndSettingsState& s) {
    // Relaxed stores are enough because each value is used alone; a reader on the decode thread
    // may briefly see values of two presets side by side.
    for (uint32_t v = 0; v < 7; ++v) s.current[v].store(kPresets[v][s.quality], std::memory_order_relaxed);
}

void DeriveBudget(SndSettingsState& s) {
    CSndDevice* device = s.ops && s.ops->device ? s.ops->device() : nullptr;
    const uint32_t maximum = kChannelMaximum[s.quality];
    switch (s.accelMode) {
    case kSndAccelHardware3d: {
        const uint32_t channels3d = device ? device->Get3dChannels() : 0;
        // The smaller of what the device has and what the preset allows: at quality 2 (44), 32
        // channels give 32 and 64 give 44. Without a device the budget is 0.
        s.budget = channels3d < maximum ? channels3d : maximum;
        break;
    }
    case kSndAccelHardware:
        // Plain hardware mode gets the lowest preset's 28 channels whatever the quality.
        s.budget = kChannelMaximum[0];
        break;
    default:
        s.budget = maximum;
        break;
    }
}

bool DeviceIsReal(const SndSettingsState& s) { return s.ops && s.ops->deviceIsReal && s.ops->deviceIsReal(); }

void Reinitialize(const SndSettingsState& s) {
    if (s.ops && s.ops->reinitialize) s.ops->reinitialize();
}

}  // namespace

SndSettingsState& SndSettings() {
    static auto* state = [] {
        auto* s = new SndSettingsState;
        // The helpers take the state as an argument because calling SndSettings() here would
        // re-enter its own static initialiser.
        CopyPreset(*s);
        SndVolumeResetState(*s);
        return s;
    }();
    return *state;
}

uint32_t SndSettingsNow() {
    const SndSettingsState& s = SndSettings();
    return s.ops && s.ops->now ? s.ops->now() : ExeTimeGetMs();
}

void SndSettingsRefresh(uint32_t group) {
    const SndSettingsState& s = SndSettings();
    if (s.ops && s.ops->refreshGroup) s.ops->refreshGroup(group);
}

void SndSettingsSetOps(const SndSettingsOps* ops) { SndSettings().ops = ops; }

void SndSetQuality(int32_t index) {
    SndSettingsState& s = SndSettings();
    if (index == int32_t(s.quality)) return;
    // Clamps to the five presets: -3 gives 0 and 9 gives 4. The budget is derived afterwards
    // because it depends on the quality.
    s.quality = index < 1 ? 0 : index > 3 ? 4 : uint32_t(index);
    CopyPreset(s);
    DeriveBudget(s);
}

uint32_t SndGetQuality() { return SndSettings().quality; }

float SndPresetValue(SndPresetItem which) {
    ED_ASSERT(which < 7);
    return SndSettings().current[which].load(std::memory_order_relaxed);
}

float SndPresetTable(uint32_t preset, SndPresetItem which) {
    ED_ASSERT(preset < kSndPresetCount && which < 7);
    return kPresets[which][preset];
}

uint32_t SndPresetChannelMaximum(uint32_t preset) {
    ED_ASSERT(preset < kSndPresetCount);
    return kChannelMaximum[preset];
}

void SndDeriveAccelerationMode() {
    SndSettingsState& s = SndSettings();
    if (s.hardware3d) {
        CSndDevice* device = s.ops && s.ops->device ? s.ops->device() : nullptr;
        // Full 3D mode needs a device with at least 28 2D channels; with fewer, or with no device,
        // plain hardware mode is used.
        s.accelMode = device && device->Get2dChannels() > 27 ? kSndAccelHardware3d : kSndAccelHardware;
    } else {
        s.accelMode = kSndAccelSoftware;
        // Software mode always forces EAX off, so EAX has to be turned on after the mode is
        // derived.
        SndSetEax(false);
    }
    DeriveBudget(s);
}

uint32_t SndGetAccelerationMode() { return SndSettings().accelMode; }
uint32_t SndGetChannelBudget() { return SndSettings().budget; }

void SndSetHardware3d(bool on) {
    SndSettingsState& s = SndSettings();
    // Compared before the flag is overwritten. Setting the same value derives the mode again but
    // does not reopen the device.
    const bool changed = s.hardware3d != on;
    s.hardware3d = on;
    // Runs before the reopening, so that the device comes up with the new mode and budget in
    // place.
    SndDeriveAccelerationMode();
    if (changed && DeviceIsReal(s)) Reinitialize(s);
}
bool SndGetHardware3d() { return SndSettings().hardware3d; }

// The flag does not enter the derived mode, but the derivation still runs, and with hardware 3D
// off it clears EAX as well.
void SndSetOptimizeStereo(bool on) {
    SndSettingsState& s = SndSettings();
    const bool changed = s.optimizeStereo != on;
    s.optimizeStereo = on;
    SndDeriveAccelerationMode();
    if (changed && DeviceIsReal(s)) Reinitialize(s);
}
bool SndGetOptimizeStereo() { return SndSettings().optimizeStereo; }

void SndSetEax(bool on) {
    SndSettingsState& s = SndSettings();
    s.eax = on;
    // Sent on every call with false, even if EAX was already off; turning it on only sets the
    // flag.
    if (!on && s.ops && s.ops->reverbOff) s.ops->reverbOff();
}
bool SndGetEax() { return SndSettings().eax; }

void SndSetGlobalFocus(bool on) { SndSettings().globalFocus = on; }
bool SndGetGlobalFocus() { return SndSettings().globalFocus; }

bool SndCanHardware3d() {
    const SndSettingsState& s = SndSettings();
    CSndDevice* device = s.ops && s.ops->device ? s.ops->device() : nullptr;
    return device && device->Get3dChannels() > 15;
}

bool SndCanEax() {
    const SndSettingsState& s = SndSettings();
    CSndDevice* device = s.ops && s.ops->device ? s.ops->device() : nullptr;
    return device && device->GetEaxLevel() != 0;
}

void SndResetOptions() {
    // Each flag that really changes may reopen a real device, so this can do so twice.
    SndSetGlobalFocus(false);
    SndSetHardware3d(false);
    SndSetEax(false);
    SndSetQuality(2);
    SndSetOptimizeStereo(false);
    for (uint32_t g = 0; g < kSndGroupCount; ++g) SndSetVolume(g, 0.8f);
}

float SndGetHeadroom() { return SndSettings().headroom; }

void SndSettingsUpdate(uint32_t frameMs, uint32_t liveSounds) {
    SndSettingsState& s = SndSettings();
    const uint32_t now = SndSettingsNow();
    const float period = s.current[kSndPresetFaderPeriodMs].load(std::memory_order_relaxed);
    // A negative difference means the clock is behind the last step; stepping at once avoids
    // waiting for it to catch up.
    if (float(ExeTimeDiff(now, s.lastFaderStep)) >= period || ExeTimeDiff(now, s.lastFaderStep) < 0) {
        s.lastFaderStep = now;
        for (uint32_t g = 0; g < kSndGroupCount; ++g) {
            SndFader& f = s.fader[g];
            if (!f.active) continue;
            // Interpolates only while the end has not passed. A fade of 0 ms has equal start and
            // end and so jumps straight to its target.
            if (ExeTimeBefore(f.start, f.end) && !ExeTimeBefore(f.end, now)) {
                const float span = float(ExeTimeDiff(f.end, f.start));
                // Going from 0.2 to 1.0 over 1000 ms, the volume after 250 ms is 0.2 + 0.25 * 0.8
                // = 0.4.
                float v = f.from + float(ExeTimeDiff(now, f.start)) / (span < 1 ? 1 : span) * (f.to - f.from);
                // Needed because SndVolumeToLevel is fatal outside 0..1, and a clock before the
                // fade's start would extrapolate.
                v = v < 0 ? 0 : v > 1 ? 1 : v;
                f.level = SndVolumeToLevel(v);
            } else {
                f.level = SndVolumeToLevel(f.to);
                f.active = false;
            }
            // Follows the level change, also on the final step, so live sounds pick up the exact
            // target before the fader goes idle.
            SndSettingsRefresh(g);
        }
    }
    const float step = float(frameMs) * 0.001f;
    // A budget of 0 counts as fully used, which also avoids the division. With 11 sounds on a
    // budget of 44 the target is 0.75.
    float ratio = s.budget ? float(liveSounds) / float(s.budget) : 1.0f;
    ratio = ratio < 0 ? 0 : ratio > 1 ? 1 : ratio;
    const float target = 1.0f - ratio;
    // Gaps of up to 0.1 are ignored so the headroom does not flutter. It recovers at 0.03 a second
    // but falls at up to 0.5: from 1.0 towards 0.4, a 20 ms frame takes off 0.01.
    if (target > s.headroom + 0.1f) {
        s.headroom += step * std::fmin(target - s.headroom, 0.03f);
    } else if (target < s.headroom - 0.1f) {
        s.headroom -= step * std::fmin(s.headroom - target, 0.5f);
    }
    s.headroom = s.headroom < 0 ? 0 : s.headroom > 1 ? 1 : s.headroom;
}

void SndSettingsResetState() {
    SndSettingsState& s = SndSettings();
    s.quality = 2;
    CopyPreset(s);
    // A fixed start value, not derived from the preset. SndSetQuality(2) returns early after this,
    // so 32 stays until the mode is derived or another quality is set.
    s.budget = 32;
    s.accelMode = kSndAccelSoftware;
    s.headroom = 1.0f;
    s.hardware3d = s.eax = s.globalFocus = s.optimizeStereo = false;
    s.lastFaderStep = 0;
    SndVolumeResetState(s);
}
