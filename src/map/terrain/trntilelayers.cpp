/*
 * Chooses the tile layers that paint each cell of a chunk and works out where those layers lie in
 * the tile atlas. TrnTexChunkLayers first brings the cached corner orders up to date, then seeds
 * the generator, then visits the cells in row order through TrnTexChunkCell and TrnTexCellLayers.
 * The layer words that result are turned into texture coordinates by TrnTileLayerCoords, using the
 * layout from TrnAtlasLayoutFor and the tile origins held in the TrnTex.
 */
#include "map/terrain/trntilelayers.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trntile.h"

namespace {
uint32_t Word(uint32_t texture, uint16_t code) { return texture | uint32_t{code} << 16; }

uint8_t CellBits(const Terrain* t, uint32_t x, uint32_t y) {
    const TrnCellBits& bits = t->layers.cellBits;
    // Two bits a cell, four cells a byte: with width 32, cell (6, 1) is in byte 1 * 8 + 1 = 9 at
    // bit 4. A cell outside the data gives 0, which TrnTexCellLayers takes as a request for a
    // random rotation.
    if (!bits.data || x >= bits.width || y >= bits.height) return 0;
    return bits.data[y * (bits.width / 4) + x / 4] >> (2 * (x % 4)) & 3;
}

uint8_t OrderOf(const Terrain* t, uint8_t texture) {
    const TArray<uint8_t>& order = t->layers.textures.order;
    return texture < order.Count() ? order[texture] : 0;
}
}  // namespace

uint8_t TrnCornerOrder(const uint8_t orderValues[4]) {
    uint8_t o[4] = {orderValues[0], orderValues[1], orderValues[2], orderValues[3]};
    uint8_t k[4] = {0, 1, 2, 3};
    static constexpr uint8_t kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    // An exchange sort, which does not keep ties in corner order: {5, 1, 5, 1} comes out as
    // corners 1, 3, 2, 0, packed as 0x2D. The first corner supplies the base texture, so another
    // sort could change how tied cells look.
    for (const auto& p : kPairs)
        if (o[p[0]] > o[p[1]]) {
            const uint8_t to = o[p[0]], tk = k[p[0]];
            o[p[0]] = o[p[1]], k[p[0]] = k[p[1]];
            o[p[1]] = to, k[p[1]] = tk;
        }
    return static_cast<uint8_t>(k[0] | k[1] << 2 | k[2] << 4 | k[3] << 6);
}

void TrnTexComputeCornerOrder(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy) {
    // TrnReleaseChunks sets the cached coordinates to -1 when that chunk goes, which forces a
    // fresh table here.
    if (tex->cornerX == int32_t(cx) && tex->cornerY == int32_t(cy)) return;
    // Texture indices come from the map: one past the table orders as 0.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t i = 32 * cx + x, j = 32 * cy + y;
            const uint8_t orders[4] = {OrderOf(t, *TrnPagedAt(&t->layers.texIndices, i, j)),
                                       OrderOf(t, *TrnPagedAt(&t->layers.texIndices, i + 1, j)),
                                       OrderOf(t, *TrnPagedAt(&t->layers.texIndices, i, j + 1)),
                                       OrderOf(t, *TrnPagedAt(&t->layers.texIndices, i + 1, j + 1))};
            tex->cornerOrders[32 * y + x] = TrnCornerOrder(orders);
        }
    tex->cornerX = int32_t(cx);
    tex->cornerY = int32_t(cy);
}

uint32_t TrnTexCellLayers(TrnTex* tex, const uint8_t textures[4], const uint8_t orderValues[4], uint8_t cornerOrder,
                          uint32_t rotation, uint32_t layers[3], TrnCornerGroup* groups, uint32_t* groupCount) {
    uint32_t s[4], T[4], P[4];
    for (uint32_t i = 0; i < 4; ++i) {
        s[i] = cornerOrder >> (2 * i) & 3;
        T[i] = textures[s[i]];
        P[i] = orderValues[s[i]];
    }
    // Drawn even when a rotation is given, so each cell uses up one number and the cells after it
    // do not depend on its cell bits.
    const uint32_t drawn = LcgNext(&tex->layerGen);
    if (!rotation) rotation = drawn & 3;
    layers[0] = Word(T[0], static_cast<uint16_t>(rotation));
    layers[1] = layers[2] = TrnLayerNone;
    uint32_t used = 1;
    if (groupCount) *groupCount = 0;
    auto emit = [&](uint32_t texture, uint32_t mask) {
        if (groups) groups[(*groupCount)++] = {texture, mask};
        for (uint32_t l = 0; l < 2; ++l) {
            const uint16_t code = TrnCornerMaskLayers[mask][l];
            if (code == TrnQuadrantNone) continue;
            // The base takes one of the three words, leaving two for overlays. Orders 1, 2, 2, 3
            // on corners 0 to 3 give mask 6, which needs both, so mask 8 is dropped here though it
            // is still listed in groups.
            if (used == 3) {
                LogPrintfA(2, "TrnTexCellLayers: a third overlay layer (texture %u) dropped", texture);
                continue;
            }
            layers[used++] = Word(texture, code);
        }
    };
    uint32_t k = 1;
    while (k < 4 && P[k] == P[0]) ++k;
    if (k == 4) return used;
    // Groups form by order value, not by texture: tiles that share an order are drawn with the
    // texture of the first in sorted order. The mask uses the original corner number s[k], as the
    // table expects.
    uint32_t groupTexture = T[k], groupOrder = P[k], mask = 1u << s[k];
    for (uint32_t j = k + 1; j < 4; ++j) {
        if (P[j] != groupOrder) {
            emit(groupTexture, mask);
            groupTexture = T[j], groupOrder = P[j], mask = 0;
        }
        mask |= 1u << s[j];
    }
    emit(groupTexture, mask);
    return used;
}

uint32_t TrnTexChunkCell(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy, uint32_t x, uint32_t y, uint32_t layers[3],
                         TrnCornerGroup* groups, uint32_t* groupCount) {
    const uint32_t i = 32 * cx + x, j = 32 * cy + y;
    const uint8_t textures[4] = {*TrnPagedAt(&t->layers.texIndices, i, j), *TrnPagedAt(&t->layers.texIndices, i + 1, j),
                                 *TrnPagedAt(&t->layers.texIndices, i, j + 1), *TrnPagedAt(&t->layers.texIndices, i + 1, j + 1)};
    const uint8_t orders[4] = {OrderOf(t, textures[0]), OrderOf(t, textures[1]), OrderOf(t, textures[2]), OrderOf(t, textures[3])};
    return TrnTexCellLayers(tex, textures, orders, tex->cornerOrders[32 * y + x], CellBits(t, i, j), layers, groups, groupCount);
}

void TrnTexChunkLayers(TrnTex* tex, const Terrain* t, uint32_t cx, uint32_t cy, uint32_t layers[1024][3]) {
    TrnTexComputeCornerOrder(tex, t, cx, cy);
    // Seeding must directly precede the row-order walk, as a cell's random rotation depends on how
    // many cells were drawn before it.
    TrnTexSeedChunk(tex, cx, cy);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) TrnTexChunkCell(tex, t, cx, cy, x, y, layers[32 * y + x], nullptr, nullptr);
}

TrnAtlasLayout TrnAtlasLayoutFor(uint32_t n) {
    ED_ASSERT(n <= 63);
    // Finds the smallest power of two that holds the tiles and the blank slot: n = 5 needs 6
    // slots, so k = 3 gives 4 columns and 2 rows.
    uint32_t k = 0;
    while ((1u << k) < n + 1) ++k;
    TrnAtlasLayout a{};
    a.columns = 1u << (k - k / 2);
    a.rows = 1u << (k / 2);
    const float W = 256.0f * float(a.columns), H = 256.0f * float(a.rows);
    a.slotW = 1.0f / float(a.columns);
    a.slotH = 1.0f / float(a.rows);
    a.texelW = 1.0f / W;
    a.texelH = 1.0f / H;
    // Leaves 8.5 texels free on each side of a 128-texel quadrant, so coordinates run from 8.5 to
    // 119.5 and filtering stays clear of the neighbouring quadrants.
    a.quadW = 0.5f / float(a.columns) - 17.0f / W;
    a.quadH = 0.5f / float(a.rows) - 17.0f / H;
    for (uint32_t q = 0; q < 4; ++q) {
        a.quadOrigin[q][0] = (q % 2 ? 0.5f / float(a.columns) : 0.0f) + 8.5f / W;
        a.quadOrigin[q][1] = (q / 2 ? 0.5f / float(a.rows) : 0.0f) + 8.5f / H;
    }
    a.blankCentre[0] = a.slotW / 2;
    a.blankCentre[1] = a.slotH / 2;
    return a;
}

void TrnAtlasSlotOrigin(const TrnAtlasLayout* a, uint32_t slot, float origin[2]) {
    origin[0] = float(slot % a->columns) * a->slotW;
    origin[1] = float(slot / a->columns) * a->slotH;
}

void TrnTileLayerCoords(const TrnAtlasLayout* a, const float (*tiles)[2], uint32_t count, uint32_t layer, float uv[4][2]) {
    const uint32_t texture = layer & 0xFFFF, code = layer >> 16;
    // No layer still needs coordinates, so it gets a one-texel square in the blank slot. The test
    // precedes the turned-bit test, as 0xFFFF has that bit too.
    if (code == 0xFFFF || texture >= count) {
        const float cu = a->blankCentre[0], cv = a->blankCentre[1];
        const float blank[4][2] = {{cu, cv}, {cu + a->texelW, cv}, {cu, cv + a->texelH}, {cu + a->texelW, cv + a->texelH}};
        for (int i = 0; i < 4; ++i) uv[i][0] = blank[i][0], uv[i][1] = blank[i][1];
        return;
    }
    const uint32_t q = code & 3;
    const float ou = tiles[texture][0] + a->quadOrigin[q][0], ov = tiles[texture][1] + a->quadOrigin[q][1];
    const float w = a->quadW, h = a->quadH;
    const float plain[4][2] = {{ou, ov}, {ou + w, ov}, {ou, ov + h}, {ou + w, ov + h}};
    for (int i = 0; i < 4; ++i) {
        // Corner i taking the coordinates of corner 3 - i is a turn by 180 degrees.
        const int from = code & TrnQuadrantTurned ? 3 - i : i;
        uv[i][0] = plain[from][0], uv[i][1] = plain[from][1];
    }
}

void TrnTileSetVertexCoords(const TrnTex* tex, const uint32_t layers[3], uint8_t* vertices[4]) {
    const auto* origins = reinterpret_cast<const float(*)[2]>(tex->tileOrigins.Data());
    for (uint32_t j = 0; j < 3; ++j) {
        float uv[4][2];
        TrnTileLayerCoords(&tex->atlas, origins, tex->tileOrigins.Count() / 2, layers[j], uv);
        for (uint32_t k = 0; k < 4; ++k) memcpy(vertices[k] + 24 + 8 * j, uv[k], 8);
    }
}
