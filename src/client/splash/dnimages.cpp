/*
 * Picks a built-in image record and unpacks it into RGBA texels in two stages: the compressed
 * bytes become DXT1 blocks, then each block's 16 texels are placed in the rows of the picture. The
 * record's sizes are checked against each other before anything is allocated from them. No state
 * is kept between calls.
 */
#include "client/splash/dnimages.h"

#include "base/compress/cmp.h"
#include "base/diag/log.h"
#include "client/splash/dnsplashdraw.h"
#include "platform/drawwin/drawwin.h"

namespace {
#include "client/splash/dnimages_data.inc"
}  // namespace

const DnImageRecord& DnBuiltinImage(DnImageId id) {
    switch (id) {
    case DnImageId::Logo: {
        int32_t codePage = 0, user = 0;
        OsWindowGetLanguages(&codePage, &user);
        return codePage == 3 && user == 6 ? kLogoAlt : kLogo;
    }
    case DnImageId::Folder: return kFolder;
    case DnImageId::Emblem: return kEmblem;
    case DnImageId::Band: break;
    }
    return kBand;
}

// The output is emptied first, so a refused or corrupt record leaves a 0 by 0 image.
bool DnImageDecode(const DnImageRecord& r, DnImage* out) {
    *out = {};
    // A block covers 4 by 4 texels in 8 bytes, so 64 by 32 needs 128 blocks and a size of 1024.
    const uint64_t blocks = uint64_t(r.width / 4) * (r.height / 4);
    if (r.width % 4 || r.height % 4 || blocks * 8 != r.size || !r.data || r.compressedSize > r.size) {
        LogPrintfA(2, "DnImageDecode: image %ux%u with %u bytes refused", r.width, r.height, r.size);
        return false;
    }
    std::vector<uint8_t> packed(r.size);
    if (!CmpDecompress(packed.data(), r.size, r.data, r.compressedSize, nullptr, 0)) {
        LogPrintfA(2, "DnImageDecode: image %ux%u corrupt", r.width, r.height);
        return false;
    }
    out->width = r.width;
    out->height = r.height;
    out->rgba.resize(size_t(r.width) * r.height * 4);
    const uint32_t across = r.width / 4;
    for (uint64_t b = 0; b < blocks; ++b) {
        uint8_t texels[16][4];
        DnDecodeDxt1Block(&packed[size_t(b) * 8], texels);
        // Blocks run left to right, then down: in an image 16 wide, block 5 starts at column 4,
        // row 4.
        const uint32_t bx = uint32_t(b % across) * 4, by = uint32_t(b / across) * 4;
        for (uint32_t i = 0; i < 16; ++i) {
            uint8_t* t = &out->rgba[(size_t(by + i / 4) * r.width + bx + i % 4) * 4];
            for (int c = 0; c < 4; ++c) t[c] = texels[i][c];
        }
    }
    return true;
}
