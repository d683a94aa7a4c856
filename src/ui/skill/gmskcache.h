// The skill icons' texture cache: one entry per archive file id with the opened
// texture and a count of the controls showing it; unreferenced entries stay until a
// trim. One cache for the program, made by its first user and gone with its last.
// Game thread only; every misuse is fatal.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "base/containers/list.h"
#include "base/time/handle.h"
#include "image/format/imgfmt.h"

using HGrTexture = Handle;

struct GmCtlTextureConversion {
    ImgFormat format;
    uint32_t width, height;
};

class GmCtlTextureCache {
public:
    GmCtlTextureCache();
    ~GmCtlTextureCache();
    GmCtlTextureCache(const GmCtlTextureCache&) = delete;
    GmCtlTextureCache& operator=(const GmCtlTextureCache&) = delete;

    // Opaque to its users: a referenced entry stays, so a holder may keep it to give
    // its reference back without a look-up.
    struct Entry;

    // Takes a reference; with an output, a new handle the caller closes, and the
    // entry becomes the most recent. Answers the entry referenced.
    Entry* Acquire(uint32_t fileId, HGrTexture* out);
    // A new handle of a referenced entry's texture; takes no reference.
    void GetTexture(uint32_t fileId, HGrTexture* out);
    void Release(uint32_t fileId);
    void ReleaseEntry(Entry* entry);
    // Inserts without a reference or a recency change.
    void Prefetch(uint32_t fileId);
    // Affects entries inserted afterwards only; null drops the conversion.
    void SetConversion(const GmCtlTextureConversion* conversion);
    // Destroys the least recently used unreferenced entries down to the limit.
    void Trim(uint32_t limit);

    uint32_t Count() const { return count_; }
    bool Holds(uint32_t fileId) const { return Find(fileId) != nullptr; }
    uint32_t References(uint32_t fileId) const;
    // File ids from least to most recently used.
    void Keys(TArray<uint32_t>* out) const;

private:
    Entry* Find(uint32_t fileId) const;
    Entry* Insert(uint32_t fileId);
    void Destroy(Entry* entry);

    THash<Entry> hash_;
    TList<Entry> recency_;
    uint32_t count_ = 0;
    GmCtlTextureConversion* conversion_ = nullptr;
};

struct GmCtlTextureCache::Entry {
    uint32_t fileId = 0;
    THashLink<Entry> hashLink;
    TLink<Entry> recency;
    HGrTexture texture = nullptr;
    uint32_t references = 0;
    bool operator==(uint32_t k) const { return fileId == k; }
};

// How entries get their textures: the archive file opened with flags 0x30, and the
// copy into an empty texture of the conversion's format and size. Tests install
// their own; null restores these.
struct GmCtlTextureCacheOps {
    HGrTexture (*open)(uint32_t fileId);
    HGrTexture (*convert)(HGrTexture opened, const GmCtlTextureConversion& conversion);
};
void GmCtlTextureCacheSetOps(const GmCtlTextureCacheOps* ops);

// The program's cache and its users.
GmCtlTextureCache* GmSkImageCacheAddRef();
void GmSkImageCacheRelease();
GmCtlTextureCache* GmSkImageCache();  // null while no user holds it
void GmSkImagePrefetchIcons(uint32_t count, const uint32_t* fileIds);
inline constexpr uint32_t GmSkImageTrimLimit = 100;
void GmSkImageTrimCache();
