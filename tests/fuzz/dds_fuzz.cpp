// libFuzzer target for DDS files: the probe, the plain and cube readers on what it
// accepts, and loading through the image services. Nothing may reach a fatal check
// or read past the data.
#include <cstdint>
#include <vector>

#include "base/core/mem.h"
#include "fuzz/fuzzinput.h"
#include "graphics/image/grimage.h"
#include "image/dds/imgdds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog quiet;
    std::vector<uint8_t> file(data, data + size);
    const uint32_t length = uint32_t(file.size());
    ImgFormat format = ImgFormatNone;
    ImgSize imageSize{};
    uint32_t levels = 0, kind = 0;
    if (!ImgDdsProbe(file.data(), length, &format, &imageSize, &levels, &kind)) return 0;
    // The image services bound the decoded size themselves: any claim goes to them.
    if (kind == ImgDdsKindCube) {
        ImgImage** cube = nullptr;
        GrImageLoadCubeMemory(length, file.data(), &cube, nullptr, nullptr, nullptr);
        if (cube) MemFree(cube);
    }
    ImgImage* loaded = nullptr;
    GrImageLoadMemory(length, file.data(), &loaded, nullptr, nullptr, nullptr, nullptr);
    GrImageFree(loaded);
    return 0;
}
