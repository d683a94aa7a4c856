/*
 * Unpacks 4x4 compressed blocks into rows of plain pixels. The registry reaches a routine through
 * DecodeBlitter, which bundles the call's arguments and passes them to the Decode instance chosen
 * for its format pair. Decode walks the level block by block, gets the colours from the "DXT1"
 * colour table or from ImgBlockDecodePixels, and narrows them into the target type.
 * ImgBlockDecodePixels also serves the blending and re-packing code, so a change to its pixels
 * shows there too.
 */
#include "image/blockdec/imgblockdec.h"

#include "image/blt/imgblt.h"
#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/pixconv/imgpixel.h"

namespace {

// The arguments of one Convert call without the palettes. dstPitch is the byte distance between
// pixel rows, srcPitch the distance between rows of blocks.
struct Args {
    void* dst;
    uint32_t dstPitch;
    const void* src;
    uint32_t srcPitch;
    ImgSize size;
};
using Routine = void (*)(const Args& a);

// Binds one format pair to one routine through a plain function pointer, so a single class covers
// every template instance.
class DecodeBlitter final : public ImgBlitter {
public:
    DecodeBlitter(ImgFormat target, ImgFormat source, Routine routine)
        : ImgBlitter({target, source, 0}), routine_(routine) {}
    // Both palettes and the lookup are ignored, which is why Decode passes nullptr to Narrow; a
    // target that needs a lookup can't be added here as it is. size is dereferenced and must not
    // be null.
    void Convert(void* dst, const ImgPalette*, const ImgPalLookup*, uint32_t dstPitch, const void* src,
                 const ImgPalette*, uint32_t srcPitch, const ImgSize* size) const override {
        routine_({dst, dstPitch, src, srcPitch, *size});
    }

private:
    Routine routine_;
};

// Decodes every block once and writes its pixels that lie inside the level, each
// narrowed into the target's pixel type. "DXT1" narrows its four entries once per
// block and then indexes them.
template <ImgFormat Source, ImgFormat Target>
void Decode(const Args& a) {
    using P = ImgPixel<Target>;
    using T = typename P::Type;
    constexpr uint32_t kBytes = ImgDxtBlockBytes(Source);
    // Steps by blocks, not pixels; an empty level never enters the loops.
    for (uint32_t y = 0; y < a.size.height; y += 4) {
        const uint8_t* blocks = static_cast<const uint8_t*>(a.src) + size_t{y / 4} * a.srcPitch;
        // Rows of this block that lie inside the level: height 6 gives 4 and then 2. A 1 x 1 level
        // still reads one whole block but writes a single pixel.
        const uint32_t rows = a.size.height - y < 4 ? a.size.height - y : 4;
        for (uint32_t x = 0; x < a.size.width; x += 4, blocks += kBytes) {
            const uint32_t cols = a.size.width - x < 4 ? a.size.width - x : 4;
            // A "DXT1" block has just four colours, so narrowing the table costs 4 conversions
            // where the general path needs up to 16.
            if constexpr (Source == ImgFormatDxt1) {
                const uint32_t c0 = ImgDxtLoad16(blocks), c1 = ImgDxtLoad16(blocks + 2);
                const uint32_t indices = ImgDxtLoad32(blocks + 4);
                ArgbColor table[4];
                ImgDxtColorTable(c0, c1, table);
                // Must come before the narrowing below, so that targets with alpha receive the
                // cleared value. Equal end points belong to this mode too.
                if (c0 <= c1) table[3] &= 0xFFFFFF;  // transparent, keeping the midpoint colour
                const T narrowed[4] = {P::Narrow(table[0], nullptr), P::Narrow(table[1], nullptr),
                                       P::Narrow(table[2], nullptr), P::Narrow(table[3], nullptr)};
                for (uint32_t j = 0; j < rows; ++j) {
                    T* out = reinterpret_cast<T*>(static_cast<uint8_t*>(a.dst) + size_t{y + j} * a.dstPitch) + x;
                    // Each row takes 8 index bits and each pixel 2: the pixel at j = 1, i = 2
                    // reads bits 12 and 13.
                    for (uint32_t i = 0; i < cols; ++i) out[i] = narrowed[indices >> (8 * j + 2 * i) & 3];
                }
            } else {
                ArgbColor pixels[16];
                ImgBlockDecodePixels(Source, pixels, blocks);
                for (uint32_t j = 0; j < rows; ++j) {
                    T* out = reinterpret_cast<T*>(static_cast<uint8_t*>(a.dst) + size_t{y + j} * a.dstPitch) + x;
                    for (uint32_t i = 0; i < cols; ++i) out[i] = P::Narrow(pixels[4 * j + i], nullptr);
                }
            }
        }
    }
}

}  // namespace

// Always fills all 16 pixels in row order; clipping at the level's edge is left to the caller.
void ImgBlockDecodePixels(ImgFormat format, ArgbColor pixels[16], const void* block) {
    switch (format) {
        case ImgFormatDxtA:
            // White with alpha 0, prepared first because an 8-byte block of this format carries no
            // colour, and the alpha decoder supplies just the top byte.
            for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFFFFFF;
            ImgDxtDecodeAlpha5(pixels, block);
            return;
        case ImgFormatDxtN:
            // Red travels in the interpolated half; the colour half's red is ignored.
            ImgDxtDecodeBlock(pixels, block, DxtAlphaInterpolated, DxtModePlain);
            // Moves the interpolated value into red, keeps green and blue, and makes the pixel
            // opaque: 0x40801234 becomes 0xFF401234.
            for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | (pixels[i] >> 24) << 16 | (pixels[i] & 0xFFFF);
            return;
        default: {
            const DxtCodes codes = ImgDxtCodes(format);
            ImgDxtDecodeBlock(pixels, block, codes.alphaType, codes.mode);
        }
    }
}

void ImgBlockDecRegisterBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
    // Rows name the target first, the template arguments the source first. Static storage keeps
    // the registered pointers valid after the call.
    static DecodeBlitter blitters[] = {
        {kArgb, ImgFormatDxt1, Decode<ImgFormatDxt1, kArgb>},
        {kArgb, ImgFormatDxt2, Decode<ImgFormatDxt2, kArgb>},
        {kArgb, ImgFormatDxt3, Decode<ImgFormatDxt3, kArgb>},
        {kArgb, ImgFormatDxt4, Decode<ImgFormatDxt4, kArgb>},
        {kArgb, ImgFormatDxt5, Decode<ImgFormatDxt5, kArgb>},
        {kArgb, ImgFormatDxtA, Decode<ImgFormatDxtA, kArgb>},
        {kArgb, ImgFormatDxtL, Decode<ImgFormatDxtL, kArgb>},
        {kArgb, ImgFormatDxtN, Decode<ImgFormatDxtN, kArgb>},
        // Direct pairs: the same pixels as decoding and then narrowing.
        {ImgFormatRgb565, ImgFormatDxt1, Decode<ImgFormatDxt1, ImgFormatRgb565>},
        {ImgFormatL8, ImgFormatDxt1, Decode<ImgFormatDxt1, ImgFormatL8>},
        {ImgFormatA8, ImgFormatDxt1, Decode<ImgFormatDxt1, ImgFormatA8>},
        {ImgFormatArgb1555, ImgFormatDxt1, Decode<ImgFormatDxt1, ImgFormatArgb1555>},
        {ImgFormatArgb4444, ImgFormatDxt2, Decode<ImgFormatDxt2, ImgFormatArgb4444>},
        {ImgFormatArgb4444, ImgFormatDxt3, Decode<ImgFormatDxt3, ImgFormatArgb4444>},
        {ImgFormatArgb4444, ImgFormatDxt4, Decode<ImgFormatDxt4, ImgFormatArgb4444>},
        {ImgFormatArgb4444, ImgFormatDxt5, Decode<ImgFormatDxt5, ImgFormatArgb4444>},
        {ImgFormatRgb565, ImgFormatDxtL, Decode<ImgFormatDxtL, ImgFormatRgb565>},
        {ImgFormatArgb4444, ImgFormatDxtA, Decode<ImgFormatDxtA, ImgFormatArgb4444>},
    };
    static_assert(sizeof blitters / sizeof blitters[0] == 18);
    for (DecodeBlitter& b : blitters) registry.Add(&b);
}
