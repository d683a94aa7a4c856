/*
 * Turns a model's stored interface pictures into textures. MdlImpLoadUiTextures opens archive
 * streams when the name maps to a file id; otherwise it reads the file and hands the bytes to
 * MdlImpPictureFromFile, which finds the image in a chunk and decodes it. Unpacking and the white
 * placeholder go through the table in g_host. A bad container gives null, whereas an image that
 * fails to decode gives the placeholder.
 */
#include "graphics/mdlimp/mdlimp.h"

#include <cstring>

#include "base/core/mem.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtex2d_internal.h"

namespace {

bool NoUnpack(uint32_t) { return false; }

HGrTexture White() {
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt1, &size, 3, nullptr);
    // Both end colours white, every index 2: opaque white at every level.
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // The levels are 4 x 4, 2 x 2 and 1 x 1, and each still takes one whole 8-byte block. Equal
    // end colours select DXT1's three-colour mode, where index 3 would be transparent.
    for (uint32_t n = 0; n < 3; ++n) memcpy(image[n], block, sizeof block);
    return GrTextureCreate(image, ImgFormatDxt1, &size, 3,
                           GrTexFlagModifiable | GrTexFlagLevelCount | GrTexFlagHandOver);
}

constexpr GrModelHostOps kNeutral = {&NoUnpack, &White};
// Never null, so callers need no test. The table is kept by pointer and must outlive its use.
const GrModelHostOps* g_host = &kNeutral;

// The top byte is widened first, because shifting it as an int could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

// Chunk layout: u32 version (1), u32 unused, u32 image count (1), u32 image offset
// from the chunk start (16 .. chunk size), then the encoded image.
bool PictureSpan(const uint8_t* chunk, uint32_t size, uint32_t* offset) {
    if (!chunk || size < 16) return false;
    if (Le32(chunk) != 1 || Le32(chunk + 8) != 1) return false;
    const uint32_t at = Le32(chunk + 12);
    // An offset equal to the size passes and gives Decode a length of 0. With size 100 and offset
    // 20 it gets 80 bytes.
    if (at < 16 || at > size) return false;
    *offset = at;
    return true;
}

HGrTexture Decode(const uint8_t* bytes, uint32_t length, uint32_t flags) {
    ImgImage* image = nullptr;
    ImgFormat format = ImgFormatNone;
    ImgSize size{0, 0};
    uint32_t mips = 0;
    if (GrImageLoadMemory(length, bytes, &image, nullptr, &format, &size, &mips) && image) {
        if (!GrTexSizeProblem(&size) && format < ImgFormatCount &&
            !(ImgFmtFlags(format) & ImgFormatFlagPalettized) && mips)
            return GrTextureCreate(image, format, &size, mips, flags | GrTexFlagHandOver);
        // Reached only when a loaded image is rejected; an accepted one is handed over to the
        // texture.
        MemFree(image);
    }
    LogPrintfA(2, "MdlImp: load image failed");
    return g_host->whiteTexture();
}

}  // namespace

void GrModelSetHostOps(const GrModelHostOps* ops) { g_host = ops ? ops : &kNeutral; }

HGrTexture MdlImpPictureFromFile(const void* bytes, uint32_t size, uint32_t flags) {
    const uint8_t type = RiffGetType(size, bytes);
    if (type != 2 && type != 5) return nullptr;
    HRiff riff = RiffOpen(RiffModeBorrow | RiffModeWrite, size, bytes);
    if (!riff) return nullptr;
    uint32_t chunkSize = 0;
    const auto* chunk = static_cast<const uint8_t*>(RiffLockChunk(riff, MdlImpPictureChunk, &chunkSize));
    HGrTexture out = nullptr;
    uint32_t offset = 0;
    if (PictureSpan(chunk, chunkSize, &offset)) {
        // The image starts at its recorded offset, not at the end of the header.
        out = Decode(chunk + offset, chunkSize - offset, flags);
    }
    // Comes after Decode, which reads straight from the locked chunk.
    if (chunk) RiffUnlockChunk(riff, MdlImpPictureChunk);
    HandleClose(riff);
    return out;
}

void MdlImpLoadUiTextures(const char16_t* name, HGrTexture* outFirst, uint32_t firstFlags, HGrTexture* outSecond,
                          uint32_t secondFlags) {
    // Cleared first, so that each early return below leaves null behind.
    if (outFirst) *outFirst = nullptr;
    if (outSecond) *outSecond = nullptr;
    const GrTexFileOps* files = GrTextureFileOpsInUse();
    if (uint32_t id = FileNameToId(name)) {
        // Unpacking is tried only when stream 1 is absent; a missing stream 12 alone does not
        // start it. The streams are tested again below before each is opened.
        if (!files->archiveHasStream(id, 1) && !g_host->unpackUiImpostor(id)) return;
        char16_t stream[4];
        if (outFirst && files->archiveHasStream(id, 1)) {
            FileIdStreamToName(id, 1, stream);
            *outFirst = GrTextureOpen(stream, firstFlags);
        }
        if (outSecond && files->archiveHasStream(id, 12)) {
            FileIdStreamToName(id, 12, stream);
            *outSecond = GrTextureOpen(stream, secondFlags);
        }
        return;
    }
    if (!outFirst) return;
    void* file = files->open(name);
    if (!file) return;
    uint32_t size = 0;
    const void* bytes = files->readAll(file, &size);
    if (bytes) {
        *outFirst = MdlImpPictureFromFile(bytes, size, firstFlags);
        // The buffer is released through its file, so this must precede close.
        files->freeBuffer(file, bytes);
    }
    files->close(file);
}
