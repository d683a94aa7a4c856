/*
 * Builds map records from a chunk file or from defaults, and takes them apart again. Both builders
 * walk the component list that the registry gives for the kind and let the row of each component
 * fill its part of one record, with the progress split evenly between the entries. An import stops
 * at the first bad or missing chunk, destroys what the earlier entries made and returns null.
 */
#include "map/data/mapdata.h"

#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "map/data/mapdata_internal.h"
#include "map/data/mappath.h"
#include "map/data/mapregistry.h"
#include "map/params/mapparams.h"
#include "map/progress/msprogress.h"

uint32_t MapChunkId(uint32_t component, uint32_t form, bool deps) {
    // The three parts must not share bits: the component stays below bit 24 and the form fills the
    // top four. Component 12 in form 2 with the dependency bit gives 0x2100000C.
    ED_ASSERT(component < MapChunkDepsBit && form < 16);
    return component | form << 28 | (deps ? MapChunkDepsBit : 0);
}

void MapNameForLog(const char16_t* name, char16_t* out, uint32_t size) {
    if (!name) name = u"";
    const uint32_t id = FileNameToId(name);
    if (id) StrPrintf(out, size, u"%#08x", id);
    else StrCopy(out, name, size);
}

void MapLogChunkError(const char16_t* mapName, const char* problem, uint32_t component, uint32_t form, bool deps) {
    char16_t shown[300];
    MapNameForLog(mapName, shown, 300);
    LogPrintf(2, u"Map '%s' %S chunk '%s %s %S'", shown, problem, MapComponentName(component), MapFormName(form),
              deps ? "Dependencies" : "Data");
}

bool MapHeaderRead(uint32_t size, const void* data) {
    if (size < 8 || !data) return false;
    uint32_t words[2];
    std::memcpy(words, data, 8);
    // A wrong magic fails without a message; only a wrong version is logged. Bytes after the first
    // eight are ignored.
    if (words[0] != MapHeaderMagic) return false;
    if (words[1] != MapHeaderVersion) {
        LogPrintfA(2, "Map incorrect header version (found %u, expected %u)", words[1], MapHeaderVersion);
        return false;
    }
    return true;
}

void MapHeaderWrite(TArray<uint8_t>* out) {
    ED_ASSERT(out);
    const uint32_t words[2] = {MapHeaderMagic, MapHeaderVersion};
    std::memcpy(out->AddSpace(8), words, 8);
}

Map* MapRecordNew(uint32_t kind) {
    void* block = MEM_ALLOC(sizeof(Map), 0);
    std::memset(block, 0, sizeof(Map));
    Map* map = new (block) Map{};
    map->kind = kind;
    map->mapFlags = ~0u;
    return map;
}

// The destructor is run by hand because placement new built the record in a raw block. The
// component pointers are untyped and not followed, so DestroyBefore must run first.
void MapRecordFree(Map* map) {
    map->~Map();
    MemFree(map);
}

bool MapCheckRiffType(const char16_t* name, uint32_t size, const void* data) {
    const uint8_t type = RiffGetType(size, data);
    if (type == 1 || type == 3) return true;
    char16_t shown[300];
    MapNameForLog(name, shown, 300);
    LogPrintf(2, u"Map '%s' is not a valid riff type", shown);
    return false;
}

MsProgress* MapProgressOr(MsProgress* given, MsProgress* scratch) {
    if (given) return given;
    MsProgressInit(scratch, nullptr, 0);
    return scratch;
}

bool MapReadDeps(HRiff file, uint32_t component, uint32_t form, TArray<char16_t>* deps) {
    uint32_t size = 0;
    const uint32_t id = MapChunkId(component, form, true);
    const void* bytes = RiffLockChunk(file, id, &size);
    // An absent chunk is no error: the list stays as it was.
    if (!bytes) return true;
    const bool ok = MapPathRead(size, bytes, deps);
    RiffUnlockChunk(file, id);
    return ok;
}

namespace {

// Destroys the components of the entries before `failed`, last first.
void DestroyBefore(Map* map, const MapKindInfo& kind, uint32_t failed) {
    // The failed entry itself is left out, so an import that returns false must already have
    // released what it made, as LightImport does.
    for (uint32_t i = failed; i-- > 0;) {
        const MapComponentRow& row = MapRegistryRow(kind.entries[i].component);
        if (row.destroy) row.destroy(kind.form, map);
    }
}

}  // namespace

Map* MapDataImport(uint32_t kind, const char16_t* name, uint32_t size, const void* data, MsProgress* progress) {
    ED_ASSERT(kind < MapKindCount && name && size && data);
    if (!MapCheckRiffType(name, size, data)) return nullptr;
    const HRiff file = RiffOpen(RiffModeBorrow, size, data);
    ED_ASSERT(file);
    MsProgress scratch;
    progress = MapProgressOr(progress, &scratch);
    TArray<char16_t> deps(4096);
    Map* map = MapRecordNew(kind);
    const MapKindInfo& info = MapKindGet(kind);
    const float share = 1.0f / float(info.count);
    uint32_t failed = info.count;
    const char* problem = nullptr;
    bool depsFailed = false;
    for (uint32_t i = 0; i < info.count && !problem; ++i) {
        const uint32_t component = info.entries[i].component;
        ED_ASSERT(component < MapComponentCount);
        const MapComponentRow& row = MapRegistryRow(component);
        // Kinds 1 and 3 list components 1 and 13, whose built-in rows have no import, so rows for
        // them must be installed before such a file is read.
        ED_ASSERT_MSG(row.import, "MapDataImport: component without an import routine");
        MsProgressPushShare(progress, share);
        deps.Truncate(0);
        if (!MapReadDeps(file, component, info.form, &deps)) {
            problem = "corrupt", depsFailed = true;
        } else {
            // Each name already ends in a zero; one more makes the empty name that closes the
            // list.
            if (deps.Count()) deps.Add(0);
            uint32_t chunkSize = 0;
            const uint32_t id = MapChunkId(component, info.form, false);
            const void* chunk = RiffLockChunk(file, id, &chunkSize);
            // Dependencies alone are enough to call the import, so it must cope with a null chunk.
            if (chunk || deps.Count()) {
                if (!row.import(info.form, name, kind, chunkSize, chunk, deps.Count() ? deps.Data() : nullptr,
                                progress, map))
                    problem = "corrupt";
            } else if (row.create) {
                // The size is known by now because every kind lists the parameters second, right
                // after the header.
                const Vec2 s = MapSize(*map);
                row.create(s.x, s.y, kind, info.form, progress, map);
            } else {
                // With no chunk, no list and no create routine the file is refused; the built-in
                // header row is such a case.
                problem = "missing";
            }
            if (chunk) RiffUnlockChunk(file, id);
        }
        if (problem) {
            failed = i;
            MapLogChunkError(name, problem, component, info.form, depsFailed);
            progress->ranges.Pop();
        } else {
            MsProgressPop(progress);
        }
    }
    HandleClose(file);
    if (failed < info.count) {
        DestroyBefore(map, info, failed);
        MapRecordFree(map);
        return nullptr;
    }
    MapParamsApplyLightMode(&map->params);
    return map;
}

Map* MapDataCreateDefault(uint32_t kind, float width, float height, MsProgress* progress) {
    ED_ASSERT(kind < MapKindCount);
    MsProgress scratch;
    progress = MapProgressOr(progress, &scratch);
    Map* map = MapRecordNew(kind);
    const MapKindInfo& info = MapKindGet(kind);
    const float share = 1.0f / float(info.count);
    for (uint32_t i = 0; i < info.count; ++i) {
        const uint32_t component = info.entries[i].component;
        ED_ASSERT(component < MapComponentCount);
        MsProgressPushShare(progress, share);
        const MapComponentRow& row = MapRegistryRow(component);
        // A row without a create still uses up its share, so the progress adds up to the whole.
        if (row.create) row.create(width, height, kind, info.form, progress, map);
        MsProgressPop(progress);
    }
    return map;
}

void MapDataDestroy(Map* map) {
    ED_ASSERT(map);
    MapParamsResetLightMode();
    const MapKindInfo& info = MapKindGet(map->kind);
    // The rows are looked up now, not when the map was made, so a row replaced in between gets a
    // component it did not build.
    DestroyBefore(map, info, info.count);
    MapRecordFree(map);
}
