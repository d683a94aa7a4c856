/*
 * Reads texture files into 2D texture data and lets repeated opens of a name share it.
 * GrTextureOpen finds the name in a table or makes an entry, which joins the streaming list and is
 * tried at once. GrTexStream tries waiting entries again in later frames within a byte limit,
 * while a forced load does not ask whether the content has arrived. GrTexFileLoad hands the result
 * to the data's Init, or lets GrTexFileFail put in the failure block. An entry points to its data
 * without a reference, and the data's destructor destroys the entry.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <unordered_map>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d_internal.h"
#include "platform/file/file.h"

// name is owned and freed by GrTexFileDestroy. streamLink may be used only while streaming is
// true. hash is kept so that GrTexFileForget can find the entry in the table.
struct GrTexFileEntry {
    char16_t* name = nullptr;
    uint32_t key = 0;
    uint32_t frame = 0;
    CGrTex2dData* data = nullptr;
    void* file = nullptr;
    uint32_t hash = 0;
    bool inTable = false;
    bool streaming = false;
    std::list<GrTexFileEntry*>::iterator streamLink;
};

namespace {

void* OsOpen(const char16_t* name) {
    uint32_t error = 0;
    return FileOpen(name, FileFlagRead, &error);
}
bool OsArrived(void* file) { return FileIsReady(static_cast<HFile>(file)); }
const void* OsReadAll(void* file, uint32_t* size) { return FileReadAll(static_cast<HFile>(file), size); }
void OsFreeBuffer(void* file, const void* data) { FileFreeBuffer(static_cast<HFile>(file), data); }
void OsClose(void* file) { HandleClose(static_cast<HFile>(file)); }

bool OsHasStream(uint32_t id, uint32_t stream) { return FileArchiveHasStream(nullptr, id, stream); }

constexpr GrTexFileOps kFileLayer = {&OsOpen, &OsArrived, &OsReadAll, &OsFreeBuffer, &OsClose, &OsHasStream};
const GrTexFileOps* g_ops = &kFileLayer;

std::unordered_multimap<uint32_t, GrTexFileEntry*> g_names;
std::list<GrTexFileEntry*> g_streaming;
uint32_t g_frame = 0;

constexpr uint8_t kFailureBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void StreamRemove(GrTexFileEntry* e) {
    if (!e->streaming) return;
    g_streaming.erase(e->streamLink);
    e->streaming = false;
}

void StreamAppend(GrTexFileEntry* e) {
    // Unlinked first, so an entry is listed once and one already waiting moves to the end.
    StreamRemove(e);
    e->streamLink = g_streaming.insert(g_streaming.end(), e);
    e->streaming = true;
}

void CloseFile(GrTexFileEntry* e) {
    if (e->file) g_ops->close(e->file);
    e->file = nullptr;
}

}  // namespace

void GrTexShownName(const char16_t* name, char16_t out[260]) {
    if (uint32_t id = FileNameToId(name)) {
        char text[16];
        // The width of 8 includes the prefix: id 0x1234 is shown as 0x001234.
        snprintf(text, sizeof text, "%#08x", id);
        uint32_t n = 0;
        for (; text[n]; ++n) out[n] = static_cast<char16_t>(text[n]);
        out[n] = 0;
        return;
    }
    uint32_t n = 0;
    for (; name[n] && n < 259; ++n) out[n] = name[n];
    out[n] = 0;
}

void GrTextureSetFileOps(const GrTexFileOps* ops) { g_ops = ops ? ops : &kFileLayer; }
const GrTexFileOps* GrTextureFileLayerOps() { return &kFileLayer; }
const GrTexFileOps* GrTextureFileOpsInUse() { return g_ops; }

const uint8_t* GrTexFailureBlock() { return kFailureBlock; }

void GrTexFileFail(CGrTex2dData* data, const char* message, const char16_t* name) {
    char16_t shown[260];
    GrTexShownName(name, shown);
    LogPrintfA(2, message, shown);
    // Cleared before Init, which runs the queue: waiting operations then leave the failure block
    // alone. ReloadIfDropped will not try the file again either.
    data->enabled = 0;
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt1, &size, 1, nullptr);
    memcpy(image[0], kFailureBlock, sizeof kFailureBlock);
    data->Init(image, ImgFormatDxt1, &size, 1, 1, true, nullptr);
}

// Returns false just when a path cannot be opened, which tells GrTextureOpen to destroy the entry.
// A broken file still returns true.
bool GrTexFileLoad(GrTexFileEntry* e, bool force, uint32_t* bytes) {
    if (!e->streaming) return true;
    if (!e->file) {
        e->file = g_ops->open(e->name);
        if (!e->file) {
            // An id that cannot be opened stays on the list for a later try; a path gets the
            // failure texture.
            if (FileNameToId(e->name)) return true;
            StreamRemove(e);
            GrTexFileFail(e->data, "Texture '%S' file not found", e->name);
            return false;
        }
        StreamAppend(e);
    }
    if (!force && !g_ops->arrived(e->file)) return true;
    uint32_t length = 0;
    const void* content = g_ops->readAll(e->file, &length);
    if (bytes) *bytes += length;
    ImgImage* image = nullptr;
    ImgFormat format = ImgFormatNone;
    ImgSize size{0, 0};
    uint32_t mips = 0;
    const uint32_t ok = content ? GrImageLoadMemory(length, content, &image, nullptr, &format, &size, &mips) : 0;
    if (content) g_ops->freeBuffer(e->file, content);
    // The entry is closed and unlinked before Init and not touched after it. Init runs queued ops,
    // which can release the data's last reference and so destroy this entry.
    CloseFile(e);
    StreamRemove(e);
    if (!ok || !image) {
        GrTexFileFail(e->data, "Texture '%S' format unrecognized", e->name);
        return true;
    }
    // The frame's streaming budget pays for the decoding, not only the file's bytes.
    if (bytes) *bytes += uint32_t(std::min<uint64_t>(ImgMemBytes(format, &size, mips, false), 1u << 30));
    // The image is not yet handed over here, so a refused size has to free it.
    if (const char* problem = GrTexSizeProblem(&size)) {
        MemFree(image);
        GrTexFileFail(e->data, problem, e->name);
        return true;
    }
    e->data->Init(image, format, &size, mips, 0, true, nullptr);
    return true;
}

void GrTexFileForget(GrTexFileEntry* e) {
    if (!e->inTable) return;
    auto range = g_names.equal_range(e->hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == e) {
            g_names.erase(it);
            break;
        }
    e->inTable = false;
}

void GrTexFileDestroy(GrTexFileEntry* e) {
    CloseFile(e);
    StreamRemove(e);
    GrTexFileForget(e);
    if (e->data && e->data->file == e) e->data->file = nullptr;
    MemFree(e->name);
    delete e;
}

bool GrTexFileHasOpenFile(const GrTexFileEntry* e) { return e->file != nullptr; }
bool GrTexFileStreaming(const GrTexFileEntry* e) { return e->streaming; }
void GrTexFileQueue(GrTexFileEntry* e) { StreamAppend(e); }

void GrTexStream() {
    ++g_frame;
    uint32_t bytes = 0;
    while (!g_streaming.empty()) {
        GrTexFileEntry* e = g_streaming.front();
        // A tried entry goes to the end with the current frame number, which also ends the loop
        // when it comes round again. Tried in frame 5, it is passed over up to frame 14 and due in
        // 15. The unsigned difference survives a wrap of g_frame.
        if (g_frame - e->frame < 10) break;
        e->frame = g_frame;
        StreamAppend(e);
        // A failure has already shown the failure texture and said why.
        GrTexFileLoad(e, false, &bytes);
        // Tested after the load, so one large file may exceed the limit, but the next one waits.
        if (bytes > 65535) break;
    }
}

HGrTexture GrTextureOpen(const char16_t* name, uint32_t flags) {
    ED_ASSERT_MSG(name, "GrTextureOpen: no name");
    ED_ASSERT_MSG(!(flags & GrTexFlagHandOver), "GrTextureOpen: flag 0x1");
    // A single-level texture and one with a chain hold different data, so they get separate
    // entries. The key is compared as well as hashed, since hashes can collide.
    const uint32_t key = (flags & GrTexFlagSingleLevel) ? 0 : 1;
    // Hashed with the letters folded, so that names differing in case meet in one
    // bucket and the case-blind comparison below can match them.
    const uint32_t hash = StrHashI(name, StrNoLimit) ^ key;
    GrTexFileEntry* entry = nullptr;
    auto range = g_names.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->key == key && StrCmpIN(it->second->name, name, StrNoLimit) == 0) {
            entry = it->second;
            break;
        }
    CGrTex2dData* data;
    bool fresh = false;
    if (entry) {
        data = entry->data;
        data->AddFlags(flags);
    } else {
        data = new CGrTex2dData(flags);
        entry = new GrTexFileEntry;
        entry->name = StrDup(name);
        entry->key = key;
        entry->frame = g_frame;
        entry->data = data;
        entry->hash = hash;
        entry->inTable = true;
        g_names.emplace(hash, entry);
        StreamAppend(entry);
        data->file = entry;
        fresh = true;
    }
    CGrTexture* texture;
    // Data that cannot be modified keeps one texture object, so a repeated open adds a reference
    // to it. Modifiable data gets a new object for each open.
    if (!(data->flags & GrTexFlagModifiable) && data->owner) {
        texture = data->owner;
        texture->AddRef();
    } else {
        texture = GrTextureWrap(data, !(flags & GrTexFlagModifiable));
    }
    HGrTexture handle = GrTextureHandle(texture);
    texture->Release();
    // When the path cannot be opened, the data keeps the failure block but loses its entry, so the
    // next open of this name tries the file again.
    if (fresh && !GrTexFileLoad(entry, false, nullptr)) GrTexFileDestroy(entry);
    return handle;
}
