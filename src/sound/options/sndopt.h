// The sound option store and script triggers: 32-bit values under 32-bit keys, shared
// by sound scripts and the music logic, and callbacks fired by key. Game thread only;
// SndOptionsClear (sound shutdown) empties both tables.
#pragma once
#include <cstdint>

// Keys with a fixed meaning.
constexpr uint32_t kSndOptInitialized = 0x30001F5E;
constexpr uint32_t kSndOptAsio = 0x30027BEA;        // `sndasio`
constexpr uint32_t kSndOptWinMm = 0x30311CD0;       // `sndwinmm`
constexpr uint32_t kSndOptFastBuffers = 0x636FFF0F; // `sndfastbuf`
constexpr uint32_t kSndOptKeepSpeakerMode = 0xB2330D05;
constexpr uint32_t kSndOptMusicMode = 0x4DD95B92;
constexpr uint32_t kSndOptMusicTheme = 0x9735747C;
constexpr uint32_t kSndOptMapId = 0x9F0460BA;
constexpr uint32_t kSndOptCinematic = 0x302FD00D;

// Who hears of option changes the store itself does not act on (the music mode and
// the map id go to the outside music library's start record). Until installed,
// nothing else happens.
struct SndOptionOps {
    void (*musicModeChanged)(uint32_t value);
    void (*mapIdChanged)(uint32_t value);
};
void SndOptionSetOps(const SndOptionOps* ops);

void SndSetOption(uint32_t key, uint32_t value);
uint32_t SndGetOption(uint32_t key);  // 0 when never set
bool SndOptionExists(uint32_t key);
uint32_t SndOptionCount();

using SndTriggerFn = void (*)(void* user);
void SndRegisterTrigger(SndTriggerFn callback, uint32_t key, void* user);
void SndUnregisterTrigger(uint32_t key);  // removes one record of the key
void SndFireTrigger(uint32_t key);        // calls one record of the key

void SndOptionsClear();
