/*
 * Generates placeholder textures from a table of file ids and sizes, with colours computed from
 * the id and cell number, so the same entry gives the same pixels on each run. UiCtlArtFile is the
 * end of the path: it has UiCtlArtPixels fill a buffer, then encodes it in memory. UiCtlArtPixels
 * first offers the entry to the strip module, which draws progress strips and hollow frames, and
 * paints flat bordered cells itself only when that declines. The strip module in turn takes its
 * colours from UiCtlArtFill and UiCtlArtBorder here. The table is constant and nothing else is
 * kept between calls.
 */
#include "ui/ctl/uictlartlist.h"

#include "graphics/image/grimage.h"
#include "image/format/imgfmt.h"
#include "ui/ctl/uictlartstrip.h"
#include "ui/pregame/uiart.h"

namespace {

// Ours: sizes and cells as the controls read them.
constexpr UiCtlArtEntry kArt[] = {
    {134733, 64, 16, 16, 16},   {134710, 128, 128, 128, 128}, {134731, 128, 32, 128, 32},
    {134712, 128, 128, 128, 128}, {158484, 128, 128, 128, 128}, {134711, 128, 128, 128, 128},
    {293021, 128, 128, 128, 128}, {293020, 128, 128, 128, 128}, {151817, 32, 32, 32, 32},
    {151819, 32, 32, 32, 32},   {344369, 32, 32, 32, 32},     {151818, 32, 16, 16, 16},
    {151820, 32, 16, 16, 16},   {143005, 32, 32, 32, 32},     {284000, 32, 32, 32, 32},
    {156340, 32, 32, 32, 32},   {134696, 32, 32, 32, 32},     {134697, 32, 32, 32, 32},
    {191395, 32, 32, 32, 32},   {134698, 32, 32, 32, 32},     {144524, 32, 32, 32, 32},
    {164469, 512, 32, 512, 32}, {134699, 128, 32, 21, 21},    {134700, 32, 32, 32, 32},
    {134702, 32, 32, 32, 32},   {134703, 32, 32, 32, 32},     {134704, 32, 32, 32, 32},
    {134705, 32, 32, 32, 32},   {195338, 32, 32, 32, 32},     {134707, 32, 32, 32, 32},
    {134708, 32, 32, 32, 32},   {134709, 32, 32, 32, 32},     {193142, 32, 32, 16, 16},
    {134713, 128, 32, 128, 32}, {134715, 128, 32, 128, 32},   {300838, 128, 32, 128, 32},
    {134714, 32, 32, 32, 32},   {134723, 64, 16, 16, 16},     {134724, 64, 16, 16, 16},
    {134725, 16, 16, 16, 16},   {134726, 16, 16, 16, 16},     {134727, 16, 16, 16, 16},
    {134728, 16, 16, 16, 16},   {134720, 32, 32, 32, 32},     {134721, 32, 32, 32, 32},
    {134722, 32, 32, 32, 32},   {134716, 32, 16, 32, 16},     {134717, 32, 16, 32, 16},
    {8959, 128, 128, 17, 17},   {157942, 64, 64, 64, 64},     {164397, 64, 64, 64, 64},
    {134732, 128, 32, 128, 32}, {134729, 32, 16, 32, 16},     {205451, 32, 16, 32, 16},
    {134730, 32, 32, 32, 32},   {205452, 32, 32, 32, 32},     {UiArtStatusFile, 32, 32, 32, 32},
    {UiArtHighlightFile, 32, 32, 32, 32}, {UiArtBothFile, 32, 32, 32, 32},
    // Icons, tooltips and bars.
    {104946, 256, 128, 56, 56}, {122685, 64, 64, 64, 64},     {108152, 128, 128, 52, 64},
    {108154, 128, 128, 52, 64}, {143031, 128, 128, 24, 24},   {107278, 128, 64, 20, 20},
    {337391, 32, 32, 32, 32},   {197730, 64, 64, 64, 64},     {257172, 64, 64, 56, 56},
    {12394, 64, 64, 64, 64},    {205419, 256, 16, 256, 16},   {205420, 256, 16, 256, 16},
    {205421, 256, 16, 256, 16}, {205422, 256, 16, 256, 16},   {205423, 32, 32, 32, 32},
    {205424, 32, 32, 32, 32},   {205425, 32, 32, 32, 32},     {205426, 256, 16, 256, 16},
    {205427, 256, 16, 256, 16}, {205428, 256, 16, 256, 16},   {205429, 256, 16, 256, 16},
    {205430, 256, 16, 256, 16}, {205431, 256, 16, 256, 16},   {205432, 256, 16, 256, 16},
    {205433, 256, 16, 256, 16}, {205434, 256, 16, 256, 16},   {205435, 256, 16, 256, 16},
    {205436, 256, 16, 256, 16}, {205437, 32, 32, 32, 32},     {205438, 16, 16, 16, 16},
    {205439, 32, 32, 32, 32},   {205440, 32, 32, 32, 32},     {205441, 32, 32, 32, 32},
    {198581, 16, 16, 16, 16},   {198582, 16, 16, 16, 16},     {198583, 16, 16, 16, 16},
    {31522, 32, 16, 10, 16},
    // The colour swatches' frames and base picture.
    {175123, 128, 32, 32, 32},
    // Skill icons, their overlays and the skill list.
    {265556, 256, 256, 56, 56}, {265559, 64, 64, 64, 64},     {143772, 256, 256, 64, 64},
    {143774, 256, 256, 64, 64}, {143776, 64, 64, 64, 64},     {164476, 128, 64, 32, 32},
    {164477, 128, 64, 32, 32},  {158160, 128, 128, 21, 64},   {158162, 64, 64, 56, 56},
    {143032, 128, 128, 24, 24}, {85012, 64, 64, 64, 64},      {265557, 64, 64, 56, 56},
    {265562, 64, 64, 56, 56},   {144753, 64, 64, 64, 64},
    // The skill card's stat icons, the progress glows and the list's header menus.
    {9131, 128, 32, 16, 16},    {155927, 16, 16, 16, 16},     {155928, 16, 16, 16, 16},
    {155929, 16, 16, 16, 16},   {155930, 16, 16, 16, 16},     {155931, 16, 16, 16, 16},
    {293022, 64, 64, 24, 24},   {277156, 256, 128, 24, 24},   {152636, 32, 32, 32, 32},
};

// Scrambles the bits so that neighbouring inputs, such as cells 0 and 1 of one file, land on
// unrelated colours. Each xor-shift and each multiplication by an odd number can be undone, so
// different inputs never give the same 32-bit result; the colours made from it keep only 21 bits
// and can coincide.
uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

}  // namespace

const UiCtlArtEntry* UiCtlArtList(uint32_t* count) {
    *count = uint32_t(sizeof kArt / sizeof kArt[0]);
    // The table has static storage, so callers may keep the pointer and must not free it.
    return kArt;
}

// A linear search; the returned pointer leads into the constant table and stays valid.
const UiCtlArtEntry* UiCtlArtFind(uint32_t fileId) {
    for (const UiCtlArtEntry& a : kArt)
        if (a.fileId == fileId) return &a;
    // Null tells the caller that the id is not in the table.
    return nullptr;
}

uint32_t UiCtlArtFill(uint32_t fileId, uint32_t cell) {
    // Mid-range channels, so that the border (a darker shade) stays apart from them.
    const uint32_t h = Mix(fileId * 31 + cell);
    // Seven bits of the hash per channel, taken from separate bytes, give 64 + 0..127, so each
    // channel lies in 64..191.
    const uint32_t r = 64 + (h & 0x7F), g = 64 + ((h >> 8) & 0x7F), b = 64 + ((h >> 16) & 0x7F);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t UiCtlArtBorder(uint32_t fileId, uint32_t cell) {
    const uint32_t f = UiCtlArtFill(fileId, cell);
    // Halves all three channels in one shift. The mask drops the bit that each channel would pass
    // to the one below it, and the alpha is put back afterwards: 0xFF804060 shifts to 0x7FC02030,
    // is masked to 0x402030 and ends as 0xFF402030.
    return 0xFF000000u | ((f >> 1) & 0x7F7F7F);
}

void UiCtlArtPixels(const UiCtlArtEntry& art, std::vector<uint32_t>* out) {
    // Must come first: strips and hollow frames have their own look, and a false return has left
    // out untouched for the drawing below.
    if (UiCtlArtStripPixels(art, out)) return;
    // Opaque black remains wherever no whole cell fits. The product is taken in size_t.
    out->assign(size_t{art.width} * art.height, 0xFF000000u);
    // Whole cells only: a 128 wide texture with 21 wide cells has 6 across, which cover columns 0
    // to 125.
    const uint32_t across = art.width / art.cellWidth;
    for (uint32_t y = 0; y < art.height; ++y)
        for (uint32_t x = 0; x < art.width; ++x) {
            const uint32_t cx = x / art.cellWidth, cy = y / art.cellHeight;
            // Both tests drop partial cells. In a 128 by 32 texture with 21 by 21 cells, column
            // 126 gives cx = 6 and is skipped, and row 21 gives cy = 1, whose cell would end at
            // 42, past the height of 32.
            if (cx >= across || (cy + 1) * art.cellHeight > art.height) continue;   // outside every cell
            // Cells are numbered row by row from the top left: in a 32 by 32 texture of 16 by 16
            // cells, the pixel (20, 5) belongs to cell 1 and (5, 20) to cell 2.
            const uint32_t cell = cy * across + cx;
            const uint32_t ix = x % art.cellWidth, iy = y % art.cellHeight;
            // The outermost pixel on all four sides of the cell, so two adjacent cells show a line
            // two pixels wide between them.
            const bool edge = ix == 0 || iy == 0 || ix + 1 == art.cellWidth || iy + 1 == art.cellHeight;
            (*out)[size_t{y} * art.width + x] = edge ? UiCtlArtBorder(art.fileId, cell) : UiCtlArtFill(art.fileId, cell);
        }
}

bool UiCtlArtFile(const UiCtlArtEntry& art, TArray<uint8_t>* out) {
    std::vector<uint32_t> pixels;
    UiCtlArtPixels(art, &pixels);
    // The image only points into the vector, which therefore has to outlive the save calls below.
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{art.width, art.height};
    // Frames and glows keep their insides clear: they need a format with alpha.
    if (UiCtlArtHollow(art.fileId))
        return GrImageSaveMemory(out, u"art.tga", image, nullptr, ImgFormatArgb8888, &size, 1) != 0;
    // The remaining art, the strips included, is opaque in every pixel, so a format without alpha
    // loses nothing.
    return GrImageSaveMemory(out, u"art.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1) != 0;
}
