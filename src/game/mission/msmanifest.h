// Content manifests: the archive files a mission needs, sent by the server as id
// lists in four phases of different priority, fetched through the download front
// end, and the per-map cache of manifest versions (archive file 5) that tells the
// server which maps' manifests the archive already holds. Game thread only; the
// state is the mission context's.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t MsManifestCacheFileId = 5;
constexpr uint32_t MsManifestMapCount = 877;
constexpr uint32_t MsManifestBitBytes = 112;
constexpr uint32_t MsManifestPhaseNone = 4;
constexpr uint32_t MsManifestBufferNone = 2;
constexpr uint64_t MsManifestCacheMaxAge = 864000000000ull;  // 24 hours in 100-ns units
constexpr uint32_t MsManifestBufferLimit = 0x40000;          // ours: bytes one buffer may gather

struct MsManifestPhase {
    uint32_t flags;     // DnRequestFiles flags
    uint32_t priority;
    bool callback;      // completion callback registered
    bool final;         // DnWhenIdle's final flag
};
const MsManifestPhase& MsManifestPhaseOf(uint32_t phase);  // 0..3

// Decodes a manifest buffer: count (ignored beyond sizing), first id, deltas to the
// end. False (with what was read so far) for a buffer of one byte or a delta that
// runs past the end.
bool MsManifestDecode(const uint8_t* data, uint32_t size, std::vector<uint32_t>* ids);

// The cache record.
struct MsManifestCache {
    uint32_t versions[MsManifestMapCount];
    uint64_t stamp;  // file time
    uint8_t current[MsManifestBitBytes];
    bool dirty;
    bool loaded;
};
// The cache file's bytes (chunk file of type 4: chunks 0, 1, 2 of 12, 112, 3508 bytes).
std::vector<uint8_t> MsManifestCacheEncode(const MsManifestCache& cache);
// Takes a cache file's bytes (null: missing) at file time `now` by the 24-hour rule.
void MsManifestCacheDecode(const uint8_t* data, uint32_t size, uint64_t now, MsManifestCache* cache);

// The download front end as the manifests use it; tests install doubles.
struct MsCliDownloadOps {
    void (*requestFiles)(uint32_t count, const uint32_t* ids, uint32_t flags);
    void (*whenIdle)(void (*callback)(), bool final);
    void (*cancelWhenIdle)(void (*callback)());
    void (*releaseRequests)();
    bool (*backgroundRefused)();
};
// Null members keep the front end's own calls; null restores them all.
void MsCliSetDownloadOps(const MsCliDownloadOps* ops);

void MsCliStopManifests();
void MsCliResumeManifests();
void MsCliSetInterfaceLanguage(uint32_t language);
void MsCliSetSecondLanguage(uint32_t language);
void MsCliSendCharacterName(const char16_t* name, const uint8_t value[8]);
uint32_t MsCliGetRunningManifestPhase();
const MsManifestCache& MsCliGetManifestCache();
