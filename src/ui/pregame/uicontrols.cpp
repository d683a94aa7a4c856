/*
 * Draws the bullet and the message icons in memory at start-up and hands them to the text control
 * and the message dialog. UiControlsStop takes both back. Disc makes each picture, and the local
 * handles are closed once they have been passed on.
 */
#include "ui/pregame/uicontrols.h"

#include <cmath>
#include <cstdint>

#include "base/time/handle.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/imagelist/frimagelist.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"

namespace {

constexpr uint32_t kBullet = 16, kIcon = 64;
// Icon cells 0 to 2: stop, warning, note.
constexpr uint32_t kIconColours[3] = {0xFFD03030, 0xFFE8C020, 0xFF3070D0};

// A disc of the colour on a clear square, with a soft one-pixel edge and, for icons, a
// light ring inside.
HGrTexture Disc(uint32_t side, uint32_t colour, bool ring) {
    const ImgSize size{side, side};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
    const float centre = float(side) / 2, radius = centre - 1;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float dx = float(x) + 0.5f - centre, dy = float(y) + 0.5f - centre;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Coverage falls from 1 to 0 across one pixel around the radius. For side 16 the
            // radius is 7, so a distance of 6.5 gives 1, 7 gives 0.5 (alpha 128) and 7.5 gives 0.
            float cover = radius + 0.5f - d;
            cover = cover < 0 ? 0 : cover > 1 ? 1 : cover;
            // The alpha byte of the colour is dropped, as coverage supplies it.
            uint32_t rgb = colour & 0xFFFFFF;
            // For side 64 the radius is 31, so the ring lies between about 22.3 and 25.4 pixels
            // from the centre.
            if (ring && d > radius * 0.72f && d < radius * 0.82f) rgb = 0xF0F0F0;
            pixels[y * side + x] = uint32_t(cover * 255.0f + 0.5f) << 24 | rgb;
        }
    }
    // The hand-over flag gives the image to the texture, so it is not freed here.
    return GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver);
}

}  // namespace

void UiControlsStart() {
    const HGrTexture bullet = Disc(kBullet, 0xFFE0E0E0, false);
    const float art[2] = {16, 16}, viewPos[2] = {0, 0}, viewSize[2] = {16, 16}, offset[2] = {0, 3};
    CtlTextMlSetBulletTexture(bullet, art, viewPos, viewSize, offset);
    HandleClose(bullet);

    const ImgSize cell{kIcon, kIcon};
    const HFrameImageList icons = FrImageListCreateBlank(ImgFormatArgb8888, 7, 0, &cell, 0);
    // Cells are allocated in array order, which ties each colour to its icon number.
    for (uint32_t colour : kIconColours) {
        const uint32_t index = FrImageListAllocCell(icons);
        const HGrTexture disc = Disc(kIcon, colour, true);
        FrImageListBltCell(icons, index, disc, ImgPoint{0, 0}, 0, 0);
        HandleClose(disc);
    }
    DlgMsgSetIconList(icons);
    HandleClose(icons);
}

void UiControlsStop() {
    CtlTextMlSetBulletTexture(nullptr, nullptr, nullptr, nullptr, nullptr);
    DlgMsgReleaseIconList();
}
