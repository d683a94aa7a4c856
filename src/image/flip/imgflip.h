// ImgFlip: mirrors every level of an image in place, left-right, top-bottom or both.
// Block formats move whole 4 x 4 blocks and rearrange their index bits; a level whose
// flipped side is not whole blocks (and every level after it) goes through
// "ARGB 8888". The flippers fill a registry before main that is only read
// afterwards; calls on different images may run on any threads.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "image/format/imgfmt.h"

// kind: bits per pixel (8, 16, 24, 32), or a block kind: 0 "DXT1", 1 "DXT2"/"DXT3",
// 2 "DXT4"/"DXT5"/"DXTL", 3 "DXTA".
struct ImgFlipKey {
    uint32_t kind;
    uint32_t flipX;
    uint32_t flipY;
    bool operator==(const ImgFlipKey&) const = default;
};
uint32_t ImgFlipKeyHash(const ImgFlipKey& key);

class ImgFlipper {
public:
    explicit ImgFlipper(ImgFlipKey key) : key_(key) {}
    ImgFlipper(const ImgFlipper&) = delete;
    ImgFlipper& operator=(const ImgFlipper&) = delete;
    virtual ~ImgFlipper() = default;

    // Mirrors one level in place; for block kinds the pitch steps rows of blocks and
    // the flipped sides are whole blocks.
    virtual void Flip(void* pixels, const ImgSize* size, uint32_t pitch) const = 0;

    const ImgFlipKey& RegKey() const { return key_; }
    THashLink<ImgFlipper> link;

private:
    ImgFlipKey key_;
};

// The registered flipper of a key, or null.
const ImgFlipper* ImgFlipFind(const ImgFlipKey& key);

struct ImgFlipRequest {
    uint32_t width;  // level 0
    uint32_t height;
    uint32_t levelCount;
    uint32_t flipX;
    uint32_t flipY;
};

// Mirrors levels 0 .. levelCount - 1 (packed rows) in place; nothing happens when
// neither direction is set. "DXTN", which has no block kind, goes wholly through
// "ARGB 8888" (its blocks are re-encoded).
void ImgFlipImage(void* const* levels, ImgFormat format, const ImgFlipRequest* request);

// Mirrors the top-left w x h pixels (1..4 each) of one block of a block kind in
// place; index bits outside that area and the end points stay.
void ImgFlipBlock(void* block, uint32_t kind, uint32_t w, uint32_t h, bool flipX, bool flipY);
