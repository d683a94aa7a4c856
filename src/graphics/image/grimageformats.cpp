// The file formats the image services read and write. Loading tries the probes in
// row order, so the order of the rows is the order in which formats claim data.
#include "graphics/image/grimage.h"
#include "image/atex/imgatex.h"
#include "image/bmp/imgbmp.h"
#include "image/dds/imgdds.h"
#include "image/jpeg/imgjpeg.h"
#include "image/pcx/imgpcx.h"
#include "image/psd/imgpsd.h"
#include "image/tga/imgtga.h"

namespace {

uint32_t DdsProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    return ImgDdsProbe(bytes, length, format, size, levels, nullptr);
}

// A file whose data cannot hold the size it claims is not taken up.
uint32_t PsdProbe(const void* bytes, uint32_t length, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    return ImgPsdDataCanHold(bytes, length) ? ImgPsdProbe(bytes, length, format, size, levels) : 0;
}

// Probe order: ATEX, DDS, BMP, DCX, PCX, PSD, TGA; writer-only rows anywhere.
const GrImageFormatEntry kFormats[] = {
    {u"atex", ImgAtexProbe, ImgAtexRead, ImgAtexWriteAtex},
    {u"attx", nullptr, nullptr, ImgAtexWriteAttx},
    {u"dds", DdsProbe, ImgDdsRead, ImgDdsWrite},
    {u"bmp", ImgBmpProbe, ImgBmpRead, ImgBmpWriteBmp},
    {u"dcx", ImgPcxMipProbe, ImgPcxMipRead, ImgPcxMipWrite},
    {u"pcx", ImgPcxProbe, ImgPcxRead, ImgPcxWrite},
    {u"psd", PsdProbe, ImgPsdRead, ImgPsdWrite},
    {u"tga", ImgTgaProbe, ImgTgaRead, ImgTgaWrite},
    {u"rle", nullptr, nullptr, ImgBmpWriteRle},
    {u"jpg", nullptr, nullptr, ImgJpegWrite},
    {u"raw", nullptr, nullptr, ImgRawWrite},
};

}  // namespace

const GrImageFormatEntry* GrImageFormats(uint32_t* count) {
    *count = uint32_t(sizeof(kFormats) / sizeof(kFormats[0]));
    return kFormats;
}
