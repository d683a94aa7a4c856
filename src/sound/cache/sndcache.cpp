/*
 * Keeps loaded sounds and scripts in entries shared by playing instances, under a memory limit.
 * SndRequest finds or makes an entry, attaches an instance and advances the entry once;
 * SndCacheAdvanceAll then advances the waiting entries, typically each frame. An advance first
 * moves the data along in Load, from file to script, decoded sound or stream, and then starts or
 * discards the waiting instances. An entry without instances goes idle, and SndCacheEvict deletes
 * idle entries from the front of their list. All state sits in one CacheState without locking, so
 * calls must not overlap between threads.
 */
#include "sound/cache/sndcache.h"

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "platform/file/file.h"
#include "sound/device/snddevice.h"
#include "sound/filter/sndfilter.h"
#include "sound/format/sndfilelabel.h"
#include "sound/mp3/mp3.h"
#include "sound/options/sndsettings.h"

class CSndCacheImp {
public:
    std::u16string name;
    uint32_t hash = 0;
    uint32_t flags = 0;
    // Once false it stays false: waiting instances fail, and later requests that match the entry
    // fail with them until it is deleted.
    bool usable = true;
    bool refused = false;  // the load was not allowed: deleted with its last instance
    SndFormat format = {};
    DevSoundObject* sound = nullptr;
    // This entry's share of CacheState::total, made up of decoded sound, script file or stream
    // bytes. Change it only through Count and Uncount, which keep the two in step.
    uint32_t counted = 0;
    Handle script = nullptr;
    HFile file = nullptr;
    // The undecoded file. A decoded sound drops it after the decode, while a stream keeps it
    // because each instance decodes from it.
    SndFileData data;
    // The part of counted that belongs to the decoded sound, given back when SndCachePlayableCopy
    // lets the sound go.
    uint32_t decoded = 0;
    HDecodeTask task = nullptr;
    CSndFilter* filter = nullptr;
    float amplitude = 0.0f;
    std::vector<CSndCacheUser*> instances;
    uint32_t group = 0;  // of the first request
    // This flag and the next mirror membership in loadingList and idleList, so they change only
    // through SetLoading and SetIdle.
    bool loading = false;
    bool idle = false;
};

namespace {

constexpr uint32_t kMiB = 1u << 20;

struct CacheState {
    const SndCacheOps* ops = nullptr;
    // A multimap because different names can share a hash, and one name can have several entries
    // with different key flags.
    std::unordered_multimap<uint32_t, CSndCacheImp*> byHash;
    std::list<CSndCacheImp*> loadingList;
    std::list<CSndCacheImp*> idleList;
    uint64_t total = 0;
    uint32_t limit = 16 * kMiB;
};

CacheState& State() {
    static CacheState s;
    return s;
}

CSndDevice* Device() {
    const SndCacheOps* ops = State().ops;
    CSndDevice* device = ops && ops->device ? ops->device() : nullptr;
    return device ? device : SndDevNone();
}

void SetLoading(CSndCacheImp* e, bool on) {
    CacheState& s = State();
    if (e->loading) s.loadingList.remove(e);
    e->loading = on;
    if (on) s.loadingList.push_back(e);
}

void SetIdle(CSndCacheImp* e, bool on) {
    CacheState& s = State();
    // Removing first keeps an entry from being listed twice. Adding at the back keeps the list in
    // order of becoming idle, which SndCacheEvict relies on.
    if (e->idle) s.idleList.remove(e);
    e->idle = on;
    if (on) s.idleList.push_back(e);
}

void Count(CSndCacheImp* e, uint32_t bytes) {
    e->counted += bytes;
    State().total += bytes;
}

void Uncount(CSndCacheImp* e, uint32_t bytes) {
    CacheState& s = State();
    // Both totals are unsigned, so an excess would wrap to a huge value and make the cache look
    // full.
    ED_ASSERT_MSG(s.total >= bytes && e->counted >= bytes, "SndCache: counted bytes below zero");
    e->counted -= bytes;
    s.total -= bytes;
}

void CloseFile(CSndCacheImp* e) {
    HandleCloseSafe(e->file);
    e->file = nullptr;
}

// Frees everything the entry owns and takes it out of both lists and the map. Instances refer to
// their entry, so none may be left. Callers must not touch the entry afterwards.
void DeleteEntry(CSndCacheImp* e) {
    CacheState& s = State();
    ED_ASSERT_MSG(e->instances.empty(), "SndCache: deleting an entry that has instances");
    if (e->sound) Device()->ReleaseSound(e->sound);
    Uncount(e, e->counted);
    e->data.reset();
    HandleCloseSafe(e->task);
    CloseFile(e);
    HandleCloseSafe(e->script);
    if (e->filter) SndFilterRelease(e->filter);
    SetLoading(e, false);
    SetIdle(e, false);
    auto range = s.byHash.equal_range(e->hash);
    for (auto it = range.first; it != range.second; ++it) {
        // Other entries may share the hash, so the one to erase is found by its pointer.
        if (it->second == e) {
            s.byHash.erase(it);
            break;
        }
    }
    delete e;
}

// Looping sounds and groups 3 and 4 always load. Others are refused when their group is out of
// range or its volume is below 0.01, or when the decodes in flight have reached the preset's
// number. A refusal is not lasting: the entry is deleted and a later request tries again.
bool LoadAllowed(const CSndCacheImp* e) {
    if (e->flags & kSndFlagLoop) return true;
    const uint32_t group = e->group;
    if (group == 3 || group == 4) return true;
    if (group >= kSndGroupCount || SndGetVolume(group) < 0.01f) return false;
    return float(SndDecodesInFlight()) < SndPresetValue(kSndPresetDecodesInFlight);
}

// Step 1 of an advance: move the data along.
void Load(CSndCacheImp* e) {
    // Nothing is left to do once there is a sound, a script, a stream or a failure.
    if (e->sound || e->script || (e->flags & kSndFlagStream) || !e->usable) return;
    if (e->task) {
        DevSoundObject* sound = nullptr;
        uint32_t bytes = 0;
        SndFormat format = {};
        if (!SndDecodeTaskPoll(&e->task, &sound, &bytes, &format)) return;
        if (sound) {
            e->sound = sound;
            e->format = format;
            e->decoded += bytes;
            Count(e, bytes);
        } else {
            e->usable = false;
        }
        e->data.reset();
        CloseFile(e);
        return;
    }
    // No file and no task here means that an earlier step closed the file without a result, such
    // as a failed read or a sound given up by SndCachePlayableCopy. The entry then becomes
    // unusable.
    if (!e->file) {
        e->usable = false;
        return;
    }
    if (!FileIsReady(e->file)) return;
    uint32_t size = 0;
    const void* bytes = FileReadAll(e->file, &size);
    const SndCacheOps* ops = State().ops;
    Handle script = nullptr;
    // The script loader sees the bytes first, so scripts are never held back by the volume and
    // decode limits in LoadAllowed.
    if (bytes && ops && ops->loadScript && ops->loadScript(e->name.c_str(), bytes, size, &script)) {
        e->script = script;
        Count(e, size);
        FileFreeBuffer(e->file, bytes);
        CloseFile(e);
        return;
    }
    if (!bytes || !LoadAllowed(e)) {
        if (bytes) FileFreeBuffer(e->file, bytes);
        CloseFile(e);
        // Only a load with data in hand counts as refused. After a failed read this stays false,
        // and the next Load finds no file and marks the entry unusable.
        e->refused = bytes != nullptr;
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    // The bytes are copied because the file's buffer is freed on the next line, while the decode
    // task and streams go on using the data.
    e->data = std::make_shared<const std::vector<uint8_t>>(first, first + size);
    FileFreeBuffer(e->file, bytes);
    if (SndShouldStream(e->data->data(), size, e->flags)) {
        e->flags |= kSndFlagStream;
        CloseFile(e);
        // A stream's format is known once an instance's ring is made; the first frame tells it now.
        auto probe = std::make_unique<Mp3Stream>();
        if (!Mp3Open(probe.get(), e->data->data(), size, &e->format)) e->usable = false;
    } else {
        // One decode fills the envelope once; its instances share it. Streams make their own.
        if (e->flags & kSndFlagLevelFilter) e->filter = SndFilterCreate(0);
        e->task = SndDecodeTaskCreate(e->data, e->flags, e->filter);
    }
}

// May delete the entry when its load was refused and no instance is left, so callers must not use
// it afterwards. The watch pair tells SndRequest whether its new instance was discarded on the
// way.
void Advance(CSndCacheImp* e, const CSndCacheUser* watch = nullptr, bool* watchDiscarded = nullptr) {
    Load(e);
    const bool ready = e->sound || e->script || !e->usable || e->refused || (e->flags & kSndFlagStream);
    bool waiting = false;
    for (size_t i = 0; i < e->instances.size();) {
        CSndCacheUser* user = e->instances[i];
        if (!user->Waiting()) {
            ++i;
            continue;
        }
        int outcome = 0;  // 0 waits, 1 started, -1 failed
        if (e->flags & kSndFlagStream) {
            outcome = e->usable ? user->PollStream() : -1;
        } else if (ready) {
            outcome = (e->script ? user->StartScript() : user->Start()) ? 1 : -1;
        }
        if (outcome < 0) {
            // The instance leaves the list before Discard is called. The index does not move,
            // because the next instance has slid into this place.
            e->instances.erase(e->instances.begin() + ptrdiff_t(i));
            if (user == watch && watchDiscarded) *watchDiscarded = true;
            user->Discard();
            continue;
        }
        if (outcome == 0) waiting = true;
        ++i;
    }
    // The entry stays on the loading list only while an instance still waits; a load without one
    // resumes at the next request.
    SetLoading(e, waiting);
    if (e->filter) SndFilterResetChain(e->filter);
    if (e->instances.empty()) {
        // An entry whose load was refused must load again at the next request.
        if (e->refused) {
            DeleteEntry(e);
            return;
        }
        // An entry that is already idle keeps its place, so being advanced does not postpone its
        // eviction.
        if (!e->idle) SetIdle(e, true);
    }
}

CSndCacheImp* NewEntry(const std::u16string& name, uint32_t hash, uint32_t flags, const void* record) {
    CacheState& s = State();
    auto* e = new CSndCacheImp;
    e->name = name;
    e->hash = hash;
    e->flags = flags;
    const SndCacheOps* ops = s.ops;
    // Without a groupOf operation the low four bits of the flags are the group.
    e->group = ops && ops->groupOf ? ops->groupOf(flags, record) : (flags & 0xF);
    s.byHash.emplace(hash, e);
    SetLoading(e, true);
    uint32_t error = 0;
    e->file = FileOpen(e->name.c_str(), FileFlagRead, &error);
    // The failed entry stays in the map, so repeated requests for a missing sound neither search
    // the disk nor log again until it is deleted.
    if (!e->file) {
        LogPrintfA(2, "Sound '%s' not found", SndFileLabel(e->name.c_str()).c_str());
        e->usable = false;
    }
    return e;
}

}  // namespace

void SndCacheSetOps(const SndCacheOps* ops) { State().ops = ops; }

// With 256 MB the limit is 16 MiB, from 272 MB it is 32 MiB, and from 400 MB it is 64 MiB.
uint32_t SndCacheLimitForMemory(uint32_t totalPhysMb) {
    if (totalPhysMb < 272) return 16 * kMiB;
    if (totalPhysMb < 400) return 32 * kMiB;
    return 64 * kMiB;
}

void SndCacheSetLimitFromMachine() {
    MemSystemStatus status = {};
    MemGetSystemStatus(&status);
    State().limit = SndCacheLimitForMemory(status.totalPhysMb);
}

void SndCacheSetLimit(uint32_t bytes) { State().limit = bytes; }
uint32_t SndCacheTotalBytes() { return uint32_t(State().total); }

CSndCacheUser* SndRequest(const char16_t* name, Handle handle, uint32_t flags, const void* record) {
    ED_ASSERT_MSG(name != nullptr, "SndRequest(): no name");
    CacheState& s = State();
    // The name is cut before hashing, so the stored name, its hash and the comparison below agree.
    std::u16string copy(name, std::min<size_t>(std::char_traits<char16_t>::length(name), kSndCacheNameChars));
    const uint32_t hash = StrHashI(copy.c_str(), StrNoLimit);
    CSndCacheImp* entry = nullptr;
    auto range = s.byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheImp* e = it->second;
        if ((e->flags & kSndCacheKeyFlags) == (flags & kSndCacheKeyFlags) &&
            StrCmpIN(e->name.c_str(), copy.c_str(), StrNoLimit) == 0) {
            entry = e;
            break;
        }
    }
    if (!entry) {
        entry = NewEntry(copy, hash, flags, record);
    } else if ((flags & kSndFlagOnlyOne) && !entry->instances.empty()) {
        // An only-one request fails while the entry has an instance. An entry without instances is
        // reused.
        return nullptr;
    }
    // Without an instance the request still advances the entry, which then goes idle with whatever
    // it has loaded.
    CSndCacheUser* user =
        s.ops && s.ops->createInstance ? s.ops->createInstance(entry, handle, record) : nullptr;
    if (user) {
        entry->instances.push_back(user);
        SetIdle(entry, false);
    }
    // A new instance may wait: the entry advances now and again each frame.
    if (!entry->loading) SetLoading(entry, true);
    bool discarded = false;
    Advance(entry, user, &discarded);
    // The advance may have deleted the entry, so only the flag and the instance pointer are used
    // here.
    return discarded ? nullptr : user;
}

void SndCacheAdvanceAll() {
    CacheState& s = State();
    // Advancing changes the loading list, so the loop runs over a copy of it.
    std::vector<CSndCacheImp*> now(s.loadingList.begin(), s.loadingList.end());
    // An advance deletes at most the entry it advances.
    for (CSndCacheImp* e : now) Advance(e);
}

void SndCacheEvict() {
    // Reaching the limit exactly already evicts. Entries with instances are not on the idle list,
    // so the total can stay above the limit when they alone fill it.
    CacheState& s = State();
    while (s.total >= s.limit && !s.idleList.empty()) DeleteEntry(s.idleList.front());
}

void SndCacheDropDecoded() {
    CacheState& s = State();
    // Collected first because DeleteEntry erases from the map and would invalidate the iteration.
    // The doomed entries must have no instances left, or DeleteEntry asserts.
    std::vector<CSndCacheImp*> doomed;
    for (auto& [hash, e] : s.byHash)
        if (!e->script) doomed.push_back(e);
    for (CSndCacheImp* e : doomed) DeleteEntry(e);
}

void SndCacheDestroy() {
    CacheState& s = State();
    std::vector<CSndCacheImp*> all;
    for (auto& [hash, e] : s.byHash) all.push_back(e);
    for (CSndCacheImp* e : all) DeleteEntry(e);
    ED_ASSERT_MSG(s.loadingList.empty() && s.idleList.empty(), "SndCacheDestroy(): entries left behind");
}

// The callback must not add or remove instances or entries, since both containers are being
// walked.
void SndCacheForEachInstance(uint32_t group) {
    for (auto& [hash, e] : State().byHash)
        for (CSndCacheUser* user : e->instances) user->OnGroupVolume(group);
}

uint32_t SndCacheEntryCount() { return uint32_t(State().byHash.size()); }

// May delete the entry, when its load was refused and this was the last instance.
void SndCacheRemoveInstance(CSndCacheImp* entry, CSndCacheUser* user) {
    auto it = std::find(entry->instances.begin(), entry->instances.end(), user);
    ED_ASSERT_MSG(it != entry->instances.end(), "SndCacheRemoveInstance(): not an instance of the entry");
    entry->instances.erase(it);
    if (!entry->instances.empty()) return;
    if (entry->refused) {
        DeleteEntry(entry);
        return;
    }
    SetIdle(entry, true);
}

DevSoundObject* SndCachePlayableCopy(CSndCacheImp* entry) {
    if (!entry->usable || !entry->sound) return nullptr;
    DevSoundObject* copy = Device()->DuplicateSound(entry->sound);
    if (copy) return copy;
    // The device cannot share it: the entry lets its data go and reloads as unusable.
    Device()->ReleaseSound(entry->sound);
    // With the sound and the file both gone, the next Load marks the entry unusable, and its share
    // of the total is given back here.
    entry->sound = nullptr;
    Uncount(entry, entry->decoded <= entry->counted ? entry->decoded : entry->counted);
    return nullptr;
}

// Each instance of a stream gets its own task and envelope over the shared data. A caller that
// passes a filter pointer receives a reference it must release, or null when the entry has no
// level filter.
HDecodeTask SndCacheStartStream(CSndCacheImp* entry, CSndFilter** filter) {
    if (filter) *filter = nullptr;
    if (!entry->usable || !entry->data || !(entry->flags & kSndFlagStream)) return nullptr;
    CSndFilter* own = (entry->flags & kSndFlagLevelFilter) ? SndFilterCreate(0) : nullptr;
    HDecodeTask task = SndDecodeTaskCreate(entry->data, entry->flags, own);
    if (own && filter) *filter = own;
    else if (own) SndFilterRelease(own);  // the task holds its own reference
    return task;
}

void SndCacheAddStreamBytes(CSndCacheImp* entry, uint32_t bytes) { Count(entry, bytes); }
// Capped at what the entry still has counted, so a larger figure cannot trip the assertion in
// Uncount.
void SndCacheStreamEnded(CSndCacheImp* entry, uint32_t bytes) { Uncount(entry, std::min(bytes, entry->counted)); }
const SndFormat& SndCacheFormat(const CSndCacheImp* entry) { return entry->format; }
const char16_t* SndCacheName(const CSndCacheImp* entry) { return entry->name.c_str(); }
uint32_t SndCacheFlags(const CSndCacheImp* entry) { return entry->flags; }
bool SndCacheUsable(const CSndCacheImp* entry) { return entry->usable; }
Handle SndCacheScript(const CSndCacheImp* entry) { return entry->script; }

// Moves the shared envelope on by the elapsed time and stores its value for SndCacheAmplitude.
// Entries without a filter of their own, streams among them, stay at 0.
void SndCacheAdvanceFilter(CSndCacheImp* entry, uint32_t ms) {
    if (!entry->filter) return;
    SndFilterSetSteps(entry->filter, ms);
    entry->filter->GetValue(&entry->amplitude);
}

float SndCacheAmplitude(const CSndCacheImp* entry) { return entry->amplitude; }
