/*
 * Builds a synthetic landscape from closed formulas, so the same chunk counts give the same
 * terrain every time. The functions of a sample or cell position come first; TrnGenFill runs them
 * over a terrain's height and texture layers, then encodes the shadow masks chunk by chunk and
 * lights the whole rectangle last. TrnGenTileFile stands apart and makes the tile images that the
 * texture indices refer to.
 */
#include "map/terrain/trngen.h"

#include <cmath>
#include <cstring>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/image/grimage.h"
#include "image/dxt/imgdxt.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbuild.h"
#include "map/terrain/trnshadow.h"
#include "map/terrain/trntile.h"

// A chunk is 32 cells a side, so 8 chunks put the centre at 256 / 3 = 85.33 on each axis.
Vec2 TrnGenPitCentre(uint32_t chunksX, uint32_t chunksY) { return {float(chunksX) * 32 / 3, float(chunksY) * 32 / 3}; }

float TrnGenHeight(uint32_t chunksX, uint32_t chunksY, uint32_t i, uint32_t j) {
    const float x = float(i), y = float(j);
    // Hills: two waves; z grows downwards, so heights above ground are negative.
    float h = -300.0f - 180.0f * std::sin(x * 0.09f) * std::cos(y * 0.07f) - 60.0f * std::sin((x + 2 * y) * 0.23f);
    // The pit: a bowl 600 deep around a third of the way across.
    const Vec2 pit = TrnGenPitCentre(chunksX, chunksY);
    const float d2 = (x - pit.x) * (x - pit.x) + (y - pit.y) * (y - pit.y);
    // The bowl reaches 10 samples out. Adding to h lowers the ground: 5 samples from the centre d2
    // is 25 and the ground drops by 450.
    if (d2 < 100) h += 600.0f * (1 - d2 / 100);
    return h;
}

bool TrnGenShadowed(uint32_t chunksX, uint32_t chunksY, uint32_t i, uint32_t j) {
    // A band of rows across the terrain, two thirds of the way down.
    const uint32_t row = chunksY * 32 * 2 / 3;
    (void)chunksX;
    (void)i;
    // With 8 chunks down, row is 256 * 2 / 3 = 170 and rows 170 to 175 are shadowed.
    return j >= row && j < row + 6;
}

uint32_t TrnGenTile(uint32_t chunksX, uint32_t, uint32_t i, uint32_t) {
    const uint32_t band = chunksX * 32 / TrnGenTileCount;
    // With 8 chunks a band is 256 / 3 = 85 columns; column 255 would divide to 3, so the cap puts
    // it in the last band.
    return std::min(i / std::max(band, 1u), TrnGenTileCount - 1);
}

std::vector<uint8_t> TrnGenTileFile(uint32_t k) {
    ED_ASSERT(k < TrnGenTileCount);
    const ImgSize size{TrnTileSize, TrnTileSize};
    ImgImage* image = GrImageAlloc(ImgFormatDxt3, &size, 1, nullptr);
    const DxtCodes codes = ImgDxtCodes(ImgFormatDxt3);
    ArgbColor px[16];
    for (ArgbColor& p : px) p = TrnGenTileColours[k];
    uint8_t block[16];
    uint32_t words = 0;
    ImgDxtEncodeBlock(block, &words, px, codes.alphaType, codes.mode);
    // The tile is one colour, so a single encoded block is repeated over the image.
    for (uint32_t b = 0; b < (TrnTileSize / 4) * (TrnTileSize / 4); ++b)
        memcpy(static_cast<uint8_t*>(image[0]) + 16 * b, block, 16);
    TArray<uint8_t> authored, final;
    GrImageSaveMemory(&authored, u"dds", image, nullptr, ImgFormatDxt3, &size, 1);
    GrImageFree(image);
    if (!TrnTileFileWrite(authored.Data(), authored.Count(), &final)) return {};
    return std::vector<uint8_t>(final.begin(), final.end());
}

void TrnGenFill(Terrain* t) {
    const uint32_t cx = t->chunksX, cy = t->chunksY;
    for (uint32_t j = 0; j < t->height; ++j)
        for (uint32_t i = 0; i < t->width; ++i) {
            *TrnPagedAt(&t->layers.heights, i, j) = TrnGenHeight(cx, cy, i, j);
            *TrnPagedAt(&t->layers.texIndices, i, j) = static_cast<uint8_t>(TrnGenTile(cx, cy, i, j));
        }
    TrnPagedFillBorders(&t->layers.heights);
    TrnPagedFillBorders(&t->layers.texIndices);
    TrnUpdateAllChunkBounds(&t->layers.heights);
    TrnTextureTable& table = t->layers.textures;
    table.order.Truncate(0);
    table.flags.Truncate(0);
    for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
        table.order.Add(static_cast<uint8_t>(k));
        table.flags.Add(0);
    }
    // The band's masks: every bit of a shadowed cell set (8 x 8 bits a cell inside an
    // 8-bit border), and its block bits.
    TrnShadowStore& store = t->layers.shadows;
    store.pool.Truncate(0);
    std::vector<uint32_t> offsets, lengths;
    uint8_t mask[TrnShadowMaskBytes];
    uint8_t code[TrnShadowMaskBytes * 2];
    for (uint32_t ky = 0; ky < cy; ++ky)
        for (uint32_t kx = 0; kx < cx; ++kx) {
            memset(mask, 0, sizeof mask);
            uint8_t* block = store.blocks + (ky * cx + kx) * TrnShadowBlockBytes;
            memset(block, 0, TrnShadowBlockBytes);
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c) {
                    if (!TrnGenShadowed(cx, cy, 32 * kx + c, 32 * ky + r)) continue;
                    const uint32_t n = r * 32 + c;
                    // Cells count row by row with the top bit first: row 1, column 1 is n = 33,
                    // bit 0x40 of byte 4.
                    block[n / 8] = static_cast<uint8_t>(block[n / 8] | (0x80 >> (n % 8)));
                    for (uint32_t y = 8 + 8 * r; y < 16 + 8 * r; ++y) mask[y * TrnShadowRowBytes + 1 + c] = 0xFF;
                }
            uint32_t length = 0;
            TrnShadowEncode(mask, TrnShadowRowBits, TrnShadowRowBytes, TrnShadowRows, code, code + sizeof code, &length);
            // Offsets are kept instead of pointers because the pool may move as it grows; the
            // entries get their pointers once the last mask is in.
            offsets.push_back(store.pool.Count());
            lengths.push_back(length);
            for (uint32_t b = 0; b < length; ++b) store.pool.Add(code[b]);
        }
    for (uint32_t k = 0; k < cx * cy; ++k) {
        store.entries[k].length = lengths[k];
        store.entries[k].data = store.pool.Data() + offsets[k];
    }
    TrnLightRect(&t->tex, t, {0, 0, t->width + 1, t->height + 1});
}
