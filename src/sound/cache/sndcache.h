// The decoded-sound cache: every sound request names a file and flags; the cache
// keeps one entry per file name (case-blind) and flags & 0x700, loads the file once,
// holds its decoded audio in one device sound (or the compressed file for sounds that
// stream), and lists the instances that use it. Entries without instances stay for
// reuse and are evicted oldest first while the decoded bytes reach the limit.
// Game thread only.
#pragma once
#include <cstdint>
#include <string>

#include "base/time/handle.h"
#include "sound/decode/snddecode.h"
#include "sound/format/sndformat.h"

class CSndCacheImp;
class CSndDevice;
class CSndFilter;
struct DevSoundObject;

constexpr uint32_t kSndCacheKeyFlags = 0x700;
constexpr uint32_t kSndFlagOnlyOne = 0x20;         // no new instance while one lives
constexpr uint32_t kSndFlagLevelFilter = 0x10000;  // keep a loudness envelope
constexpr uint32_t kSndCacheNameChars = 259;

// A sound instance as the cache sees it; the instance module implements it. The
// cache calls these while the entry advances.
class CSndCacheUser {
public:
    virtual ~CSndCacheUser() = default;
    // Neither a device sound nor a script context yet, and not virtual.
    virtual bool Waiting() = 0;
    // Streamed entries: 0 while the instance's own stream has not delivered, 1 once
    // it plays, -1 when it failed.
    virtual int PollStream() = 0;
    // Nonzero when playing began; on zero the cache discards the instance.
    virtual int Start() = 0;
    virtual int StartScript() = 0;
    virtual void OnGroupVolume(uint32_t group) = 0;
    // The cache has let go of the instance: it deletes itself, its handle now refers
    // to nothing. The instance must not call SndCacheRemoveInstance afterwards.
    virtual void Discard() = 0;
};

// What the cache asks of the rest of the sound system. Until installed: the none
// device, no instances (requests make none), the flags' own group, no scripts.
struct SndCacheOps {
    CSndDevice* (*device)();
    CSndCacheUser* (*createInstance)(CSndCacheImp* entry, Handle handle, const void* record);
    uint32_t (*groupOf)(uint32_t flags, const void* record);
    // True when the file (of that name) is a sound script; *script then holds its code.
    bool (*loadScript)(const char16_t* name, const void* data, uint32_t size, Handle* script);
};
void SndCacheSetOps(const SndCacheOps* ops);

// The limit from the machine's memory: 16 MiB below 272 MB, 32 MiB below 400 MB,
// else 64 MiB.
uint32_t SndCacheLimitForMemory(uint32_t totalPhysMb);
void SndCacheSetLimitFromMachine();
void SndCacheSetLimit(uint32_t bytes);
uint32_t SndCacheTotalBytes();

// Finds or makes the entry, creates the instance and advances the entry at once.
// Null when no instance was made (0x20 with one alive, or none created).
CSndCacheUser* SndRequest(const char16_t* name, Handle handle, uint32_t flags, const void* record);
void SndCacheAdvanceAll();
void SndCacheEvict();
void SndCacheDropDecoded();  // every entry that holds no script
void SndCacheDestroy();
void SndCacheForEachInstance(uint32_t group);
uint32_t SndCacheEntryCount();

// Per entry, for its instances.
void SndCacheRemoveInstance(CSndCacheImp* entry, CSndCacheUser* user);
// A duplicate of the entry's device sound for one instance, or null.
DevSoundObject* SndCachePlayableCopy(CSndCacheImp* entry);
// A stream of the entry's file for one instance (streamed entries only). When the
// entry keeps a loudness envelope the stream gets a level filter of its own, since
// overlapping streams of one file write different envelopes at different times;
// *filter then receives it with one reference for the caller (null otherwise).
HDecodeTask SndCacheStartStream(CSndCacheImp* entry, CSndFilter** filter = nullptr);
void SndCacheAddStreamBytes(CSndCacheImp* entry, uint32_t bytes);
void SndCacheStreamEnded(CSndCacheImp* entry, uint32_t bytes);
const SndFormat& SndCacheFormat(const CSndCacheImp* entry);
const char16_t* SndCacheName(const CSndCacheImp* entry);
uint32_t SndCacheFlags(const CSndCacheImp* entry);
bool SndCacheUsable(const CSndCacheImp* entry);
Handle SndCacheScript(const CSndCacheImp* entry);
// The entry's own filter (whole decodes only); streamed instances read their own.
void SndCacheAdvanceFilter(CSndCacheImp* entry, uint32_t ms);
float SndCacheAmplitude(const CSndCacheImp* entry);
