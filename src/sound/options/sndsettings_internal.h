// The settings record shared by the settings' source files.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound/options/sndsettings.h"

struct SndFader {
    float from = 1.0f;
    float to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t level = 0;
    bool active = false;
};

struct SndSettingsState {
    uint32_t quality = 2;
    std::atomic<float> current[7];  // the current preset's copy (the decode thread reads it)
    uint32_t budget = 32;
    uint32_t accelMode = kSndAccelSoftware;
    float headroom = 1.0f;
    bool hardware3d = false, eax = false, globalFocus = false, optimizeStereo = false;
    int32_t groupLevel[kSndGroupCount];
    SndFader fader[kSndGroupCount];
    uint32_t lastFaderStep = 0;
    const SndSettingsOps* ops = nullptr;
};

SndSettingsState& SndSettings();
uint32_t SndSettingsNow();
void SndSettingsRefresh(uint32_t group);
void SndCheckGroup(uint32_t group);
void SndVolumeResetState(SndSettingsState& s);
