// Sound scripts: a sound file may hold a small stack-machine program instead of audio.
// The code loads once per cache entry (HSndScriptCode); each scripted sound runs its
// own context (HSndScriptContext) from the script queue, one bounded run per due
// time, playing sounds and music from the script's name table. A malformed program
// stops only its own script. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "sound/core/sndrecord.h"

using HSndScriptCode = Handle;
using HSndScriptContext = Handle;
constexpr uint32_t kSndScriptCodeKey = HandleKey("scod");
constexpr uint32_t kSndScriptContextKey = HandleKey("sctx");

constexpr uint8_t kSndScriptFileType = 8;
constexpr uint32_t kSndScriptNamesChunk = 1;
constexpr uint32_t kSndScriptCodeChunk = 2;
constexpr uint32_t kSndScriptOpCount = 48;
constexpr uint32_t kSndScriptStackSize = 32;
constexpr uint32_t kSndScriptRegisters = 32;
constexpr uint32_t kSndScriptMaxSteps = 499;
// Bounds of what one script may accumulate (a table from data never grows past them).
constexpr uint32_t kSndScriptMaxSounds = 256;
constexpr uint32_t kSndScriptMaxVars = 256;
constexpr uint32_t kSndScriptMaxPoints = 256;
// What a run returns while its own sounds still play.
constexpr uint32_t kSndScriptLiveMs = 100;
constexpr uint32_t kSndScriptWaitSoundMs = 500;

// Bytes of the instruction with this opcode (operand included); 0 for no opcode.
uint32_t SndScriptOpLength(uint32_t op);

// True when the bytes are a chunk file of the script type.
bool SndScriptIsFile(const void* data, uint32_t size);
// The code of a script file; `name` is the script's own name (a path or an archive
// file id), whose directory prefixes the names of its table.
HSndScriptCode SndScriptCodeLoad(const char16_t* name, const void* data, uint32_t size);
uint32_t SndScriptNameCount(HSndScriptCode code);

HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const float position[3], float distance,
                                         uint32_t flags);
// One run; the milliseconds until the next, 0 once the script has finished.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptSetPosition(HSndScriptContext context, const float position[3]);
void SndScriptSetVolume(HSndScriptContext context, float volume);
bool SndScriptTakeEnvironment(HSndScriptContext context);
int32_t SndScriptGetEnvironment(HSndScriptContext context);
float SndScriptGetAmplitude(HSndScriptContext context);
void SndScriptSetVar(HSndScriptContext context, uint32_t key, uint32_t value);
void SndScriptReset(HSndScriptContext context);
void SndScriptSeed(uint32_t seed);
// A value of the script generator in lo..hi.
int32_t SndScriptRandom(int32_t lo, int32_t hi);

// What a context holds now (tests and the developer dialogs).
struct SndScriptView {
    int32_t pointer;  // -1 once stopped
    uint32_t depth;
    const uint32_t* stack;
    const uint32_t* registers;
    const SndCreateRecord* record;  // the template
    uint32_t sounds;                // handles it holds
    const Handle* soundHandles;
    bool music;                     // it holds a music handle
    uint32_t mode3d;                // 3 until the first play
};
SndScriptView SndScriptInspect(HSndScriptContext context);
