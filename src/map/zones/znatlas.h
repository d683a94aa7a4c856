// The ground-cover atlas: every ground-cover texture of a map packed into one texture
// of at most 2048 x 2048, by a binary tree of size classes (class k is
// (8 << ((k + 1) / 2)) x (8 << (k / 2)), 64 x 2^k texels). Over budget every texture
// shares the corner and the atlas is the largest class. Pure; any thread.
#pragma once
#include <cstdint>

struct ZnAtlasPoint {
    uint32_t x, y;
    bool operator==(const ZnAtlasPoint&) const = default;
};

constexpr uint32_t ZnAtlasClasses = 17;

inline uint32_t ZnAtlasClassWidth(uint32_t k) { return 8u << ((k + 1) / 2); }
inline uint32_t ZnAtlasClassHeight(uint32_t k) { return 8u << (k / 2); }

// A texture size the atlas takes: powers of two with 8 <= h <= w <= 512 and w <= 2 h;
// anything else counts as 8 x 8.
void ZnAtlasValidSize(uint32_t* w, uint32_t* h);

// Places `count` textures of sizes (w, h) pairs; fills places[count] and answers the
// atlas size. Logs "Maximum groundcover texture budget exceeded" over budget.
ZnAtlasPoint ZnPackAtlas(uint32_t count, const ZnAtlasPoint* sizes, ZnAtlasPoint* places);
