/*
 * Keeps opened icon textures by file id, each entry sitting in a hash for look-up and in a list
 * ordered by use. Acquire and Prefetch insert on a miss, Release only lowers the count, and
 * textures are closed by Trim or when the cache is destroyed. The program-wide cache is counted
 * separately by its users: GmSkImageCacheAddRef must come before prefetching or trimming, and each
 * call needs its own GmSkImageCacheRelease.
 */
#include "ui/skill/gmskcache.h"

#include <memory>

#include "base/core/edassert.h"
#include "graphics/texture/grtex2d.h"
#include "image/rect/imgbltrect.h"
#include "ui/ctl/uictlart.h"

namespace {

constexpr uint32_t kSkcTextureFlags = 0x30;

HGrTexture SkcOpen(uint32_t fileId) { return GrTextureOpen(UiArtName(fileId), kSkcTextureFlags); }

// Takes over the opened handle: it is closed after the copy, and the caller may use only the one
// returned.
HGrTexture SkcConvert(HGrTexture opened, const GmCtlTextureConversion& c) {
    const ImgSize size{c.width, c.height};
    const HGrTexture converted = GrTextureCreateEmpty(c.format, &size, 0, kSkcTextureFlags);
    GrTextureCopy(converted, ImgPoint{0, 0}, opened, 0);
    HandleClose(opened);
    return converted;
}

constexpr GmCtlTextureCacheOps kSkcDefaultOps{&SkcOpen, &SkcConvert};
const GmCtlTextureCacheOps* g_skcOps = &kSkcDefaultOps;

GmCtlTextureCache* g_skcCache = nullptr;
uint32_t g_skcUsers = 0;

}  // namespace

void GmCtlTextureCacheSetOps(const GmCtlTextureCacheOps* ops) { g_skcOps = ops ? ops : &kSkcDefaultOps; }

GmCtlTextureCache::GmCtlTextureCache() {
    // The links live inside Entry, so both containers must learn where before an entry is added.
    recency_.SetLinkOffset(&Entry::recency);
    hash_.HashSetup(&Entry::hashLink, CHashBase::kMinInitialSize);
    hash_.SetMaxTableSize(CHashBase::kDefaultMaxTableSize);
}

// Every icon must have been released by now, or the assertion fires.
GmCtlTextureCache::~GmCtlTextureCache() {
    while (Entry* e = recency_.First()) {
        ED_ASSERT_MSG(!e->references, "GmCtlTextureCache: destroyed while an icon is shown");
        Destroy(e);
    }
    ED_ASSERT(count_ == 0);
    delete conversion_;
}

GmCtlTextureCache::Entry* GmCtlTextureCache::Find(uint32_t fileId) const {
    return hash_.Find(fileId, HashUInt32(&fileId));
}

// Does not check for duplicates, so callers must try Find first. The entry starts with no
// references at the most recent end. The unique_ptr owns it until both containers hold it; after
// that Destroy is what deletes it.
GmCtlTextureCache::Entry* GmCtlTextureCache::Insert(uint32_t fileId) {
    auto e = std::make_unique<Entry>();
    e->fileId = fileId;
    e->texture = g_skcOps->open(fileId);
    if (conversion_) e->texture = g_skcOps->convert(e->texture, *conversion_);
    hash_.Add(e.get(), HashUInt32(&fileId));
    recency_.LinkTail(e.get());
    ++count_;
    return e.release();
}

// Leaves the reference check to its callers. Both links must be undone before the delete, since
// they are part of the entry.
void GmCtlTextureCache::Destroy(Entry* entry) {
    ED_ASSERT(count_ > 0);
    recency_.Unlink(entry);
    hash_.Remove(entry);
    HandleCloseSafe(entry->texture);
    delete entry;
    --count_;
}

GmCtlTextureCache::Entry* GmCtlTextureCache::Acquire(uint32_t fileId, HGrTexture* out) {
    Entry* e = Find(fileId);
    if (!e) e = Insert(fileId);
    ++e->references;
    // Without an output an existing entry keeps its place in the recency order; a new one is
    // already at the tail.
    if (!out) return e;
    *out = HandleDuplicate(e->texture);
    recency_.Unlink(e);
    recency_.LinkTail(e);
    return e;
}

void GmCtlTextureCache::GetTexture(uint32_t fileId, HGrTexture* out) {
    Entry* e = Find(fileId);
    ED_ASSERT_MSG(e && e->references, "GmCtlTextureCache: texture of an icon nobody holds");
    ED_ASSERT(out);
    *out = HandleDuplicate(e->texture);
    recency_.Unlink(e);
    recency_.LinkTail(e);
}

void GmCtlTextureCache::Release(uint32_t fileId) {
    Entry* e = Find(fileId);
    ED_ASSERT_MSG(e, "GmCtlTextureCache: release of an icon not cached");
    ReleaseEntry(e);
}

// At zero the entry stays cached, so acquiring the icon again needs no new open.
void GmCtlTextureCache::ReleaseEntry(Entry* e) {
    ED_ASSERT_MSG(e->references, "GmCtlTextureCache: release without a reference");
    --e->references;
}

void GmCtlTextureCache::Prefetch(uint32_t fileId) {
    if (!Find(fileId)) Insert(fileId);
}

void GmCtlTextureCache::SetConversion(const GmCtlTextureConversion* conversion) {
    if (!conversion) {
        delete conversion_;
        conversion_ = nullptr;
        return;
    }
    // The cache keeps its own copy, so the caller's struct need not outlive the call.
    if (!conversion_) conversion_ = new GmCtlTextureConversion{};
    *conversion_ = *conversion;
}

// The limit is a goal, not a guarantee, as referenced entries are skipped. With 130 entries and a
// limit of 100 it looks for 30 to destroy; if only 20 are unreferenced, 110 remain.
void GmCtlTextureCache::Trim(uint32_t limit) {
    if (count_ <= limit) return;
    uint32_t left = count_ - limit;
    for (Entry* e = recency_.First(); e && left;) {
        // Read before Destroy, which frees the entry and its link.
        Entry* next = recency_.Next(e);
        if (!e->references) {
            Destroy(e);
            --left;
        }
        e = next;
    }
}

// Zero means either not cached or cached without a holder; Holds tells them apart.
uint32_t GmCtlTextureCache::References(uint32_t fileId) const {
    const Entry* e = Find(fileId);
    return e ? e->references : 0;
}

void GmCtlTextureCache::Keys(TArray<uint32_t>* out) const {
    for (Entry* e = recency_.First(); e; e = recency_.Next(e)) out->Add(e->fileId);
}

GmCtlTextureCache* GmSkImageCacheAddRef() {
    if (!g_skcUsers) {
        ED_ASSERT(!g_skcCache);
        g_skcCache = new GmCtlTextureCache;
    }
    ++g_skcUsers;
    return g_skcCache;
}

void GmSkImageCacheRelease() {
    ED_ASSERT_MSG(g_skcUsers, "GmSkImageCacheRelease: no user");
    // Only the last user gets past this line and destroys the cache.
    if (--g_skcUsers) return;
    ED_ASSERT(g_skcCache);
    delete g_skcCache;
    g_skcCache = nullptr;
}

GmCtlTextureCache* GmSkImageCache() { return g_skcCache; }

void GmSkImagePrefetchIcons(uint32_t count, const uint32_t* fileIds) {
    ED_ASSERT(g_skcCache);
    ED_ASSERT(!count || fileIds);
    for (uint32_t i = 0; i < count; ++i) g_skcCache->Prefetch(fileIds[i]);
}

void GmSkImageTrimCache() {
    ED_ASSERT(g_skcCache);
    g_skcCache->Trim(GmSkImageTrimLimit);
}
