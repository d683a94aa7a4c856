/*
 * Connects texture handles to shared data: a handle leads to a CGrTexture, which attaches itself
 * to its data when wrapped and detaches when destroyed. Duplicates share data until
 * GrTextureMakePrivate gives one of them a copy. The callbacks at the end skip handles and objects
 * and look the data up by id; among them, the level-format query walks the fallback order one
 * attempt at a time.
 */
#include "graphics/texture/grtex.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/prop.h"

// Goes up when an object moves to other data, so code that remembered the old data can tell by
// comparing counts.
uint32_t g_grTextureChangeCount = 0;

CGrTexture::~CGrTexture() {
    // The callback runs while the data is still attached, so it can still use texture->data.
    if (releaseCallback) releaseCallback(this, releaseUser);
    if (data) data->Detach(this);
}

CGrTexture* GrTextureWrap(CIGrTextureData* data, uint32_t primary) {
    ED_ASSERT(data);
    auto* texture = new CGrTexture;
    texture->AddRef();
    // The pointer is set before Attach, which therefore receives an object that already refers to
    // its data.
    texture->data = data;
    data->Attach(texture, primary);
    return texture;
}

void GrTextureSetReleaseCallback(CGrTexture* texture, GrTextureReleaseCallback callback, void* user) {
    texture->releaseCallback = callback;
    texture->releaseUser = user;
}

HGrTexture GrTextureHandle(CGrTexture* texture) {
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(texture, "HGrTexture", GrTextureAccess, nullptr, nullptr);
}

CGrTexture* GrTextureFromHandle(HGrTexture texture) {
    auto* object = HandleGetAs<CGrTexture>(texture, GrTextureAccess);
    ED_ASSERT_MSG(object, "texture handle is null");
    return object;
}

HGrTexture GrTextureDuplicate(HGrTexture handle) {
    CGrTexture* texture = GrTextureFromHandle(handle);
    PROP_ASSERT_INTERACTIVE();
    // Data that cannot be modified can share the object itself. Modifiable data gets a second
    // object, so that making one private later does not redirect the other.
    if (!(texture->data->GetFlags() & GrTexFlagModifiable)) return GrTextureHandle(texture);
    CGrTexture* fresh = GrTextureWrap(texture->data, 0);
    HGrTexture out = GrTextureHandle(fresh);
    // The handle holds its own reference; this drops the one from GrTextureWrap, leaving the
    // object to live as long as its handles.
    fresh->Release();
    return out;
}

uint32_t GrTextureMakePrivate(CGrTexture* texture) {
    CIGrTextureData* data = texture->data;
    // Nonzero means the data is already this object's alone, so nothing is copied and the change
    // count stays as it is.
    if (data->ReleaseFileEntry()) return 1;
    // Other objects share the data: this one moves to a copy of its own. The clone
    // is made before the detach, which may be the last reference on the old data.
    CIGrTextureData* copy = data->Clone(data->GetFlags());
    texture->data = copy;
    copy->Attach(texture, 0);
    data->Detach(texture);
    ++g_grTextureChangeCount;
    return 1;
}

void GrTextureEnsurePixels(CGrTexture* texture) { texture->data->MakeReady(); }
uint32_t GrTextureGetKind(CGrTexture* texture) { return texture->data->GetKind(); }
uint32_t GrTextureIsReady(CGrTexture* texture) { return texture->data->IsReady(); }

bool GrTextureFallbackFormat(ImgFormat f, uint32_t attempt, ImgFormat* out) {
    // At most ten entries are ever added, so 16 are enough.
    ImgFormat order[16];
    uint32_t n = 0;
    order[n++] = f;
    const uint32_t flags = ImgFmtFlags(f);
    // A bump format has no substitute: attempt 0 gives the format itself and attempt 1 fails.
    if (!(flags & ImgFormatFlagBump)) {
        const bool alpha = flags & ImgFormatFlagAlpha;
        if (flags & ImgFormatFlagLuminance) order[n++] = ImgFormatAl88;
        switch (f) {
            case ImgFormatRgb888: order[n++] = ImgFormatArgb8888; break;
            case ImgFormatRgb555: order[n++] = ImgFormatArgb1555; break;
            case ImgFormatDxtA: order[n++] = ImgFormatDxt5; break;
            case ImgFormatDxt1: order[n++] = ImgFormatDxt3; break;
            default: break;
        }
        // Skips the requested format, which already stands first. For Rgb888, as a format without
        // alpha, the order is Rgb888, Argb8888, Rgb565, Rgb555, Argb1555, Argb4444, and attempt 6
        // returns false.
        auto add = [&](ImgFormat g) {
            if (g != f) order[n++] = g;
        };
        if (!alpha) {
            add(ImgFormatRgb565);
            add(ImgFormatRgb555);
        }
        // Rgb555 is left out because the switch above has already added Argb1555 for it.
        if (!(flags & ImgFormatFlagMultiBitAlpha) && f != ImgFormatRgb555) add(ImgFormatArgb1555);
        add(ImgFormatArgb4444);
        if (!alpha) {
            add(ImgFormatRgb888);
            if (f != ImgFormatRgb888) add(ImgFormatXrgb8888);
        }
        if (f != ImgFormatRgb888) add(ImgFormatArgb8888);
    }
    if (attempt >= n) {
        *out = ImgFormatNone;
        return false;
    }
    *out = order[attempt];
    return true;
}

// ---- callbacks ----

namespace {

// The callbacks use the result without a null test, so the id must belong to live texture data.
CIGrTextureData* DataOf(uint32_t id) { return GrIdFromIdAs<CIGrTextureData>(GrIdTypeTexture, id); }

}  // namespace

// What is dropped is up to the data class; the base version does nothing.
void DdiTextureDataDone(uint32_t id) { DataOf(id)->DropPixels(); }

void DdiGetTextureInfo(uint32_t id, uint32_t size[2], uint32_t* levelCount, uint32_t* flags) {
    ImgSize s{};
    DataOf(id)->GetInfo(&s, levelCount, flags);
    size[0] = s.width;
    size[1] = s.height;
}

uint32_t DdiGetTextureLevelFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bitsPerPixel) {
    ImgFormat f;
    // Attempts count from 0, the data's own format. A back end can raise the number until it gets
    // 0 back, with both outputs cleared.
    if (!GrTextureFallbackFormat(DataOf(id)->GetFormat(), attempt, &f)) {
        *format = ImgFormatNone;
        *bitsPerPixel = 0;
        return 0;
    }
    *format = f;
    *bitsPerPixel = ImgFmtBitsPerPixel(f);
    return 1;
}

uint32_t DdiGetTextureKind(uint32_t id) { return DataOf(id)->GetKind(); }

// Peeks instead of going through DataOf, so an id with no object behind it gives 0.
uint32_t DdiTextureExists(uint32_t id) { return GrIdObjectPeek(GrIdTypeTexture, id) ? 1 : 0; }
