/*
 * Turns named material files into material data. A name table lets requests for one name share one
 * entry, and a new entry waits on the pending list until its read has ended. Reads go through
 * GrMaterialLoadFile: the first read and the frame poll try it unforced, while a material that
 * needs its data now forces it. Leaving the pending list means that reading is over, not that it
 * succeeded, so rejected content leaves the data unfilled. Entry and data point at each other
 * until the entry is destroyed.
 */
#include "graphics/material/grmatfile.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/material/grmatdata.h"
#include "graphics/texture/grtex2d.h"

struct GrMaterialFile {
    std::u16string name;
    void* file = nullptr;  // open while a read is pending
    GrMaterialData* data = nullptr;
    bool pending = false;
    // Meaningful only while pending is true; it lets LeavePending erase the entry without
    // searching the list.
    std::list<GrMaterialFile*>::iterator pendingLink;
};

namespace {

const GrTexFileOps* g_ops = nullptr;
std::unordered_map<std::u16string, GrMaterialFile*> g_names;
std::list<GrMaterialFile*> g_pending;

const GrTexFileOps* Ops() { return g_ops != nullptr ? g_ops : GrTextureFileLayerOps(); }

void LeavePending(GrMaterialFile* e) {
    if (!e->pending) return;
    g_pending.erase(e->pendingLink);
    e->pending = false;
}

void JoinPendingAtEnd(GrMaterialFile* e) {
    LeavePending(e);
    e->pendingLink = g_pending.insert(g_pending.end(), e);
    e->pending = true;
}

void CloseFile(GrMaterialFile* e) {
    if (e->file != nullptr) Ops()->close(e->file);
    e->file = nullptr;
}

void Forget(GrMaterialFile* e) {
    auto it = g_names.find(e->name);
    if (it != g_names.end() && it->second == e) g_names.erase(it);
}

void LoadFailed(const GrMaterialFile* e, const char* why) {
    const std::u16string shown = GrMaterialFileShownName(e);
    LogPrintfA(2, "Failed to load material from '%S': %s", shown.c_str(), why);
}

}  // namespace

void GrMaterialSetFileOps(const GrTexFileOps* ops) { g_ops = ops; }

std::u16string GrMaterialFileShownName(const GrMaterialFile* e) {
    if (const uint32_t id = FileNameToId(e->name.c_str())) {
        char text[16];
        // The width of 8 counts the prefix, so id 0x1234 is shown as 0x001234.
        std::snprintf(text, sizeof text, "%#08x", id);
        return std::u16string(text, text + std::char_traits<char>::length(text));
    }
    return e->name;
}

GrMaterialData* GrMaterialFileData(const char16_t* name, bool* fresh) {
    auto it = g_names.find(name);
    if (it != g_names.end()) {
        *fresh = false;
        return it->second->data;
    }
    auto* e = new GrMaterialFile();
    e->name = name;
    e->data = new GrMaterialData();
    e->data->file = e;
    g_names.emplace(e->name, e);
    // The entry has to be pending before its first read, because GrMaterialLoadFile takes an entry
    // that is not pending as done and returns at once.
    JoinPendingAtEnd(e);
    *fresh = true;
    return e->data;
}

void GrMaterialFileFirstRead(GrMaterialData* data) {
    GrMaterialFile* e = data->file;
    if (e == nullptr || GrMaterialLoadFile(e, false)) return;
    // The data outlives the entry here. With this link null, later forced reads do nothing instead
    // of reaching a deleted entry.
    data->file = nullptr;
    GrMaterialFileDestroy(e);
}

bool GrMaterialLoadFile(GrMaterialFile* e, bool force) {
    if (!e->pending) return true;
    if (e->file == nullptr) {
        e->file = Ops()->open(e->name.c_str());
        if (e->file == nullptr) {
            LeavePending(e);
            // An archive id that cannot be opened keeps its entry with unfilled data; no longer
            // pending, it is not tried again.
            if (FileNameToId(e->name.c_str()) != 0) return true;
            LogPrintfA(2, "Material '%S' file not found", e->name.c_str());
            return false;
        }
        JoinPendingAtEnd(e);
    }
    // Not arrived is no failure: the file stays open and the entry pending, so a later poll or a
    // forced read carries on from here.
    if (!force && !Ops()->arrived(e->file)) return true;
    uint32_t size = 0;
    const void* content = Ops()->readAll(e->file, &size);
    const auto* bytes = static_cast<const uint8_t*>(content);
    uint32_t word[2] = {0, 0};
    // With fewer than 8 bytes both words stay 0 and the size test below reports the file before
    // they are looked at.
    if (content != nullptr && size >= 8) std::memcpy(word, bytes, 8);
    if (content == nullptr || size < 8) LoadFailed(e, "No or insufficient data");
    else if (word[0] != GrMatDataSignature) LoadFailed(e, "Incorrect signature");
    else if (word[1] != GrMatDataVersion) LoadFailed(e, "Incorrect version");
    else e->data->SetBytes(content, size, "GrMaterialLoadFile");
    if (content != nullptr) Ops()->freeBuffer(e->file, content);
    CloseFile(e);
    LeavePending(e);
    return true;
}

void GrMaterialFileEnsureRead(GrMaterialData* data) {
    if (data->file != nullptr) GrMaterialLoadFile(data->file, true);
}

void GrMaterialPollFiles() {
    // The reader moves entries to the end of the list: go over the entries as they were.
    std::vector<GrMaterialFile*> now(g_pending.begin(), g_pending.end());
    for (GrMaterialFile* e : now) GrMaterialLoadFile(e, false);
}

uint32_t GrMaterialFilePendingCount() { return static_cast<uint32_t>(g_pending.size()); }

void GrMaterialFileDestroy(GrMaterialFile* e) {
    CloseFile(e);
    // The pending list holds bare pointers, so the entry must be out of it before the delete
    // below.
    LeavePending(e);
    Forget(e);
    if (e->data != nullptr && e->data->file == e) e->data->file = nullptr;
    delete e;
}
