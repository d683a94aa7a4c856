// Solid colours as one DXT block shared by every level of a small texture.
#include <cstring>

#include "graphics/build/grbuild.h"
#include "graphics/material/grmatmodelops.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "image/dxt/imgdxt.h"

namespace {

// Three levels take the 4 x 4 base down to 2 x 2 and 1 x 1. Each still fills one whole block, so
// the same block fits them all.
constexpr uint32_t kLevels = 3;
constexpr ImgSize kSize{4, 4};

}  // namespace

// The two DXT1 cases write only the first 8 bytes and leave the rest of the block untouched; DXT5
// fills all 16. The returned format tells how much is valid.
ImgFormat GrBuildSolidBlock(const ArgbColor* colour, uint8_t block[16]) {
    const uint32_t alpha = *colour >> 24;
    uint32_t words[4];
    if (alpha == 0) {
        // All ones makes the two end colours equal, which selects DXT1's three-colour mode, and
        // sets each 2-bit index to 3, its transparent entry.
        std::memset(block, 0xFF, 8);
        return ImgFormatDxt1;
    }
    if (alpha == 255) {
        ImgDxtSolidColor(words, *colour, true);
        std::memcpy(block, words, 8);
        return ImgFormatDxt1;
    }
    // DXT5 keeps alpha in its first half, so alpha goes to words 0 and 1 and colour to words 2 and
    // 3.
    ImgDxtSolidAlpha(words, alpha);
    ImgDxtSolidColor(words + 2, *colour, false);
    std::memcpy(block, words, 16);
    return ImgFormatDxt5;
}

uint32_t GrBuildSolidTextureOp(const ArgbColor* colour) { return (*colour >> 24) == 255 ? 0 : 7; }

HGrTexture GrBuildSolidTextureEx(const ArgbColor* colour, uint32_t textureFlags) {
    uint8_t block[16];
    const ImgFormat format = GrBuildSolidBlock(colour, block);
    ImgImage levels[kLevels] = {block, block, block};
    return GrTextureCreate(levels, format, &kSize, kLevels, textureFlags);
}

HGrTexture GrBuildSolidTexture(const ArgbColor* colour) { return GrBuildSolidTextureEx(colour, 0); }

HGrTextureCube GrBuildSolidCubeTexture(const ArgbColor* colour, uint32_t textureFlags) {
    uint8_t block[16];
    const ImgFormat format = GrBuildSolidBlock(colour, block);
    ImgImage levels[kLevels] = {block, block, block};
    ImgImage* faces[6] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, &kSize, kLevels, textureFlags);
}

HGrMaterial GrBuildSolidMaterial(const ArgbColor* colour, uint32_t materialFlags, uint32_t textureFlags) {
    // The table is otherwise installed by the first material made: a solid material made
    // before any other would come back null.
    GrMaterialInstallModelOps();
    HGrTexture texture = GrBuildSolidTextureEx(colour, textureFlags);
    HGrMaterial material =
        GrModelMaterialOpsGet()->createSolid(texture, GrBuildSolidTextureOp(colour), materialFlags, 0);
    // Closed whether or not a material was made, so the caller has only the returned handle to
    // close.
    HandleCloseSafe(texture);
    return material;
}

HGrMaterial GrBuildSolidMaterialDefault(const ArgbColor* colour) { return GrBuildSolidMaterial(colour, 0, 0); }
