#include "agentview/composite/cpssamplecape.h"

#include <algorithm>
#include <functional>

#include "base/containers/array.h"
#include "graphics/image/grimage.h"
#include "text/catalog/constregion.h"

namespace {

// A DXT5 file (the format the painter's blits read) with its whole mip chain, each
// level sampled from the picture given in the top level's coordinates.
std::vector<uint8_t> CapeDds(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& at) {
    const ImgSize size{width, height};
    const uint32_t levels = GrImageMipCount(&size);
    ImgImage* argb = GrImageAlloc(ImgFormatArgb8888, &size, 0, nullptr);
    for (uint32_t n = 0; n < levels; ++n) {
        const uint32_t w = std::max(width >> n, 1u), h = std::max(height >> n, 1u);
        auto* p = static_cast<uint32_t*>(argb[n]);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) p[size_t{y} * w + x] = at(x << n, y << n);
    }
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt5, &size, 0, nullptr);
    GrImageBlt(dxt, nullptr, ImgFormatDxt5, argb, nullptr, ImgFormatArgb8888, &size, levels, 0);
    TArray<uint8_t> out;
    GrImageSaveMemory(&out, u"cape.dds", dxt, nullptr, ImgFormatDxt5, &size, levels);
    GrImageFree(argb);
    GrImageFree(dxt);
    return {out.Data(), out.Data() + out.Count()};
}

void CapeAdd(std::map<uint32_t, std::vector<uint8_t>>& files, uint32_t id, uint32_t width, uint32_t height,
             const std::function<uint32_t(uint32_t, uint32_t)>& at) {
    files[id] = CapeDds(width, height, at);
    files[id + 1] = CapeDds(width / 2, height / 2, [&](uint32_t x, uint32_t y) { return at(2 * x, 2 * y); });
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> CpsSampleCapeFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    // The painter copies these at the cape texture's size (256 x 128 at full quality).
    CapeAdd(files, ConstGetTabardShape(0).file1, 256, 128, [](uint32_t x, uint32_t) {
        return x < 96 ? 0xFF505050u : x < 192 ? 0xFF808080u : 0xFFB0B0B0u;
    });
    CapeAdd(files, ConstGetTabardPattern(0), 256, 128, [](uint32_t, uint32_t y) {
        return y >= 104 ? 0xFFFFFFFFu : 0x00000000u;
    });
    CapeAdd(files, ConstGetEmblemFileId(0), 64, 64, [](uint32_t x, uint32_t y) {
        return x >= 8 && x < 56 && y >= 8 && y < 56 ? 0xFFFFFFFFu : 0x00000000u;
    });
    return files;
}
