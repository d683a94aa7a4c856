/*
 * Turns the bytes of one terrain tile file into a TrnTile, rewriting an authored image into the
 * final form first when the file may be written. TrnTileCreate hands the open file to Load, which
 * tries TrnTileRead and otherwise runs TrnTileFileWrite, writes the result back and reads it
 * again. When loading fails, the tile is filled with solid white instead. Writer and reader must
 * agree on the layout: the main image, a chunk file, then three 32-bit words with the chunk file's
 * offset, zero and the magic.
 */
#include "map/terrain/trntile.h"

#include <cstdio>
#include <cstring>

#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "base/file/fileseam.h"
#include "graphics/image/grimage.h"

// A turned quadrant covers the corners opposite to those of the plain one: quadrant 3 covers
// corner 3 (row 8) and, turned, corner 0 (row 1). Where no single quadrant fits, two are joined,
// as in row 7, where quadrant 2 brings corners 0 and 2 and quadrant 1 brings corner 1.
// ComposeBlend and TrnTexCellLayers both read the table, so a changed row affects converted files
// as well as the layers chosen.
const uint16_t TrnCornerMaskLayers[16][2] = {
    {0 | TrnQuadrantTurned, 0},                      // 0: the blend image's piece 0 only
    {3 | TrnQuadrantTurned, TrnQuadrantNone},        // 1 (0)
    {1, TrnQuadrantNone},                            // 2 (1)
    {0 | TrnQuadrantTurned, TrnQuadrantNone},        // 3 (0, 1)
    {1 | TrnQuadrantTurned, TrnQuadrantNone},        // 4 (2)
    {2, TrnQuadrantNone},                            // 5 (0, 2)
    {1 | TrnQuadrantTurned, 1},                      // 6 (1, 2)
    {2, 1},                                          // 7 (0, 1, 2)
    {3, TrnQuadrantNone},                            // 8 (3)
    {3 | TrnQuadrantTurned, 3},                      // 9 (0, 3)
    {2 | TrnQuadrantTurned, TrnQuadrantNone},        // 10 (1, 3)
    {0 | TrnQuadrantTurned, 3},                      // 11 (0, 1, 3)
    {0, TrnQuadrantNone},                            // 12 (2, 3)
    {0, 3 | TrnQuadrantTurned},                      // 13 (0, 2, 3)
    {0, 1},                                          // 14 (1, 2, 3)
    {2 | TrnQuadrantTurned, 2},                      // 15 (all)
};

namespace {
constexpr uint32_t kTrailerMagic = 0x41545458;  // "XTTA"
constexpr uint8_t kChunkFileType = 7;
constexpr uint32_t kBlockBytes = 16;            // DXT3
constexpr uint32_t kOpenReadWrite = 0x1 | 0x2 | 0x10;  // read, write, each write reports its outcome

uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
void Append32(TArray<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->Add(static_cast<uint8_t>(v >> (8 * i)));
}

// Every block opaque white: alpha all 0xF, colour0 0xFFFF, colour1 0, indices 0.
ImgImage* SolidImage(uint32_t side, uint32_t levels) {
    const ImgSize size{side, side};
    ImgImage* image = GrImageAlloc(ImgFormatDxt3, &size, levels, nullptr);
    static constexpr uint8_t kWhite[kBlockBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
    for (uint32_t l = 0; l < levels; ++l) {
        // Rounds up to whole blocks, since a level smaller than 4 x 4 still takes one: side 256 at
        // level 8 gives (1 + 3) / 4 = 1.
        const uint32_t s = side >> l, blocks = ((s + 3) / 4) * ((s + 3) / 4);
        for (uint32_t b = 0; b < blocks; ++b) memcpy(static_cast<uint8_t*>(image[l]) + b * kBlockBytes, kWhite, kBlockBytes);
    }
    return image;
}

void FreeImages(TrnTile* t) {
    if (t->blend) GrImageFree(t->blend);
    if (t->main) GrImageFree(t->main);
    t->blend = t->main = nullptr;
}

// An image of the bytes that must be DXT3 of the given side with at least `levels` levels.
ImgImage* LoadDxt3(const void* bytes, uint32_t size, uint32_t side, uint32_t levels) {
    // On success the caller owns the image; on null there is nothing to free, because an image of
    // the wrong shape is freed here. Levels beyond the number asked for are accepted.
    ImgImage* image = nullptr;
    ImgFormat format = ImgFormatNone;
    ImgSize dims{};
    uint32_t count = 0;
    if (!GrImageLoadMemory(size, bytes, &image, nullptr, &format, &dims, &count)) return nullptr;
    if (format != ImgFormatDxt3 || dims.width != side || dims.height != side || count < levels) {
        GrImageFree(image);
        return nullptr;
    }
    return image;
}

// Each 32 x 32 quadrant of a 64 x 64 DXT3 level turned by 180 degrees in place.
void TurnQuadrants(const uint8_t* src, uint8_t* dst) {
    // The level is 16 x 16 blocks, 8 x 8 to a quadrant. Block (r, c) moves to (7 - r, 7 - c)
    // within its quadrant: the first block of quadrant 1 goes from block 8 to 7 * 16 + 8 + 7 =
    // 127. dst must be a separate buffer, or blocks would be overwritten before they are read.
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) {
                const uint32_t qx = 8 * (q % 2), qy = 8 * (q / 2);
                const uint8_t* from = src + ((qy + r) * 16 + qx + c) * kBlockBytes;
                uint8_t* to = dst + ((qy + 7 - r) * 16 + qx + 7 - c) * kBlockBytes;
                uint64_t alpha = 0, turned = 0;
                memcpy(&alpha, from, 8);
                // Texel i becomes texel 15 - i, which turns the 4 x 4 block itself; alpha has four
                // bits a texel and the indices below have two. The two end colours are copied as
                // they are, since only positions change.
                for (uint32_t i = 0; i < 16; ++i) turned |= (alpha >> (4 * i) & 15) << (4 * (15 - i));
                memcpy(to, &turned, 8);
                memcpy(to + 8, from + 8, 4);
                const uint32_t indices = Load32(from + 12);
                uint32_t reversed = 0;
                for (uint32_t i = 0; i < 16; ++i) reversed |= (indices >> (2 * i) & 3) << (2 * (15 - i));
                memcpy(to + 12, &reversed, 4);
            }
}

// The 16 pieces composed from the image's level 2 and its turned copy, piece-major.
ImgImage* ComposeBlend(ImgImage* image) {
    // Level 2 of the 256 x 256 tile is 64 x 64, so its quadrants are 32 x 32, the size of one
    // piece. The turned copy needs lower levels of its own because the blit is asked for
    // TrnBlendLevels levels from either source.
    const ImgSize quarter{64, 64}, blendSize{TrnBlendSize, TrnBlendSize};
    ImgImage* turned = GrImageAlloc(ImgFormatDxt3, &quarter, 0, nullptr);
    TurnQuadrants(static_cast<const uint8_t*>(image[2]), static_cast<uint8_t*>(turned[0]));
    GrImageBuildMips(turned, nullptr, ImgFormatDxt3, &quarter, 1, 0, 1.0f);
    ImgImage* composed = GrImageAlloc(ImgFormatDxt3, &blendSize, TrnBlendLevels, nullptr);
    for (uint32_t m = 0; m < 16; ++m) {
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const uint16_t code = TrnCornerMaskLayers[m][layer];
            // Tested before the code is taken apart: 0xFFFF also has the turned bit set and would
            // pass for a turned quadrant.
            if (code == TrnQuadrantNone) continue;
            const uint32_t q = code & 0x7FFF;
            const ImgRect rect{32 * (q % 2), 32 * (q / 2), 32 * (q % 2) + 32,
                               32 * (q / 2) + 32};
            // Starting at &image[2] makes the tile's level 2 the source's level 0, so piece levels
            // 0 to 3 come from tile levels 2 to 5.
            ImgImage* source = (code & TrnQuadrantTurned) ? turned : &image[2];
            GrImageBlt(composed, nullptr, ImgFormatDxt3, ImgPoint{32 * (m % 4), 32 * (m / 4)}, &blendSize,
                       source, nullptr, ImgFormatDxt3, &rect, &quarter, TrnBlendLevels, layer);
        }
    }
    GrImageFree(turned);
    // Piece-major: at each level the pieces one after the other, each block by block in row order.
    ImgImage* pieces = GrImageAlloc(ImgFormatDxt3, &blendSize, TrnBlendLevels, nullptr);
    // A piece is 8 blocks wide at level 0 and 1 at level 3; one level more and pieces would share
    // blocks. At level 0, piece 5 is read from composed block 8 * 32 + 8 = 264 on and written from
    // block 5 * 64 = 320 on.
    for (uint32_t l = 0; l < TrnBlendLevels; ++l) {
        const uint32_t side = 8 >> l, across = 32 >> l;
        uint8_t* out = static_cast<uint8_t*>(pieces[l]);
        for (uint32_t m = 0; m < 16; ++m)
            for (uint32_t r = 0; r < side; ++r)
                for (uint32_t c = 0; c < side; ++c, out += kBlockBytes)
                    memcpy(out, static_cast<const uint8_t*>(composed[l]) + ((side * (m / 4) + r) * across + side * (m % 4) + c) * kBlockBytes,
                           kBlockBytes);
    }
    GrImageFree(composed);
    return pieces;
}

// Texel 0 of the 1 x 1 level through its palette at 8 bits, requantised to 5:6:5.
uint16_t AverageColour(const uint8_t* block) {
    const uint32_t c[2] = {uint32_t(block[8] | block[9] << 8), uint32_t(block[10] | block[11] << 8)};
    uint32_t rgb[2][3];
    for (int i = 0; i < 2; ++i) {
        const uint32_t r = c[i] >> 11, g = c[i] >> 5 & 63, b = c[i] & 31;
        rgb[i][0] = r << 3 | r >> 2;
        rgb[i][1] = g << 2 | g >> 4;
        rgb[i][2] = b << 3 | b >> 2;
    }
    const uint32_t index = block[12] & 3;
    uint32_t v[3];
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t a = rgb[0][ch], b = rgb[1][ch];
        v[ch] = index == 0 ? a : index == 1 ? b : index == 2 ? (2 * a + b + 1) / 3 : (a + 2 * b + 1) / 3;
    }
    // Taking off v / 32 (v / 64 for green) before rounding keeps the result inside its bit field:
    // 255 gives (255 - 7 + 4) / 8 = 31, where (255 + 4) / 8 would give 32 and spill into the next
    // channel.
    const uint32_t r5 = (v[0] - v[0] / 32 + 4) / 8, g6 = (v[1] - v[1] / 64 + 2) / 4, b5 = (v[2] - v[2] / 32 + 4) / 8;
    return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}
}  // namespace

std::string TrnTileDisplayName(const char16_t* name) {
    if (!name) return "";
    if (const uint32_t id = FileNameToId(name)) {
        // Holds the longest result: 0x, eight digits and the terminator. The width of 8 counts the
        // 0x, so id 0x1234 shows as 0x001234.
        char text[11];
        snprintf(text, sizeof text, "%#08x", id);
        return text;
    }
    std::string out;
    for (const char16_t* p = name; *p; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
}

Handle TrnTileOpen(const char16_t* name, bool* writable) {
    *writable = false;
    uint32_t error = 0;
    // The read handle is given up only once the read-write one exists, so an entry that refuses
    // writing can still be loaded. Closing the returned handle is left to the caller, as neither
    // Load nor TrnTileCreate does it.
    Handle file = FileSeamOpen(name, FileSeamFlagsRead, &error);
    if (!file || !FileNameToId(name)) return file;
    // Only an archive entry named by id may be rewritten; keep the read handle otherwise.
    if (Handle both = FileSeamOpen(name, kOpenReadWrite, &error)) {
        HandleClose(file);
        *writable = true;
        return both;
    }
    return file;
}

bool TrnTileIsFinal(const void* data, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The size test must come first, as it keeps both reads inside the buffer. The offset word is
    // checked later, by TrnTileRead.
    return size >= 12 && Load32(bytes + size - 4) == kTrailerMagic && Load32(bytes + size - 8) == 0;
}

bool TrnTileRead(TrnTile* tile, const void* data, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!TrnTileIsFinal(data, size)) return false;
    // The offset is also the length of the main image file at the front. With size 1000 and offset
    // 900, the image is bytes 0 to 899 and the chunk file is the next 88.
    const uint32_t offset = Load32(bytes + size - 12);
    if (offset > size - 12) {
        LogPrintfA(2, "TrnTileRead: chunk file offset %u past the file (%u bytes)", offset, size);
        return false;
    }
    const uint32_t chunkBytes = size - 12 - offset;
    if (!RiffGetType(chunkBytes, bytes + offset)) {
        LogPrintfA(2, "TrnTileRead: no chunk file at offset %u", offset);
        return false;
    }
    HRiff riff = RiffOpen(RiffModeBorrow, chunkBytes, bytes + offset);
    uint32_t blendBytes = 0, colourBytes = 0;
    const void* blend = RiffLockChunk(riff, 1, &blendBytes);
    const void* colour = RiffLockChunk(riff, 2, &colourBytes);
    ImgImage* blendImage = blend ? LoadDxt3(blend, blendBytes, TrnBlendSize, TrnBlendLevels) : nullptr;
    ImgImage* mainImage = nullptr;
    uint16_t average = 0;
    // The main image is decoded only once the blend image and a colour of exactly two bytes are
    // there, so mainImage alone tells below whether all three parts were good.
    if (blendImage && colour && colourBytes == 2) {
        memcpy(&average, colour, 2);
        mainImage = LoadDxt3(bytes, offset, TrnTileSize, TrnTileLevels);
    }
    if (blend) RiffUnlockChunk(riff, 1);
    if (colour) RiffUnlockChunk(riff, 2);
    HandleClose(riff);
    if (!mainImage) {
        LogPrintfA(2, "TrnTileRead: the images are not DXT3 %u x %u and %u x %u with their levels", TrnBlendSize, TrnBlendSize,
                   TrnTileSize, TrnTileSize);
        if (blendImage) GrImageFree(blendImage);
        return false;
    }
    // The old images are freed only now that both new ones exist, which is what leaves the tile
    // unchanged on the failures above.
    FreeImages(tile);
    tile->blend = blendImage;
    tile->main = mainImage;
    tile->colour = average;
    return true;
}

void TrnTileMakeSolid(TrnTile* tile) {
    FreeImages(tile);
    tile->blend = SolidImage(TrnBlendSize, TrnBlendLevels);  // piece-major order of a uniform image is itself
    tile->main = SolidImage(TrnTileSize, TrnTileLevels);
    tile->colour = 0xFFFF;
}

bool TrnTileFileWrite(const void* bytes, uint32_t size, TArray<uint8_t>* out) {
    out->Truncate(0);
    ImgImage* image = LoadDxt3(bytes, size, TrnTileSize, 1);
    if (!image) return false;
    const ImgSize dims{TrnTileSize, TrnTileSize};
    // Must come before ComposeBlend, which starts from level 2, and AverageColour, which reads the
    // 1 x 1 level 8.
    GrImageBuildMips(image, nullptr, ImgFormatDxt3, &dims, 1, 0, 1.0f);
    // Tiles converted earlier were written as DDS; the reader recognises either by content.
    if (!GrImageSaveMemory(out, u"attx", image, nullptr, ImgFormatDxt3, &dims, TrnTileLevels)) {
        GrImageFree(image);
        out->Truncate(0);
        return false;
    }
    // Taken after the main image is saved and before RiffWrite appends to out, so it marks where
    // the chunk file begins.
    const uint32_t offset = out->Count();
    HRiff riff = RiffCreate(kChunkFileType);
    ImgImage* pieces = ComposeBlend(image);
    const ImgSize blendSize{TrnBlendSize, TrnBlendSize};
    TArray<uint8_t>* chunk = RiffBeginChunk(riff, 1);
    const bool written = GrImageSaveMemory(chunk, u"dds", pieces, nullptr, ImgFormatDxt3, &blendSize, TrnBlendLevels) != 0;
    RiffEndChunk(riff, 1);
    GrImageFree(pieces);
    const uint16_t colour = AverageColour(static_cast<const uint8_t*>(image[8]));
    GrImageFree(image);
    chunk = RiffBeginChunk(riff, 2);
    chunk->Add(static_cast<uint8_t>(colour));
    chunk->Add(static_cast<uint8_t>(colour >> 8));
    RiffEndChunk(riff, 2);
    RiffWrite(riff, out);
    HandleClose(riff);
    Append32(out, offset);
    Append32(out, 0);
    Append32(out, kTrailerMagic);
    if (!written) out->Truncate(0);
    return written;
}

TrnTile* TrnTileCreateSolid() {
    auto* t = new TrnTile;
    t->name = u"SolidWhite";
    TrnTileMakeSolid(t);
    return t;
}

void TrnTileDestroy(TrnTile* tile) {
    if (!tile) return;
    FreeImages(tile);
    delete tile;
}

namespace {
// Reads the file; converts and rewrites it at most once when it lacks the trailer.
bool Load(TrnTile* t, Handle file, bool writable) {
    if (!file) return false;
    const std::string shown = TrnTileDisplayName(t->name.c_str());
    // The first pass may convert and rewrite; the second only reads the result back, so a file
    // that still fails is not rewritten again.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t size = 0;
        const void* data = FileSeamReadAll(file, &size);
        if (!data) return false;
        if (TrnTileRead(t, data, size)) {
            FileSeamFreeBuffer(file, data);
            return true;
        }
        // Looks at the magic alone: a file that carries it but could not be read counts as
        // converted and is left untouched on disk.
        const bool converted = size >= 4 && Load32(static_cast<const uint8_t*>(data) + size - 4) == kTrailerMagic;
        if (converted || pass == 1 || !writable) {
            FileSeamFreeBuffer(file, data);
            return false;
        }
        LogPrintfA(1, "Bloating terrain texture: '%s'", shown.c_str());
        TArray<uint8_t> out;
        const bool made = TrnTileFileWrite(data, size, &out);
        FileSeamFreeBuffer(file, data);
        if (!made) return false;
        if (!FileSeamWrite(file, out.Data(), out.Count())) {
            LogPrintfA(2, "TrnTileLoad: rewriting '%s' failed", shown.c_str());
            return false;
        }
    }
    return false;
}
}  // namespace

// A null file takes the same path as unreadable data and ends in the solid tile. The caller owns
// the result and frees it with TrnTileDestroy.
TrnTile* TrnTileCreate(const char16_t* name, Handle file, bool writable) {
    auto* t = new TrnTile;
    if (name) t->name = name;
    if (!Load(t, file, writable)) {
        LogPrintfA(2, "Terrain texture '%s' failed to load.Solid texture substituted.", TrnTileDisplayName(name).c_str());
        TrnTileMakeSolid(t);
    }
    return t;
}
