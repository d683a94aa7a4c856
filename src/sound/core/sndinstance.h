// Sound instances: one playing, waiting or virtual use of a cached sound, with the
// rules that let it play (256 sounds by priority, category limits, audible range),
// the culling of looping 3D sounds, the level every volume change funnels through
// and the envelopes. The cache creates them; handles reach them. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include <vector>

#include "sound/category/sndeax.h"
#include "sound/core/sndrecord.h"
#include "sound/device/snddevice.h"

using SndEaxSourceList = std::vector<SndEaxSource>;

class CSndCacheImp;
class CSndCacheUser;
class CSoundImp;
class CSndCategory;
struct DevSoundObject;

constexpr uint32_t kSndLiveLimit = 256;
constexpr uint32_t kSndPriorityCount = 7;

// Makes an instance of the cache entry for the handle (may be null) from the record.
CSndCacheUser* SndInstanceCreate(CSndCacheImp* entry, Handle handle, const SndCreateRecord* record);
// The volume group of a record's flags: 0 takes the group of its category.
uint32_t SndInstanceGroupOf(uint32_t flags, const SndCreateRecord* record);
uint32_t SndPriorityOf(uint32_t flags, uint32_t group);
// The level of a record in a group and category: silent without the focus, else group
// level + volume + script volume (+ the category's volume), within -10000..0.
// The device's view of a record.
SndPlayParams SndRecordPlayParams(const SndCreateRecord& record);
int32_t SndComputeLevel(const SndCreateRecord& record, uint32_t group, const CSndCategory* category);

// Per instance, for the handle and the core.
void SndInstanceDelete(CSoundImp* sound);
void SndInstanceDetach(CSoundImp* sound);
void SndInstanceSetPosition(CSoundImp* sound, const float position[3]);
void SndInstanceSetVolume(CSoundImp* sound, float volume);
DevSoundObject* SndInstanceDeviceSound(const CSoundImp* sound);
int32_t SndInstanceLevel(const CSoundImp* sound);
uint32_t SndInstanceFlags(const CSoundImp* sound);
bool SndInstanceIsVirtual(const CSoundImp* sound);
float SndInstanceAmplitude(const CSoundImp* sound);
bool SndInstanceLooping(const CSoundImp* sound);

// Per frame, from SndUpdate.
void SndReapEnded(uint32_t nowMs);
void SndRunEnvelopes(uint32_t nowMs);
void SndCull3D();
void SndRefreshEaxProperties(uint32_t nowMs, uint32_t frameMs);
void SndRefreshLevels();
// Fades out every live sound that has a device sound.
void SndFadeOutAll(uint32_t fadeMs);
void SndDeleteAll();
// Scripted sounds restart their scripts from the beginning; every other sound goes.
void SndResetScriptsDeleteOthers();
// Runs every script due by now once; a finished script ends its sound.
void SndRunDueScripts(uint32_t nowMs);
// The environments chosen by the scripts of sounding sources, in the order they chose.
uint32_t SndEaxSources(SndEaxSourceList* out);
// The instance's script context, or null.
Handle SndInstanceScript(const CSoundImp* sound);

// Counts for SndGetStat and the tests.
uint32_t SndLiveCount();       // in the live priority queue
uint32_t SndStreamingCount();
uint32_t SndStartedCount();    // one-shots waiting for their end
uint32_t SndLoop3dCount();
uint32_t SndInstanceCount();   // every instance alive
uint32_t SndScriptedCount();   // running a script
