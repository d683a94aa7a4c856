/*
 * Writes compressed blocks from plain pixels or from other blocks. Each EncodeBlitter in the table
 * binds a target, a source and a flag value to a routine: Encode and Copy here, or one of the
 * re-packers and masked writes. Encode gathers 16 widened pixels per block and passes them to the
 * codec, while Copy goes through ImgBlockCopy, which the blenders call as well.
 */
#include "image/blockenc/imgblockenc.h"

#include "image/blockenc/imgblockenc_internal.h"
#include "image/pixconv/imgpixel.h"

using namespace imgblockenc;

namespace {

// Gathers each block from the pixels and hands it to the codec with the target's
// codes; "DXTN" first moves red into the alpha byte and fixes red at 128, so the
// interpolated half carries red and the colour half spends nothing on it.
template <ImgFormat Source, ImgFormat Target>
void Encode(const Args& a) {
    using P = ImgPixel<Source>;
    // Fixed for the whole level, so it is looked up once outside the block loop.
    const DxtCodes codes = ImgDxtCodes(Target);
    EachTargetBlock<ImgDxtBlockBytes(Target)>(a, [&](uint8_t* out, uint32_t x, uint32_t y) {
        ArgbColor pixels[16];
        // The second function returns the pixel unchanged, since nothing of the old target is
        // kept. Gather pads a clipped edge block with the last pixel taken, so the encoder never
        // sees unset values.
        Gather<typename P::Type>(
            a, x, y, pixels, [](typename P::Type v) { return P::Widen(v, nullptr); },
            [](uint32_t, ArgbColor c) { return c; });
        // The inverse of the rearrangement in ImgBlockDecodePixels: 0xFF401234 becomes 0x40801234.
        // The source's own alpha is dropped.
        if constexpr (Target == ImgFormatDxtN)
            for (ArgbColor& c : pixels) c = (c >> 16 & 0xFF) << 24 | 0x800000u | (c & 0xFFFF);
        uint32_t words;
        ImgDxtEncodeBlock(out, &words, pixels, codes.alphaType, codes.mode);
    });
}

// Depends on the block size alone, so formats of equal size share an instance.
template <uint32_t Bytes>
void Copy(const Args& a) {
    ImgBlockCopy(a.dst, a.dstPitch, a.src, a.srcPitch, &a.size, Bytes);
}

}  // namespace

// Rounds up to whole blocks, since a partly used edge block is still stored in full: a 5 x 3 level
// of 8-byte blocks copies one row of 2 * 8 = 16 bytes. The pitches count bytes per row of blocks.
void ImgBlockCopy(void* dst, uint32_t dstPitch, const void* src, uint32_t srcPitch, const ImgSize* size,
                  uint32_t blockBytes) {
    ImgPixCopyRows(dst, dstPitch, src, srcPitch, size_t{(size->width + 3) / 4} * blockBytes, (size->height + 3) / 4);
}

void ImgBlockEncRegisterBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
    constexpr uint32_t kKeepAlpha = ImgBltPreserveAlpha, kKeepRgb = ImgBltPreserveRgb;
    // Target and source come first in a row but are swapped in Encode's template arguments. The
    // routines never see the flags, so a masked row must name a routine that does that masking
    // itself.
    static EncodeBlitter blitters[] = {
        // Copies: one routine per block size.
        {ImgFormatDxt1, ImgFormatDxt1, 0, Copy<8>},
        {ImgFormatDxtA, ImgFormatDxtA, 0, Copy<8>},
        {ImgFormatDxt2, ImgFormatDxt2, 0, Copy<16>},
        {ImgFormatDxt3, ImgFormatDxt3, 0, Copy<16>},
        {ImgFormatDxt4, ImgFormatDxt4, 0, Copy<16>},
        {ImgFormatDxt5, ImgFormatDxt5, 0, Copy<16>},
        {ImgFormatDxtL, ImgFormatDxtL, 0, Copy<16>},
        {ImgFormatDxtN, ImgFormatDxtN, 0, Copy<16>},
        // Encoders.
        {ImgFormatDxt1, kArgb, 0, Encode<kArgb, ImgFormatDxt1>},
        {ImgFormatDxt2, kArgb, 0, Encode<kArgb, ImgFormatDxt2>},
        {ImgFormatDxt3, kArgb, 0, Encode<kArgb, ImgFormatDxt3>},
        {ImgFormatDxt4, kArgb, 0, Encode<kArgb, ImgFormatDxt4>},
        {ImgFormatDxt5, kArgb, 0, Encode<kArgb, ImgFormatDxt5>},
        {ImgFormatDxtA, kArgb, 0, Encode<kArgb, ImgFormatDxtA>},
        {ImgFormatDxtL, kArgb, 0, Encode<kArgb, ImgFormatDxtL>},
        {ImgFormatDxtN, kArgb, 0, Encode<kArgb, ImgFormatDxtN>},
        {ImgFormatDxt5, ImgFormatArgb4444, 0, Encode<ImgFormatArgb4444, ImgFormatDxt5>},
        // Re-packers.
        {ImgFormatDxt3, ImgFormatDxt1, 0, Dxt3FromDxt1},
        {ImgFormatDxt5, ImgFormatDxt1, 0, Dxt5FromDxt1},
        {ImgFormatDxt1, ImgFormatDxt3, 0, Dxt1FromDxt3},
        {ImgFormatDxt3, ImgFormatDxt5, 0, Dxt3FromDxt5},
        {ImgFormatDxt1, ImgFormatDxtL, 0, Dxt1FromDxtL},
        {ImgFormatDxt5, ImgFormatDxtA, 0, Dxt5FromDxtA},
        // Masked writes.
        {ImgFormatDxt1, kArgb, kKeepAlpha, Dxt1KeepAlphaFromArgb},
        {ImgFormatDxt1, kArgb, kKeepRgb, Dxt1KeepRgbFromArgb},
        {ImgFormatDxt3, kArgb, kKeepRgb, Dxt3KeepRgbFromArgb},
        {ImgFormatDxt5, kArgb, kKeepRgb, Dxt5KeepRgbFromArgb},
        {ImgFormatDxt3, ImgFormatDxtA, kKeepRgb, Dxt3KeepRgbFromDxtA},
        {ImgFormatDxt5, ImgFormatDxtA, kKeepRgb, Dxt5KeepRgbFromDxtA},
        {ImgFormatDxt3, ImgFormatDxt3, kKeepRgb, AlphaHalfKeepRgb},
        {ImgFormatDxt5, ImgFormatDxt5, kKeepRgb, AlphaHalfKeepRgb},
        {ImgFormatDxt1, ImgFormatDxt1, kKeepRgb, Dxt1KeepRgbFromDxt1},
    };
    // Catches a row added or lost without the count being updated; the header states the same
    // number.
    static_assert(sizeof blitters / sizeof blitters[0] == 32);
    for (EncodeBlitter& b : blitters) registry.Add(&b);
}
