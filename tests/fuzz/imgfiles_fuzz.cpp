// libFuzzer target for the image file readers: the first byte picks BMP, DCX, PCX,
// PSD or TGA, the rest is the file. What the probe accepts is read into an image of
// the probed size (small ones only, to keep the run fast); nothing may read or
// write outside its buffers or reach a fatal check.
#include <cstdint>

#include "base/core/mem.h"
#include "fuzz/fuzzinput.h"
#include "graphics/image/grimage.h"
#include "image/bmp/imgbmp.h"
#include "image/pcx/imgpcx.h"
#include "image/psd/imgpsd.h"
#include "image/tga/imgtga.h"

namespace {

struct Reader {
    uint32_t (*probe)(const void*, uint32_t, ImgFormat*, ImgSize*, uint32_t*);
    bool (*read)(const void*, uint32_t, ImgFormat, const ImgSize*, uint32_t, ImgImage*, ImgPalette*);
};
const Reader kReaders[] = {{ImgBmpProbe, ImgBmpRead},
                           {ImgPcxMipProbe, ImgPcxMipRead},
                           {ImgPcxProbe, ImgPcxRead},
                           {ImgPsdProbe, ImgPsdRead},
                           {ImgTgaProbe, ImgTgaRead}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietLog quiet;
    FuzzInput in(data, size);
    const Reader& reader = kReaders[in.U8() % (sizeof kReaders / sizeof kReaders[0])];
    uint32_t length = 0;
    const uint8_t* file = in.Rest(&length);
    ImgFormat format = ImgFormatNone;
    ImgSize imageSize{};
    uint32_t levels = 0;
    if (!reader.probe(file, length, &format, &imageSize, &levels)) return 0;
    // Through the image services, which bound any claim (the bytes present, the decoded
    // size): every size the file claims; the readers alone below on small images only.
    {
        ImgImage* loaded = nullptr;
        ImgPalette* loadedPalette = nullptr;
        GrImageLoadMemory(length, file, &loaded, &loadedPalette, nullptr, nullptr, nullptr);
        GrImageFree(loaded);
    }
    const bool palettized = ImgFmtFlags(format) & ImgFormatFlagPalettized;
    if (ImgMemBytes(format, &imageSize, levels, palettized) > (1u << 22)) return 0;
    ImgPalette* palette = nullptr;
    ImgImage* image = ImgMemAlloc(format, &imageSize, levels, palettized ? &palette : nullptr);
    reader.read(file, length, format, &imageSize, levels, image, palette);
    MemFree(image);
    quiet.Drain();
    return 0;
}
