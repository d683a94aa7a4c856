/*
 * Creates, fills, binds and frees device textures by id, and gives up their top mip levels when
 * video memory runs short. A texture is made on first use: Dx9TextureGet looks in the id table,
 * and otherwise Make picks a format, creates the texture and has the engine's callbacks write the
 * pixels. Binding and preloading mark textures as used in the current frame, and the byte total
 * gathered that way steers Dx9TextureBudget. Dx9TextureProbeFormats must fill the format masks
 * first, since with empty masks each texture becomes a placeholder. Around a device reset,
 * Dx9TextureReleaseDefault drops the default-pool textures and Dx9TextureRecreate builds them
 * again.
 */
#include "graphics/d3d9/dx9texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9later.h"

namespace {

constexpr uint32_t kIdTexture = 11;
constexpr uint32_t kCapRenderTargets = 0x80000, kCapAlphaTargets = 0x100000;
constexpr uint32_t kFlagOneLessSkip = 0x8, kFlagNoSkip = 0x10, kFlagSingle = 0x20, kFlagNoDxt1 = 0x80;
constexpr uint32_t kFlagPriority = 0x200, kFlagTarget = 0x10000, kFlagDataDone = 0x20000;
constexpr uint32_t kImgDxt1 = 15;
// Levels are given back only while the total stays this far (1 MiB) under the budget, so that a
// texture does not grow and shrink in turn around the limit.
constexpr uint32_t kHeadroom = 1u << 20;
// Frames that must pass after the last one over budget before a level is given back.
constexpr uint32_t kCalmFrames = 600;

struct FormatRow {
    D3dFormat d3d;
    bool alpha;
};
// By image format 0-22.
constexpr FormatRow kFormats[] = {
    {D3dFmtA8R8G8B8, true},  {D3dFmtX8R8G8B8, false}, {D3dFmtA4R4G4B4, true}, {D3dFmtA1R5G5B5, true},
    {D3dFmtR8G8B8, false},   {D3dFmtR5G6B5, false},   {D3dFmtX1R5G5B5, false}, {D3dFmtR32F, false},
    {D3dFmtA8L8, true},      {D3dFmtA4L4, true},      {D3dFmtUnknown, false}, {D3dFmtL8, false},
    {D3dFmtA8, true},        {D3dFmtUnknown, false},  {D3dFmtV8U8, false},    {D3dFmtDxt1, true},
    {D3dFmtDxt2, true},      {D3dFmtDxt3, true},      {D3dFmtDxt4, true},     {D3dFmtDxt5, true},
    {D3dFmtUnknown, true},   {D3dFmtDxt5, false},     {D3dFmtDxt5, false},
};
// An image format indexes kFormats directly and is also a bit number in textureMask and
// targetMask, so the rows must follow the engine's numbering without gaps.
static_assert(sizeof kFormats / sizeof kFormats[0] == Dx9FormatNone);

// Asked about the back buffer, not the texture: under DxCompat16BitTargets a 16-bit target is
// passed over unless the back buffer is one of these.
bool IsSixteenBitTarget(D3dFormat f) {
    return f == D3dFmtR5G6B5 || f == D3dFmtX1R5G5B5 || f == D3dFmtA1R5G5B5 || f == D3dFmtA4R4G4B4 ||
           f == D3dFmtX4R4G4B4;
}

uint32_t SizeOf(const Dx9Texture* t, uint32_t skip) {
    return Dx9TextureSize(t->width, t->height, t->bits, t->levels, skip);
}

bool Managed2dOrCube(const Dx9Texture* t) { return t->texture && t->pool == 1; }
// SetLOD has an effect on managed textures only. The size test lets 8x2 through but keeps out 4x4
// and smaller, and with them the placeholder from Make.
bool Skippable(const Dx9Texture* t) {
    return Managed2dOrCube(t) && !(t->flags & kFlagNoSkip) && (t->width > 4 || t->height > 4);
}

bool TargetFormatOfBackBuffer(const Dx9Device* dev) {
    return dev->variant && dev->variant->targetFormatOfBackBuffer;
}

// *firstAlpha: whether the first candidate has alpha (true without candidates).
uint32_t ChooseFormat(Dx9Device* dev, const Dx9TextureState* s, uint32_t id, uint32_t flags, uint32_t* bits,
                      bool* firstAlpha) {
    const DdiCallbacks& cb = Dx9Callbacks();
    *bits = 0;
    *firstAlpha = true;
    if (!cb.DdiGetTextureLevelFormat) return Dx9FormatNone;
    const bool target = flags & kFlagTarget;
    // The engine's candidates are tried in its order and the first one that passes wins. A
    // refusal, a format past the table or 64 candidates ends the search with Dx9FormatNone, which
    // Make answers with a placeholder.
    for (uint32_t n = 0; n < 64; ++n) {
        uint32_t format = Dx9FormatNone, b = 0;
        if (!cb.DdiGetTextureLevelFormat(id, n, &format, &b) || format >= Dx9FormatNone) break;
        // Read from the first candidate even if that one is rejected below: it stands for what the
        // texture wants, not for what it gets.
        if (n == 0) *firstAlpha = kFormats[format].alpha;
        if (format == kImgDxt1 && (flags & kFlagNoDxt1) && (dev->adapter.compat & DxCompatNoDxt1Alpha)) continue;
        if (target && b == 16 && (dev->adapter.compat & DxCompat16BitTargets) &&
            !IsSixteenBitTarget(dev->backBufferDesc.format))
            continue;
        // A target that needs no alpha is made in the back buffer's own format.
        if (target && !*firstAlpha && TargetFormatOfBackBuffer(dev) &&
            kFormats[format].d3d != dev->backBufferDesc.format)
            continue;
        // Targets are tested against their own mask, so a format that can only be sampled is
        // passed over for them.
        if (((target ? s->targetMask : s->textureMask) >> format) & 1) {
            *bits = b;
            return format;
        }
    }
    return Dx9FormatNone;
}

// A texture's size enters frameBytes once a frame, at its first use; later uses can only lower the
// distance, so uses at 30, 12 and 50 leave 12. The splice moves the list node to the back and
// keeps inList valid, which leaves the least recently used textures at the front.
void MarkUsed(Dx9Device* dev, Dx9TextureState* s, Dx9Texture* t, const float* distance) {
    if (t->frame != dev->frame) {
        t->frame = dev->frame;
        if (distance) t->distance = *distance;
        s->frameBytes += t->size;
    } else if (distance) {
        t->distance = std::min(t->distance, *distance);
    }
    s->used.splice(s->used.end(), s->used, t->inList);
}

// Needs a lockable texture, so Make calls it for managed ones and not for targets. A level whose
// lock fails is passed over and the others still get their pixels.
void Fill(Dx9Texture* t) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (t->kind == 2) {
        auto* cube = static_cast<CD3d9CubeTexture*>(t->texture);
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t i = 0; i < t->levels; ++i) {
                D3dLockedRect locked{};
                if (cube->LockRect(face, i, &locked, nullptr, 0) != D3dOk) continue;
                if (cb.DdiTextureCubeBlt) cb.DdiTextureCubeBlt(t->id, face, locked.bits, t->format, locked.pitch, i);
                cube->UnlockRect(face, i);
            }
    } else {
        auto* tex = static_cast<CD3d9Texture*>(t->texture);
        for (uint32_t i = 0; i < t->levels; ++i) {
            D3dLockedRect locked{};
            if (tex->LockRect(i, &locked, nullptr, 0) != D3dOk) continue;
            if (cb.DdiTextureBlt) cb.DdiTextureBlt(t->id, locked.bits, t->format, locked.pitch, i);
            tex->UnlockRect(i);
        }
    }
    if ((t->flags & kFlagDataDone) && cb.DdiTextureDataDone) cb.DdiTextureDataDone(t->id);
}

// The device writes a typed pointer, while t->texture is of the common base type, hence the
// locals. t->texture is overwritten on failure too, so callers go by the result and set it to null
// themselves. A cube uses the width alone as its edge.
D3dResult Create(Dx9Device* dev, Dx9Texture* t, uint32_t levels, uint32_t usage, D3dFormat format, D3dPool pool) {
    if (t->kind == 2) {
        CD3d9CubeTexture* cube = nullptr;
        const D3dResult r = dev->device->CreateCubeTexture(t->width, levels, usage, format, pool, &cube);
        t->texture = cube;
        return r;
    }
    CD3d9Texture* tex = nullptr;
    const D3dResult r = dev->device->CreateTexture(t->width, t->height, levels, usage, format, pool, &tex);
    t->texture = tex;
    return r;
}

// The slot must be empty. An object is returned and entered in the table even when the device
// refused the texture, so users must test t->texture for null. Keeping the entry also means that a
// failed creation is not tried again at each lookup; Dx9TextureRecreate picks it up later.
Dx9Texture* Make(Dx9Device* dev, Dx9TextureState* s, uint32_t id) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (s->objects.size() <= id) s->objects.resize(size_t{id} + 1, nullptr);
    ED_ASSERT(!s->objects[id]);
    auto* t = new Dx9Texture;
    t->id = id;
    // A texture that has only been preloaded keeps this value and sorts as the farthest one, ahead
    // of its equals when Dx9TextureBudget takes levels away.
    t->distance = INFINITY;
    t->kind = cb.DdiGetTextureKind ? cb.DdiGetTextureKind(id) : 0;
    ED_ASSERT(t->kind == 0 || t->kind == 2);
    uint32_t size[2] = {0, 0};
    if (cb.DdiGetTextureInfo) cb.DdiGetTextureInfo(id, size, &t->levels, &t->flags);
    t->width = size[0];
    t->height = size[1];
    if (t->kind == 2 && !(dev->adapter.caps & GrCapCubeMipFilter)) t->levels = 1;
    bool firstAlpha = true;
    t->format = ChooseFormat(dev, s, id, t->flags, &t->bits, &firstAlpha);
    const bool target = t->flags & kFlagTarget;
    const bool checked =
        !TargetFormatOfBackBuffer(dev) || (dev->adapter.caps & kCapAlphaTargets) || !firstAlpha;
    if (target && checked && t->format != Dx9FormatNone && !((s->targetMask >> t->format) & 1)) {
        LogPrintfA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x", t->format,
                   dev->backBufferDesc.format, s->textureMask, s->targetMask, dev->adapter.caps);
        ED_ASSERT(false);
    }
    if (t->format != Dx9FormatNone) {
        // Pool 0 is the default pool, whose contents do not survive a device reset; pool 1 is
        // managed, restored by the runtime from its system-memory copy.
        t->pool = target ? 0 : 1;
        const D3dPool pool = target ? D3dPoolDefault : D3dPoolManaged;
        const uint32_t usage = target ? D3dUsageRenderTarget : 0;
        const D3dFormat f = kFormats[t->format].d3d;
        D3dResult r = Create(dev, t, t->levels, usage, f, pool);
        // A target gets one more try after video memory has been freed, by the variant's own
        // routine if there is one. Inside a batch the buffers are kept, and only managed textures
        // are evicted.
        if (r != D3dOk && target) {
            if (dev->variant && dev->variant->freeForTarget) {
                dev->variant->freeForTarget(dev);
            } else {
                dev->device->EvictManagedResources();
                if (!dev->insideBatch) Dx9BufferDestroyAll(dev);
            }
            r = Create(dev, t, t->levels, usage, f, pool);
        }
        if (r == D3dErrInvalidCall)
            LogPrintfA(2, "Dx9TextureGet: the device refused texture %u of %ux%u", id, t->width, t->height);
        if (r != D3dOk) t->texture = nullptr;
    } else {
        // A placeholder that binds as something rather than leaving the stage unset.
        t->flags &= ~kFlagTarget;
        // Without the target flag Dx9TextureGetTarget refuses this texture where a target is
        // required, and pool 1 keeps it out of Dx9TextureReleaseDefault. With 0 bits its size is
        // 0, so it adds nothing to the frame's total.
        t->pool = 1;
        t->width = t->height = 4;
        t->levels = 1;
        t->bits = 0;
        if (Create(dev, t, 1, 0, D3dFmtA4R4G4B4, D3dPoolManaged) != D3dOk) t->texture = nullptr;
    }
    if (t->texture) {
        if (t->flags & kFlagPriority) {
            t->texture->SetPriority(1);
            t->texture->PreLoad();
        }
        if (Skippable(t) && s->skipSetting > 0) {
            // The test for a setting above 0 keeps this subtraction from wrapping. With a setting
            // of 3 and kFlagOneLessSkip the skip is 2, and a texture of two levels is then held to
            // 1, so that its last level stays in use.
            uint32_t skip = s->skipSetting - ((t->flags & kFlagOneLessSkip) ? 1 : 0);
            skip = std::min(skip, t->levels ? t->levels - 1 : 0);
            t->texture->SetLOD(skip);
            t->skip = skip;
            if (skip > s->skipSetting) ++s->aboveSkip;
        }
        if (t->format != Dx9FormatNone && !(t->flags & kFlagTarget)) Fill(t);
    }
    // Computed after the skip is settled, because MarkUsed and Dx9TextureBudget count only the
    // levels still in use.
    t->size = SizeOf(t, t->skip);
    s->objects[id] = t;
    // The iterator is kept so that MarkUsed and Destroy reach the node without a search.
    t->inList = s->used.insert(s->used.end(), t);
    if (cb.DdiMarkResident) cb.DdiMarkResident(dev->index, kIdTexture, id);
    return t;
}

// Leaves the bound array alone, so a texture that may be set on a stage has to go through
// Dx9TextureRelease, which unsets it first. aboveSkip is corrected here because Dx9TextureBudget
// skips its growing step when that count is 0.
void Destroy(Dx9TextureState* s, Dx9Texture* t) {
    if (t->texture) t->texture->Release();
    if (t->staging) t->staging->Release();
    if (t->skip > s->skipSetting && s->aboveSkip) --s->aboveSkip;
    s->used.erase(t->inList);
    s->objects[t->id] = nullptr;
    delete t;
}

}  // namespace

uint32_t Dx9TextureFormat(uint32_t imgFormat) { return imgFormat < Dx9FormatNone ? static_cast<uint32_t>(kFormats[imgFormat].d3d) : 0u; }
bool Dx9TextureFormatAlpha(uint32_t imgFormat) { return imgFormat < Dx9FormatNone && kFormats[imgFormat].alpha; }

// An estimate: a mip chain counts as 4/3 of its top level. 256x256 at 32 bits with 9 levels is
// 349525 bytes, and with one level skipped 87381. A single-level texture ignores the skip, shifts
// stay below 32, no side falls under 1, and the result is capped at 0xFFFFFFFF.
uint32_t Dx9TextureSize(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t skip) {
    if (levels <= 1) skip = 0;
    skip = std::min(skip, 31u);
    const uint64_t w = std::max(width >> skip, 1u), h = std::max(height >> skip, 1u);
    uint64_t bytes = w * h * bits / 8;
    if (levels > 1) bytes = bytes * 4 / 3;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

Dx9TextureState* Dx9Textures(Dx9Device* dev) {
    if (!dev->textures) dev->textures = new Dx9TextureState;
    return dev->textures;
}

// The table owns the object; the pointer holds until the texture is released or recreated. The
// table is indexed by id, so a large id makes it that long.
Dx9Texture* Dx9TextureGet(Dx9Device* dev, uint32_t id) {
    Dx9TextureState* s = Dx9Textures(dev);
    if (id < s->objects.size() && s->objects[id]) return s->objects[id];
    return Make(dev, s, id);
}

void Dx9TextureBindStages(Dx9Device* dev, uint32_t stageCount, const int32_t* ids, float distance) {
    ED_ASSERT(stageCount <= Dx9TextureMaxStages);
    Dx9TextureState* s = Dx9Textures(dev);
    for (uint32_t st = s->boundCount; st < Dx9TextureMaxStages; ++st) s->bound[st] = -1;
    // Goes over the stages of earlier calls, not just stageCount. After ids 5, 7, 9, a call with
    // only 5 unsets stages 2 and 1, and stage 0 needs no device call because its id is unchanged.
    for (uint32_t st = s->boundCount; st-- > 0;) {
        if ((st >= stageCount || ids[st] == -1) && s->bound[st] != -1) {
            Dx9Check(dev->device->SetTexture(st, nullptr));
            s->bound[st] = -1;
        }
    }
    for (uint32_t st = stageCount; st-- > 0;) {
        if (ids[st] == -1 || ids[st] == s->bound[st]) continue;
        Dx9Texture* t = Dx9TextureGet(dev, static_cast<uint32_t>(ids[st]));
        MarkUsed(dev, s, t, &distance);
        if (t->texture) Dx9Check(dev->device->SetTexture(st, t->texture));
        s->bound[st] = ids[st];
    }
    // Only grows here; Dx9TextureUnbindAll and Dx9TextureReleaseDefault bring it back to 0. Stages
    // emptied above remain counted and are merely compared again next time.
    s->boundCount = std::max(s->boundCount, stageCount);
}

// Reads dev->textures directly, since Dx9Textures would create the state just to empty it.
void Dx9TextureUnbindAll(Dx9Device* dev) {
    if (!dev->textures) return;
    Dx9TextureState* s = dev->textures;
    for (uint32_t st = s->boundCount; st-- > 0;)
        if (s->bound[st] != -1) Dx9Check(dev->device->SetTexture(st, nullptr));
    for (int32_t& b : s->bound) b = -1;
    s->boundCount = 0;
}

void Dx9PreloadTextures(Dx9Device* dev, const DdiPreloadTexturesCmd* cmd) {
    if (!dev->device || dev->lost) return;
    const uint32_t room = (cmd->header.size - sizeof *cmd) / 4;
    // The engine's count is held to the words that header.size leaves after the fixed part.
    const uint32_t n = std::min(cmd->wordCount, room);
    Dx9TextureState* s = Dx9Textures(dev);
    // One resize for the whole bitmap instead of one per new id in Make: two words name ids up to
    // 63 and give 65 slots.
    if (s->objects.size() < size_t{n} * 32 + 1) s->objects.resize(size_t{n} * 32 + 1, nullptr);
    const auto* words = reinterpret_cast<const uint8_t*>(cmd) + sizeof *cmd;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t word;
        // Copied rather than read through a pointer cast, so the words need no particular
        // alignment.
        memcpy(&word, words + 4 * k, 4);
        for (uint32_t b = 32; b-- > 0;) {
            // Bit 3 of word 1 is texture 35.
            const uint32_t id = 32 * k + b;
            // Id 0 names no texture.
            if (!((word >> b) & 1) || id == 0) continue;
            MarkUsed(dev, s, Dx9TextureGet(dev, id), nullptr);
        }
    }
}

// Changes to an id that has no texture yet are dropped; when an ordinary texture is made later,
// Fill asks the engine for its full contents.
void Dx9TextureDirtyRect(Dx9Device* dev, const DdiTextureDirtyRectCmd* cmd) {
    if (!dev->device || dev->lost || !dev->textures) return;
    Dx9TextureState* s = dev->textures;
    if (cmd->textureId >= s->objects.size() || !s->objects[cmd->textureId]) return;
    Dx9Texture* t = s->objects[cmd->textureId];
    ED_ASSERT(t->kind == 0);
    if (!t->texture) return;
    auto* tex = static_cast<CD3d9Texture*>(t->texture);
    // A target cannot be locked, so the pixels go into a system-memory twin, which is kept and
    // shared with the read-back in Dx9TextureGetTarget. Pool 0 also means a real format, because
    // placeholders are in pool 1, so the table index is in range.
    if (t->pool == 0 && !t->staging) {
        if (dev->device->CreateTexture(t->width, t->height, t->levels, 0, kFormats[t->format].d3d,
                                       D3dPoolSystemMem, &t->staging) != D3dOk) {
            t->staging = nullptr;
            return;
        }
    }
    // Clips the rectangle to the texture: on a width of 256, -8 to 300 becomes 0 to 256. One that
    // ends up empty returns before anything is locked.
    const int32_t right = std::min(cmd->rect[2], static_cast<int32_t>(t->width));
    const int32_t bottom = std::min(cmd->rect[3], static_cast<int32_t>(t->height));
    const int32_t left = std::max(cmd->rect[0], 0), top = std::max(cmd->rect[1], 0);
    if (left >= right || top >= bottom) return;
    CD3d9Texture* dst = t->staging ? t->staging : tex;
    std::vector<D3dLockedRect> locked(t->levels);
    uint32_t levels = 0;
    // The callback runs only when every level could be locked. The flag keeps these whole-level
    // locks from marking the full texture as changed.
    for (; levels < t->levels; ++levels)
        if (dst->LockRect(levels, &locked[levels], nullptr, D3dLockNoDirtyUpdate) != D3dOk) break;
    if (levels == t->levels && Dx9Callbacks().DdiTextureBltRect) {
        const uint32_t point[2] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
        const uint32_t size[2] = {t->width, t->height};
        const uint32_t rect[4] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                                  static_cast<uint32_t>(right), static_cast<uint32_t>(bottom)};
        Dx9Callbacks().DdiTextureBltRect(t->id, locked[0].bits, t->format, point, size, locked[0].pitch, rect,
                                         t->levels);
    }
    // `levels` is the number really locked, so after a failure partway just those are unlocked.
    for (uint32_t i = levels; i-- > 0;) dst->UnlockRect(i);
    if (levels != t->levels) return;
    const D3dRect dirty{left, top, right, bottom};
    tex->AddDirtyRect(&dirty);
    if (t->staging) Dx9Check(dev->device->UpdateTexture(t->staging, tex));
}

// Each stage holding the id is unset before the object goes. If the id stayed in bound, a new
// texture under the same id would look already bound and would not be set. The current render
// target must not be released.
void Dx9TextureRelease(Dx9Device* dev, uint32_t id) {
    Dx9TextureState* s = dev->textures;
    if (!s || id >= s->objects.size() || !s->objects[id]) return;
    ED_ASSERT(dev->renderTarget != static_cast<int32_t>(id));
    for (uint32_t st = 0; st < Dx9TextureMaxStages; ++st)
        if (s->bound[st] == static_cast<int32_t>(id)) {
            if (dev->device) dev->device->SetTexture(st, nullptr);
            s->bound[st] = -1;
        }
    Destroy(s, s->objects[id]);
}

// On DdiOk the caller owns a reference to the surface and has to release it; on any other result
// the surface is null, while the size and format are still filled in. A target asked for with
// Dx9TargetReadBack yields its system-memory copy, and other requests yield level 0 itself.
uint32_t Dx9TextureGetTarget(Dx9Device* dev, uint32_t id, uint32_t access, CD3d9Surface** surface,
                             uint32_t* width, uint32_t* height, uint32_t* format) {
    *surface = nullptr;
    Dx9Texture* t = Dx9TextureGet(dev, id);
    *width = t->width;
    *height = t->height;
    *format = t->format;
    const bool target = t->flags & kFlagTarget;
    if ((access & Dx9TargetRequired) && !target) return DdiFailed;
    ED_ASSERT(t->kind == 0);
    if (!t->texture) return DdiOutOfVideoMemory;
    CD3d9Surface* top = nullptr;
    Dx9Check(static_cast<CD3d9Texture*>(t->texture)->GetSurfaceLevel(0, &top));
    if (!(access & Dx9TargetReadBack) || !target) {
        *surface = top;
        return DdiOk;
    }
    // A default-pool target cannot be locked: its pixels come through a system-memory copy.
    if (!t->staging)
        Dx9Check(dev->device->CreateTexture(t->width, t->height, t->levels, 0, kFormats[t->format].d3d,
                                            D3dPoolSystemMem, &t->staging));
    CD3d9Surface* copy = nullptr;
    Dx9Check(t->staging->GetSurfaceLevel(0, &copy));
    const D3dResult r = Dx9CopyToSystem(dev, top, copy);
    // Only the copy can be returned from here on, so the reference to the target's level is
    // dropped whether or not the copy worked.
    top->Release();
    if (r == D3dOk) {
        *surface = copy;
        return DdiOk;
    }
    copy->Release();
    if (r == D3dErrDriverInternalError) {
        dev->driverErrorPending = true;
        return DdiDriverError;
    }
    if (r == D3dErrDeviceLost) return DdiDeviceLost;
    if (r == D3dErrNotAvailable) return DdiFailed;
    Dx9Check(r);
    return DdiFailed;
}

// False means that nothing changed, and Dx9TextureBudget then leaves its total and its count
// alone. The skip is compared again after the clamp: asking for 9 on a texture of four levels
// already at 3 is no change.
bool Dx9TextureChangeSkip(Dx9Device* dev, Dx9Texture* t, uint32_t skip) {
    Dx9TextureState* s = Dx9Textures(dev);
    if (!Skippable(t) || skip == t->skip) return false;
    skip = std::min(skip, t->levels ? t->levels - 1 : 0);
    if (skip == t->skip) return false;
    t->texture->SetLOD(skip);
    // aboveSkip counts textures reduced further than the setting, so it moves only when that line
    // is crossed: with a setting of 1, going from 1 to 2 adds one and going from 2 to 3 does not.
    const bool was = t->skip > s->skipSetting, now = skip > s->skipSetting;
    if (was && !now && s->aboveSkip) --s->aboveSkip;
    if (!was && now) ++s->aboveSkip;
    t->skip = skip;
    t->size = SizeOf(t, skip);
    return true;
}

void Dx9TextureSetSkip(Dx9Device* dev, uint32_t setting) {
    Dx9TextureState* s = Dx9Textures(dev);
    if (setting == s->skipSetting) return;
    // Stored before the loop because Dx9TextureChangeSkip compares against it.
    s->skipSetting = setting;
    s->aboveSkip = 0;
    if (dev->lost) return;
    // Reductions made by Dx9TextureBudget are undone here as well, since no skip asked for exceeds
    // the setting. Zero is handled apart so that the subtraction cannot wrap.
    for (Dx9Texture* t : s->objects)
        if (t) Dx9TextureChangeSkip(dev, t, setting == 0 ? 0 : setting - ((t->flags & kFlagOneLessSkip) ? 1 : 0));
}

// Looks only at textures used in the current frame, so it belongs after the frame's binds. Over
// budget it takes levels away; after a long calm with room to spare it gives one level back per
// call.
void Dx9TextureBudget(Dx9Device* dev, uint32_t surfaceBytes) {
    Dx9TextureState* s = Dx9Textures(dev);
    const uint64_t budget = dev->adapter.videoMemory;
    // With surfaces at 7/8 of video memory or more, such as 56 of 64 MiB, nothing is adjusted. An
    // unknown size of 0 does the same.
    if (budget == 0 || uint64_t{surfaceBytes} * 8 >= budget * 7) return;
    // Signed, because the differences added below are negative when a texture shrinks.
    int64_t used = int64_t{s->frameBytes} + surfaceBytes;
    std::vector<Dx9Texture*> candidates;
    auto eligible = [&](const Dx9Texture* t) {
        return t->frame == dev->frame && t->texture && t->pool == 1 && !(t->flags & (kFlagNoSkip | kFlagSingle));
    };
    if (used > static_cast<int64_t>(budget)) {
        s->lastOverBudget = dev->frame;
        for (Dx9Texture* t : s->used)
            if (eligible(t) && t->skip + 1 < t->levels) candidates.push_back(t);
        // Least reduced first, then farthest. Skips of 0 at distance 10, 0 at 90 and 1 at 500 are
        // taken in the order 90, 10, 500, so the loss is spread before one texture loses a second
        // level.
        std::sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
            return a->skip != b->skip ? a->skip < b->skip : a->distance > b->distance;
        });
        uint32_t changes = 0;
        for (Dx9Texture* t : candidates) {
            // At most four textures change per call, so the total can still be over budget
            // afterwards; the next call goes on from there.
            if (used <= static_cast<int64_t>(budget) || changes == 4) break;
            const uint32_t before = t->size;
            if (Dx9TextureChangeSkip(dev, t, t->skip + 1)) {
                // For the 256x256 texture of nine levels at 32 bits, the first skip takes 262144
                // bytes off the total.
                used += int64_t{t->size} - before;
                ++changes;
            }
        }
        return;
    }
    const int64_t roomy = static_cast<int64_t>(budget) - kHeadroom;
    if (!s->aboveSkip || dev->frame - s->lastOverBudget <= kCalmFrames || used >= roomy) return;
    for (Dx9Texture* t : s->used)
        if (eligible(t) && t->skip > s->skipSetting) candidates.push_back(t);
    // The reverse order: the most reduced first, and among equals the nearest.
    std::sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
        return a->skip != b->skip ? a->skip > b->skip : a->distance < b->distance;
    });
    for (Dx9Texture* t : candidates) {
        // The larger size is worked out before anything changes. These candidates have a skip
        // above the setting, so it is at least 1 and the subtraction cannot wrap. A texture that
        // does not fit is passed over and the next one tried.
        const int64_t grown = used + int64_t{SizeOf(t, t->skip - 1)} - t->size;
        if (grown < roomy && Dx9TextureChangeSkip(dev, t, t->skip - 1)) return;
    }
}

// Builds both masks and the two target capabilities from nothing, so a repeated probe keeps no old
// bits. The display format and the depth format have to be known by then, as the device is asked
// about combinations with them.
void Dx9TextureProbeFormats(Dx9Device* dev) {
    Dx9TextureState* s = Dx9Textures(dev);
    CD3d9* d3d = Dx9GetDirect3D();
    dev->adapter.caps &= ~(kCapRenderTargets | kCapAlphaTargets);
    s->textureMask = s->targetMask = 0;
    if (!d3d) return;
    const uint32_t adapter = dev->adapter.adapter;
    const auto type = static_cast<D3dDevType>(dev->adapter.deviceType);
    const D3dFormat display = dev->adapterMode.format;
    for (uint32_t f = 0; f < Dx9FormatNone; ++f) {
        const D3dFormat d3d9 = kFormats[f].d3d;
        if (d3d9 == D3dFmtUnknown) continue;
        if (dev->variant && ((dev->variant->missingFormats >> f) & 1)) continue;
        if ((dev->adapter.compat & DxCompatSkipSomeFormats) && (f == 0 || f == 1 || f == 4)) continue;
        D3dResult r = d3d->CheckDeviceFormat(adapter, type, display, 0, D3dRtypeTexture, d3d9);
        if (r == D3dOk) s->textureMask |= 1u << f;
        else if (r != D3dErrNotAvailable) Dx9Check(r);
        if (dev->adapter.compat & DxCompatNoRenderTargets) continue;
        // Asked separately from sampling, and whatever the answer there was, so a format can be in
        // one mask and not in the other.
        r = d3d->CheckDeviceFormat(adapter, type, display, D3dUsageRenderTarget, D3dRtypeTexture, d3d9);
        if (r == D3dErrNotAvailable) continue;
        Dx9Check(r);
        // A target format that does not work with the device's depth buffer is left out of
        // targetMask.
        r = d3d->CheckDepthStencilMatch(adapter, type, display, d3d9, dev->depthFormat);
        if (r == D3dErrNotAvailable) continue;
        Dx9Check(r);
        s->targetMask |= 1u << f;
        dev->adapter.caps |= kCapRenderTargets | (kFormats[f].alpha ? kCapAlphaTargets : 0u);
    }
}

// Default-pool resources have to be released before a device can be reset. The objects stay in the
// table with a null texture, which is how Dx9TextureRecreate finds them.
void Dx9TextureReleaseDefault(Dx9Device* dev) {
    if (!dev->textures) return;
    for (Dx9Texture* t : dev->textures->objects) {
        if (!t || t->pool != 0) continue;
        if (t->texture) t->texture->Release();
        if (t->staging) t->staging->Release();
        t->texture = nullptr;
        t->staging = nullptr;
    }
    for (int32_t& b : dev->textures->bound) b = -1;
    dev->textures->boundCount = 0;
}

void Dx9TextureDestroyAll(Dx9Device* dev) {
    Dx9TextureState* s = dev->textures;
    if (!s) return;
    // Destroy only sets the slot to null and does not resize the table, so the loop stays valid.
    for (Dx9Texture* t : s->objects)
        if (t) Destroy(s, t);
    delete s;
    dev->textures = nullptr;
}

void Dx9TextureRecreate(Dx9Device* dev) {
    Dx9TextureState* s = Dx9Textures(dev);
    struct Redo {
        // Copied out, because Destroy deletes the object before Make needs the id.
        uint32_t id, flags, size;
    };
    std::vector<Redo> redo;
    // A null texture also marks one whose earlier creation failed, so those get another try here.
    for (Dx9Texture* t : s->objects)
        if (t && !t->texture) redo.push_back({t->id, t->flags, t->size});
    // Targets come first, as they need their video memory at creation, then priority textures,
    // then the larger ones; the stable sort keeps id order among equals.
    std::stable_sort(redo.begin(), redo.end(), [](const Redo& a, const Redo& b) {
        const bool at = a.flags & kFlagTarget, bt = b.flags & kFlagTarget;
        if (at != bt) return at;
        const bool ap = a.flags & kFlagPriority, bp = b.flags & kFlagPriority;
        if (ap != bp) return ap;
        return a.size > b.size;
    });
    for (const Redo& r : redo) {
        // Must come before Make, which insists on an empty slot.
        Destroy(s, s->objects[r.id]);
        Make(dev, s, r.id);
    }
}
