// The sound settings: the five volume groups with their faders and the decibel
// conversion, the five quality presets, the hardware, EAX, focus and stereo flags,
// the acceleration mode with the channel budget, and the channel headroom. Game
// thread only, except SndPresetValue, which the decode thread may read.
#pragma once
#include <cstdint>

class CSndDevice;

constexpr uint32_t kSndGroupCount = 5;  // 0 background, 1 effects, 2 interface, 3 music, 4 dialogue
constexpr uint32_t kSndGroupMusic = 3;
constexpr int32_t kSndLevelSilent = -10000;

// Preset values (index into a preset's seven).
enum SndPresetItem : uint32_t {
    kSndPresetDecodesInFlight = 0,
    kSndPresetFaderPeriodMs = 1,
    kSndPresetListenerPeriodSoftMs = 2,
    kSndPresetListenerPeriodHardMs = 3,
    kSndPresetFramesPerStep = 4,
    kSndPresetMoveDistanceSq = 5,
    kSndPresetTurnCosine = 6,
};
constexpr uint32_t kSndPresetCount = 5;

// Acceleration modes.
constexpr uint32_t kSndAccelHardware3d = 0;
constexpr uint32_t kSndAccelHardware = 1;
constexpr uint32_t kSndAccelSoftware = 2;

// What the settings ask of the rest of the sound system. Until installed: no device
// (counts 0, not real), the executive's clock, and nothing to refresh or reinitialise.
struct SndSettingsOps {
    CSndDevice* (*device)();          // the current device, or null
    bool (*deviceIsReal)();           // a device other than the none device is open
    void (*refreshGroup)(uint32_t group);  // live sounds of the group (and music for 3) re-read levels
    void (*reverbOff)();              // send the reverb-off environment
    void (*reinitialize)();           // reopen the device with the new settings
    uint32_t (*now)();                // the millisecond clock
};
void SndSettingsSetOps(const SndSettingsOps* ops);

// Hundredths of a decibel from a volume 0..1 (outside is fatal) and back.
int32_t SndVolumeToLevel(float volume);
float SndLevelToVolume(int32_t level);

void SndSetVolume(uint32_t group, float volume);
float SndGetVolume(uint32_t group);
void SndFadeVolume(uint32_t group, uint32_t durationMs, float target);
int32_t SndGetGroupLevel(uint32_t group);  // fader level + group level

void SndSetQuality(int32_t index);
uint32_t SndGetQuality();
float SndPresetValue(SndPresetItem which);  // of the current preset
float SndPresetTable(uint32_t preset, SndPresetItem which);
uint32_t SndPresetChannelMaximum(uint32_t preset);

void SndSetHardware3d(bool on);
bool SndGetHardware3d();
void SndSetOptimizeStereo(bool on);
bool SndGetOptimizeStereo();
void SndSetEax(bool on);
bool SndGetEax();
void SndSetGlobalFocus(bool on);
bool SndGetGlobalFocus();
bool SndCanHardware3d();
bool SndCanEax();
void SndResetOptions();

// Re-derives the acceleration mode and the channel budget from the device (after its
// Initialize, and whenever hardware 3D or optimise stereo is set).
void SndDeriveAccelerationMode();
uint32_t SndGetAccelerationMode();
uint32_t SndGetChannelBudget();

// The per-update work: the fader step when the preset's period has passed since the
// previous one, and the headroom for this frame's step and live non-streaming sounds.
void SndSettingsUpdate(uint32_t frameMs, uint32_t liveSounds);
float SndGetHeadroom();
// Sound initialisation starts every fader at 1.0 over 0 ms.
void SndSettingsStartFaders();

// Back to the static initial values (tests and a full restart).
void SndSettingsResetState();
