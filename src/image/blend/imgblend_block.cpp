// Blending into block formats: a block is decoded, blended and encoded again in
// local storage; whole source blocks that are fully opaque or fully transparent
// move half-blocks (or nothing) without the codec.
#include <cstring>

#include "image/blend/imgblend.h"
#include "image/blend/imgblend_internal.h"
#include "image/blockdec/imgblockdec.h"
#include "image/blockenc/imgblockenc.h"
#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/pixconv/imgpixel.h"
#include "image/prec/imgprec.h"

namespace imgblend {
namespace {

// Writes one block back over the target. The codes must be those of the target format, or the next
// decode would read the block under another layout. words only receives the codec's output length,
// which the callers don't need because they step by a fixed block size.
void Encode(uint8_t* out, ArgbColor pixels[16], DxtCodes codes) {
    uint32_t words;
    ImgDxtEncodeBlock(out, &words, pixels, codes.alphaType, codes.mode);
}

// Pixels (or "ARGB 4444" widened) over each decoded target block; positions outside
// the level keep the decoded pixel.
template <ImgFormat Source, ImgFormat Target, uint32_t Flags>
void PixelsIntoBlocks(const Args& a) {
    using P = ImgPixel<Source>;
    using T = typename P::Type;
    // One lookup serves both the decode and the encode, so a block is read and written under the
    // same alpha layout and colour mode.
    const DxtCodes codes = ImgDxtCodes(Target);
    for (uint32_t y = 0; y < a.size.height; y += 4) {
        // A block format's pitch spans one row of blocks, so y = 8 starts two pitches down; the
        // source pitch below spans one row of pixels.
        uint8_t* out = static_cast<uint8_t*>(a.dst) + size_t{y / 4} * a.dstPitch;
        // Clips the last block row: height 6 gives rows = 2 at y = 4. cols does the same for the
        // width, so no source pixel outside the level is read.
        const uint32_t rows = a.size.height - y < 4 ? a.size.height - y : 4;
        for (uint32_t x = 0; x < a.size.width; x += 4, out += ImgDxtBlockBytes(Target)) {
            ArgbColor pixels[16];
            // Decoding comes first because the blend reads the old pixel, and the encoder needs
            // all 16 pixels, including those a clipped edge block never visits.
            ImgDxtDecodeBlock(pixels, out, codes.alphaType, codes.mode);
            const uint32_t cols = a.size.width - x < 4 ? a.size.width - x : 4;
            for (uint32_t j = 0; j < rows; ++j) {
                const T* row = reinterpret_cast<const T*>(static_cast<const uint8_t*>(a.src) + size_t{y + j} * a.srcPitch);
                for (uint32_t i = 0; i < cols; ++i)
                    pixels[4 * j + i] = ImgBlendPixel(P::Widen(row[x + i], nullptr), pixels[4 * j + i], Flags);
            }
            Encode(out, pixels, codes);
        }
    }
}

// The two byte counts must be the block sizes of the actual target and source formats, since they
// pair up the blocks; a.size stays in pixels.
template <uint32_t DstBytes, uint32_t SrcBytes, class Op>
void EachBlockPair(const Args& a, Op op) {
    ImgDxtEachBlockPair<DstBytes, SrcBytes>(a.dst, a.dstPitch, a.src, a.srcPitch, a.size, op);
}

// A "DXT1" source pixel is transparent in three-colour mode with index 3.
uint32_t TransparentMask(const uint8_t* block) {
    // The order of the end points selects the mode: the first above the second means four opaque
    // colours, so no index can be transparent. Equal end points count as three-colour mode.
    if (ImgDxtLoad16(block) > ImgDxtLoad16(block + 2)) return 0;
    const uint32_t indices = ImgDxtLoad32(block + 4);
    uint32_t mask = 0;
    // Pixel p has its index in bits 2p and 2p + 1 and its answer in bit p: indices 0x0000000F hold
    // 3 for pixels 0 and 1 and give the mask 0x0003.
    for (uint32_t p = 0; p < 16; ++p)
        if ((indices >> (2 * p) & 3) == 3) mask |= 1u << p;
    return mask;
}

// "DXT1" over "DXT1": opaque source pixels replace the target's (flag 1), or give
// it their colour under the target's alpha (flags 3).
template <uint32_t Flags>
void Dxt1OverDxt1(const Args& a) {
    EachBlockPair<8, 8>(a, [](uint8_t* out, const uint8_t* in) {
        const uint32_t clear = TransparentMask(in);
        // No source pixel shows, so the target keeps its bytes and is spared a decode and encode.
        if (clear == 0xFFFF) return;
        // A four-colour source is opaque throughout, so under flag 1 the whole block can move.
        // Under flags 3 it can't, because the target's own transparent pixels must survive.
        if (Flags == ImgBltBlend && ImgDxtLoad16(in) > ImgDxtLoad16(in + 2)) {
            std::memcpy(out, in, 8);
            return;
        }
        ArgbColor s[16], d[16];
        ImgBlockDecodePixels(ImgFormatDxt1, s, in);
        ImgBlockDecodePixels(ImgFormatDxt1, d, out);
        // Alpha is a single bit in this format, so each pixel is chosen rather than mixed. Pixels
        // set in clear keep the decoded target value.
        for (uint32_t p = 0; p < 16; ++p)
            if (!(clear >> p & 1)) d[p] = Flags == ImgBltBlend ? s[p] : (d[p] & 0xFF000000u) | (s[p] & 0xFFFFFF);
        Encode(out, d, ImgDxtCodes(ImgFormatDxt1));
    });
}

// Sources with an alpha half ("DXT2" .. "DXT5") over "DXT1" .. "DXT5".
template <ImgFormat Source, ImgFormat Target, uint32_t Flags>
void BlocksOverBlocks(const Args& a) {
    const DxtCodes sc = ImgDxtCodes(Source), tc = ImgDxtCodes(Target);
    // These two formats store colour already multiplied by alpha, so their blend adds the source
    // colour directly and scales only the target.
    constexpr bool kPremultiplied = Source == ImgFormatDxt2 || Source == ImgFormatDxt4;
    EachBlockPair<ImgDxtBlockBytes(Target), 16>(a, [&](uint8_t* out, const uint8_t* in) {
        // With alpha 0 throughout, the larger of both alphas is the target's own, so the block
        // stays untouched.
        if (ImgDxtAlphaHalfTransparent(in, sc.alphaType)) return;
        if (ImgDxtAlphaHalfOpaque(in, sc.alphaType)) {
            // A "DXT1" target has no alpha half, so the source's colour half at offset 8 lands at
            // offset 0. If the test below fails, control falls through to the decode path.
            if constexpr (Target == ImgFormatDxt1) {
                // With flags 3 only a fully opaque target block can take the colour as it is.
                if (Flags == ImgBltBlend || ImgDxtLoad16(out) > ImgDxtLoad16(out + 2)) {
                    std::memcpy(out, in + 8, 8);
                    return;
                }
            } else {
                // Bytes 0 to 7 hold alpha and 8 to 15 colour. Flags 5 take the alpha half because
                // an opaque source has the larger alpha. Copying it needs the same alpha layout on
                // both sides, which holds for the registered pairs: a format over itself, or
                // "DXT2" over "DXT3".
                if (Flags == ImgBltBlend)
                    std::memcpy(out, in, 16);
                else if (Flags & ImgBltPreserveAlpha)
                    std::memcpy(out + 8, in + 8, 8);
                else
                    std::memcpy(out, in, 8);
                return;
            }
        }
        // The source as stored (a premultiplied colour stays premultiplied).
        ArgbColor s[16], d[16];
        ImgDxtDecodeBlock(s, in, sc.alphaType, DxtModePlain);
        // The target is decoded in its own mode, the one Encode uses again below, unlike the
        // source, which is read plain.
        ImgDxtDecodeBlock(d, out, tc.alphaType, tc.mode);
        for (uint32_t p = 0; p < 16; ++p) {
            if constexpr (kPremultiplied) {
                const uint32_t sa = s[p] >> 24, da = d[p] >> 24;
                const uint32_t alpha = Flags & ImgBltPreserveAlpha ? da : (sa > da ? sa : da);
                if (Flags & ImgBltPreserveRgb) {
                    d[p] = alpha << 24 | (d[p] & 0xFFFFFF);
                    continue;
                }
                // The target's weight is what the source's level leaves of 15: alpha 128 has level
                // (1920 + 128) / 255 = 8, so row 7 scales the target.
                const uint32_t* td = g_imgAlpha.blend[15 - kLevel[sa]];
                uint32_t out32 = alpha << 24;
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    // The sum can pass 255 because the stored source colour isn't scaled here.
                    // Unclamped, 200 + 100 = 300 would carry a bit into the next channel.
                    const uint32_t v = (s[p] >> shift & 0xFF) + td[d[p] >> shift & 0xFF];
                    out32 |= (v > 255 ? 255 : v) << shift;
                }
                d[p] = out32;
            } else {
                d[p] = ImgBlendPixel(s[p], d[p], Flags);
            }
        }
        Encode(out, d, tc);
    });
}

template <uint32_t Bytes>
void Copy(const Args& a) {
    ImgBlockCopy(a.dst, a.dstPitch, a.src, a.srcPitch, &a.size, Bytes);
}

}  // namespace

// Called by ImgBlendRegisterBlitters after it has added its own pixel-format blitters.
void RegisterBlockBlitters(ImgBltRegistry& registry) {
    constexpr ImgFormat kArgb = ImgFormatArgb8888;
    constexpr ImgFormat D1 = ImgFormatDxt1, D2 = ImgFormatDxt2, D3 = ImgFormatDxt3, D4 = ImgFormatDxt4,
                        D5 = ImgFormatDxt5, DA = ImgFormatDxtA, DL = ImgFormatDxtL;
    // The combined values are 1 | 2 = 3 and 1 | 4 = 5.
    constexpr uint32_t F1 = ImgBltBlend, F3 = ImgBltBlend | ImgBltPreserveAlpha,
                       F5 = ImgBltBlend | ImgBltPreserveRgb;
    // A row names the target first, while the template arguments name the source first. Convert
    // receives no flags, so the flags in a row and in its template argument must agree. The array
    // is static so that the addresses given to the registry outlive this call.
    static BlendBlitter blitters[] = {
        // Flag 1.
        {D1, D1, F1, Dxt1OverDxt1<F1>},
        {D2, D2, F1, BlocksOverBlocks<D2, D2, F1>},
        {D3, D3, F1, BlocksOverBlocks<D3, D3, F1>},
        {D4, D4, F1, BlocksOverBlocks<D4, D4, F1>},
        {D5, D5, F1, BlocksOverBlocks<D5, D5, F1>},
        {DA, DA, F1, Copy<8>},
        {DL, DL, F1, Copy<16>},
        {D3, D2, F1, BlocksOverBlocks<D2, D3, F1>},
        {D1, D2, F1, BlocksOverBlocks<D2, D1, F1>},
        {D1, D3, F1, BlocksOverBlocks<D3, D1, F1>},
        {D1, kArgb, F1, PixelsIntoBlocks<kArgb, D1, F1>},
        {D2, kArgb, F1, PixelsIntoBlocks<kArgb, D2, F1>},
        {D3, kArgb, F1, PixelsIntoBlocks<kArgb, D3, F1>},
        {D4, kArgb, F1, PixelsIntoBlocks<kArgb, D4, F1>},
        {D5, kArgb, F1, PixelsIntoBlocks<kArgb, D5, F1>},
        {DA, kArgb, F1, PixelsIntoBlocks<kArgb, DA, F1>},
        {DL, kArgb, F1, PixelsIntoBlocks<kArgb, DL, F1>},
        {D5, ImgFormatArgb4444, F1, PixelsIntoBlocks<ImgFormatArgb4444, D5, F1>},
        // Flags 3: the target keeps its alpha.
        {D1, D1, F3, Dxt1OverDxt1<F3>},
        {D2, D2, F3, BlocksOverBlocks<D2, D2, F3>},
        {D3, D3, F3, BlocksOverBlocks<D3, D3, F3>},
        {D4, D4, F3, BlocksOverBlocks<D4, D4, F3>},
        {D5, D5, F3, BlocksOverBlocks<D5, D5, F3>},
        {D3, D2, F3, BlocksOverBlocks<D2, D3, F3>},
        {D1, D5, F3, BlocksOverBlocks<D5, D1, F3>},
        {D1, kArgb, F3, PixelsIntoBlocks<kArgb, D1, F3>},
        {D2, kArgb, F3, PixelsIntoBlocks<kArgb, D2, F3>},
        {D3, kArgb, F3, PixelsIntoBlocks<kArgb, D3, F3>},
        {D4, kArgb, F3, PixelsIntoBlocks<kArgb, D4, F3>},
        {D5, kArgb, F3, PixelsIntoBlocks<kArgb, D5, F3>},
        {DA, kArgb, F3, PixelsIntoBlocks<kArgb, DA, F3>},
        {DL, kArgb, F3, PixelsIntoBlocks<kArgb, DL, F3>},
        // Flags 5: the target keeps its colour.
        {D5, D5, F5, BlocksOverBlocks<D5, D5, F5>},
    };
    // Must change together with the table, and so must the total of 59 in the header.
    static_assert(sizeof blitters / sizeof blitters[0] == 33);
    for (BlendBlitter& b : blitters) registry.Add(&b);
}

}  // namespace imgblend
