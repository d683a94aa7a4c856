/*
 * Shows which mip level a model is drawn from by tinting the block-compressed levels below the
 * top. For a texture index, ModelMipViewTexture resolves the name, loads the image, lets
 * ModelMipRecolour overwrite the block end colours in place, and makes a texture from the levels
 * that kept. The result goes into the geometry record's cache, which instances sharing that
 * geometry also share. ModelComplexityColour stands apart and only does arithmetic.
 */
#include "model/debug/mdlmipview.h"

#include <cstring>

#include "base/diag/log.h"
#include "graphics/build/grbuild.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "model/fmt/mdlfmt.h"
#include "model/texture/mdltexture.h"

namespace {

bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

HGrTexture White() {
    const ArgbColor white = 0xFFFFFFFF;
    return GrBuildSolidTexture(&white);
}

}  // namespace

uint32_t ModelMipRecolour(ImgFormat format, const ImgSize& size, uint32_t levelCount, ImgImage* levels) {
    if (format != ImgFormatDxt1 && format != ImgFormatDxt3 && format != ImgFormatDxt5) return 0;
    // DXT3 and DXT5 blocks hold 8 bytes of alpha before the colour part, so writing starts at byte
    // 8 and alpha survives.
    const uint32_t blockSize = format == ImgFormatDxt1 ? 8 : 16, at = format == ImgFormatDxt1 ? 0 : 8;
    // Each pair is two near-equal 5:6:5 colours, larger first, so a texel shows almost the same
    // tint whatever its index bits say.
    static constexpr uint16_t kPairs[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    uint32_t w = size.width, h = size.height, level = 1;
    // Stops once a side would fall below 1: 8 x 2 with four levels gives 4 x 1, then ends with 2
    // levels kept.
    for (; level < levelCount && w / 2 >= 1 && h / 2 >= 1; ++level) {
        w /= 2, h /= 2;
        const uint16_t* pair = kPairs[level < 3 ? level - 1 : 2];
        auto* bytes = static_cast<uint8_t*>(levels[level]);
        // Blocks of levels below 4 x 4 are not counted, so those levels keep their pixels.
        for (uint32_t b = 0; b < w * h / 16; ++b) {
            uint8_t* p = bytes + size_t(b) * blockSize + at;
            uint16_t c0, c1;
            std::memcpy(&c0, p, 2);
            std::memcpy(&c1, p + 2, 2);
            // A DXT1 block keeps its mode: four colours when the first end is the larger.
            const bool swap = format == ImgFormatDxt1 && c0 <= c1;
            // With the smaller end first, a DXT1 block stays in three-colour mode, where index 3
            // is transparent, so cut-out texels remain cut out.
            std::memcpy(p, &pair[swap ? 1 : 0], 2);
            std::memcpy(p + 2, &pair[swap ? 0 : 1], 2);
        }
    }
    return level;
}

HGrTexture ModelMipViewTexture(const ModelGeomData* g, uint32_t index) {
    if (g->mipViewTextures.size() < g->texNames.size()) g->mipViewTextures.resize(g->texNames.size(), nullptr);
    if (index >= g->mipViewTextures.size()) return nullptr;
    if (g->mipViewTextures[index]) return g->mipViewTextures[index];
    HGrTexture made = nullptr;
    char16_t name[260] = u"";
    ModelResolveTextureName(g->name.c_str(), g->texNames[index].c_str(), name, 260);
    if (name[0]) {
        char16_t shown[260];
        MdlDisplayName(name, shown);
        ImgImage* image = nullptr;
        ImgFormat format = ImgFormatNone;
        ImgSize size{};
        uint32_t mips = 0;
        if (!GrImageLoadFile(name, &image, nullptr, &format, &size, &mips) || !image) {
            LogPrintfA(2, "MdlTex: can't load texture '%S'", shown);
        } else if (!PowerOfTwo(size.width) || !PowerOfTwo(size.height)) {
            LogPrintfA(2, "MdlTex: Invalid texture dimensions for '%S'", shown);
            GrImageFree(image);
        } else if (const uint32_t kept = ModelMipRecolour(format, size, mips ? mips : 1, image)) {
            // The image goes to the texture with the hand-over flag; the other branches that hold
            // an image free it themselves.
            made = GrTextureCreate(image, format, &size, kept, GrTexFlagHandOver);
        } else {
            GrImageFree(image);
        }
    }
    // A failure stores the white texture, so the slot is filled and the load is not tried again on
    // each call.
    g->mipViewTextures[index] = made ? made : White();
    return g->mipViewTextures[index];
}

// Each step is 51, a fifth of 255: n = 3 gives 0xFF66FF66, 5 pure green, 10 yellow, 12 0xFFFF9900,
// and 15 or more red.
uint32_t ModelComplexityColour(uint32_t n) {
    uint32_t r, gr, b = 0;
    if (n <= 5) {
        r = 255 - 51 * n, gr = 255, b = 255 - 51 * n;
    } else if (n <= 10) {
        r = 51 * (n - 5), gr = 255;
    } else if (n < 15) {
        r = 255, gr = 255 - 51 * (n - 10);
    } else {
        r = 255, gr = 0;
    }
    return 0xFF000000u | r << 16 | gr << 8 | b;
}
