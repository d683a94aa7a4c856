#include "ui/ctl/uictlartstrip.h"

uint32_t UiCtlArtStripColour(uint32_t fileId, uint32_t band) { return UiCtlArtFill(fileId, band); }

bool UiCtlArtStripPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out) {
    if (art.width != 256 || art.height != 16 || art.cellWidth != 256) return false;
    out->assign(size_t{art.width} * art.height, 0);
    for (uint32_t y = 0; y < art.height; ++y)
        for (uint32_t x = 0; x < art.width; ++x) {
            const uint32_t band = x < 180 ? 0 : x < 186 ? 1 : 2;
            (*out)[size_t{y} * art.width + x] = UiCtlArtStripColour(art.fileId, band);
        }
    return true;
}
