// Texture lists of materials: the textures a material draws with, interned so that
// equal lists are one object and one id (graphics id type 0) the back end fetches
// texture ids from. A list keeps one reference on each texture, refreshes the ids
// when texture ids may have changed, and remembers once all textures were ready.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/hash.h"
#include "graphics/id/grid.h"
#include "graphics/id/gridsets.h"
#include "graphics/texture/grtex.h"

class CGrTexture;

class GrMaterialTextures final : public GrIdObject {
public:
    std::vector<CGrTexture*> textures;  // referenced
    std::vector<uint32_t> ids;
    uint32_t generation = 0;
    uint32_t cubeMask = 0;  // bit i: texture i is a cube texture
    bool ready = false;     // sticky once every texture reported ready
    THashLink<GrMaterialTextures> hashLink;
    // The last marking of every texture as wanted (device id, texture generation and
    // wanted epoch): thousands of parts share a list, and once its ids are in the
    // device's set the same marking again changes nothing.
    uint32_t markedDevice = 0;
    uint32_t markedGeneration = 0;
    uint32_t markedEpoch = 0;
    bool MarkedFor(uint32_t deviceId) const {
        return markedEpoch == GrIdWantedEpoch() && markedDevice == deviceId && markedGeneration == GrTextureGetChangeCount();
    }

    uint32_t Count() const { return static_cast<uint32_t>(textures.size()); }
    // The ids, fetched again when the texture generation moved on.
    const std::vector<uint32_t>& Ids();
    bool AllReady();

private:
    friend GrMaterialTextures* GrMaterialTexturesIntern(uint32_t, CGrTexture* const[]);
    GrMaterialTextures() = default;
    ~GrMaterialTextures() override;
};

// The interned list of these textures in this order (count may be 0); the caller
// takes its own reference.
GrMaterialTextures* GrMaterialTexturesIntern(uint32_t count, CGrTexture* const textures[]);

// Callback entry 0: the texture ids of a list.
void GrMaterialDdiGetTextures(uint32_t listId, uint32_t* count, const uint32_t** ids);
