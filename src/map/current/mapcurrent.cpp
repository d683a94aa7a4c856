/*
 * Loads maps by name and keeps one of them current in a property slot. Loading tries cached bytes,
 * then the default map's name, then the archive, then a plain file. In the archive stream 1 holds
 * the bloated form; if it fails, stream 0 is bloated into it and stream 1 is read again. MapLoad
 * installs the result with MapSetCurrent, which destroys the map it replaces, so pointers into the
 * old map end there. The id and rect accessors need a current map.
 */
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "map/current/map.h"
#include "map/current/map_internal.h"
#include "map/data/mapdata.h"
#include "map/host/mapengine.h"
#include "map/vis/mapvis.h"
#include "platform/event/evt.h"
#include "platform/file/file.h"

namespace {

constexpr float kDefaultSize = 6144.0f;
constexpr char16_t kDefaultName[] = u"(null)";

// Playing back recorded events stays quiet; outside any event context (tools) it is not.
bool Playback() {
    const PropSet* set = ExeGetThreadProps();
    return set && set != PropSetNone && set->slots[PropSlotEvtContext] && EvtIsPlayback();
}

// The whole file, or false; the bytes are copied out so the handle can go at once.
bool ReadWhole(HFile file, TArray<uint8_t>* out) {
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (!data) return false;
    // The bytes are appended, so a caller that reuses an array empties it first. An empty file
    // still counts as read; ImportBytes then turns it into null.
    if (size) std::memcpy(out->AddSpace(size), data, size);
    FileFreeBuffer(file, data);
    return true;
}

bool ReadArchiveStream(uint32_t id, uint32_t stream, TArray<uint8_t>* out) {
    uint32_t error = 0;
    const HFile file = FileOpenInArchive(HArchive{}, id, stream, FileFlagRead, &error);
    if (!file) return false;
    const bool ok = ReadWhole(file, out);
    HandleClose(file);
    return ok;
}

Map* ImportBytes(const TArray<uint8_t>& bytes, const char16_t* name, uint32_t kind, TArray<uint8_t>* cache,
                 MsProgress* progress) {
    if (bytes.Empty()) return nullptr;
    // The cache is filled before the import, so it keeps the bytes even when the import fails, and
    // a later MapLoadFile with it opens no file.
    if (cache) {
        cache->Truncate(0);
        std::memcpy(cache->AddSpace(bytes.Count()), bytes.Data(), bytes.Count());
    }
    return MapDataImport(kind, name, bytes.Count(), bytes.Data(), progress);
}

}  // namespace

void MapSetCurrent(Map* map) {
    // The old map is destroyed while it is still in the slot, so the new one must be a different
    // object. Null leaves no map current.
    if (Map* old = MapGetCurrent()) MapDataDestroy(old);
    PropSetValue(PropSlotMap, map);
}

Map* MapGetCurrent() { return static_cast<Map*>(PropGet(PropSlotMap)); }

bool MapOpen(const char16_t* name, MsProgressCallback callback, uint32_t userData) {
    ED_ASSERT(name);
    if (!name) return false;
    MapVisReset();
    MsProgress progress;
    MsProgressInit(&progress, callback, userData);
    return MapLoad(name, 0, true, &progress);
}

Map* MapLoadFile(const char16_t* name, uint32_t kind, TArray<uint8_t>* cache, MsProgress* progress) {
    ED_ASSERT(name);
    Map* map = nullptr;
    char16_t shown[300];
    MapNameForLog(name, shown, 300);
    // Bytes already cached win over the name: neither the archive nor a file is opened.
    if (cache && cache->Count()) {
        map = MapDataImport(kind, name, cache->Count(), cache->Data(), progress);
    } else if (StrCmpN(name, kDefaultName, 7) == 0) {
        // Seven characters cover the six of the default name and its terminator, so a longer name
        // with the same start does not match.
        map = MapDataCreateDefault(kind, kDefaultSize, kDefaultSize, progress);
        ED_ASSERT(map);
        return map;
    } else if (const uint32_t id = FileNameToId(name)) {
        TArray<uint8_t> bytes;
        if (ReadArchiveStream(id, 1, &bytes)) map = ImportBytes(bytes, name, kind, cache, progress);
        // A stream 1 that is absent, empty or refused by the import ends up here.
        if (!map) {
            LogPrintf(1, u"Map file '%s' failed to load.  Attempting to re-bloat.", shown);
            TArray<uint8_t> source;
            MsProgress fresh;
            // The rebuild reports to a progress of its own without a callback, so the caller's
            // progress does not move for it.
            MsProgressInit(&fresh, nullptr, 0);
            TArray<uint8_t> scratch(256);
            // An empty stream 0 stops here because MapDataBloat asserts a size above zero. The
            // write must succeed too, since the map is read back from stream 1.
            if (ReadArchiveStream(id, 0, &source) && source.Count() &&
                MapBloatAndStore(id, kind, source.Count(), source.Data(), &scratch, &fresh)) {
                // The read appends, so what the failed attempt left must go or it would stand
                // before the new stream's bytes.
                bytes.Truncate(0);
                if (ReadArchiveStream(id, 1, &bytes)) map = ImportBytes(bytes, name, kind, cache, progress);
            }
        }
    } else {
        uint32_t error = 0;
        const HFile file = FileOpen(name, FileFlagRead, &error);
        if (file) {
            TArray<uint8_t> bytes;
            if (ReadWhole(file, &bytes)) map = ImportBytes(bytes, name, kind, cache, progress);
            HandleClose(file);
        }
    }
    if (!map && !Playback()) LogPrintf(2, u"Map '%s' failed to load", shown);
    return map;
}

bool MapLoad(const char16_t* name, uint32_t kind, bool defaultAllowed, MsProgress* progress) {
    Map* map = MapLoadFile(name, kind, nullptr, progress);
    if (!map && defaultAllowed) {
        if (!Playback()) LogPrintfA(2, "Creating default map");
        if (progress) {
            // The failed load may have moved the progress on; it returns to the start of its top
            // range, over which the default map then reports.
            progress->current = MsProgressTop(progress).start;
            MsProgressNotify(progress);
        }
        map = MapDataCreateDefault(kind, kDefaultSize, kDefaultSize, progress);
    }
    if (!map) return false;
    MapSetCurrent(map);
    return true;
}

bool MapBloatAndStore(uint32_t fileId, uint32_t kind, uint32_t size, const void* data, TArray<uint8_t>* out,
                      MsProgress* progress) {
    ED_ASSERT(out);
    out->Truncate(0);
    char16_t name[3];
    FileIdToName(fileId, name);
    if (!MapDataBloat(name, size, data, kind, MapFormBloated, progress, out)) return false;
    uint32_t error = 0;
    const HFile file = FileOpenInArchive(HArchive{}, fileId, 1, FileFlagWrite | FileFlagWaitWrite, &error);
    bool written = false;
    if (file) {
        // A failed write returns false, yet out keeps the complete bloated bytes.
        written = FileWrite(file, out->Data(), out->Count());
        HandleClose(file);
    }
    if (!written && !Playback()) {
        char16_t shown[300];
        MapNameForLog(name, shown, 300);
        LogPrintf(2, u"Map '%s' could not be opened for writing", shown);
    }
    return written;
}

bool MapBloatToArchive(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* out,
                       MsProgressCallback callback, uint32_t userData) {
    MsProgress progress;
    MsProgressInit(&progress, callback, userData);
    // MapBloatAndStore needs an output array, so a local one serves callers that pass null.
    TArray<uint8_t> scratch(256);
    return MapBloatAndStore(fileId, 0, size, data, out ? out : &scratch, &progress);
}

void MapUnload() {
    // Visibility debugging and sound are ended while the map is still current; the last call
    // destroys it.
    MapVisReleaseDebug();
    MapSound().stopAll(500);
    MapSetCurrent(nullptr);
}

bool MapIsLoaded() { return MapGetCurrent() != nullptr; }

Map* MapCurrentChecked() {
    Map* map = MapGetCurrent();
    ED_ASSERT_MSG(map, "Map: no current map");
    return map;
}

uint32_t MapGetId() { return MapCurrentChecked()->id; }
void MapSetId(uint32_t id) { MapCurrentChecked()->id = id; }
MapRect MapGetRect() { return MapCurrentChecked()->params.rect; }
