// The preload table: entries by archive id in a table whose all-list is the use
// order (least recently used first), and the pending entries in request order.
#include "model/preload/mdlpreload.h"

#include <algorithm>
#include <vector>

#include "base/containers/hash.h"
#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdldata.h"
#include "model/load/mdlload.h"
#include "platform/file/file.h"

namespace {

constexpr uint32_t kKeep = 32;

struct PreloadEntry {
    uint32_t id = 0;
    Handle file = nullptr;  // stream 2 while pending
    HModel model = nullptr;
    THashLink<PreloadEntry> link;
    bool operator==(uint32_t key) const { return id == key; }
};

struct PreloadTable {
    PreloadTable() { table.HashSetup(&PreloadEntry::link, 8); }
    THash<PreloadEntry> table;
    std::vector<PreloadEntry*> pending;
    uint32_t count = 0;
};

PreloadTable& Table() {
    static PreloadTable* t = new PreloadTable;  // process-wide, like the loader's cache
    return *t;
}

// Whether the rebuilt stream's data has arrived: the open handle may keep showing the
// bytes it opened with, so the stream is opened afresh for the look.
bool StreamHasData(uint32_t id) {
    Handle file = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, FileFlagRead, nullptr);
    if (!file) return false;
    uint32_t size = 0;
    if (const void* data = FileReadAll(file, &size)) FileFreeBuffer(file, data);
    HandleClose(file);
    return size != 0;
}

void TryLoad(PreloadEntry* e) {
    if (e->model || !StreamHasData(e->id)) return;
    char16_t name[3];
    FileIdToName(e->id, name);
    const Vec3 origin{0, 0, 0};
    e->model = ModelCreate(name, &origin, 0);
    PreloadTable& t = Table();
    t.pending.erase(std::remove(t.pending.begin(), t.pending.end(), e), t.pending.end());
    HandleCloseSafe(e->file);
    e->file = nullptr;
}

void Remove(PreloadEntry* e) {
    PreloadTable& t = Table();
    HandleCloseSafe(e->file);
    HandleCloseSafe(e->model);
    --t.count;
    t.table.Remove(e);
    t.pending.erase(std::remove(t.pending.begin(), t.pending.end(), e), t.pending.end());
    delete e;
}

}  // namespace

bool ModelPreload(const char16_t* fileName) {
    const uint32_t id = FileNameToId(fileName);
    if (!id) return true;
    PreloadTable& t = Table();
    const uint32_t hash = HashUInt32(&id);
    if (PreloadEntry* e = t.table.Find(id, hash)) {
        TryLoad(e);
        t.table.Touch(e);
        return e->model != nullptr;
    }
    if (ModelDataIsCached(ModelDataGeom, fileName) ||
        !FileArchiveHasStream(nullptr, id, MDL_STREAM_BLOATED_MODEL))
        return true;
    auto* e = new PreloadEntry;
    e->id = id;
    ++t.count;
    e->file = FileOpenInArchive(nullptr, id, MDL_STREAM_BLOATED_MODEL, FileFlagRead, nullptr);
    t.table.Add(e, hash);
    t.pending.push_back(e);
    TryLoad(e);
    return e->model != nullptr;
}

void ModelPreloadUpkeep() {
    PreloadTable& t = Table();
    const std::vector<PreloadEntry*> pending = t.pending;
    for (PreloadEntry* e : pending) TryLoad(e);
    for (PreloadEntry* e = t.table.First(); e && t.count > kKeep;) {
        PreloadEntry* next = t.table.Next(e);
        if (e->model) Remove(e);  // a pending entry is never trimmed
        e = next;
    }
}

void ModelPreloadFlush() {
    PreloadTable& t = Table();
    while (PreloadEntry* e = t.table.First()) Remove(e);
}

uint32_t ModelPreloadCount() { return Table().count; }
uint32_t ModelPreloadPendingCount() { return uint32_t(Table().pending.size()); }

bool ModelPreloadHas(const char16_t* fileName) {
    const uint32_t id = FileNameToId(fileName);
    return id && Table().table.Find(id, HashUInt32(&id)) != nullptr;
}
