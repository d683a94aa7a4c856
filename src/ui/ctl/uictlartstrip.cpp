#include "ui/ctl/uictlartstrip.h"

namespace {

// Ours: the frames, glows and slot decorations of the icons and bars.
constexpr uint32_t kArtHollow[] = {104946, 108154, 143031, 205423, 205424, 205425, 205437,
                                   205438, 205439, 205440, 205441, 198583,
                                   // the skill frame atlas and the warning frame lie over the icon
                                   265556, 158162};
// Hollow frames whose last cell is the solid picture they ring: the colour swatches'
// frames lie over tinted copies of the base swatch.
constexpr uint32_t kArtHollowButLast[] = {175123};

bool UiCtlArtSolidCell(uint32_t fileId, uint32_t cell, uint32_t cells) {
    for (uint32_t id : kArtHollowButLast)
        if (id == fileId) return cell + 1 == cells;
    return false;
}

}  // namespace

uint32_t UiCtlArtStripColour(uint32_t fileId, uint32_t band) { return UiCtlArtFill(fileId, band); }

bool UiCtlArtHollow(uint32_t fileId) {
    for (uint32_t id : kArtHollow)
        if (id == fileId) return true;
    for (uint32_t id : kArtHollowButLast)
        if (id == fileId) return true;
    return false;
}

bool UiCtlArtStripPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out) {
    if (art.width == 256 && art.height == 16 && art.cellWidth == 256) {
        out->assign(size_t{art.width} * art.height, 0);
        for (uint32_t y = 0; y < art.height; ++y)
            for (uint32_t x = 0; x < art.width; ++x) {
                const uint32_t band = x < 180 ? 0 : x < 186 ? 1 : 2;
                (*out)[size_t{y} * art.width + x] = UiCtlArtStripColour(art.fileId, band);
            }
        return true;
    }
    if (!UiCtlArtHollow(art.fileId)) return false;
    out->assign(size_t{art.width} * art.height, 0);
    const uint32_t across = art.width / art.cellWidth;
    const uint32_t cells = across * (art.height / art.cellHeight);
    for (uint32_t y = 0; y < art.height; ++y)
        for (uint32_t x = 0; x < art.width; ++x) {
            const uint32_t cx = x / art.cellWidth, cy = y / art.cellHeight;
            if (cx >= across || (cy + 1) * art.cellHeight > art.height) continue;
            const uint32_t ix = x % art.cellWidth, iy = y % art.cellHeight;
            const bool edge = ix == 0 || iy == 0 || ix + 1 == art.cellWidth || iy + 1 == art.cellHeight;
            const uint32_t cell = cy * across + cx;
            if (edge)
                (*out)[size_t{y} * art.width + x] = UiCtlArtBorder(art.fileId, cell);
            else if (UiCtlArtSolidCell(art.fileId, cell, cells))
                (*out)[size_t{y} * art.width + x] = UiCtlArtFill(art.fileId, cell);
        }
    return true;
}
