#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "base/file/memfiles.h"
#include "graphics/image/grimage.h"
#include "image/dxt/imgdxt.h"
#include "map/terrain/trnblock.h"
#include "map/terrain/trnfixture.h"
#include "map/terrain/trntex.h"
#include "map/terrain/trntile.h"
#include "map/terrain/trntilefixture.h"
#include "map/terrain/trntilelayers.h"
#include "support/loglines.h"
#include "support/fileidname.h"

namespace {
using trntest::Authored;
using Bytes = std::vector<uint8_t>;

Bytes Converted(const Bytes& source) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TrnTileFileWrite(source.data(), uint32_t(source.size()), &out));
    return Bytes(out.begin(), out.end());
}

uint32_t Word(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

struct TileDeleter {
    void operator()(TrnTile* t) const { TrnTileDestroy(t); }
};
using TilePtr = std::unique_ptr<TrnTile, TileDeleter>;

TilePtr Open(const std::u16string& name) {
    bool writable = false;
    Handle file = TrnTileOpen(name.c_str(), &writable);
    TilePtr tile(TrnTileCreate(name.c_str(), file, writable));
    HandleCloseSafe(file);
    return tile;
}

bool IsSolid(const TrnTile* t) {
    return t->colour == 0xFFFF && static_cast<const uint8_t*>(t->main[8])[8] == 0xFF && static_cast<const uint8_t*>(t->blend[3])[8] == 0xFF;
}
}  // namespace

TEST(TrnTileFileWrite, LayoutOfAConvertedFile) {
    const Bytes file = Converted(Authored());
    ASSERT_GT(file.size(), 12u);
    const uint32_t offset = Word(file, file.size() - 12);
    EXPECT_EQ(Word(file, file.size() - 8), 0u);
    EXPECT_EQ(std::string(file.end() - 4, file.end()), "XTTA");
    ASSERT_LT(offset, file.size() - 12);
    EXPECT_EQ(std::string(file.begin() + offset, file.begin() + offset + 4), "ffvc");
    EXPECT_EQ(RiffGetType(uint32_t(file.size() - 12 - offset), &file[offset]), 7);
    // The tile reads back: 9 and 4 levels, and the main image is the source's level 0.
    TrnTile tile;
    ASSERT_TRUE(TrnTileRead(&tile, file.data(), uint32_t(file.size())));
    ImgImage* source = nullptr;
    const Bytes authored = Authored();
    ASSERT_TRUE(GrImageLoadMemory(uint32_t(authored.size()), authored.data(), &source, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(memcmp(tile.main[0], source[0], 256 * 256), 0);
    GrImageFree(source);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ATTX");
    // Files converted earlier hold the image as DDS: they read to the same levels.
    ImgImage* levels = nullptr;
    uint32_t levelCount = 0;
    ASSERT_TRUE(GrImageLoadMemory(offset, file.data(), &levels, nullptr, nullptr, nullptr, &levelCount));
    ASSERT_EQ(levelCount, TrnTileLevels);
    const ImgSize dims{TrnTileSize, TrnTileSize};
    TArray<uint8_t> dds;
    ASSERT_TRUE(GrImageSaveMemory(&dds, u"dds", levels, nullptr, ImgFormatDxt3, &dims, TrnTileLevels));
    GrImageFree(levels);
    Bytes earlier(dds.begin(), dds.end());
    const uint32_t earlierOffset = uint32_t(earlier.size());
    earlier.insert(earlier.end(), file.begin() + offset, file.end() - 12);
    for (uint32_t v : {earlierOffset, 0u, Word(file, file.size() - 4)})
        for (int i = 0; i < 4; ++i) earlier.push_back(uint8_t(v >> 8 * i));
    TrnTile old;
    ASSERT_TRUE(TrnTileRead(&old, earlier.data(), uint32_t(earlier.size())));
    for (uint32_t n = 0; n < TrnTileLevels; ++n) {
        const uint32_t side = std::max(4u, TrnTileSize >> n);
        EXPECT_EQ(memcmp(old.main[n], tile.main[n], side * side), 0) << "level " << n;
    }
    EXPECT_EQ(old.colour, tile.colour);
    GrImageFree(old.main);
    GrImageFree(old.blend);
    // Refused sources: too small, DXT5, not an image at all.
    TArray<uint8_t> out;
    const Bytes small = Authored(ImgFormatDxt3, 128), dxt5 = Authored(ImgFormatDxt5);
    EXPECT_FALSE(TrnTileFileWrite(small.data(), uint32_t(small.size()), &out));
    EXPECT_FALSE(TrnTileFileWrite(dxt5.data(), uint32_t(dxt5.size()), &out));
    EXPECT_FALSE(TrnTileFileWrite("not an image", 12, &out));
    EXPECT_EQ(out.Count(), 0u);
    GrImageFree(tile.main);
    GrImageFree(tile.blend);
}

TEST(TrnTileFileWrite, UniformSourceGivesSixteenLikePiecesAndItsColour) {
    const Bytes file = Converted(Authored(ImgFormatDxt3, 256, true));
    TrnTile tile;
    ASSERT_TRUE(TrnTileRead(&tile, file.data(), uint32_t(file.size())));
    // Colour 0x00C04020 through the DXT3 encoder is a 565 colour; requantised it stays.
    const uint16_t expect = uint16_t((0xC0 >> 3) << 11 | (0x40 >> 2) << 5 | (0x20 >> 3));
    EXPECT_EQ(tile.colour, expect);
    // Piece-major level 0: 16 pieces of 64 blocks; every piece decodes to the same texels.
    const auto* blocks = static_cast<const uint8_t*>(tile.blend[0]);
    for (uint32_t m = 1; m < 16; ++m)
        for (uint32_t b = 0; b < 64; ++b) {
            TrnColor565 a[16], c[16];
            TrnBlockDecode(blocks + b * 16 + 8, a);
            TrnBlockDecode(blocks + (m * 64 + b) * 16 + 8, c);
            ASSERT_EQ(memcmp(a, c, sizeof a), 0) << "piece " << m << " block " << b;
        }
    GrImageFree(tile.main);
    GrImageFree(tile.blend);
}

TEST(TrnTile, ConvertOnceReadOnlyNamesAndTheSolidTile) {
    MemFiles files;
    LogLines log;
    const std::u16string id = FileIdName(0x1234);
    // An unconverted archive entry: logged, converted, written once, read again.
    files.Put(id, Authored());
    TilePtr tile = Open(id);
    EXPECT_EQ(files.writes, 1);
    EXPECT_FALSE(IsSolid(tile.get()));
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Bloating terrain texture: '0x001234'"), std::string::npos);
    // Now converted: read, never written.
    tile = Open(id);
    EXPECT_EQ(files.writes, 1);
    EXPECT_FALSE(IsSolid(tile.get()));
    EXPECT_TRUE(log.Take().empty());
    // A name that is no file id is only read: unconverted, it gives the solid tile.
    files.Put(u"tiles/grass.dds", Authored());
    tile = Open(u"tiles/grass.dds");
    EXPECT_EQ(files.writes, 1);
    EXPECT_TRUE(IsSolid(tile.get()));
    EXPECT_EQ(log.Count("Terrain texture 'tiles/grass.dds' failed to load.Solid texture substituted."), 1);
    // A failed write gives the solid tile once (no second attempt).
    files.Put(FileIdName(0x77), Authored());
    files.refuseWrites = true;
    tile = Open(FileIdName(0x77));
    EXPECT_TRUE(IsSolid(tile.get()));
    EXPECT_EQ(log.Count("failed to load.Solid texture substituted."), 1);
    files.refuseWrites = false;
    // A missing file and the named solid tile.
    tile = Open(FileIdName(0x99));
    EXPECT_TRUE(IsSolid(tile.get()));
    EXPECT_EQ(log.Count("Terrain texture '0x000099' failed to load.Solid texture substituted."), 1);
    TilePtr solid(TrnTileCreateSolid());
    EXPECT_TRUE(solid->name == u"SolidWhite");
    EXPECT_TRUE(IsSolid(solid.get()));
}

TEST(TrnTile, MutatedFilesGiveATileOrTheSolidTile) {
    MemFiles files;
    LogLines log;
    const Bytes authored = Authored(), converted = Converted(authored);
    trntest::Lcg rng{4242};
    for (int round = 0; round < 60; ++round) {
        Bytes b = round % 3 ? converted : authored;
        const int edits = rng.Range(1, 8);
        for (int e = 0; e < edits; ++e) {
            const int kind = rng.Range(0, 3);
            const size_t at = size_t(rng.Range(0, int(b.size()) - 1));
            if (kind == 0) b[at] = uint8_t(rng.Next() >> 24);
            if (kind == 1) b.resize(at + 1);
            // The trailer and the chunk file's header are where a reader would go wrong.
            if (kind == 2 && b.size() > 16) b[b.size() - 12 + rng.Range(0, 3)] = uint8_t(rng.Next() >> 24);
            if (kind == 3 && b.size() > 16) b[Word(converted, converted.size() - 12) % b.size()] ^= 0xFF;
        }
        files.Put(FileIdName(0x500 + round), b);
        TilePtr tile = Open(FileIdName(0x500 + round));
        ASSERT_TRUE(tile->main && tile->blend);
    }
}

TEST(TrnTexLoadTiles, TileSetAtlasAndColours) {
    MemFiles files;
    LogLines log(2);
    const Bytes tile = Converted(Authored(ImgFormatDxt3, 256, true));
    const std::u16string a = FileIdName(0x10), b = FileIdName(0x11);
    files.Put(a, tile);
    files.Put(b, tile);
    TrnTex tex;
    TrnTexInit(&tex);
    // No names: the one solid tile, a 2 x 1 atlas.
    TrnTexLoadTiles(&tex, 0, nullptr);
    ASSERT_EQ(tex.tiles.Count(), 1u);
    EXPECT_TRUE(tex.tiles[0]->name == u"SolidWhite");
    EXPECT_EQ(tex.atlas.columns * 10 + tex.atlas.rows, 21u);
    // The same name twice (case-blind for OS names too) loads once and takes two slots.
    files.opens = 0;
    const char16_t* names[3] = {a.c_str(), b.c_str(), a.c_str()};
    TrnTexLoadTiles(&tex, 3, names);
    EXPECT_EQ(files.opens, 4);  // a and b, each read then read-write
    ASSERT_EQ(tex.tiles.Count(), 3u);
    EXPECT_EQ(tex.tiles[0], tex.tiles[2]);
    EXPECT_EQ(tex.atlas.columns * 10 + tex.atlas.rows, 22u);
    EXPECT_EQ(tex.tileOrigins[2 * 2], 0.5f);   // entry 2 in slot 3: column 1, row 1
    EXPECT_EQ(tex.tileOrigins[2 * 2 + 1], 0.5f);
    EXPECT_EQ(tex.tileColors.Count(), 3u);
    EXPECT_EQ(tex.tileColors[1], tex.tiles[1]->colour);
    EXPECT_NE(tex.tileColors[1], 0xFFFF);
    // Near-detail vertices take each layer's corners at byte 24 + 8 j: tile 1 (slot 2 at
    // (0, 0.5)), quadrant 2 turned; then no layer (the blank centre); then nothing past the tiles.
    uint8_t store[4][56] = {};
    uint8_t* vertices[4] = {store[0], store[1], store[2], store[3]};
    const uint32_t layers[3] = {1 | (2u | TrnQuadrantTurned) << 16, TrnLayerNone, 7};
    TrnTileSetVertexCoords(&tex, layers, vertices);
    float uv[2];
    memcpy(uv, store[3] + 24, 8);  // corner 3 of a turned quadrant: its origin
    EXPECT_NEAR(uv[0], 0.0f + 8.5f / 512, 1e-6f);
    EXPECT_NEAR(uv[1], 0.5f + 0.25f + 8.5f / 512, 1e-6f);
    for (int j = 1; j < 3; ++j) {
        memcpy(uv, store[0] + 24 + 8 * j, 8);
        EXPECT_EQ(uv[0], 0.25f);
        EXPECT_EQ(uv[1], 0.25f);
    }
    // A later list reuses loaded tiles; past 63 names the rest are dropped with a log.
    files.opens = 0;
    std::vector<const char16_t*> many(70, b.c_str());
    TrnTexLoadTiles(&tex, 70, many.data());
    EXPECT_EQ(files.opens, 0);
    EXPECT_EQ(tex.tiles.Count(), 63u);
    EXPECT_EQ(tex.atlas.columns * 10 + tex.atlas.rows, 88u);
    EXPECT_EQ(log.Count("the first 63 kept"), 1);
    TrnTexShutdown(&tex);
}
