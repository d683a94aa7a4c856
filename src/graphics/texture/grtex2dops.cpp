/*
 * Changes texture pixels through operations that run at once when they can and wait in queues when
 * they cannot. A public call builds an op with NewOp and passes it to Submit; the op then runs
 * through GrTexRunOp or joins the queue of its target and, if it has one, its source.
 * GrTextureUpkeep works through waiting data while the frame's budget lasts, and MakeReady forces
 * a queue when a reader needs the result. Changes go to the back ends either as a whole through
 * MarkChanged or as a rectangle that GrTextureFlushDirty sends. The callbacks at the end copy
 * pixels out.
 */
#include <algorithm>
#include <cstring>
#include <list>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "graphics/diag/grlog.h"
#include "graphics/id/gridsets.h"
#include "graphics/texture/grtex2d_internal.h"
#include "image/adjust/imgadjust.h"
#include "image/adjust/imgcolormatrix.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/mip/imgmip.h"
#include "image/unpack/imgunpack.h"

namespace {

constexpr int32_t kBudgetLimit = 60;
int32_t g_limit = kBudgetLimit;  // -1: none
int32_t g_spent = 0;
// Neither list holds references; data takes itself off both in its destructor.
std::list<CGrTex2dData*> g_pending;
std::list<CGrTex2dData*> g_dirty;

void Spend(int32_t units) { g_spent += units; }

void Unqueue(std::deque<GrTexOp*>& queue, GrTexOp* op) {
    auto it = std::find(queue.begin(), queue.end(), op);
    if (it != queue.end()) queue.erase(it);
}

void PendingAdd(CGrTex2dData* d) {
    if (d->onPendingList) return;
    g_pending.push_back(d);
    d->onPendingList = true;
}

// Builds the levels from `first` on where the format can; otherwise the chain
// stops at the levels it has.
void FillLevels(CGrTex2dData* d, uint32_t first) {
    if (first >= d->levelCount) return;
    if (first > 0 && ImgMipFind(d->format)) {
        ImgMipBuild(d->pixels, d->format, &d->size, nullptr, first, d->levelCount);
    } else {
        // With no finished level or no mip builder, the remaining levels are zeroed and levelCount
        // stays as it is.
        for (uint32_t n = first; n < d->levelCount; ++n)
            memset(d->pixels[n], 0, static_cast<size_t>(ImgCalcLevelBytes(d->format, &d->size, n)));
    }
}

void RunAdjust(GrTexOp* op) {
    CGrTex2dData* d = op->target;
    if (!d->enabled || !d->pixels) return;
    const float* c = op->colour;
    ColorMatrix m;
    ColorMatrixIdentity(&m);
    // 0 and 1 are the neutral values here, so a group left at them adds nothing to the matrix.
    if (c[0] != 0 || c[1] != 1) ColorMatrixBrightnessContrast(&m, c[0], c[1]);
    if (c[2] != 0 || c[3] != 1 || c[4] != 1) ColorMatrixHueSaturation(&m, c[2], c[3], c[4]);
    if (ImgAdjustFind(d->format)) ImgAdjustColor(d->pixels, d->format, &d->size, d->levelCount, &m);
    d->DirtyAll();
    Spend(1);
}

void RunUnpack(GrTexOp* op) {
    CGrTex2dData* d = op->target;
    if (!d->enabled || !d->pixels) return;
    if (ImgUnpackFind({d->format, op->arg}))
        ImgUnpack(d->pixels, d->format, &d->size, d->levelCount, op->arg);
    else
        LogPrintfA(2, "ProcessUnpack(): format %u cannot be unpacked", d->format);
    d->DirtyAll();
    Spend(1);
}

void RunRemoveLevel(GrTexOp* op) {
    CGrTex2dData* d = op->target;
    if (!d->enabled) return;
    ImgSize block;
    ImgFmtBlockSize(&block, d->format);
    // Removal stops once either side is down to the format's block. With 4 x 4 blocks, 64 x 16
    // goes to 32 x 8 and then 16 x 4, but no further.
    if (d->levelCount <= 1 || d->size.width == block.width || d->size.height == block.height) {
        LogPrintfA(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    // Size and count are lowered first, because ImgMemSetLevelCount is given the new values. An
    // empty texture has just these numbers to change.
    d->size = ImgCalcLevelSize(&d->size, 1);
    --d->levelCount;
    if (d->pixels) d->pixels = ImgMemSetLevelCount(d->pixels, d->format, &d->size, d->levelCount);
    if (op->arg) d->MarkChanged();
}

void RunBlt(GrTexOp* op) {
    CGrTex2dData* t = op->target;
    CGrTex2dData* s = op->source;
    if (!t->enabled) return;
    s->ReloadIfDropped();
    // A failed source or a target without levels ends the blit without a message.
    if (!s->enabled || !s->pixels || !s->loaded || !t->levelCount) {
        if (s->enabled && t->levelCount) LogPrintfA(2, "ProcessBlt(): source has no pixels");
        return;
    }
    if (op->levelOffset >= s->levelCount) {
        LogPrintfA(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const ImgSize level = ImgCalcLevelSize(&s->size, op->levelOffset);
    const uint32_t x = std::min(op->dstPoint.x, t->size.width);
    const uint32_t y = std::min(op->dstPoint.y, t->size.height);
    // The rectangle is cut to the source level, then to the room left at the destination point.
    // GrTextureCopy's right edge of 0xFFFFFFFF, with a level 128 wide, a target 64 wide and x =
    // 16, becomes 128 and then 0 + 64 - 16 = 48. The sums use 64 bits so that a large left edge
    // cannot wrap them.
    ImgRect r = op->srcRect;
    r.right = std::min(r.right, level.width);
    r.bottom = std::min(r.bottom, level.height);
    if (r.left < r.right) r.right = static_cast<uint32_t>(std::min<uint64_t>(r.right, uint64_t{r.left} + t->size.width - x));
    if (r.top < r.bottom) r.bottom = static_cast<uint32_t>(std::min<uint64_t>(r.bottom, uint64_t{r.top} + t->size.height - y));
    if (r.left >= r.right || r.top >= r.bottom) {
        LogPrintfA(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // The destination point needs no test: with equal sizes, a right edge still at level.width
    // after the cut means that x is 0, and likewise for y.
    const bool whole = level.width == t->size.width && level.height == t->size.height && r.left == 0 && r.top == 0 &&
                       r.right == level.width && r.bottom == level.height;
    // A new block reaches the target only after the blit is accepted, so a refused rectangle can
    // free it and leave the target as it was. It is zeroed first unless the whole surface is
    // written.
    ImgImage* fresh = nullptr;
    if (!t->pixels) {
        fresh = ImgMemAlloc(t->format, &t->size, t->levelCount, nullptr);
        if (!whole)
            for (uint32_t n = 0; n < t->levelCount; ++n)
                memset(fresh[n], 0, static_cast<size_t>(ImgCalcLevelBytes(t->format, &t->size, n)));
    }
    ImgImage* pixels = fresh ? fresh : t->pixels;
    // With 8 source levels, an offset of 2 and 4 target levels, this gives min(6, 4) = 4.
    const uint32_t levels = std::min(s->levelCount - op->levelOffset, t->levelCount);
    uint32_t passes = 1;
    if (whole) {
        ImgBltImage(pixels, nullptr, t->format, nullptr, s->pixels + op->levelOffset, nullptr, s->format, nullptr,
                    &t->size, std::min(levels, ImgBltMaxLevels), op->bltFlags, &passes);
        // FillLevels works on t->pixels, so the new block must be in place before it makes the
        // levels that the source did not supply.
        if (fresh) t->pixels = fresh;
        FillLevels(t, std::min(levels, ImgBltMaxLevels));
    } else {
        ImgBltRectArgs a{pixels, nullptr, t->format, {x, y}, t->size, nullptr, s->pixels + op->levelOffset, nullptr,
                         s->format, r, level, nullptr, levels, op->bltFlags};
        if (const char* problem = ImgBltRectProblem(a)) {
            LogPrintfA(2, "ProcessBlt(): %s", problem);
            if (fresh) MemFree(fresh);
            return;
        }
        ImgBltRect(a, &passes);
        if (fresh) t->pixels = fresh;
    }
    if (passes > 1) GrLogNoDirectBlitter(ED_FILE, __LINE__, u"ProcessBlt()", s->format, t->format, op->bltFlags);
    // New pixels are announced as a whole, an offset copy dirties the full size, and otherwise the
    // rectangle written is dirtied in target coordinates: x = 16 with a source span of 0 to 48
    // gives 16 to 64.
    if (fresh)
        t->MarkChanged();
    else if (op->levelOffset)
        t->DirtyAll();
    else
        t->AddDirtyRect({x, y, x + (r.right - r.left), y + (r.bottom - r.top)});
    // Blits without flag 1 cost nothing. Six flagged ones with a source side over 64 use up the 60
    // units of a frame.
    if (op->bltFlags & 1) Spend(s->size.width > 64 || s->size.height > 64 ? 10 : 1);
}

// The op is not queued yet, so CanRun accepts it only when nothing waits on its data. Anything
// older therefore runs first, and work on a texture keeps the order of the calls.
void Submit(GrTexOp* op, bool ignoreBudget) {
    const bool now = op->target->CanRun(op) && (!op->source || op->source->CanRun(op)) &&
                     (ignoreBudget || GrTexBudgetLeft());
    if (now)
        GrTexRunOp(op);
    else
        GrTexQueue(op);
}

GrTexOp* NewOp(uint32_t kind, HGrTexture handle) {
    CGrTexture* texture;
    GrTex2dFromHandle(handle, &texture);
    GrTextureMakePrivate(texture);
    // The data is read from the texture after GrTextureMakePrivate, which may have given it data
    // of its own.
    auto* d = static_cast<CGrTex2dData*>(texture->data);
    ED_ASSERT_MSG(d->flags & GrTexFlagModifiable, "modifying a texture without flag 0x40");
    ED_ASSERT_MSG(!(d->flags & GrTexFlagRenderTarget), "modifying a render target's pixels");
    // Zeroed, so source is null unless set; GrTexDropOp and GrTexRunQueue rely on that.
    auto* op = new GrTexOp{};
    op->kind = kind;
    op->target = d;
    return op;
}

}  // namespace

// Only the front op may run, or a new one when nothing waits. Unloaded data accepts just a copy op
// that targets it, since that copy is what fills it; this is how a clone gets its content.
bool CGrTex2dData::CanRun(const GrTexOp* op) const {
    if (!queue.empty() && queue.front() != op) return false;
    return loaded || (op->kind == GrTexOpCopy && op->target == this);
}

void CGrTex2dData::AddDirtyRect(const ImgRect& r) {
    // The whole texture is already announced as changed, so a rectangle would add nothing.
    if (stale) return;
    if (onDirtyList) {
        // One enclosing rectangle is kept: spans 0 to 16 and 48 to 64 become 0 to 64.
        dirty = {std::min(dirty.left, r.left), std::min(dirty.top, r.top), std::max(dirty.right, r.right),
                 std::max(dirty.bottom, r.bottom)};
        return;
    }
    dirty = r;
    onDirtyList = true;
    g_dirty.push_back(this);
}

// Target and source must be different data, as the target's pixels are freed before the source's
// are read. The target's own flags set the chain length: a single-level clone of a 7-level source
// copies one level.
void GrTexCopyFrom(CGrTex2dData* t, CGrTex2dData* s) {
    s->ReloadIfDropped();
    if (t->pixels) MemFree(t->pixels);
    t->pixels = nullptr;
    t->format = s->format;
    t->size = s->size;
    const bool sized = s->size.width && s->size.height;
    t->levelCount = !sized ? 0 : (t->flags & GrTexFlagSingleLevel) ? 1 : ImgCalcMipCount(&t->size);
    if (s->pixels && sized) {
        t->pixels = ImgMemAlloc(t->format, &t->size, t->levelCount, nullptr);
        const uint32_t n = std::min(s->levelCount, t->levelCount);
        for (uint32_t i = 0; i < n; ++i)
            memcpy(t->pixels[i], s->pixels[i], static_cast<size_t>(ImgCalcLevelBytes(t->format, &t->size, i)));
        FillLevels(t, n);
    }
    t->enabled = s->enabled;
    t->loaded = 1;
    t->MarkChanged();
}

void GrTexRunOp(GrTexOp* op) {
    switch (op->kind) {
        case GrTexOpAdjust: RunAdjust(op); break;
        case GrTexOpBlt: RunBlt(op); break;
        case GrTexOpCopy: GrTexCopyFrom(op->target, op->source); break;
        case GrTexOpRemoveLevel: RunRemoveLevel(op); break;
        case GrTexOpUnpack: RunUnpack(op); break;
        default: break;
    }
    // The op is freed here, so a caller must not touch it afterwards.
    GrTexDropOp(op);
}

void GrTexDropOp(GrTexOp* op) {
    Unqueue(op->target->queue, op);
    if (op->target->queue.empty()) GrTexPendingRemove(op->target);
    if (CGrTex2dData* s = op->source) {
        // The op must leave the source's queue before the release. That may destroy the source,
        // whose destructor drops whatever it still finds queued.
        Unqueue(s->queue, op);
        if (s->queue.empty()) GrTexPendingRemove(s);
        s->Release();
    }
    delete op;
}

// An op with a source stands in both queues, so later changes to the source wait until it has been
// read. The target is announced before its pixels change: a back end that asks for them goes
// through MakeReady, which forces the queue.
void GrTexQueue(GrTexOp* op) {
    op->target->queue.push_back(op);
    PendingAdd(op->target);
    if (op->source) {
        op->source->queue.push_back(op);
        PendingAdd(op->source);
    }
    op->target->MarkChanged();
}

// Tested before an op runs, so the last one may overshoot: with 59 units spent, a blit of 10 still
// starts.
bool GrTexBudgetLeft() { return g_limit < 0 || g_spent < g_limit; }

void GrTexRunQueue(CGrTex2dData* d, bool force) {
    if (d->queue.empty()) {
        GrTexPendingRemove(d);
        return;
    }
    if (!d->CanRun(d->queue.front()) && !force) return;
    if (!force && !GrTexBudgetLeft()) return;
    // An op or a load can release the last other reference, so d is held until the end.
    d->AddRef();
    while (!d->queue.empty()) {
        if (!force && !GrTexBudgetLeft()) break;
        GrTexOp* op = d->queue.front();
        // A load that completes runs its texture's queue, which may run and free this
        // very op: look at the queue's front again after each.
        if (!d->CanRun(op) && force) {
            d->LoadNow();
            if (d->queue.empty() || d->queue.front() != op) continue;
        }
        if (!d->CanRun(op)) break;
        CGrTex2dData* other = op->target == d ? op->source : op->target;
        // The load may run and free op through the other data's queue. Afterwards its pointer is
        // only compared with the front, not followed.
        if (other && !other->CanRun(op) && force) {
            other->AddRef();
            other->LoadNow();
            const bool ran = d->queue.empty() || d->queue.front() != op;
            other->Release();
            if (ran) continue;
        }
        if (other && !other->CanRun(op)) break;
        // Held because finishing the op releases its source. With the op gone, the other data's
        // next op may have come to the front, so its queue gets a turn too.
        if (other) other->AddRef();
        GrTexRunOp(op);
        if (other) {
            GrTexRunQueue(other, force);
            other->Release();
        }
    }
    if (d->queue.empty()) GrTexPendingRemove(d);
    d->Release();
}

void GrTexPendingRemove(CGrTex2dData* d) {
    if (!d->onPendingList) return;
    g_pending.remove(d);
    d->onPendingList = false;
}

void GrTexDirtyRemove(CGrTex2dData* d) {
    if (!d->onDirtyList) return;
    g_dirty.remove(d);
    d->onDirtyList = false;
}

void GrTextureSetBudget(uint32_t limited) { g_limit = limited ? kBudgetLimit : -1; }
void GrTextureResetBudget() { g_spent = 0; }

void GrTextureUpkeep() {
    GrTexStream();
    // The count taken at the start bounds the loop, since data whose work cannot run yet goes back
    // on the list. The reference protects data that its own queue may release.
    for (size_t n = g_pending.size(); n > 0 && !g_pending.empty() && GrTexBudgetLeft(); --n) {
        CGrTex2dData* d = g_pending.front();
        d->AddRef();
        GrTexRunQueue(d, false);
        // What still waits goes behind the others, so the next frame starts with them.
        if (d->onPendingList && g_pending.front() == d) {
            g_pending.pop_front();
            g_pending.push_back(d);
        }
        d->Release();
    }
}

void GrTextureFlushDirty() {
    while (!g_dirty.empty()) {
        CGrTex2dData* d = g_dirty.front();
        g_dirty.pop_front();
        // Off the list before the call, so a change made during it can list the data again.
        d->onDirtyList = false;
        const int32_t rect[4] = {static_cast<int32_t>(d->dirty.left), static_cast<int32_t>(d->dirty.top),
                                 static_cast<int32_t>(d->dirty.right), static_cast<int32_t>(d->dirty.bottom)};
        GrIdTextureDirtyRect(d->Id(), rect);
    }
}

// Writes at once, outside queue and budget, so the data must already be loaded. Unlike RunBlt it
// cuts nothing to fit: ImgBltRectProblem decides about the rectangle, and a refusal leaves the
// target unchanged.
void GrTexBltMemory(CGrTex2dData* t, const ImgImage* src, ImgFormat format, const ImgSize* size,
                    uint32_t levelCount, ImgPoint at, const ImgRect* rect) {
    ED_ASSERT_MSG(t->loaded, "blit into texture data that is not loaded");
    ImgImage* fresh = nullptr;
    if (!t->pixels) {
        fresh = ImgMemAlloc(t->format, &t->size, t->levelCount, nullptr);
        for (uint32_t n = 0; n < t->levelCount; ++n)
            memset(fresh[n], 0, static_cast<size_t>(ImgCalcLevelBytes(t->format, &t->size, n)));
    }
    ImgBltRectArgs a{fresh ? fresh : t->pixels, nullptr, t->format, at, t->size, nullptr, src, nullptr, format,
                     *rect, *size, nullptr, std::min(levelCount, t->levelCount), 0};
    if (const char* problem = ImgBltRectProblem(a)) {
        LogPrintfA(2, "ProcessBlt(): %s", problem);
        if (fresh) MemFree(fresh);
        return;
    }
    uint32_t passes = 1;
    ImgBltRect(a, &passes);
    if (passes > 1) GrLogNoDirectBlitter(ED_FILE, __LINE__, u"ProcessBlt()", format, t->format, 0);
    if (fresh) {
        t->pixels = fresh;
        t->MarkChanged();
    } else {
        t->AddDirtyRect({at.x, at.y, at.x + (rect->right - rect->left), at.y + (rect->bottom - rect->top)});
    }
}

// ---- public operations ----

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    GrTexOp* op = NewOp(GrTexOpAdjust, texture);
    const float c[5] = {brightness, contrast, hue, saturation, value};
    memcpy(op->colour, c, sizeof c);
    Submit(op, false);
}

void GrTextureCopyRect(HGrTexture dst, ImgPoint dstPoint, HGrTexture src, const ImgRect* srcRect,
                       uint32_t srcLevelOffset, uint32_t flags) {
    CGrTex2dData* s = GrTex2dFromHandle(src, nullptr);
    GrTexOp* op = NewOp(GrTexOpBlt, dst);
    op->source = s;
    s->AddRef();
    op->dstPoint = dstPoint;
    op->srcRect = *srcRect;
    op->levelOffset = srcLevelOffset;
    op->bltFlags = flags;
    Submit(op, false);
}

void GrTextureCopy(HGrTexture dst, ImgPoint dstPoint, HGrTexture src, uint32_t flags) {
    // RunBlt cuts the far edges to the size of the source.
    const ImgRect all{0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    GrTextureCopyRect(dst, dstPoint, src, &all, 0, flags);
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify) {
    GrTexOp* op = NewOp(GrTexOpRemoveLevel, texture);
    op->arg = notify ? 1 : 0;
    // The budget is ignored for running at once; if the op has to queue, GrTexRunQueue applies the
    // budget as usual.
    Submit(op, true);
}

void GrTextureUnpack(HGrTexture texture, uint32_t variant) {
    GrTexOp* op = NewOp(GrTexOpUnpack, texture);
    op->arg = variant ? 1 : 0;
    Submit(op, false);
}

// ---- back-end callbacks ----

void DdiTextureBlt(uint32_t id, void* dst, uint32_t dstFormat, uint32_t dstPitch, uint32_t level) {
    CIGrTextureData* base = GrIdFromIdAs<CIGrTextureData>(GrIdTypeTexture, id);
    ED_ASSERT_MSG(base->GetKind() == 0, "DdiTextureBlt(): a cube texture");
    auto* d = static_cast<CGrTex2dData*>(base);
    ED_ASSERT_MSG(!(d->flags & GrTexFlagRenderTarget), "DdiTextureBlt(): a render target");
    // The back end needs pixels now, so the load and the queued work are forced. A level that is
    // still missing is filled from the failure block.
    if (!d->IsReady()) d->MakeReady();
    d->ReloadIfDropped();
    const bool has = d->pixels && level < d->levelCount;
    GrTexBltLevel(dst, dstFormat, dstPitch, has ? d->pixels[level] : nullptr, d->format, &d->size, level,
                  u"DdiTextureBlt()");
}

void GrTexBltLevel(void* dst, uint32_t dstFormat, uint32_t dstPitch, const void* src, ImgFormat format,
                   const ImgSize* size0, uint32_t level, const char16_t* caller) {
    ImgSize size;
    if (src) {
        size = ImgCalcLevelSize(size0, level);
    } else {
        src = GrTexFailureBlock();
        format = ImgFormatDxt1;
        // Levels 0, 1 and 2 get sides of 4, 2 and 1, and later ones stay at 1. The test also keeps
        // a large level from shifting past the width of the type.
        const uint32_t side = std::max(1u, level < 3 ? 4u >> level : 0u);
        size = {side, side};
    }
    uint32_t passes = 1;
    void* dstLevels[1] = {dst};
    const void* srcLevels[1] = {src};
    ImgBltImage(dstLevels, nullptr, dstFormat, &dstPitch, srcLevels, nullptr, format, nullptr, &size, 1, 0, &passes);
    if (passes > 1) GrLogNoDirectBlitter(ED_FILE, __LINE__, caller, format, dstFormat, 0);
}

void DdiTextureBltRect(uint32_t id, void* dst, uint32_t dstFormat, const uint32_t dstPoint[2],
                       const uint32_t dstSize[2], uint32_t dstPitch, const uint32_t srcRect[4],
                       uint32_t levelCount) {
    auto* base = static_cast<CIGrTextureData*>(GrIdObjectPeek(GrIdTypeTexture, id));
    // Unlike DdiTextureBlt, this does not force queued work, and an id without an object is passed
    // over.
    if (!base || base->GetKind() != 0) return;
    auto* d = static_cast<CGrTex2dData*>(base);
    d->ReloadIfDropped();
    if (!d->pixels || dstFormat >= ImgFormatCount) return;
    void* dstLevels[1] = {dst};
    // dstLevels has one element, so the level count is capped at 1 whatever is asked for.
    ImgBltRectArgs a{dstLevels, nullptr, dstFormat, {dstPoint[0], dstPoint[1]}, {dstSize[0], dstSize[1]}, &dstPitch,
                     d->pixels, nullptr, d->format, {srcRect[0], srcRect[1], srcRect[2], srcRect[3]}, d->size,
                     nullptr, std::min({levelCount, d->levelCount, 1u}), 0};
    if (const char* problem = ImgBltRectProblem(a)) {
        LogPrintfA(2, "DdiTextureBlt(): %s", problem);
        return;
    }
    uint32_t passes = 1;
    ImgBltRect(a, &passes);
    if (passes > 1) GrLogNoDirectBlitter(ED_FILE, __LINE__, u"DdiTextureBlt()", d->format, dstFormat, 0);
}
