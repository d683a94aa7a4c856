/*
 * Collects the ids of the files a map's terrain depends on, for a map given as bytes or by its
 * archive id. The archive path reads a stream into memory and hands it to the byte path, which
 * takes one form's name list and turns each name into an id. Malformed or absent data ends the
 * search without reporting an error.
 */
#include "map/terrain/trnfiles.h"

#include <cstring>

#include "base/core/str.h"
#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "map/data/mapdata.h"
#include "map/data/mappath.h"
#include "map/data/maprecord.h"
#include "platform/file/file.h"

namespace {

bool ReadStream(uint32_t id, uint32_t stream, TArray<uint8_t>* out) {
    uint32_t error = 0;
    const HFile file = FileOpenInArchive(HArchive{}, id, stream, FileFlagRead, &error);
    if (!file) return false;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (data && size) std::memcpy(out->AddSpace(size), data, size);
    // Buffer and handle are released on both outcomes; an empty stream reports failure, so the
    // caller moves on to its next stream.
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    return data && size;
}

}  // namespace

void TrnFileIdsOfMap(uint32_t size, const void* data, TArray<uint32_t>* ids) {
    if (!data || size < RiffHeaderSize) return;
    const uint8_t type = RiffGetType(size, data);
    if (type != 1 && type != 3) return;
    const HRiff file = RiffOpen(RiffModeBorrow, size, data);
    if (!file) return;
    for (const uint32_t form : {MapFormBloated, MapFormStripped, MapFormRaw}) {
        const uint32_t chunkId = MapChunkId(MapCompTerrain, form, true);
        uint32_t chunkSize = 0;
        const void* chunk = RiffLockChunk(file, chunkId, &chunkSize);
        if (!chunk) continue;
        TArray<char16_t> names(256);
        const bool read = MapPathRead(chunkSize, chunk, &names);
        RiffUnlockChunk(file, chunkId);
        // The first form that has a list decides, even when that list cannot be read.
        if (!read || names.Empty()) break;
        const char16_t* cursor = names.Data();
        const char16_t* const end = cursor + names.Count();
        while (const char16_t* name = StrListNext(&cursor, end)) {
            const uint32_t id = FileNameToId(name);
            if (!id) continue;
            bool known = false;
            // The search covers ids the caller already had in the array, so several maps can share
            // one list without repeats.
            for (const uint32_t have : *ids) known = known || have == id;
            if (!known) ids->Add(id);
        }
        break;
    }
    HandleClose(file);
}

void TrnFileIdsOfArchivedMap(uint32_t mapFileId, TArray<uint32_t>* ids) {
    TArray<uint8_t> bytes;
    if (!ReadStream(mapFileId, 1, &bytes)) {
        bytes.Truncate(0);
        if (!ReadStream(mapFileId, 0, &bytes)) return;
    }
    TrnFileIdsOfMap(bytes.Count(), bytes.Data(), ids);
}
