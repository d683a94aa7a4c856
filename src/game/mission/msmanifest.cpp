// Content manifests (messages 405, 406, 407 and 413), their phases on the download
// front end, the per-map version cache in archive file 5, and the language and
// character-name requests that touch it.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "client/download/dnapi.h"
#include "game/host/frameops.h"
#include "game/host/itemviewops.h"
#include "game/mission/mscli_internal.h"
#include "platform/file/file.h"

namespace {

// Receives lists of file ids from the server, hands them to the download front end and records
// which map versions are complete. A 407 picks a buffer, 405s fill it, and a 406 decodes both
// buffers and starts a phase, which for most phases ends in OnComplete. A 413 compares the
// server's versions with the cache and queues the maps that differ. NextManifest asks for one
// queued map at a time, again after each completed phase 3, and sends the bitmap of current maps
// once the queue is empty. The cache must be loaded before it is compared or saved.
constexpr MsManifestPhase kPhases[4] = {
    {DnFlagKeep | DnFlagLastOfSet, 3, true, true},
    {DnFlagKeep | DnFlagTop, 2, true, true},
    {DnFlagKeep, 3, false, true},
    {DnFlagKeep | DnFlagBackground, 1, true, false},
};
constexpr uint8_t kCacheType = 4;
// Chunk 0 is an 8-byte stamp and a 4-byte map count, chunk 1 has one bit per map and chunk 2 a
// 4-byte version per map. The 3508 bytes stand for 877 maps, so a resized map table trips the
// assert.
constexpr uint32_t kChunk0 = 12, kChunk1 = MsManifestBitBytes, kChunk2 = 4 * MsManifestMapCount;
static_assert(kChunk2 == 3508);

void DnWhenIdleFlag(void (*callback)(), bool final) { DnWhenIdle(callback, final); }
constexpr MsCliDownloadOps kDownloads{&DnRequestFiles, &DnWhenIdleFlag, &DnCancelWhenIdle, &DnReleaseRequests,
                                      &DnIsBackgroundRefused};
MsCliDownloadOps g_dn = kDownloads;

#pragma pack(push, 1)
struct MsgWords {
    uint32_t msg, w[3];
};
struct MsgBytes {  // 405: count, bytes
    uint32_t msg, count;
    uint8_t bytes[1024];
};
struct MsgVersions {  // 413: count, {map, version}
    uint32_t msg, count;
    uint32_t entries[16][2];
};
#pragma pack(pop)
static_assert(sizeof(MsgBytes) == 1032 && sizeof(MsgVersions) == 8 + 128);

// The size is passed where a message is shorter than T: a 407 fills 8 of the 16 bytes of MsgWords
// and the rest stays zero. It must not exceed sizeof(T).
template <class T>
T ManifestRead(const void* record, size_t bytes = sizeof(T)) {
    T value{};
    std::memcpy(&value, record, bytes);
    return value;
}

MsManifestState& M() { return MsCliGet()->manifest; }
void Notify(uint32_t code, const void* payload) { GameFrame().notify(code, payload); }

// ---- the cache ----

void CacheReset(MsManifestCache* c) {
    std::fill(std::begin(c->versions), std::end(c->versions), 0u);
    c->stamp = 0;
    std::fill(std::begin(c->current), std::end(c->current), uint8_t{0});
    c->dirty = true;
}

// Bits count from the low end: map 10 is bit 2 of byte 1. The caller checks the range of map.
bool CurrentBit(const MsManifestCache& c, uint32_t map) { return (c.current[map / 8] >> (map % 8)) & 1; }

void CacheLoad() {
    MsManifestCache& c = M().cache;
    if (c.loaded) return;
    uint32_t error = 0, size = 0;
    HFile file = FileOpenId(MsManifestCacheFileId, FileFlagRead, &error);
    const void* data = file ? FileReadAll(file, &size) : nullptr;
    // Called even without a file: null data makes the decode reset the cache and mark it loaded,
    // so a missing file is not opened again at each use.
    MsManifestCacheDecode(static_cast<const uint8_t*>(data), data ? size : 0, TimeGetFileTime(), &c);
    if (data) FileFreeBuffer(file, data);
    if (file) HandleClose(file);
}

void CacheSave() {
    MsManifestCache& c = M().cache;
    // An unloaded cache is never written, which keeps empty defaults from replacing the file. An
    // unchanged one costs no write.
    if (!c.loaded || !c.dirty) return;
    c.dirty = false;
    const std::vector<uint8_t> bytes = MsManifestCacheEncode(c);
    uint32_t error = 0;
    HFile file = FileOpenId(MsManifestCacheFileId, FileFlagWrite, &error);
    if (!file) {
        LogPrintfA(2, "MsCliSaveManifestCache: archive file %u not opened (error %u)", MsManifestCacheFileId, error);
        return;
    }
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

void CacheSetVersion(uint32_t map, uint32_t version) {
    MsManifestCache& c = M().cache;
    if (map >= MsManifestMapCount) return;
    // Returning before dirty is set spares the next CacheSave a write when nothing changed.
    if (CurrentBit(c, map) && c.versions[map] == version) return;
    c.current[map / 8] |= uint8_t(1u << (map % 8));
    c.versions[map] = version;
    c.dirty = true;
}

void CacheInvalidate() {
    // The load comes first because the versions on file are to be kept, and because CacheSave
    // ignores a cache that is not loaded.
    CacheLoad();
    MsManifestCache& c = M().cache;
    std::fill(std::begin(c.current), std::end(c.current), uint8_t{0});
    c.stamp = TimeGetFileTime();
    c.dirty = true;
    CacheSave();
}

// ---- phases ----

void EndPhase() {
    MsManifestState& m = M();
    m.phase = MsManifestPhaseNone;
    // The map count is one past the last valid map, so it serves as no map and CacheSetVersion
    // would ignore it.
    m.map = MsManifestMapCount;
    m.version = 0;
}

void NextManifest() {
    MsManifestState& m = M();
    // An empty queue means nothing is left to fetch, and the server gets the whole bitmap.
    // Otherwise one map is asked for, and its completed phase 3 leads back here.
    if (m.queue.empty()) {
        struct {
            uint32_t msg, count;
            uint8_t bits[MsManifestBitBytes];
        } out{150, MsManifestBitBytes, {}};
        std::memcpy(out.bits, m.cache.current, MsManifestBitBytes);
        MsCliSendRecord(&out, sizeof out);
        return;
    }
    const uint32_t map = m.queue.front();
    m.queue.pop_front();
    const uint32_t out[2] = {151, map};
    MsCliSendRecord(out, sizeof out);
}

void OnComplete() {
    MsManifestState& m = M();
    MsCliContext* ctx = MsCliGet();
    if (m.phase == 3) {
        // The version is set before NextManifest runs, since that call may send the bitmap and
        // this map's bit has to be in it.
        CacheSetVersion(m.map, m.version);
        CacheSave();
        NextManifest();
    } else if (m.phase == 0) {
        // The version and the skill notice are tied to an explorable instance, but message 139 is
        // sent at the end of phase 0 in other instances too.
        if (ctx->instanceType == InstanceExplorable) {
            CacheSetVersion(m.map, m.version);
            CacheSave();
            if (!m.skillFiles.empty()) {
                struct {
                    uint32_t count;
                    const uint32_t* ids;
                } payload{uint32_t(m.skillFiles.size()), m.skillFiles.data()};
                Notify(0x10000110, &payload);
                m.skillFiles.clear();
            }
        }
        const uint32_t id = 139;
        MsCliSendRecord(&id, sizeof id);
    }
    // Comes last because the branches above still read the map and version that it resets.
    EndPhase();
}

void StopPhase() {
    // The callback is withdrawn before the requests are released. If the release left the front
    // end idle with the callback in place, OnComplete would record an aborted manifest as
    // complete.
    g_dn.cancelWhenIdle(&OnComplete);
    g_dn.releaseRequests();
    EndPhase();
}

// A 406 ends the manifest being received, whether it runs or is dropped.
void DropBuffers() {
    for (auto& b : M().buffers) b.clear();
    M().receiving = MsManifestBufferNone;
}

uint32_t OnBufferBegin(const void* record, void*) {
    const uint32_t n = ManifestRead<MsgWords>(record, 8).w[0];
    if (n > 1) {
        LogPrintfA(2, "MsCliOnManifestBuffer: Invalid manifest phase (buffer %u), message dropped", n);
        return 1;
    }
    // Buffer 1 takes file ids and buffer 0 composite ids. Beginning one leaves the other as it is,
    // because a 406 uses both together.
    M().buffers[n].clear();
    M().receiving = n;
    return 1;
}

uint32_t OnBufferBytes(const void* record, void*) {
    const auto m = ManifestRead<MsgBytes>(record);
    MsManifestState& s = M();
    // Besides a 405 without a 407, this refuses the rest of a manifest dropped for its size, since
    // no buffer is receiving after the drop.
    if (s.receiving > 1) {
        LogPrintfA(2, "MsCliOnManifestBytes: no manifest buffer is receiving, message dropped");
        return 1;
    }
    std::vector<uint8_t>& b = s.buffers[s.receiving];
    // The count comes from the message and is cut to the 1024 bytes the record can hold, so the
    // insert below stays inside the array.
    const uint32_t count = std::min<uint32_t>(m.count, sizeof m.bytes);
    if (b.size() + count > MsManifestBufferLimit) {
        LogPrintfA(2, "MsCliOnManifestBytes: manifest buffer beyond %u bytes, manifest dropped", MsManifestBufferLimit);
        DropBuffers();
        s.receiving = MsManifestBufferNone;
        return 1;
    }
    b.insert(b.end(), m.bytes, m.bytes + count);
    return 1;
}

uint32_t OnStart(const void* record, void*) {
    const MsgWords w = ManifestRead<MsgWords>(record, 16);
    const uint32_t phase = w.w[0], map = w.w[1], version = w.w[2];
    MsManifestState& s = M();
    MsCliContext* ctx = MsCliGet();
    // Phase is checked before it indexes the four rows of kPhases below.
    if (phase > 3 || map >= MsManifestMapCount || ctx->instanceType == InstanceNone) {
        LogPrintfA(2, "MsCliOnManifestStart: phase %u, map %u outside an instance or the table, manifest dropped",
                   phase, map);
        DropBuffers();
        return 1;
    }
    const MsManifestPhase& p = kPhases[phase];
    if ((p.flags & DnFlagBackground) && g_dn.backgroundRefused()) {
        DropBuffers();
        return 1;
    }
    if (s.phase != MsManifestPhaseNone) {
        // A stronger manifest stops the running one and a weaker one is dropped: phase 0 (priority
        // 3) replaces phase 3 (priority 1), while a phase 3 arriving during phase 0 is discarded.
        // With equal priorities, such as 0 and 2, neither test holds and the new phase takes over
        // without StopPhase.
        const uint32_t running = kPhases[s.phase].priority;
        if (running < p.priority) StopPhase();
        if (running > p.priority) {
            DropBuffers();
            return 1;
        }
    }
    std::vector<uint32_t> files, composites;
    // A damaged buffer does not stop the phase, because MsManifestDecode leaves the ids it read
    // before the break. An empty buffer is valid and adds none.
    if (!MsManifestDecode(s.buffers[1].data(), uint32_t(s.buffers[1].size()), &files) ||
        !MsManifestDecode(s.buffers[0].data(), uint32_t(s.buffers[0].size()), &composites))
        LogPrintfA(2, "MsCliOnManifestStart: a manifest buffer ends inside a delta; the ids before it are kept");
    TArray<uint32_t> more(64);
    if (phase == 0 && ctx->instanceType == InstanceOutpost) GameItemViews().addPlayerFileIds(&more);
    // Composite ids are not requested themselves; the item views add the file ids for them to
    // more, which then joins the plain list.
    if (!composites.empty()) GameItemViews().addManifestIds(uint32_t(composites.size()), composites.data(), &more);
    files.insert(files.end(), more.Data(), more.Data() + more.Count());
    // Skill icon files are set aside here and reported when a phase 0 completes, so those found by
    // a phase 1 wait in the same list until then.
    if (phase != 2 && ctx->instanceType == InstanceExplorable)
        for (uint32_t id : files)
            if (IdCacheContains(&ctx->skillIds, id) && s.skillFiles.size() < MsManifestSkillFileLimit)
                s.skillFiles.push_back(id);
    // Map, version and phase are stored before the callback is registered, because OnComplete
    // reads all three whenever it runs.
    s.map = map;
    s.version = version;
    s.phase = phase;
    s.receiving = MsManifestBufferNone;
    g_dn.requestFiles(uint32_t(files.size()), files.data(), p.flags);
    // Phase 2 has no callback, so OnComplete does not end it; its phase number stays set until
    // another start or a stop replaces it.
    if (p.callback) g_dn.whenIdle(&OnComplete, p.final);
    DropBuffers();
    return 1;
}

uint32_t OnVersions(const void* record, void*) {
    const auto m = ManifestRead<MsgVersions>(record);
    MsManifestState& s = M();
    CacheLoad();
    // The count is limited to the 16 entries of the record. If the cache has version 7 for map 10,
    // an entry {10, 7} sets the map's bit, and {10, 8} puts map 10 in the queue.
    for (uint32_t k = 0; k < m.count && k < 16; ++k) {
        const uint32_t map = m.entries[k][0], version = m.entries[k][1];
        if (map >= MsManifestMapCount) {
            LogPrintfA(2, "MsCliOnManifestVersions: map %u not in the map table, entry dropped", map);
            continue;
        }
        if (s.cache.versions[map] == version) {
            if (!CurrentBit(s.cache, map)) s.cache.current[map / 8] |= uint8_t(1u << (map % 8)), s.cache.dirty = true;
        } else if (s.queue.size() < MsManifestQueueLimit) {
            s.queue.push_back(map);
        }
    }
    CacheSave();
    // Starts on the first queued map, or reports the bitmap at once when nothing was queued.
    NextManifest();
    return 1;
}

const CatRoute kRoutes[] = {
    {405, &OnBufferBytes}, {406, &OnStart}, {407, &OnBufferBegin}, {413, &OnVersions},
};

void SendLanguage(uint32_t id, uint32_t language) {
    // A value above 10 is ignored entirely and leaves the cache as it is. A valid one clears the
    // current bits even outside the game, where no message is sent.
    if (language > 10) return;
    if (MsCliIsInGame()) {
        const uint32_t m[2] = {id, language};
        MsCliSendRecord(m, sizeof m);
    }
    CacheInvalidate();
}

}  // namespace

// The mask keeps the index inside the four rows: 5 reads row 1.
const MsManifestPhase& MsManifestPhaseOf(uint32_t phase) { return kPhases[phase & 3]; }

// Layout: a 16-bit count, the first id in 32 bits, then deltas. A byte below 254 adds itself plus
// 1, 254 adds the next 16 bits plus 255, and 255 adds the next 32 bits as they are. A first id of
// 100 followed by the bytes 4, 254, 1, 0 gives 100, 105 and 361.
bool MsManifestDecode(const uint8_t* data, uint32_t size, std::vector<uint32_t>* ids) {
    ids->clear();
    if (size == 0) return true;
    if (size < 6) return false;
    const uint32_t count = data[0] | uint32_t(data[1]) << 8;
    // The count serves just to reserve space, bounded by the size so that a large count in a short
    // buffer cannot ask for much memory. The end of the data decides how many ids there are.
    ids->reserve(std::min<uint32_t>(count, size));
    uint32_t id = 0;
    std::memcpy(&id, data + 2, 4);
    ids->push_back(id);
    for (uint32_t at = 6; at < size;) {
        const uint8_t b = data[at++];
        if (b < 254) {
            id += b + 1u;
        } else if (b == 254) {
            // A delta cut short returns false but leaves the ids already decoded in the vector,
            // which OnStart goes on to use.
            if (at + 2 > size) return false;
            id += (data[at] | uint32_t(data[at + 1]) << 8) + 255u;
            at += 2;
        } else {
            if (at + 4 > size) return false;
            uint32_t delta = 0;
            std::memcpy(&delta, data + at, 4);
            id += delta;
            at += 4;
        }
        ids->push_back(id);
    }
    return true;
}

std::vector<uint8_t> MsManifestCacheEncode(const MsManifestCache& cache) {
    HRiff file = RiffCreate(kCacheType);
    TArray<uint8_t>* chunk = RiffBeginChunk(file, 0);
    // Numbers are written low byte first, the order in which the decode's memcpy reads them on a
    // little-endian machine.
    for (int b = 0; b < 8; ++b) chunk->Add(uint8_t(cache.stamp >> (8 * b)));
    for (int b = 0; b < 4; ++b) chunk->Add(uint8_t(MsManifestMapCount >> (8 * b)));
    RiffEndChunk(file, 0);
    chunk = RiffBeginChunk(file, 1);
    for (uint8_t byte : cache.current) chunk->Add(byte);
    RiffEndChunk(file, 1);
    chunk = RiffBeginChunk(file, 2);
    for (uint32_t v : cache.versions)
        for (int b = 0; b < 4; ++b) chunk->Add(uint8_t(v >> (8 * b)));
    RiffEndChunk(file, 2);
    TArray<uint8_t> out(256);
    RiffWrite(file, &out);
    HandleClose(file);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Count());
}

void MsManifestCacheDecode(const uint8_t* data, uint32_t size, uint64_t now, MsManifestCache* cache) {
    // Set before the checks, so a refused file also counts as loaded and the reset record stands
    // in for it.
    cache->loaded = true;
    bool valid = data && RiffGetType(size, data) == kCacheType;
    HRiff file = valid ? RiffOpen(RiffModeBorrow, size, data) : HRiff{};
    const uint8_t* chunks[3] = {};
    uint32_t sizes[3] = {};
    for (uint32_t id = 0; valid && id < 3; ++id)
        chunks[id] = static_cast<const uint8_t*>(RiffLockChunk(file, id, &sizes[id]));
    uint32_t mapCount = 0;
    if (valid && chunks[0] && sizes[0] == kChunk0) std::memcpy(&mapCount, chunks[0] + 8, 4);
    // The chunk sizes and the stored map count must match this build's table exactly; a file
    // written for another number of maps is discarded whole, because its bits and versions cannot
    // be copied into these arrays.
    valid = valid && sizes[0] == kChunk0 && mapCount == MsManifestMapCount && sizes[1] == kChunk1 &&
            sizes[2] == kChunk2;
    if (valid) {
        uint64_t stamp = 0;
        std::memcpy(&stamp, chunks[0], 8);
        std::memcpy(cache->versions, chunks[2], kChunk2);
        // The order matters: a stamp later than now would wrap the unsigned difference. Such a
        // stamp is handled like one that is too old.
        if (stamp <= now && now - stamp <= MsManifestCacheMaxAge) {
            cache->stamp = stamp;
            std::memcpy(cache->current, chunks[1], kChunk1);
            cache->dirty = false;
        } else {
            // Expiry clears the bits but keeps the versions, so a 413 entry naming the same
            // version can mark the map current again without a download.
            std::fill(std::begin(cache->current), std::end(cache->current), uint8_t{0});
            cache->stamp = now;
            cache->dirty = true;
        }
    } else {
        CacheReset(cache);
    }
    for (uint32_t id = 0; id < 3; ++id)
        if (chunks[id]) RiffUnlockChunk(file, id);
    if (file) HandleClose(file);
}

void MsCliSetDownloadOps(const MsCliDownloadOps* ops) {
    // Starting from the defaults means a null member falls back to the real download call, and a
    // null table restores all of them.
    g_dn = kDownloads;
    if (!ops) return;
    if (ops->requestFiles) g_dn.requestFiles = ops->requestFiles;
    if (ops->whenIdle) g_dn.whenIdle = ops->whenIdle;
    if (ops->cancelWhenIdle) g_dn.cancelWhenIdle = ops->cancelWhenIdle;
    if (ops->releaseRequests) g_dn.releaseRequests = ops->releaseRequests;
    if (ops->backgroundRefused) g_dn.backgroundRefused = ops->backgroundRefused;
}

void MsManifestInstallRoutes() { CatGameRoutesInstall(kRoutes, uint32_t(std::size(kRoutes))); }

void MsCliStopManifests() {
    MsManifestState& m = M();
    if (m.phase != MsManifestPhaseNone) StopPhase();
    CacheSave();
    // Forgotten, not loaded: the next use reads archive file 5 again, and nothing saves
    // an empty record over it.
    m.cache = MsManifestCache{};
}

void MsManifestClear(MsManifestState* m) {
    // The phase fields are not reset one by one, since the assignment at the end replaces the
    // whole state. The callback has to go, or it would run later against the cleared state.
    if (m->phase != MsManifestPhaseNone) {
        g_dn.cancelWhenIdle(&OnComplete);
        g_dn.releaseRequests();
    }
    // CacheSave writes the context's cache and not one reached through m, so m has to be the
    // context's own state. The save must come before the assignment that discards it.
    if (m->cache.loaded) CacheSave();
    *m = MsManifestState{};
}

void MsCliResumeManifests() {
    // Loaded first because NextManifest may copy the current bits straight into message 150.
    CacheLoad();
    NextManifest();
}

void MsCliSetInterfaceLanguage(uint32_t language) { SendLanguage(152, language); }
void MsCliSetSecondLanguage(uint32_t language) { SendLanguage(153, language); }

void MsCliSendCharacterName(const char16_t* name, const uint8_t value[8]) {
    struct {
        uint32_t msg;
        char16_t name[20];
        uint8_t value[8];
    } m{142, {}, {}};
    // At most 19 units are copied into a zeroed array of 20, so the name stays terminated. A null
    // name is sent as an empty one, while value must point at 8 readable bytes.
    for (uint32_t k = 0; name && k < 19 && name[k]; ++k) m.name[k] = name[k];
    std::memcpy(m.value, value, 8);
    MsCliSendRecord(&m, sizeof m);
}

uint32_t MsCliGetRunningManifestPhase() { return M().phase; }
// Does not load the file: before the first use, or after MsCliStopManifests, the caller sees a
// default record with loaded unset.
const MsManifestCache& MsCliGetManifestCache() { return M().cache; }
