// libFuzzer target for ATEX and ATTX files as the archive and the file servers hand
// them over: the probe, the reader on what it accepts, loading through the image
// services' table, and the expansion job. Nothing may reach a
// fatal check or read past the data.
#include <cstdint>
#include <vector>

#include "base/core/mem.h"
#include "fuzz/fuzzinput.h"
#include "graphics/image/grimage.h"
#include "graphics/image/grimagebloat.h"
#include "image/atex/imgatex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog quiet;
    // A copy of exactly the input's length, so reads past it are caught.
    std::vector<uint8_t> file(data, data + size);
    const uint32_t length = uint32_t(file.size());
    ImgFormat format = ImgFormatNone;
    ImgSize imageSize{};
    uint32_t levels = 0;
    if (!ImgAtexProbe(file.data(), length, &format, &imageSize, &levels)) return 0;
    // The image services bound every claim (the bytes present, the decoded size), so
    // loading and expanding run whatever size the file claims.
    ImgImage* loaded = nullptr;
    GrImageLoadMemory(length, file.data(), &loaded, nullptr, nullptr, nullptr, nullptr);
    GrImageFree(loaded);
    {
        TArray<uint8_t> out;
        ImgAtexBloatJob* job = nullptr;
        while (GrImageBloatAtex(length, file.data(), &out, &job) && job) {
        }
    }
    if (ImgMemBytes(format, &imageSize, 0, false) > (1u << 22)) return 0;
    ImgImage* image = ImgMemAlloc(format, &imageSize, 0, nullptr);
    ImgAtexRead(file.data(), length, format, &imageSize, levels, image, nullptr);
    MemFree(image);
    return 0;
}
