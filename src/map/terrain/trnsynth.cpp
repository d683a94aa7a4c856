/*
 * Makes a chunk's light and colour textures in small paid steps, which the caller repeats with a
 * work budget. Each step takes the head texture task and its chunk, returns false without moving
 * the task on if the budget cannot cover the cost, and otherwise does one piece of work and notes
 * in the task's stage and scratch where to resume. The light step fills the light buffer, then
 * encodes it; the blend step fills the larger mips of the colour image and the last step halves
 * them down. Images stay in the terrain's texturing record, which must hold none pending when a
 * new one starts.
 */
#include "map/terrain/trnsynth.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "graphics/image/grimage.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnblock.h"
#include "map/terrain/trnchunk.h"
#include "map/terrain/trndetail.h"
#include "map/terrain/trnshadow.h"
#include "map/terrain/trntasks.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trntilelayers.h"

namespace {
// In the light stage, scratch below this value is the index of the next part; at this value the
// rows are done and the image is due.
constexpr uint32_t kDone = 0x10000;          // progress once the light rows are done
// One byte per texel of a level 0 chunk, 256 x 256; coarser levels use only the front of it.
constexpr uint32_t kLightBufferBytes = 65536;
// Each count divides 32, so a pass ends exactly on the last row of cells.
constexpr uint32_t kBlendRowsPerStep[4] = {1, 4, 16, 32};
constexpr uint32_t kBlendCostPerBlock[4] = {700, 748, 983, 1147};  // in 1/1024 units
// 32 cells of (8 >> level) squared blocks: 32 x 64 = 2048 at level 0, 32 x 1 at level 3.
constexpr uint32_t kBlendBlocksPerRow[4] = {2048, 512, 128, 32};
constexpr uint32_t kBasePiece[4] = {12, 2, 5, 8};  // the lowest tile's piece per rotation

struct Job {
    TrnTextureTask* task;
    TrnChunk* chunk;
    uint32_t level;
};

// Looked up again on every step. The pending image and the progress in scratch were laid out for
// the level seen at the first step, so a chunk's level has to hold still while its task runs. A
// level outside 0..3 counts as 3, the coarsest.
Job Current(Terrain* t) {
    TrnTextureTask* task = TrnTaskCurrentTexture(&t->tasks);
    ED_ASSERT_MSG(task, "No texture task is current\n");
    TrnChunk* c = TrnChunkGet(&t->chunks, task->x, task->y);
    ED_ASSERT(c);
    const uint32_t level = c->level >= 0 && c->level <= 3 ? uint32_t(c->level) : 3;
    return {task, c, level};
}

// All or nothing: a refused cost leaves the budget untouched. A cost above the largest budget a
// caller ever passes would be refused every time.
bool Pay(uint32_t* budget, uint32_t cost) {
    if (*budget < cost) return false;
    *budget -= cost;
    return true;
}

// The shadow bit at texel column x and row y from a cell's first mask byte (the mask
// keeps 8 bits of border on every side, so one cell around is always there).
uint32_t ShadowBit(const uint8_t* cell, int x, int y) {
    // x and y may be negative: x = -1 gives byte -1 and bit 7 - 7 = 0, the last texel of the cell
    // to the left. The cast keeps the row product signed for y = -1.
    const uint8_t* byte = cell + y * int(TrnShadowRowBytes) + (x >> 3);
    return *byte >> (7 - (x & 7)) & 1;
}

// Shadow coverage e out of N (N = 16 or 64) of texel (i, j) of a cell at level L.
uint32_t Coverage(const uint8_t* cell, uint32_t level, int i, int j) {
    uint32_t e = 0;
    switch (level) {
    // One mask bit per texel, softened by a 3 x 3 tent whose weights sum to 4 x 4 = 16; it reaches
    // one bit into the neighbouring cells.
    case 0: {
        static constexpr uint32_t w[3] = {1, 2, 1};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) e += w[dx + 1] * w[dy + 1] * ShadowBit(cell, i + dx, j + dy);
        break;
    }
    // A texel covers 2 x 2 bits and the window adds two bits on each side, so the weights sum to 8
    // x 8 = 64. Texel 0 starts at bit -2, in the border or the next cell.
    case 1: {
        static constexpr uint32_t w[6] = {1, 1, 2, 2, 1, 1};
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 0; dx < 6; ++dx) e += w[dx] * w[dy] * ShadowBit(cell, 2 * i - 2 + dx, 2 * j - 2 + dy);
        break;
    }
    // A plain count over the texel's own bits, 4 x 4 = 16 or 8 x 8 = 64, which never leaves the
    // cell.
    default: {
        const int span = level == 2 ? 4 : 8;
        for (int dy = 0; dy < span; ++dy)
            for (int dx = 0; dx < span; ++dx) e += ShadowBit(cell, span * i + dx, span * j + dy);
    }
    }
    return e;
}

// Corner intensities spread over the cell's n x n texels, split along the cell's diagonal.
uint32_t Spread(uint32_t n, int i, int j, int tl, int tr, int bl, int br) {
    // Each half is a plane through three corners, rounded by k / 2. On the diagonal i + j = k both
    // give (i * tr + j * bl) / k, so there is no seam: n = 8, i = j = 4, tr = 200, bl = 100 gives
    // 1204 / 8 = 150. At level 3 the single texel is just tl.
    const int k = int(n);
    if (i + j <= k) return uint32_t((k * tl + i * (tr - tl) + j * (bl - tl) + k / 2) / k);
    return uint32_t((k * br - (k - i) * (br - bl) - (k - j) * (br - tr) + k / 2) / k);
}

// Level 0 is done in two parts of 16 cell rows, the other levels in one of 32. N must match the
// weight sums in Coverage, or full shadow would not come out as 0 and full light not as the plain
// intensity.
void LightPart(Terrain* t, const Job& job, uint32_t part) {
    TrnTex& tex = t->tex;
    const uint32_t L = job.level, n = 8 >> L, row = 32 * n, rows = L == 0 ? 16 : 32;
    const uint8_t* uniform = t->layers.shadows.entries ? t->layers.shadows.entries[job.task->y * t->chunksX + job.task->x].block : nullptr;
    const uint32_t N = L == 0 || L == 2 ? 16 : 64, shift = N == 16 ? 4 : 6;
    for (uint32_t cy = part * rows; cy < part * rows + rows; ++cy)
        for (uint32_t cx = 0; cx < 32; ++cx) {
            const uint32_t cell = 32 * cy + cx;
            uint8_t* out = tex.lightBuffer + cy * n * row + cx * n;
            // One bit per cell, highest bit first. A set bit makes the whole cell dark without
            // reading corners or mask.
            if (uniform && (uniform[cell >> 3] >> (7 - (cell & 7)) & 1)) {
                for (uint32_t j = 0; j < n; ++j) memset(out + j * row, 0, n);
                continue;
            }
            // Corners are addressed in terrain-wide vertices; cell 31 of a row takes its
            // right-hand corners from the next chunk's page.
            const uint32_t vx = 32 * job.task->x + cx, vy = 32 * job.task->y + cy;
            const int tl = *TrnPagedAt(&t->layers.intensity, vx, vy), tr = *TrnPagedAt(&t->layers.intensity, vx + 1, vy);
            const int bl = *TrnPagedAt(&t->layers.intensity, vx, vy + 1), br = *TrnPagedAt(&t->layers.intensity, vx + 1, vy + 1);
            // Skips the border, 8 rows and 1 byte, then 8 mask rows per cell row and one byte per
            // cell.
            const uint8_t* shadow = tex.shadowBuffer + (8 + 8 * cy) * TrnShadowRowBytes + 1 + cx;
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t light = Spread(n, int(i), int(j), tl, tr, bl, br);
                    const uint32_t e = Coverage(shadow, L, int(i), int(j));
                    out[j * row + i] = static_cast<uint8_t>(((N - e) * light) >> shift);  // shadow value 0
                }
        }
}

// Every mip is encoded from the light buffer with the same row length. The last argument is the
// block's half-size place in that buffer, where the next mip looks for its texels; in this row
// order that place lies on texels of blocks already reached, not on ones still to be read.
void LightImage(Terrain* t, const Job& job) {
    TrnTex& tex = t->tex;
    ED_ASSERT_MSG(!tex.lightImage, "A light image is still pending\n");
    const uint32_t side = 256 >> job.level, row = side;
    const ImgSize size{side, side};
    tex.lightImage = GrImageAlloc(ImgFormatDxt5, &size, 0, nullptr);
    const uint32_t levels = GrImageMipCount(&size);
    uint32_t blocks = side / 4;
    for (uint32_t l = 0; l < levels; ++l) {
        auto* out = static_cast<uint8_t*>(tex.lightImage[l]);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                TrnLightBlockEncode(tex.lightBuffer + 4 * by * row + 4 * bx, row, tex.shadowColor, out + (by * blocks + bx) * 16,
                                    tex.lightBuffer + 2 * by * row + 2 * bx);
        // Mips of 4 texels and smaller still take one whole block.
        blocks = blocks > 1 ? blocks / 2 : 1;
    }
}
}  // namespace

TrnSynthCosts TrnSynthCostsFor(uint32_t level) {
    static constexpr uint32_t kRows[4] = {1500, 1300, 210, 125}, kImage[4] = {1000, 601, 151, 38};
    ED_ASSERT(level <= 3);
    // With these tables the products are 1400, 1496, 1966 and 1147, so the cap of 1000 decides the
    // blend cost at all four levels.
    const uint32_t blend = kBlendCostPerBlock[level] * kBlendBlocksPerRow[level] * kBlendRowsPerStep[level] / 1024;
    return {kRows[level] < 1000 ? kRows[level] : 1000, kImage[level], blend < 1000 ? blend : 1000};
}

// At level 0 scratch runs 0, 1, kDone, at other levels 0, kDone; the image is a further paid call,
// so level 0 needs three calls and the others two.
bool TrnTexLightStep(Terrain* t, uint32_t* budget) {
    const Job job = Current(t);
    const TrnSynthCosts costs = TrnSynthCostsFor(job.level);
    TrnTextureTask* task = job.task;
    // An interactive terrain has its buffer from the start; any other gets it on first use.
    if (!t->tex.lightBuffer) t->tex.lightBuffer = static_cast<uint8_t*>(MemAlloc(kLightBufferBytes, MemFlagZeroFill, ED_FILE, __LINE__));
    if (task->scratch < kDone) {
        if (!Pay(budget, costs.lightRows)) return false;
        LightPart(t, job, task->scratch);
        const uint32_t parts = job.level == 0 ? 2 : 1;
        task->scratch = task->scratch + 1 == parts ? kDone : task->scratch + 1;
        return true;
    }
    ED_ASSERT_MSG(task->scratch < 2 * kDone, "Light progress out of range\n");
    if (!Pay(budget, costs.lightImage)) return false;
    LightImage(t, job);
    task->stage = (job.chunk->flags & TrnChunkFlagHiDetail) ? 5 : 3;
    task->scratch = 0;
    return true;
}

// Scratch holds the pass in its high half and the next cell row in its low half. Pass p writes mip
// p from the tiles' blend data of level d = L + p, up to d = 3. A level 0 chunk takes 32 + 8 + 2 +
// 1 = 43 steps, a level 2 chunk 2 + 1 = 3.
bool TrnTexBlendLoStep(Terrain* t, uint32_t* budget) {
    const Job job = Current(t);
    TrnTex& tex = t->tex;
    TrnTextureTask* task = job.task;
    const uint32_t L = job.level, d = L + (task->scratch >> 16);
    uint32_t r = task->scratch & 0xFFFF;
    ED_ASSERT_MSG(d <= 3 && r < 32, "Blend progress out of range\n");
    if (!Pay(budget, TrnSynthCostsFor(d).blendStep)) return false;
    TrnTexComputeCornerOrder(&tex, t, task->x, task->y);
    if (task->scratch == 0) {
        TrnTexSeedChunk(&tex, task->x, task->y);
        ED_ASSERT_MSG(!tex.blendImage, "A blended image is still pending\n");
        const ImgSize size{1024u >> L, 1024u >> L};
        tex.blendImage = GrImageAlloc(ImgFormatDxt1, &size, 0, nullptr);
    }
    static constexpr uint8_t kClear[16] = {};  // an absent layer: a block of zero alpha
    const uint32_t b = 8 >> d, across = 32 * b, k = kBlendRowsPerStep[d];
    auto* level = static_cast<uint8_t*>(tex.blendImage[d - L]);
    for (uint32_t row = r; row < r + k && row < 32; ++row)
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t layers[3], groupCount = 0;
            TrnCornerGroup groups[3];
            TrnTexChunkCell(&tex, t, task->x, task->y, x, row, layers, groups, &groupCount);
            // TrnBlockBlend takes a base and two overlays, so there is no place for a third group.
            if (groupCount > 2) {
                LogPrintfA(2, "TrnTexBlendLoStep: a third overlay group (texture %u) dropped", groups[2].texture);
                groupCount = 2;
            }
            const uint8_t* source[3] = {kClear, kClear, kClear};
            uint32_t step[3] = {0, 0, 0};
            auto piece = [&](uint32_t texture, uint32_t m) -> const uint8_t* {
                // A texture outside the table or a tile without blend data counts as absent: its
                // source stays on kClear with step 0, so the one clear block is read again for
                // each block.
                if (texture >= tex.tiles.Count() || !tex.tiles[texture]->blend) return nullptr;
                // A piece is b x b blocks of 16 bytes, row by row: at d = 1 piece 5 starts at 5 x
                // 16 x 16 = 1280.
                return static_cast<const uint8_t*>(tex.tiles[texture]->blend[d]) + m * b * b * 16;
            };
            // The base layer packs its texture in the low 16 bits and its rotation in the two bits
            // above.
            const uint32_t pieces[3] = {kBasePiece[(layers[0] >> 16) & 3], groupCount > 0 ? groups[0].mask : 0,
                                        groupCount > 1 ? groups[1].mask : 0};
            const uint32_t textures[3] = {layers[0] & 0xFFFF, groupCount > 0 ? groups[0].texture : 0,
                                          groupCount > 1 ? groups[1].texture : 0};
            for (uint32_t l = 0; l < 1 + groupCount; ++l)
                if (const uint8_t* p = piece(textures[l], pieces[l])) source[l] = p, step[l] = 16;
            uint8_t* out = level + (row * b * across + x * b) * 8;
            for (uint32_t by = 0; by < b; ++by)
                for (uint32_t bx = 0; bx < b; ++bx) {
                    TrnBlockBlend(source[0], source[1], source[2], out + (by * across + bx) * 8);
                    for (uint32_t l = 0; l < 3; ++l) source[l] += step[l];
                }
        }
    r += k;
    uint32_t pass = d - L;
    if (r > 31) {
        // Puts the generator back to the chunk's seed, so the next pass starts from the same state
        // and walks the cells in the same order as this one.
        TrnTexSeedChunk(&tex, task->x, task->y);
        if (d == 3) {
            task->stage = 4;
            task->scratch = 0;
            return true;
        }
        r = 0;
        ++pass;
    }
    task->scratch = r | pass << 16;
    return true;
}

bool TrnTexBlendLoMips(Terrain* t, uint32_t* budget) {
    const Job job = Current(t);
    TrnTex& tex = t->tex;
    ED_ASSERT_MSG(tex.blendImage, "No blended image to finish\n");
    if (!Pay(budget, TrnBlendMipsCost)) return false;
    const ImgSize size{1024u >> job.level, 1024u >> job.level};
    const uint32_t levels = GrImageMipCount(&size);
    // The last blend pass left a mip of 128 texels, 32 blocks across, at index 3 - level; the
    // first one made here is therefore 64 texels, 16 blocks.
    uint32_t blocks = 16;
    for (uint32_t l = 4 - job.level; l < levels; ++l, blocks = blocks > 1 ? blocks / 2 : 1) {
        const auto* src = static_cast<const uint8_t*>(tex.blendImage[l - 1]);
        auto* out = static_cast<uint8_t*>(tex.blendImage[l]);
        if (blocks == 1 && l > 4 - job.level && (size.width >> (l - 1)) <= 4) {
            // The level above is a single block too: it stands for all four.
            uint8_t four[32];
            for (uint32_t q = 0; q < 4; ++q) memcpy(four + 8 * q, src, 8);
            TrnBlockHalve(four, 2, out);
            continue;
        }
        // Each output block comes from a 2 x 2 group of the mip above, which is twice as many
        // blocks wide.
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) TrnBlockHalve(src + (2 * by * 2 * blocks + 2 * bx) * 8, 2 * blocks, out + (by * blocks + bx) * 8);
    }
    job.task->stage = 5;
    return true;
}

// The level is cleared before the checks, so early exits leave 0. A chunk without a light texture
// gives null but still reports its level, unclamped. The caller has to close the handle it gets.
Handle TrnGetLightTexture(const Terrain* t, uint32_t x, uint32_t y, int32_t* level) {
    ED_ASSERT(t && t->state == 0);
    if (level) *level = 0;
    if (x >= t->width || y >= t->height) {
        LogPrintfA(2, "TrnGetLightTexture: cell (%u, %u) outside the terrain", x, y);
        return nullptr;
    }
    const TrnChunk* c = TrnChunkGet(&t->chunks, x / 32, y / 32);
    if (!c) return nullptr;
    if (level) *level = c->level;
    return c->lightTexture ? HandleDuplicate(c->lightTexture) : nullptr;
}
