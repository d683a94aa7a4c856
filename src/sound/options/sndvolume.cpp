/*
 * Keeps a volume for each sound group as an attenuation level, converts between such levels and
 * 0..1 volumes, and starts timed fades. A group's effective level is the sum of its set level and
 * its fader's level, both held in the shared settings state. Setting a volume refreshes the group
 * at once if its level changed, while starting a fade only records its span and target.
 */
#include <cmath>

#include "base/core/edassert.h"
#include "sound/options/sndsettings.h"
#include "sound/options/sndsettings_internal.h"

void SndCheckGroup(uint32_t group) { ED_ASSERT_MSG(group < kSndGroupCount, "sound volume group out of range"); }

void SndVolumeResetState(SndSettingsState& s) {
    for (uint32_t g = 0; g < kSndGroupCount; ++g) {
        s.groupLevel[g] = SndVolumeToLevel(0.8f);
        s.fader[g] = SndFader{};
    }
}

int32_t SndVolumeToLevel(float volume) {
    ED_ASSERT_MSG(volume >= 0.0f && volume <= 1.0f, "SndVolumeToLevel(): volume outside 0..1");
    // The logarithm runs to minus infinity at 0, so volumes under 0.01 take the silent level.
    if (volume < 0.01f) return kSndLevelSilent;
    // Hundredths of a decibel, cut toward zero: 0.5 gives -602 and 1 gives 0.
    const int32_t level = int32_t(2000.0 * std::log10(double(volume)));
    ED_ASSERT(level <= 0);
    return level;
}

float SndLevelToVolume(int32_t level) { return float(std::pow(10.0, double(level) * 0.0005)); }

void SndSetVolume(uint32_t group, float volume) {
    SndCheckGroup(group);
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    const int32_t level = SndVolumeToLevel(volume);
    SndSettingsState& s = SndSettings();
    if (level == s.groupLevel[group]) return;
    s.groupLevel[group] = level;
    SndSettingsRefresh(group);
}

float SndGetVolume(uint32_t group) {
    SndCheckGroup(group);
    const float v = SndLevelToVolume(SndSettings().groupLevel[group]);
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void SndFadeVolume(uint32_t group, uint32_t durationMs, float target) {
    SndCheckGroup(group);
    ED_ASSERT_MSG(target >= 0.0f && target <= 1.0f, "SndFadeVolume(): target outside 0..1");
    SndFader& f = SndSettings().fader[group];
    const uint32_t now = SndSettingsNow();
    f.start = now;
    f.end = now + durationMs;
    f.from = SndLevelToVolume(f.level);
    f.to = target;
    f.active = true;
}

int32_t SndGetGroupLevel(uint32_t group) {
    SndCheckGroup(group);
    const SndSettingsState& s = SndSettings();
    // Adding levels multiplies volumes: two halves, -602 each, give -1204, a quarter.
    return s.fader[group].level + s.groupLevel[group];
}

void SndSettingsStartFaders() {
    for (uint32_t g = 0; g < kSndGroupCount; ++g) SndFadeVolume(g, 0, 1.0f);
}
