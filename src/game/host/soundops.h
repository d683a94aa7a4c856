// What the game state asks of the sound subsystem: one-shot and positioned sounds
// from archive files, stopping them, their volume, the five volume groups, and
// sound event callbacks. Until sound installs its table, nothing plays (creation
// gives no sound) and every group reads at full volume. Game thread only.
#pragma once
#include <cstdint>

using GameSoundId = uint32_t;  // 0 = none
constexpr GameSoundId GameSoundNone = 0;

using SndEventFn = void (*)(uint32_t key, uint32_t value, void* user);

struct GameSoundOps {
    GameSoundId (*create)(uint32_t fileId, uint32_t flags);                            // SndCreate
    GameSoundId (*create3d)(uint32_t fileId, uint32_t flags, float x, float y, float z);   // SndCreate3D
    void (*stop)(GameSoundId sound, uint32_t fadeOutMs);                               // SndStop
    void (*setSoundVolume)(GameSoundId sound, float volume);                           // SndSetSoundVolume
    void (*fadeVolume)(uint32_t group, uint32_t durationMs, float level);              // SndFadeVolume
    float (*getVolume)(uint32_t group);                                                // SndGetVolume
    void (*setVolume)(uint32_t group, float volume);                                   // SndSetVolume
    void (*registerEventHandler)(SndEventFn callback, uint32_t key, void* user);       // SndRegisterEventHandler
    void (*unregisterEventHandler)(SndEventFn callback);                               // SndUnregisterEventHandler
};

constexpr uint32_t SndVolumeGroupCount = 5;

// Members left null keep the neutral behaviour; null restores it whole. The table
// must outlive its use.
void GameSetSoundOps(const GameSoundOps* ops);
const GameSoundOps& GameSound();
