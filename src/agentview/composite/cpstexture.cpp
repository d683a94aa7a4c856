/*
 * Opens composite texture files through a cache and paints them, tinted or masked, into a model's
 * blit textures or onto a cape. Region painting takes the target from the model, finds the
 * component's bounding box and copies each of its rectangles out of a source laid out relative to
 * that box. The cache and the skin flush hook are the shared state, and nothing here locks them.
 * The cache owns one handle per entry and hands out duplicates, so callers close what they get and
 * CpsFlushCaches closes the rest.
 */
#include "agentview/composite/cpstexture.h"

#include <algorithm>
#include <unordered_map>

#include "agentview/composite/cpsdata.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "model/instance/mdlinstance.h"
#include "platform/file/file.h"
#include "text/catalog/constregion.h"
#include "text/composite/constcomposite.h"

namespace {

// placeholder marks a texture scaled up from the low-resolution file because the full one was
// absent; CpsTextureCacheGet replaces it once the full file exists.
struct CpsCacheEntry {
    bool placeholder;
    HGrTexture texture;
};
std::unordered_map<uint32_t, CpsCacheEntry> g_cache;
void (*g_skinFlush)() = nullptr;

HGrTexture CpsOpenFile(uint32_t fileId, uint32_t flags) {
    char16_t name[3];
    FileIdToName(fileId, name);
    return GrTextureOpen(name, flags);
}

// Divides each edge with truncation. The bounding box is divided the same way, so a rectangle's
// offset inside the box still fits at half size.
ImgRect CpsDivided(const CompositeRect& r, uint32_t div) {
    return {r.left / div, r.top / div, r.right / div, r.bottom / div};
}

void CpsAdjust(HGrTexture texture, const TintRecord& t) {
    GrTextureAdjustColor(texture, t.offset, t.scale, t.hue, t.saturation, t.lightness);
}

// The trim styles' adjustments.
constexpr TintRecord kTrimAdjust[13] = {
    {0.15f, 0.6f, 0, 0, 1.0f},        {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0, 0.9f, 0.35f},    {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0, 0, 0, 0},
    {0.3f, 0.8f, 0, 0, 1.0f},         {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0, 0, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

}  // namespace

// Without a default archive the answer is false, before any name lookup is tried.
bool CpsFileExists(uint32_t fileId) {
    if (!FileArchiveHasDefault()) return false;
    char16_t name[3];
    FileIdToName(fileId, name);
    return FileArchiveHasName(nullptr, name);
}

void CompositeTint::Apply(HGrTexture texture) const { CpsAdjust(texture, values); }

// Quality 0 is full size and 1 is half size; other values assert.
uint32_t CpsQualityDivisor(uint32_t quality) {
    ED_ASSERT(quality <= 1);
    return quality ? 2 : 1;
}

HGrTexture CpsCreateBlitTexture(uint32_t blitId, uint32_t quality, uint32_t textureFlags) {
    ED_ASSERT(blitId < CpsBlitIds);
    const uint32_t div = CpsQualityDivisor(quality);
    const CompositeSize s = ConstCompositeTextureSize(blitId);
    const ImgSize size{s.width / div, s.height / div};
    return GrTextureCreateEmpty(ConstCompositeTextureValue(blitId), &size, 0, textureFlags | (quality ? 8u : 0u));
}

// Starts from an inside-out box (left = width, right = 0) so the first rectangle sets all four
// edges. Rectangles spanning 0..64 and 32..128 give 0..128. A component with no rectangles leaves
// the box inverted, so left >= right is the test for "paints nothing".
void CpsGetRegionBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, ImgRect* out) {
    const CompositeSize s = ConstCompositeTextureSize(blitId);
    *out = {s.width, s.height, 0, 0};
    uint32_t count = 0;
    const CompositeRect* r = ConstCompositeRects(profession, sex, blitId, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        out->left = std::min(out->left, r[i].left);
        out->top = std::min(out->top, r[i].top);
        out->right = std::max(out->right, r[i].right);
        out->bottom = std::max(out->bottom, r[i].bottom);
    }
}

// Copies a component's regions with neither tint nor mask. A model without that blit texture is
// skipped silently, whereas CpsTextureBlit logs it.
void CpsBlitRegions(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                    uint32_t component, uint32_t quality, uint32_t copyMode) {
    ED_ASSERT(blitId < CpsBlitIds && component < CpsComponents && profession < CpsProfessions && quality <= 1);
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target) return;
    const uint32_t div = CpsQualityDivisor(quality);
    ImgRect b;
    CpsGetRegionBounds(profession, sex, blitId, component, &b);
    b = {b.left / div, b.top / div, b.right / div, b.bottom / div};
    uint32_t count = 0;
    const CompositeRect* r = ConstCompositeRects(profession, sex, blitId, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const ImgRect d = CpsDivided(r[i], div);
        // The source holds only the bounding box, so its origin is subtracted. At quality 1, with
        // the box's left at 128 and a rectangle's left at 160, the target column is 80 and the
        // source column 80 - 64 = 16.
        const ImgRect src{d.left - b.left, d.top - b.top, d.right - b.left, d.bottom - b.top};
        GrTextureCopyRect(target, {d.left, d.top}, source, &src, 0, copyMode);
    }
    HandleClose(target);
}

// Rounds both sides up to powers of two and makes the width at least the height: 100 x 48 gives
// 128 x 64, while 48 x 100 gives 128 x 128.
ImgSize CpsScratchSize(uint32_t width, uint32_t height) {
    auto up = [](uint32_t v) {
        // Zero and exact powers of two come back unchanged. Otherwise the highest set bit is found
        // and the next one returned: for 100 that is bit 6, so 1 << 7 = 128.
        if (!(v & (v - 1))) return v;
        uint32_t top = 31;
        while (!(v >> top)) --top;
        return 1u << (top + 1);
    };
    const uint32_t w = up(width), h = up(height);
    return {std::max(w, h), h};
}

// Paints a component through a scratch texture, so that the tint is applied there and not to
// source. With a mask, the plain source goes down first and the masked, tinted scratch over it;
// without one, the tinted scratch alone is copied. The caller keeps ownership of source and mask.
void CpsTextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                    uint32_t component, uint32_t quality, uint32_t copyMode, const CompositeTint* tint,
                    HGrTexture mask) {
    ED_ASSERT(profession < CpsProfessions && blitId < CpsBlitIds && component < CpsComponents && quality <= 1);
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target) {
        LogPrintfA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    const uint32_t div = CpsQualityDivisor(quality);
    ImgRect b;
    CpsGetRegionBounds(profession, sex, blitId, component, &b);
    b = {b.left / div, b.top / div, b.right / div, b.bottom / div};
    HGrTexture scratch;
    if (mask) {
        // The scratch is sized from these differences, which are unsigned: an inverted box from a
        // component with no rectangles would wrap to a huge size.
        ED_ASSERT(b.left < b.right && b.top < b.bottom);
        const ImgSize size = CpsScratchSize(b.right - b.left, b.bottom - b.top);
        scratch = GrTextureCreateEmpty(ImgFormatDxt5, &size, 0, CpsTexFlags);
        GrTextureCopy(scratch, {0, 0}, source, 0);
        GrTextureCopy(scratch, {0, 0}, mask, 4);
    } else {
        scratch = GrTextureDuplicate(source);
    }
    // Has to follow the mask copy and precede the rectangle copies, which read the tinted result.
    if (tint) tint->Apply(scratch);
    uint32_t count = 0;
    const CompositeRect* r = ConstCompositeRects(profession, sex, blitId, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const ImgRect d = CpsDivided(r[i], div);
        const ImgRect src{d.left - b.left, d.top - b.top, d.right - b.left, d.bottom - b.top};
        if (mask) {
            // The untinted source must be laid down before the scratch, since copyMode applies to
            // this base layer and the scratch is then combined with it in mode 3.
            GrTextureCopyRect(target, {d.left, d.top}, source, &src, 0, copyMode);
            GrTextureCopyRect(target, {d.left, d.top}, scratch, &src, 0, 3);
        } else {
            GrTextureCopyRect(target, {d.left, d.top}, scratch, &src, 0, copyMode);
        }
    }
    HandleClose(scratch);
    HandleClose(target);
}

// Builds a double-size texture from a low-resolution file: a 64 x 64 file with 7 levels becomes
// 128 x 128 with 8. Returns null when the file can't be opened or decoded; a failed allocation or
// texture creation asserts instead.
HGrTexture CpsSynthesizeTexture(uint32_t lowFileId) {
    uint32_t error = 0;
    HFile file = FileOpenId(lowFileId, FileFlagRead, &error);
    if (!file) return nullptr;
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    ImgImage* low = nullptr;
    ImgFormat format = 0;
    ImgSize size{};
    uint32_t levels = 0;
    const uint32_t loaded = data ? GrImageLoadMemory(bytes, data, &low, nullptr, &format, &size, &levels) : 0;
    // The buffer goes back through the file it was read from, so this comes before closing the
    // file, and it happens whether or not decoding worked.
    if (data) FileFreeBuffer(file, data);
    HandleClose(file);
    if (!loaded || !low) return nullptr;
    const ImgSize big{size.width * 2, size.height * 2};
    ImgImage* image = GrImageAlloc(format, &big, levels + 1, nullptr);
    ED_ASSERT_MSG(image, "CpsSynthesizeTexture(): allocation failed");
    // Only the new top level is scaled up; the levels below it are copied from the file.
    GrImageScale(image[0], nullptr, format, &big, low[0], nullptr, format, &size, 1.0f);
    // The loaded chain becomes the new chain's smaller levels.
    GrImageBlt(image + 1, nullptr, format, low, nullptr, format, &size, levels, 0);
    HGrTexture texture = GrTextureCreate(image, format, &big, levels + 1, CpsTexFlags | GrTexFlagLevelCount);
    ED_ASSERT_MSG(texture, "CpsSynthesizeTexture(): texture creation failed");
    GrImageFree(image);
    GrImageFree(low);
    return texture;
}

// Returns a handle the caller must close. A plain request opens fileId. CpsCacheLow alone opens
// the file at fileId + 1; together with CpsCacheSynth it opens the full file and drops its top
// level. CpsCacheSynth alone opens the full file, or scales up the low one when the full one is
// absent.
HGrTexture CpsTextureCacheGet(uint32_t fileId, uint32_t cacheFlags, bool* placeholder) {
    ED_ASSERT(fileId);
    // Bit 31 separates the low variant from the full one, so both can be cached for one file; file
    // ids must therefore stay below 0x80000000.
    const uint32_t key = fileId | ((cacheFlags & CpsCacheLow) ? 0x80000000u : 0u);
    const bool lowOnly = (cacheFlags & CpsCacheLow) && !(cacheFlags & CpsCacheSynth);
    const uint32_t opened = lowOnly ? fileId + 1 : fileId;
    const bool exists = CpsFileExists(opened);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) {
        // A hit is reused unless it is a placeholder, the full variant is wanted and its file has
        // since appeared. In that case the entry is dropped and the file is opened below.
        if (!(it->second.placeholder && !(cacheFlags & CpsCacheLow) && exists)) {
            if (placeholder) *placeholder = it->second.placeholder;
            return HandleDuplicate(it->second.texture);
        }
        HandleClose(it->second.texture);
        g_cache.erase(it);
    }
    HGrTexture texture = nullptr;
    bool stand = false;
    if ((cacheFlags & (CpsCacheLow | CpsCacheSynth)) == CpsCacheSynth && !exists) {
        texture = CpsSynthesizeTexture(fileId + 1);
        stand = texture != nullptr;
    } else if ((cacheFlags & (CpsCacheLow | CpsCacheSynth)) == (CpsCacheLow | CpsCacheSynth)) {
        texture = CpsOpenFile(fileId, CpsTexFlags);
        GrTextureRemoveLevel(texture, 0);
    }
    // Also reached when scaling up the low file failed. The open is tried even for a missing file,
    // and the assert below requires that it yields a handle.
    if (!texture) {
        texture = CpsOpenFile(opened, CpsTexFlags);
        if (!exists) LogPrintfA(2, "Composite texture file %u missing.", opened);
    }
    ED_ASSERT(texture);
    // The cache keeps this handle and the caller receives a duplicate, so closing one does not
    // take away the other.
    g_cache[key] = {stand, texture};
    if (placeholder) *placeholder = stand;
    return HandleDuplicate(texture);
}

uint32_t CpsTextureCacheCount() { return static_cast<uint32_t>(g_cache.size()); }

// Holds a single callback: a later call replaces the earlier one, and null turns it off.
void CpsSetSkinFlush(void (*flush)()) { g_skinFlush = flush; }

// Closes only the cache's own handles; duplicates already given out remain their holders' to
// close.
void CpsFlushCaches() {
    for (auto& [key, entry] : g_cache) HandleClose(entry.texture);
    g_cache.clear();
    if (g_skinFlush) g_skinFlush();
}

// Lists the full-resolution file ids a cape draws on, packed from out[0], and returns how many
// there are. The conditions follow those in CpsPaintCape (a pattern needs a background, a trim
// above 13 counts as none), so a change to one belongs in the other. A null cape yields just the
// background of shape 0.
uint32_t CpsCapeFiles(const CpsCapeRecord* cape, uint32_t out[4]) {
    const TabardShape shape = ConstGetTabardShape(cape ? cape->background : 0);
    uint32_t n = 0;
    if (shape.file1) out[n++] = shape.file1;
    if (!cape) return n;
    if (const uint32_t pattern = ConstGetTabardPattern(cape->pattern); pattern && shape.file1) out[n++] = pattern;
    if (cape->trim && cape->trim <= 13 && shape.file2) out[n++] = shape.file2;
    if (const uint32_t emblem = ConstGetEmblemFileId(cape->emblem)) out[n++] = emblem;
    return n;
}

// Paints from the bottom up: background, pattern, trim, emblem. A nonzero team colour replaces the
// cape's background and pattern colours, while trim and emblem keep their own. A team colour
// without a cape gives the tinted background of shape 0. One of the two is required, because
// without a team colour the tint is read from the cape.
void CpsPaintCape(HGrTexture destination, uint32_t quality, uint32_t teamColor, const CpsCapeRecord* cape) {
    ED_ASSERT_MSG(teamColor || cape, "CpsPaintCape(): neither a team colour nor a cape");
    const uint32_t flags = quality == 1 ? 3 : 0;
    const uint32_t div = CpsQualityDivisor(quality);
    const TabardShape shape = ConstGetTabardShape(cape ? cape->background : 0);
    TintRecord tint{};
    HGrTexture background = nullptr;
    if (shape.file1) {
        background = CpsTextureCacheGet(shape.file1, flags, nullptr);
        GrTextureCopy(destination, {0, 0}, background, 0);
    }
    if (teamColor) {
        tint = ConstColorGetTint(teamColor);
    } else {
        ConstTabardTintFromByte(cape->backgroundColor & 0xFF, &tint);
    }
    // Tints the destination itself, so it has to run while only the background is there; any later
    // and it would recolour the other layers too.
    CpsAdjust(destination, tint);
    if (!cape) {
        HandleCloseSafe(background);
        return;
    }
    const uint32_t pattern = ConstGetTabardPattern(cape->pattern);
    // The pattern is cut out of a copy of the background, so a shape without a background file
    // gets no pattern either.
    if (pattern && background) {
        HGrTexture p = CpsTextureCacheGet(pattern, flags, nullptr);
        HGrTexture dup = GrTextureDuplicate(background);
        GrTextureCopy(dup, {0, 0}, p, 4);
        if (teamColor) {
            TintRecord t = ConstColorGetTint(teamColor);
            // Background and pattern share the team colour's tint, so the lowered offset is what
            // tells them apart.
            t.offset -= 0.25f;
            CpsAdjust(dup, t);
        } else {
            TintRecord t;
            ConstTabardTintFromByte(cape->patternColor & 0xFF, &t);
            CpsAdjust(dup, t);
        }
        GrTextureCopy(destination, {0, 0}, dup, 3);
        HandleClose(dup);
        HandleClose(p);
    }
    uint32_t trim = cape->trim;
    // Trim styles count from 1, with 0 for none: style 13 reads kTrimAdjust[12], and anything
    // higher would read past the table.
    if (trim > 13) {
        LogPrintfA(2, "CpsPaintCape(): Trim style %u is above 13; painted without a trim.", trim);
        trim = 0;
    }
    if (trim && shape.file2) {
        HGrTexture t = CpsTextureCacheGet(shape.file2, flags, nullptr);
        HGrTexture dup = GrTextureDuplicate(t);
        // This first copy takes the trim before its adjustment and the mode 3 copy takes it after,
        // so the adjustment must stay between them. The emblem below follows the same order.
        GrTextureCopy(destination, {0, 0}, dup, 5);
        CpsAdjust(dup, kTrimAdjust[trim - 1]);
        GrTextureUnpack(dup, 1);
        GrTextureCopy(destination, {0, 0}, dup, 3);
        HandleClose(dup);
        HandleClose(t);
    }
    const uint32_t emblem = ConstGetEmblemFileId(cape->emblem);
    if (emblem) {
        HGrTexture e = CpsTextureCacheGet(emblem, flags, nullptr);
        HGrTexture dup = GrTextureDuplicate(e);
        // The emblem starts 64 pixels left of four sixths of the width, against the top edge. For
        // a width of 256, 256 / 6 = 42, times 4 is 168, less 64 is 104, and half quality makes it
        // 52. The division by div comes last because the 64 is in full-size pixels.
        const ImgPoint at{((ConstCompositeTextureSize(2).width / 6) * 4 - 64) / div, 0};
        GrTextureCopy(destination, at, dup, 5);
        TintRecord t;
        ConstTabardTintFromByte(cape->emblemColor & 0xFF, &t);
        CpsAdjust(dup, t);
        GrTextureUnpack(dup, 1);
        GrTextureCopy(destination, at, dup, 3);
        HandleClose(dup);
        HandleClose(e);
    }
    HandleCloseSafe(background);
}
