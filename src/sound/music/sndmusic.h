// Music: one long stream of the music group at a time, started only by sound scripts
// behind HMusic handles. A new request fades the current music out and follows it
// once its stream has ended, unless the current one may not be interrupted; of the
// requests queued meanwhile only the newest plays. Streams come from the outside
// music library when it takes the request, else from the music's own file. Also the
// music options (mode, theme, map id) and the library's start record. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "sound/core/sndrecord.h"

using HMusic = Handle;
constexpr uint32_t kSndMusicKey = HandleKey("amus");

constexpr uint32_t kSndFlagNotInterrupted = 0x8000;
constexpr uint32_t kSndFlagMusicFromFile = 0x10000000;
constexpr uint32_t kSndMusicFadeMs = 1000;
constexpr uint32_t kSndMusicFadeMaxMs = 3500;
constexpr uint32_t kSndMusicStepMs = 50;

HMusic SndMusicCreate(const char16_t* name, const SndCreateRecord* record);
bool SndMusicIsAlive(HMusic music);
void SndMusicSetVolume(HMusic music, float volume);
void SndStopMusic();
void SndStopMusicFade(uint32_t fadeMs);
void SndMusicRefreshVolume();
void SndMusicUpdate();
void SndDestroyAllMusic();

void SndSetMusic(uint32_t mode, uint32_t theme);
void SndSetMapId(uint32_t mapId);
uint32_t SndGetMusicMode();
uint32_t SndGetMusicTheme();
void SndSetMusicParams(uint32_t a, uint32_t b, uint32_t c);

// The start record handed to the outside library: {1, mode, map id, three script values}.
constexpr uint32_t kSndMusicStartWords = 6;
const uint32_t* SndMusicStartRecord();
// The option store's hook (mode and map id changes go into the start record).
void SndMusicInstallOptionOps();

// What the music list holds now (tests): states 0 open, 1 load, 2 play, 3 stopping,
// 4 finished; the current music is the first.
struct SndMusicView {
    uint32_t count;
    uint32_t state;          // of the current one
    int32_t level;           // of the current one
    uint32_t fadeMs;         // of the current one
    bool fromLibrary;        // the current one streams from the outside library
    const char16_t* name;    // of the current one, null without
};
SndMusicView SndMusicInspect();
