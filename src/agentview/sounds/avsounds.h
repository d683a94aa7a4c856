// Agent sounds: impact sounds chosen by what was hit and the kind of damage (with a
// crowd layer when many impacts come at once), reaction, status and swoosh sounds,
// weapon and model sounds chosen among the sound events a model declares, and plain
// positioned one-shots for items. The sound subsystem is reached through a table it
// installs; until then nothing plays (and no file is fetched for it). Game thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/time/handle.h"

using HModel = Handle;
using HSoundRef = Handle;

// What the views ask of the sound subsystem. Null members (and the whole table until
// sound installs it) are neutral: creation plays nothing, the quality preset reads 3.
struct AvSoundOps {
    HSoundRef (*create3d)(const char16_t* name, uint32_t flags, const float position[3], float distance);
    void (*setScriptVar)(HSoundRef sound, uint32_t key, uint32_t value);
    void (*detach)(HSoundRef sound);
    void (*close)(HSoundRef sound);  // null: the handle is closed
    uint32_t (*quality)();           // SndGetQuality
    int (*isPlaying)(HSoundRef sound);                            // SndIsPlaying; null: never
    int (*setPosition)(HSoundRef sound, const float position[3]);  // SndSetPosition
    float (*amplitude)(HSoundRef sound);                           // SndGetAmplitude; null: 0
    void (*stop)(HSoundRef sound, uint32_t fadeMs);                // SndStop
    HSoundRef (*duplicate)(HSoundRef sound);  // null: the handle is duplicated
};
void AvSetSoundOps(const AvSoundOps* ops);  // null: neutral; must outlive its use

constexpr uint32_t AvImpactRowCount = 70;
struct AvImpactRow {
    uint32_t category, bit, file;
};
const AvImpactRow* AvImpactRows();

constexpr uint32_t AvSwooshFile = 301114;
constexpr uint32_t AvStatusFile = 276806;
constexpr uint32_t AvReactionAtFile = 230194;
constexpr uint32_t AvWeaponKeyCount = 240;
// The key of a model's own sound of an index 0..7.
uint32_t AvModelSoundKey(uint32_t index);
// The keys of the weapon-sound table by index.
uint32_t AvWeaponKey(uint32_t index);
// 20 (b - 1) + 2 (a - 1) + hand with a of 0 counting as 2; -1 outside the table.
int32_t AvWeaponSoundIndex(uint32_t hand, uint32_t a, uint32_t b);

void AvSoundInit();
void AvSoundShutdown();
// The crowd and default sounds of an impact index (0: none).
uint32_t AvImpactCrowdFile(uint32_t index);
uint32_t AvImpactDefaultFile(uint32_t index);
uint32_t AvImpactIndexForType(uint32_t materialType);
// The impact table's file for a category and damage bit (0: absent).
uint32_t AvImpactLookup(uint32_t category, uint32_t bit);
// The rate meter's total within its window.
uint32_t AvImpactRate();

void AvPlayImpact(HModel model, uint32_t index, uint32_t mask, const Vec3& at, float distance, bool flag1,
                  bool flag2, bool own);
// The model's sound for a key (one of several at random); empty when none.
bool AvPickModelSound(HModel model, uint32_t key, char16_t* out, uint32_t size);
void AvPlayModelSound(HModel model, uint32_t index, const Vec3& at, bool own);
void AvPlayWeaponSound(HModel model, uint32_t hand, uint32_t a, uint32_t b, const Vec3& at, bool own);
void AvPlayReactionSound(uint32_t kind, uint32_t flags, const Vec3& at, bool own);
void AvPlaySwoosh(const Vec3& from, const Vec3& to, float duration, bool own);
void AvPlayStatusSound(uint32_t a, uint32_t mask, uint32_t c, const Vec3& at, bool own);
void AvPlayReactionAt(uint32_t index, const Vec3& at, bool own);
// A one-shot of an archive file at a place. Like the impact, reaction, swoosh and
// status sounds, when the archive lacks the file it is asked of the file servers and
// the sound plays once it has come (AvSoundPollFiles), or not at all after
// AvSoundWaitLimit seconds.
void AvPlaySoundAt(uint32_t file, const Vec3& at, bool own);
constexpr double AvSoundWaitLimit = 2.0;
// Per frame: plays the waiting sounds whose files have come.
void AvSoundPollFiles();
uint32_t AvSoundWaitingCount();
// A named 3D sound with the caller's flags, kept by the caller; its state and place.
HSoundRef AvPlayNamedAt(const char16_t* name, uint32_t flags, const Vec3& at);
// As AvPlayNamedAt, but a name of an archive file the archive lacks waits for its file
// like the one-shots above: null is returned and, once the file has come, the sound is
// made and handOver(owner, sound, flags) receives the handle (null when nothing plays).
// Dropped after AvSoundWaitLimit seconds, or by AvSoundForget.
using AvSoundHandOver = void (*)(uint32_t owner, HSoundRef sound, uint32_t flags);
HSoundRef AvPlayNamedFor(const char16_t* name, uint32_t flags, const Vec3& at, uint32_t owner,
                         AvSoundHandOver handOver);
bool AvSoundWaitsFor(uint32_t owner, AvSoundHandOver handOver);
void AvSoundForget(uint32_t owner, AvSoundHandOver handOver);
bool AvSoundPlaying(HSoundRef sound);
void AvSoundMove(HSoundRef sound, const Vec3& at);
// The playing sound's loudness now (0..1 for a sound made with 0x10000), 0 when unknown.
float AvSoundAmplitude(HSoundRef sound);
// Stops the sound at once, without a fade.
void AvSoundStop(HSoundRef sound);
// A handle of one's own to a sound (null for null), closed with AvCloseSound.
HSoundRef AvSoundDuplicate(HSoundRef sound);
// Closes a handle the sounds above returned (null does nothing).
void AvCloseSound(HSoundRef sound);
