// Composite textures: the large model textures a composite character is drawn with,
// painted from its parts' small textures at the places the region table names; the
// plain and tinted blits, the cape painter, and the process-wide cache through which
// every part texture is opened (a 2x upscale of the low-resolution file stands in
// while the full file is on its way). Game thread only.
#pragma once
#include <cstdint>

#include "agentview/composite/cpsapi.h"
#include "image/rect/imgbltrect.h"
#include "text/color/constcolor.h"

constexpr uint32_t CpsBlitIds = 6;
constexpr uint32_t CpsComponents = 8;
constexpr uint32_t CpsTexFlags = 64;  // what the builder passes for its textures

// Cache flags: 1 low resolution, 2 synthesise a missing full file.
constexpr uint32_t CpsCacheLow = 1, CpsCacheSynth = 2;

// Five values handed in order to the texture colour adjustment.
struct CompositeTint {
    TintRecord values;
    void Apply(HGrTexture texture) const;
};

uint32_t CpsQualityDivisor(uint32_t quality);
HGrTexture CpsCreateBlitTexture(uint32_t blitId, uint32_t quality, uint32_t textureFlags);
// In full-quality pixels; the inverted start rectangle for an empty list.
void CpsGetRegionBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, ImgRect* out);
void CpsBlitRegions(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                    uint32_t component, uint32_t quality, uint32_t copyMode);
void CpsTextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                    uint32_t component, uint32_t quality, uint32_t copyMode, const CompositeTint* tint,
                    HGrTexture mask);
// The size of the masked blit's scratch texture for bounds of w x h.
ImgSize CpsScratchSize(uint32_t width, uint32_t height);

// A new handle of the cached texture; *placeholder tells a stand-in.
HGrTexture CpsTextureCacheGet(uint32_t fileId, uint32_t cacheFlags, bool* placeholder);
HGrTexture CpsSynthesizeTexture(uint32_t lowFileId);
uint32_t CpsTextureCacheCount();
void CpsPaintCape(HGrTexture destination, uint32_t quality, uint32_t teamColor, const CpsCapeRecord* cape);
// The archive files CpsPaintCape reads for a cape record (null: none), at most four;
// returns their count. Who paints before they arrive asks for them.
uint32_t CpsCapeFiles(const CpsCapeRecord* cape, uint32_t out[4]);
// Whether the default archive holds the file now.
bool CpsFileExists(uint32_t fileId);
// Empties the texture cache and the monster skin cache.
void CpsFlushCaches();
// Set by the monster module: what empties its skin cache.
void CpsSetSkinFlush(void (*flush)());
