/*
 * Draws three small pictures from per-pixel functions and returns them as DXT5 DDS files, keyed by
 * the file ids that the catalog gives for background, pattern and emblem 0.
 */
#include "agentview/composite/cpssamplecape.h"

#include <functional>

#include "agentview/composite/cpssample.h"
#include "text/catalog/constregion.h"

namespace {

// Both files come from the same function; the half-size one asks it at doubled coordinates, so the
// two line up. With the background, low pixel x = 48 asks for x = 96, where the second band
// starts.
void CapeAdd(std::map<uint32_t, std::vector<uint8_t>>& files, uint32_t id, uint32_t width, uint32_t height,
             const std::function<uint32_t(uint32_t, uint32_t)>& at) {
    files[id] = CpsSamplePictureDds(ImgFormatDxt5, width, height, at);
    files[id + 1] = CpsSamplePictureDds(ImgFormatDxt5, width / 2, height / 2,
                                        [&](uint32_t x, uint32_t y) { return at(2 * x, 2 * y); });
}

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> CpsSampleCapeFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    // DXT5, as the painter's blits read, at the cape texture's size (256 x 128 at full
    // quality).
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
