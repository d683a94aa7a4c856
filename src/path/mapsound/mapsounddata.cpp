// The map sound chunk's reader: always the Stripped framing (a tag byte alone),
// whatever the map's form, since the chunk is copied unchanged between forms.
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "map/chunk/mschunk.h"
#include "path/mapsound/mapsound.h"

namespace {

constexpr uint32_t kMsdRecordBytes = 24;

bool MsdFail(const char* what) {
    LogPrintfA(2, "MapSoundImport: %s", what);
    return false;
}

// An index into the dependency names: 0xFFFF is none; a name that is no archive
// file-id name is left out (logged). False for an index past the list.
bool MsdResolve(const std::vector<const char16_t*>& names, uint16_t index, const char16_t** out) {
    *out = nullptr;
    if (index == kMapSoundNoName) return true;
    if (index >= names.size()) return MsdFail("sound name index past the dependency list");
    if (!FileNameToId(names[index])) {
        LogPrintfA(2, "MapSoundImport: sound name %u is not an archive file name; left out", unsigned(index));
        return true;
    }
    *out = MapSoundNameAcquire(names[index]);
    return true;
}

bool MsdRead(MapSoundComponent* sound, MsCursor& c, const std::vector<const char16_t*>& names) {
    if (!c.Has(8)) return MsdFail("short header");
    if (MsReadU32(c) != kMapSoundMagic) return MsdFail("wrong magic");
    if (MsReadU32(c) != kMapSoundVersion) return MsdFail("wrong version");
    if (!MsChunkReadTag(MapFormStripped, c, 0) || !c.Has(4)) return MsdFail("missing global names");
    const uint16_t a = MsReadU16(c), b = MsReadU16(c);
    if (!MsdResolve(names, a, &sound->globalA) || !MsdResolve(names, b, &sound->globalB)) return false;
    if (!MsChunkReadTag(MapFormStripped, c, 1) || !c.Has(2)) return MsdFail("missing sources");
    const uint32_t count = MsReadU16(c);
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(kMsdRecordBytes)) return MsdFail("short source record");
        const uint16_t ia = MsReadU16(c), ib = MsReadU16(c);
        const int32_t x = int32_t(MsReadU32(c)), y = int32_t(MsReadU32(c));
        const uint32_t inner = MsReadU32(c), outer = MsReadU32(c), middle = MsReadU32(c);
        if (inner == 0 || inner > middle || middle > outer) continue;
        MapSoundSource s{nullptr, nullptr, float(x), float(y), float(inner) * float(inner),
                         float(middle) * float(middle), float(outer) * float(outer)};
        const bool ok = MsdResolve(names, ia, &s.nameA) && MsdResolve(names, ib, &s.nameB);
        // Appended either way, so a failure releases what this record acquired.
        sound->sources.Add(s);
        if (!ok) return false;
    }
    if (!MsChunkReadTag(MapFormStripped, c, 255)) return MsdFail("missing end tag");
    return true;
}

}  // namespace

MapSoundComponent* MapSoundImport(uint32_t size, const void* data, const char16_t* deps) {
    std::vector<const char16_t*> names;
    for (const char16_t* p = deps; p && *p; p += std::char_traits<char16_t>::length(p) + 1) names.push_back(p);
    MapSoundComponent* sound = MapSoundCreate();
    MsCursor c = MsCursorOver(data, data ? size : 0);
    if (MsdRead(sound, c, names)) return sound;
    MapSoundDestroy(sound);
    return nullptr;
}
