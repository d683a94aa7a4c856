/*
 * Keeps the data behind a 2D texture from its creation to its end. The creation functions and the
 * file loader both deliver content through Init, which marks the data loaded; pixel operations
 * wait in a queue until then. Readers such as GetInfo call MakeReady first, which forces the load
 * and the queued work. Pixels that came from a file may be dropped while idle, so a reader also
 * calls ReloadIfDropped before it looks at them. MarkChanged tells the back ends of new content,
 * and GetInfo arms it again.
 */
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "graphics/id/gridsets.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d_internal.h"
#include "image/calc/imgcalc.h"
#include "image/dxt/imgdxt.h"
#include "image/mip/imgmip.h"

namespace {

uint32_t g_live = 0;

// The order matters, as one flag brings in the next: a cursor becomes single-level, which then
// adds GrTexFlagBackEnd10. Hand-over concerns the call and not the data, so it is not stored.
uint32_t ImpliedFlags(uint32_t flags) {
    flags &= ~GrTexFlagHandOver;
    if (flags & GrTexFlagCursor) flags |= GrTexFlagSingleLevel;
    if (flags & GrTexFlagRenderTarget) flags |= GrTexFlagSingleLevel;
    if (flags & GrTexFlagSingleLevel) flags |= GrTexFlagBackEnd10;
    if (flags & GrTexFlagModifiable) flags |= GrTexFlagResident;
    // Pixels that must stay (or may change) are never dropped and read again.
    if (flags & GrTexFlagResident) flags &= ~GrTexFlagReloadable;
    return flags;
}

void CopyLevels(ImgImage* dst, const ImgImage* src, ImgFormat format, const ImgSize* size, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n)
        memcpy(dst[n], src[n], static_cast<size_t>(ImgCalcLevelBytes(format, size, n)));
}

}  // namespace

uint32_t GrTex2dLiveCount() { return g_live; }

CGrTex2dData::CGrTex2dData(uint32_t creationFlags) : flags(ImpliedFlags(creationFlags)) { ++g_live; }

// An op holds a reference to its source, so ops still queued here have this data as their target.
// The pending and dirty lists hold plain pointers, so the data must leave both.
CGrTex2dData::~CGrTex2dData() {
    while (!queue.empty()) GrTexDropOp(queue.back());
    if (pixels) MemFree(pixels);
    if (file) GrTexFileDestroy(file);
    GrTexPendingRemove(this);
    GrTexDirtyRemove(this);
    ED_ASSERT(g_live > 0);
    --g_live;
}

// owner is a plain pointer without a reference, which Detach clears; GrTextureOpen uses it to hand
// out the same texture object again.
void CGrTex2dData::Attach(CGrTexture* texture, uint32_t makeOwner) {
    ED_ASSERT_MSG((flags & GrTexFlagModifiable) || attachCount == 0, "texture data without 0x40 attached twice");
    ++attachCount;
    AddRef();
    if (makeOwner) {
        ED_ASSERT(!owner);
        owner = texture;
    }
}

void CGrTex2dData::Detach(CGrTexture* texture) {
    if (owner == texture) owner = nullptr;
    ED_ASSERT(attachCount > 0);
    // The queue is cut from its tail up to the newest op that writes to other, still attached
    // data. That op reads this data, so the older ops ahead of it must stay too.
    if (--attachCount == 0) {
        // Nobody can see the results of work still queued on this data.
        while (!queue.empty()) {
            GrTexOp* tail = queue.back();
            if (tail->target != this && tail->target->attachCount != 0) break;
            GrTexDropOp(tail);
        }
    }
    Release();
}

// loaded stays set: loaded, with a file but no pixels, is how ReloadIfDropped recognises dropped
// content.
void CGrTex2dData::DropPixels() {
    if (!queue.empty() || !(flags & GrTexFlagReloadable) || (flags & (GrTexFlagResident | GrTexFlagModifiable)) ||
        !file || !pixels)
        return;
    MemFree(pixels);
    pixels = nullptr;
}

// The copy starts unloaded and is filled by a copy op, which runs at once if this data is loaded
// with nothing queued. Otherwise it waits behind the work already queued and copies its result.
// The reference taken here belongs to the op; GrTexDropOp gives it back.
CIGrTextureData* CGrTex2dData::Clone(uint32_t cloneFlags) {
    ED_ASSERT_MSG(!(flags & GrTexFlagReloadable), "a reloadable texture cannot be cloned");
    auto* copy = new CGrTex2dData(cloneFlags);
    copy->enabled = enabled;
    auto* op = new GrTexOp{};
    op->kind = GrTexOpCopy;
    op->target = copy;
    op->source = this;
    AddRef();
    if (CanRun(op)) {
        GrTexRunOp(op);
    } else {
        GrTexQueue(op);
    }
    return copy;
}

void CGrTex2dData::MakeReady() {
    LoadNow();
    GrTexRunQueue(this, true);
}

void CGrTex2dData::ReloadIfDropped() {
    if (!pixels && enabled && (flags & GrTexFlagReloadable) && file && loaded) Reload(true);
}

void CGrTex2dData::GetInfo(ImgSize* outSize, uint32_t* outLevels, uint32_t* outFlags) {
    if (!IsReady()) MakeReady();
    // The reload marks the data changed; this describe is what that change asks for.
    ReloadIfDropped();
    // Cleared after the load and the reload, since both can set it; the next MarkChanged then
    // reaches the back ends again.
    stale = 0;
    // One 4 x 4 level matches the failure block that GrTexBltLevel writes when it has no source. A
    // render target has a real size without pixels.
    if (!pixels && !(flags & GrTexFlagRenderTarget)) {
        *outSize = {4, 4};
        *outLevels = 1;
    } else {
        *outSize = size;
        *outLevels = levelCount;
    }
    *outFlags = flags;
}

ImgFormat CGrTex2dData::GetFormat() {
    if (!IsReady()) MakeReady();
    ReloadIfDropped();
    if (!pixels && !(flags & GrTexFlagRenderTarget)) return ImgFormatDxt1;
    return format;
}

uint32_t CGrTex2dData::ReleaseFileEntry() {
    if (attachCount > 1) return 0;
    if (!file) return 1;
    // A streaming entry must live on to deliver the content, so it only leaves the name table.
    // Once a finished one is destroyed, the data can no longer be reloaded.
    if (GrTexFileStreaming(file)) {
        GrTexFileForget(file);
    } else {
        GrTexFileDestroy(file);
        file = nullptr;
    }
    return 1;
}

uint32_t CGrTex2dData::SaveToFile(const char16_t* name) {
    MakeReady();
    if (!pixels) return 0;
    return GrImageSaveFile(name, pixels, nullptr, format, &size, levelCount);
}

// With handOver set, `given` belongs to this call: it is adopted, copied and freed, or just freed.
void CGrTex2dData::Init(ImgImage* given, ImgFormat fmt, const ImgSize* sz, uint32_t givenLevels,
                        uint32_t requestedLevels, bool handOver, bool* rejected) {
    ED_ASSERT_MSG(!pixels, "texture data initialised twice");
    if (rejected) *rejected = false;
    if ((flags & GrTexFlagCursor) && (sz->width != 32 || sz->height != 32)) {
        LogPrintfA(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (handOver && given) MemFree(given);
        loaded = 1;
        return;
    }
    format = fmt;
    size = *sz;
    if (requestedLevels && (flags & GrTexFlagLevelCount))
        levelCount = requestedLevels;
    else
        levelCount = (flags & GrTexFlagSingleLevel) ? 1 : ImgCalcMipCount(sz);
    // A block is adopted only with enough levels and a valid layout. With 3 levels given and 7
    // wanted it is copied: copied is 3, and levels 3 to 6 are built below.
    const bool adopt = handOver && given && givenLevels >= levelCount &&
                       ImgMemIsValid(given, fmt, sz, levelCount, false);
    if (handOver && given && !adopt && rejected) *rejected = true;
    const uint32_t copied = given ? (givenLevels < levelCount ? givenLevels : levelCount) : 0;
    if (adopt) {
        pixels = given;
    } else if (given && !(flags & GrTexFlagRenderTarget)) {
        pixels = ImgMemAlloc(fmt, sz, levelCount, nullptr);
        CopyLevels(pixels, given, fmt, sz, copied);
        if (handOver) MemFree(given);
    } else if (handOver && given) {
        MemFree(given);
    }
    if (pixels && copied < levelCount) {
        // A format without a mip builder keeps the levels it came with.
        if (ImgMipFind(fmt) && copied > 0)
            ImgMipBuild(pixels, fmt, sz, nullptr, copied, levelCount);
        else
            levelCount = copied;
    }
    // loaded comes first, because CanRun holds work back on unloaded data. Nothing may follow
    // GrTexRunQueue here: the ops it runs can release the last reference and destroy this object.
    loaded = 1;
    MarkChanged();
    GrTexRunQueue(this, false);
}

void CGrTex2dData::AddFlags(uint32_t more) {
    // The content now has to stay, so dropped pixels are read back here; ReloadIfDropped would
    // refuse once the reloadable flag is gone.
    if ((flags & GrTexFlagReloadable) && (more & (GrTexFlagResident | GrTexFlagModifiable))) {
        flags &= ~GrTexFlagReloadable;
        if (enabled && !pixels && file && loaded) Reload(true);
    }
    flags |= ImpliedFlags(more);
    // ImpliedFlags saw just the new flags. Reloadable asked for on data that is already resident
    // is taken out here.
    if (flags & GrTexFlagResident) flags &= ~GrTexFlagReloadable;
}

// The entry must be on the streaming list before the load, since GrTexFileLoad does nothing for
// one that is not.
void CGrTex2dData::Reload(bool now) {
    ED_ASSERT(file);
    loaded = 0;
    GrTexFileQueue(file);
    if (now) GrTexFileLoad(file, true, nullptr);
}

void CGrTex2dData::LoadNow() {
    if (file && GrTexFileHasOpenFile(file) && !loaded) GrTexFileLoad(file, true, nullptr);
}

// stale holds back repeats until the next GetInfo, so ten changes in a row cause one release.
// Waiting rectangles are dropped, as the whole texture is announced.
void CGrTex2dData::MarkChanged() {
    if (stale) return;
    stale = 1;
    GrTexDirtyRemove(this);
    GrIdRelease(GrIdTypeTexture, Id());
}

// ---- creation ----

namespace {

// From 4 upwards, n & (n - 1) is zero just for powers of two: 64 & 63 is 0, but 48 & 47 is 32.
bool ValidSize(const ImgSize* size) {
    return size->width >= 4 && size->height >= 4 && !(size->width & (size->width - 1)) &&
           !(size->height & (size->height - 1));
}

void AssertCreatable(ImgFormat format, const ImgSize* size) {
    ED_ASSERT_MSG(format < ImgFormatCount && !(ImgFmtFlags(format) & ImgFormatFlagPalettized),
                  "texture format must be direct colour");
    ED_ASSERT_MSG(ValidSize(size), "texture size must be powers of two of at least 4");
}

HGrTexture HandleOn(CGrTexture* texture) {
    HGrTexture handle = GrTextureHandle(texture);
    texture->Release();
    return handle;
}

}  // namespace

const char* GrTexSizeProblem(const ImgSize* size) {
    if (size->width <= 3 || size->height <= 3) return "Texture '%S' dimensions too small";
    if ((size->width & (size->width - 1)) || (size->height & (size->height - 1)))
        return "Texture '%S' dimensions not a power of two";
    return nullptr;
}

CGrTexture* IGrTextureCreate(ImgImage* pixels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                             uint32_t flags) {
    ED_ASSERT(pixels && levelCount);
    AssertCreatable(format, size);
    auto* data = new CGrTex2dData(flags);
    // Hand-over is read from the call's flags, because the constructor has removed it from
    // data->flags.
    data->Init(pixels, format, size, levelCount, levelCount, flags & GrTexFlagHandOver, nullptr);
    return GrTextureWrap(data, !(data->flags & GrTexFlagModifiable));
}

HGrTexture GrTextureCreate(ImgImage* pixels, ImgFormat format, const ImgSize* size, uint32_t levelCount,
                           uint32_t flags) {
    return HandleOn(IGrTextureCreate(pixels, format, size, levelCount, flags));
}

HGrTexture GrTextureCreateEmpty(ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t flags) {
    AssertCreatable(format, size);
    ED_ASSERT(!levelCount || (flags & GrTexFlagLevelCount));
    // Modifiable is forced so that operations can fill the texture; pixels stay null until the
    // first blit allocates them.
    auto* data = new CGrTex2dData(flags | GrTexFlagModifiable);
    data->Init(nullptr, format, size, 0, levelCount, false, nullptr);
    return HandleOn(GrTextureWrap(data, 0));
}

HGrTexture GrTextureCreateRenderTargetEx(const ImgSize* size, ImgFormat format, uint32_t extraOption) {
    auto* data = new CGrTex2dData(extraOption ? 0x10310 : 0x10110);
    data->Init(nullptr, format, size, 0, 1, false, nullptr);
    return HandleOn(GrTextureWrap(data, 0));
}

HGrTexture GrTextureCreateRenderTarget(const ImgSize* size, uint32_t hasAlpha) {
    return GrTextureCreateRenderTargetEx(size, hasAlpha ? ImgFormatArgb8888 : ImgFormatXrgb8888, 0);
}

void GrTextureResizeRenderTarget(HGrTexture texture, const ImgSize* size, ImgFormat format) {
    CGrTex2dData* d = GrTex2dFromHandle(texture, nullptr);
    ED_ASSERT_MSG(d->flags & GrTexFlagRenderTarget, "GrTextureResizeRenderTarget(): not a render target");
    // The id is released directly and not through MarkChanged, so a resize is announced even while
    // stale is set.
    d->size = *size;
    d->format = format;
    GrIdRelease(GrIdTypeTexture, d->Id());
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const float uv[2], uint32_t level) {
    CGrTex2dData* d = GrTex2dFromHandle(texture, nullptr);
    d->ReloadIfDropped();
    if (!d->IsReady()) {
        d->LoadNow();
        d->MakeReady();
    }
    ED_ASSERT_MSG(d->pixels && d->levelCount, "GrTextureSampleAlpha(): no pixels");
    // The last level is levelCount - 1: a larger request samples that one.
    level = std::min(level, d->levelCount - 1);
    const ImgSize size = ImgCalcLevelSize(&d->size, level);
    return ImgSampleAlpha(d->pixels[level], d->format, &size, uv);
}

CGrTex2dData* GrTex2dFromHandle(HGrTexture handle, CGrTexture** object) {
    CGrTexture* texture = GrTextureFromHandle(handle);
    ED_ASSERT_MSG(texture->data->GetKind() == 0, "a cube texture given to a 2D operation");
    if (object) *object = texture;
    return static_cast<CGrTex2dData*>(texture->data);
}

// Neither waits nor reloads. The pixels pointer is borrowed and lasts until the data frees or
// replaces its block.
GrTextureState GrTextureInspect(HGrTexture handle) {
    CGrTex2dData* d = GrTex2dFromHandle(handle, nullptr);
    return {d->size, d->levelCount, d->format, d->pixels, d->loaded, d->enabled, static_cast<uint32_t>(d->queue.size())};
}
