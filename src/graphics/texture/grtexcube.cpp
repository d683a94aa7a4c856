/*
 * Builds cube textures from six face images and shares those opened by name through a cache.
 * Opening a name finds its record in g_cache, or makes one, queues it in g_pending and takes a
 * first LoadStep; GrTextureCubePump takes the later steps. Direct creation, finished loads and
 * failures meet in SetContent, which settles the level count, fills the faces and accepts content
 * a single time. The data owns its file record, while cache, queue and record point back without a
 * reference, so destroying the data also withdraws the name.
 */
#include "graphics/texture/grtexcube.h"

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
#include "base/time/prop.h"
#include "graphics/diag/grlog.h"
#include "graphics/id/gridsets.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d_internal.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/mip/imgmip.h"

namespace {

struct CubeFile;
uint32_t g_live = 0;

class CGrTexCubeData final : public CIGrTextureData {
public:
    explicit CGrTexCubeData(uint32_t f) {
        f &= ~GrTexFlagHandOver;
        // Order matters here: a cursor or render target becomes single-level first, so the next
        // line gives it GrTexFlagBackEnd10 as well.
        if (f & (GrTexFlagCursor | GrTexFlagRenderTarget)) f |= GrTexFlagSingleLevel;
        if (f & GrTexFlagSingleLevel) f |= GrTexFlagBackEnd10;
        if (f & GrTexFlagModifiable) f |= GrTexFlagResident;
        flags = f;
        ++g_live;
    }
    ~CGrTexCubeData() override;

    // Takes a reference that Detach gives back. Data that is not modifiable holds one texture at a
    // time; the primary is the one GrTextureCubeOpen shares among callers.
    void Attach(CGrTexture* texture, uint32_t primary) override {
        ED_ASSERT_MSG((flags & GrTexFlagModifiable) || attachCount == 0, "cube data attached twice");
        ED_ASSERT_MSG(!primary || !this->primary, "cube data with two primary objects");
        ++attachCount;
        if (primary) this->primary = texture;
        AddRef();
    }
    void Detach(CGrTexture* texture) override {
        ED_ASSERT(attachCount > 0);
        --attachCount;
        if (primary == texture) primary = nullptr;
        Release();
    }
    CIGrTextureData* Clone(uint32_t) override {
        ED_ASSERT_MSG(false, "a cube texture cannot be cloned");
        return nullptr;
    }
    void MakeReady() override {}
    void GetInfo(ImgSize* size, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() override { return flags; }
    // Until faces exist this answers DXT1, to agree with the single 4 x 4 level GetInfo reports;
    // `format` itself is still ImgFormatNone then.
    ImgFormat GetFormat() override {
        return !faces && !(flags & GrTexFlagRenderTarget) ? ImgFormatDxt1 : format;
    }
    uint32_t GetKind() override { return 2; }
    uint32_t IsReady() override { return ready; }
    uint32_t ReleaseFileEntry() override { return 0; }
    uint32_t SaveToFile(const char16_t*) override { return 0; }

    void SetContent(ImgImage* const* given, ImgFormat fmt, const ImgSize* sz, uint32_t copyLevels,
                    uint32_t levels, bool handOver, bool* rejected);

    ImgImage** faces = nullptr;
    ImgSize size{0, 0};
    CubeFile* file = nullptr;
    uint32_t flags;
    ImgFormat format = ImgFormatNone;
    uint32_t levelCount = 0;
    uint32_t attachCount = 0;
    CGrTexture* primary = nullptr;
    uint32_t ready = 0;
    // Nonzero from the id release in SetContent until the next GetInfo, so the id is released at
    // most once between two queries.
    uint32_t stale = 0;
};

// Load state of one name. `data` holds no reference, because the data's destructor destroys the
// record; `link` is valid only while `pending` is true.
struct CubeFile {
    char16_t* name = nullptr;
    uint32_t cacheFlag = 1;
    uint32_t pump = 0;
    CGrTexCubeData* data = nullptr;
    void* open = nullptr;
    uint32_t hash = 0;
    bool pending = false;
    std::list<CubeFile*>::iterator link;
};

// Different names can share a key, so a lookup also compares the name and an erase compares the
// record pointer.
std::unordered_multimap<uint32_t, CubeFile*> g_cache;
// Oldest `pump` stamp at the front, which lets GrTextureCubePump stop at the first record that is
// not due.
std::list<CubeFile*> g_pending;
uint32_t g_pump = 0;

void PendingRemove(CubeFile* f) {
    if (!f->pending) return;
    g_pending.erase(f->link);
    f->pending = false;
}
// Removing first keeps a record in the queue once; one already queued moves to the tail.
void PendingAppend(CubeFile* f) {
    PendingRemove(f);
    f->link = g_pending.insert(g_pending.end(), f);
    f->pending = true;
}

// Leaves the queue and the cache before the memory goes, and clears the owner's pointer so it does
// not keep a freed address.
void DestroyFile(CubeFile* f) {
    if (f->open) GrTextureFileOpsInUse()->close(f->open);
    PendingRemove(f);
    auto range = g_cache.equal_range(f->hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == f) {
            g_cache.erase(it);
            break;
        }
    if (f->data && f->data->file == f) f->data->file = nullptr;
    MemFree(f->name);
    delete f;
}

CGrTexCubeData::~CGrTexCubeData() {
    if (faces) MemFree(faces);
    if (file) DestroyFile(file);
    ED_ASSERT(g_live > 0);
    --g_live;
}

void CopyFaceLevels(ImgImage** dst, ImgImage* const* src, ImgFormat fmt, const ImgSize* sz, uint32_t count) {
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t n = 0; n < count; ++n)
            memcpy(dst[k][n], src[k][n], static_cast<size_t>(ImgCalcLevelBytes(fmt, sz, n)));
}

// With handOver the block belongs to this call: it is adopted as `faces` or freed, and the caller
// must not touch it again. Otherwise the pixels are copied and stay the caller's.
void CGrTexCubeData::SetContent(ImgImage* const* given, ImgFormat fmt, const ImgSize* sz, uint32_t copyLevels,
                                uint32_t levels, bool handOver, bool* rejected) {
    ED_ASSERT_MSG(!ready, "cube content set twice");
    if (levels && (flags & GrTexFlagLevelCount))
        levelCount = levels;
    else
        levelCount = (flags & GrTexFlagSingleLevel) ? 1 : ImgCalcMipCount(sz);
    // The block must be valid for the final levelCount, which can exceed the number of levels
    // supplied.
    const bool adopt = handOver && given && ImgMemCubeIsValid(given, fmt, sz, levelCount);
    if (rejected) *rejected = handOver && given && !adopt;
    format = fmt;
    size = *sz;
    const uint32_t copied = std::min(levelCount, copyLevels);
    if (adopt) {
        faces = const_cast<ImgImage**>(given);
    } else if (given && !(flags & GrTexFlagRenderTarget)) {
        faces = ImgMemAllocCube(fmt, sz, levelCount);
        CopyFaceLevels(faces, given, fmt, sz, copied);
    }
    // Freed only now because the block was the source of the copy above.
    if (handOver && given && !adopt) MemFree(const_cast<ImgImage**>(given));
    // With 7 levels wanted and 3 supplied, `copied` is 3 and levels 3 to 6 are built for each
    // face; without a mip builder levelCount drops to 3.
    if (faces && copied < levelCount) {
        // A format without a mip builder keeps the levels it came with.
        if (copied > 0 && ImgMipFind(fmt)) {
            for (uint32_t k = 0; k < 6; ++k) ImgMipBuild(faces[k], fmt, sz, nullptr, copied, levelCount);
        } else {
            levelCount = std::max(copied, 1u);
        }
    }
    ready = 1;
    if (!stale) {
        stale = 1;
        GrIdRelease(GrIdTypeTexture, Id());
    }
}

bool LoadStep(CubeFile* f, bool force, uint32_t* counter);

// Logs the message, then gives data without content a 4 x 4 failure block, so handles already
// given out have something to show.
void ReportError(CubeFile* f, const char* message) {
    char16_t shown[260];
    GrTexShownName(f->name, shown);
    LogPrintfA(2, message, shown);
    if (f->data->ready) return;
    void* levels[2] = {const_cast<uint8_t*>(GrTexFailureBlock()), nullptr};
    // Six slots can share one face on the stack because SetContent is called without handOver and
    // copies it.
    ImgImage* face = levels;
    ImgImage* const placeholder[6] = {face, face, face, face, face, face};
    const ImgSize four{4, 4};
    f->data->SetContent(placeholder, ImgFormatDxt1, &four, 1, 0, false, nullptr);
}

// Opens, waits for, reads and decodes one file, all in one call if the bytes are there. False
// means only that the file was not found; a bad format or size returns true, and the record is
// kept.
bool LoadStep(CubeFile* f, bool force, uint32_t* counter) {
    if (!f->pending) return true;
    const GrTexFileOps* ops = GrTextureFileOpsInUse();
    if (!f->open) {
        f->open = ops->open(f->name);
        if (!f->open) {
            // A name that has a file id stays pending, and a later pump tries to open it again.
            if (FileNameToId(f->name)) return true;
            PendingRemove(f);
            ReportError(f, "Cube texture '%S' file not found");
            return false;
        }
        PendingAppend(f);
    }
    if (!force && !ops->arrived(f->open)) return true;
    uint32_t length = 0;
    const void* bytes = ops->readAll(f->open, &length);
    if (counter) *counter += length;
    ImgImage** cube = nullptr;
    ImgFormat fmt = ImgFormatNone;
    ImgSize sz{0, 0};
    uint32_t mips = 0;
    const uint32_t ok = bytes ? GrImageLoadCubeMemory(length, bytes, &cube, &fmt, &sz, &mips) : 0;
    // The buffer is returned through the open file, so this has to precede the close.
    if (bytes) ops->freeBuffer(f->open, bytes);
    ops->close(f->open);
    f->open = nullptr;
    PendingRemove(f);
    if (!ok || !cube) {
        ReportError(f, "Cube texture '%S' format unrecognized");
        return true;
    }
    if (const char* problem = GrTextureCubeSizeProblem(&sz)) {
        MemFree(cube);
        ReportError(f, problem);
        return true;
    }
    if (!f->data->ready) {
        // SetContent takes over the block, so this path has no MemFree.
        f->data->SetContent(cube, fmt, &sz, mips, mips, true, nullptr);
    } else {
        MemFree(cube);
    }
    return true;
}

}  // namespace

void CGrTexCubeData::GetInfo(ImgSize* outSize, uint32_t* levels, uint32_t* outFlags) {
    // Reads an opened file at once instead of waiting for the pump. This comes before `stale` is
    // cleared because the load sets it, and the caller is about to get the new values.
    if (!ready && file && file->open) LoadStep(file, true, nullptr);
    stale = 0;
    if (!faces && !(flags & GrTexFlagRenderTarget)) {
        *outSize = {4, 4};
        *levels = 1;
    } else {
        *outSize = size;
        *levels = levelCount;
    }
    *outFlags = flags;
}

const char* GrTextureCubeSizeProblem(const ImgSize* size) {
    // This test also stops zero, which would pass the bit test below: 8 & 7 is 0 and passes, 6 & 5
    // is 4 and is refused.
    if (size->width <= 3 || size->height <= 3) return "Cube texture '%S' dimensions too small";
    if ((size->width & (size->width - 1)) || (size->height & (size->height - 1)))
        return "Cube texture '%S' dimensions not a power of two";
    return nullptr;
}

namespace {

HGrTextureCube CubeHandle(CGrTexture* texture) {
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(texture, "HGrTextureCube", GrTextureAccess, nullptr, nullptr);
}

CGrTexCubeData* CubeOf(HGrTextureCube handle) {
    CIGrTextureData* data = GrTextureFromHandle(handle)->data;
    ED_ASSERT_MSG(data->GetKind() == 2, "not a cube texture");
    return static_cast<CGrTexCubeData*>(data);
}

}  // namespace

HGrTextureCube GrTextureCubeCreate(ImgImage* const* faces, ImgFormat format, const ImgSize* size,
                                   uint32_t levelCount, uint32_t flags) {
    ED_ASSERT(faces && levelCount && !(flags & GrTexFlagModifiable));
    ED_ASSERT_MSG(format < ImgFormatCount && !(ImgFmtFlags(format) & ImgFormatFlagPalettized),
                  "cube format must be direct colour");
    ED_ASSERT_MSG(!GrTextureCubeSizeProblem(size), "cube size");
    auto* data = new CGrTexCubeData(flags);
    bool rejected = false;
    data->SetContent(faces, format, size, levelCount, levelCount, flags & GrTexFlagHandOver, &rejected);
    CGrTexture* texture = GrTextureWrap(data, 1);
    HGrTextureCube handle = CubeHandle(texture);
    texture->Release();
    return handle;
}

HGrTextureCube GrTextureCubeOpen(const char16_t* name, uint32_t flags) {
    ED_ASSERT_MSG(name, "GrTextureCubeOpen: no name");
    ED_ASSERT_MSG(!(flags & (GrTexFlagCursor | GrTexFlagHandOver | GrTexFlagModifiable)),
                  "GrTextureCubeOpen: flags 0x4, 0x1 and 0x40 are not for cubes");
    // Single-level and mipmapped opens of one name get separate records; the flag flips the lowest
    // hash bit, as in 0x50 and 0x51.
    const uint32_t cacheFlag = (flags & GrTexFlagSingleLevel) ? 0 : 1;
    const uint32_t hash = StrHash(name, StrNoLimit) ^ cacheFlag;
    CubeFile* file = nullptr;
    auto range = g_cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->cacheFlag == cacheFlag && StrCmpIN(it->second->name, name, StrNoLimit) == 0) {
            file = it->second;
            break;
        }
    CGrTexCubeData* data;
    bool fresh = false;
    if (file) {
        data = file->data;
        // The data is shared, so flags added here also apply to handles opened earlier.
        data->flags |= flags;
    } else {
        data = new CGrTexCubeData(flags);
        file = new CubeFile;
        file->name = StrDup(name);
        file->cacheFlag = cacheFlag;
        file->pump = g_pump;
        file->data = data;
        file->hash = hash;
        g_cache.emplace(hash, file);
        PendingAppend(file);
        fresh = true;
    }
    CGrTexture* texture = data->primary;
    if (texture)
        texture->AddRef();
    else
        texture = GrTextureWrap(data, 1);
    HGrTextureCube handle = CubeHandle(texture);
    texture->Release();
    if (fresh) {
        if (LoadStep(file, false, nullptr))
            data->file = file;
        else
            DestroyFile(file);
    }
    return handle;
}

void GrTextureCubePump() {
    ++g_pump;
    uint32_t bytes = 0;
    while (!g_pending.empty()) {
        CubeFile* f = g_pending.front();
        // A record stamped at pump 5 is next tried at pump 15, and the unsigned difference
        // survives wraparound. Stamping and requeuing it also ends the loop, since a record just
        // tried is not due.
        if (g_pump - f->pump < 10) break;
        f->pump = g_pump;
        PendingAppend(f);
        // A failed load has shown the stand-in and said why; the record stays with
        // its data so the name keeps its cube.
        LoadStep(f, false, &bytes);
        // The budget is tested after each step: two files of 40000 bytes are both read, then the
        // loop stops, and a single large file is still read whole.
        if (bytes > 65535) break;
    }
}

// Reports the raw state without forcing a load: before content arrives size and levelCount are
// zero, unlike in GetInfo. `faces` still belongs to the data.
GrTextureCubeState GrTextureCubeInspect(HGrTextureCube handle) {
    CGrTexCubeData* d = CubeOf(handle);
    return {d->size, d->levelCount, d->format, d->faces, d->ready};
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* dst, uint32_t dstFormat, uint32_t dstPitch,
                       uint32_t level) {
    CIGrTextureData* base = GrIdFromIdAs<CIGrTextureData>(GrIdTypeTexture, id);
    ED_ASSERT_MSG(base->GetKind() == 2, "DdiTextureCubeBlt(): not a cube");
    auto* d = static_cast<CGrTexCubeData*>(base);
    ED_ASSERT_MSG(!(d->flags & GrTexFlagRenderTarget), "DdiTextureCubeBlt(): a cube without pixels");
    ED_ASSERT_MSG(face < 6, "DdiTextureCubeBlt(): face");
    // Without faces levelCount may still be 0 although GetInfo reports one level, so the level is
    // checked only when faces exist.
    if (d->faces) ED_ASSERT_MSG(level < d->levelCount, "DdiTextureCubeBlt(): level beyond the chain");
    GrTexBltLevel(dst, dstFormat, dstPitch, d->faces ? d->faces[face][level] : nullptr, d->format, &d->size, level,
                  u"DdiTextureCubeBlt()");
}
