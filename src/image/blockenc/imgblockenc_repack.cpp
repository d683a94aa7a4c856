// Re-packers between block formats and the masked block writes: half-blocks move
// as they are wherever the target layout takes them, and the codec runs only for
// blocks whose content really changes.
#include <cstring>

#include "base/core/edassert.h"
#include "image/blockdec/imgblockdec.h"
#include "image/blockenc/imgblockenc_internal.h"
#include "image/pixconv/imgpixel.h"

namespace imgblockenc {
namespace {

// A "DXT1" encoding whose answer must be one 8-byte block.
void EncodeDxt1(uint8_t* out, ArgbColor pixels[16], DxtAlphaType alphaType, DxtMode mode) {
    uint32_t words;
    ImgDxtEncodeBlock(out, &words, pixels, alphaType, mode);
    // Two 32-bit words make the 8 bytes of one block; a longer answer would have run into the
    // neighbouring block.
    ED_ASSERT(words == 2);
}

// Gather expects a widening function, and "ARGB 8888" is already in the wide form.
ArgbColor ArgbWiden(uint32_t v) { return v; }

}  // namespace

// Keeps the colour half as it is and builds an explicit alpha half, 4 bits per pixel, from the
// source's transparency.
void Dxt3FromDxt1(const Args& a) {
    EachBlockPair<16, 8>(a, [](uint8_t* out, const uint8_t* in) {
        const uint32_t indices = ImgDxtLoad32(in + 4);
        // Starts fully opaque and clears the nibble of each transparent pixel: p = 2 clears bits 8
        // to 11.
        uint64_t alpha = ~uint64_t{0};
        if (ImgDxtLoad16(in) <= ImgDxtLoad16(in + 2))
            for (uint32_t p = 0; p < 16; ++p)
                if ((indices >> (2 * p) & 3) == 3) alpha &= ~(uint64_t{15} << (4 * p));
        ImgDxtStore64(out, alpha);
        std::memcpy(out + 8, in, 8);
    });
}

// Like Dxt3FromDxt1, but the alpha half is interpolated, so mixed blocks need the alpha encoder.
void Dxt5FromDxt1(const Args& a) {
    EachBlockPair<16, 8>(a, [](uint8_t* out, const uint8_t* in) {
        if (ImgDxtLoad16(in) > ImgDxtLoad16(in + 2)) {
            // All ones reads as alpha 255 throughout: both end points are 255, and with equal end
            // points index 7 stands for 255.
            ImgDxtStore64(out, ~uint64_t{0});
        } else {
            const uint32_t indices = ImgDxtLoad32(in + 4);
            ArgbColor pixels[16];
            // Only the alpha byte matters here, because the colour half is copied separately.
            for (uint32_t p = 0; p < 16; ++p) pixels[p] = (indices >> (2 * p) & 3) == 3 ? 0 : 0xFF000000u;
            ImgDxtEncodeAlpha5(out, pixels);
        }
        std::memcpy(out + 8, in, 8);
    });
}

void Dxt1FromDxt3(const Args& a) {
    EachBlockPair<8, 16>(a, [](uint8_t* out, const uint8_t* in) {
        // The explicit half is 16 nibbles, so one 64-bit comparison recognises each of the two
        // uniform cases.
        const uint64_t alpha = ImgDxtLoad64(in);
        if (alpha == ~uint64_t{0}) {
            std::memcpy(out, in + 8, 8);
        } else if (alpha == 0) {
            // Equal end points select three-colour mode, where index 3 is transparent, and all
            // index bits set give every pixel that index. The first source end point is kept as
            // the colour: 0xF800 is stored as 0xF800F800.
            const uint32_t c0 = ImgDxtLoad16(in + 8);
            ImgDxtStore32(out, c0 | c0 << 16);
            ImgDxtStore32(out + 4, 0xFFFFFFFFu);
        } else {
            ArgbColor pixels[16];
            ImgDxtDecodeBlock(pixels, in, DxtAlphaExplicit, DxtModePlain);
            EncodeDxt1(out, pixels, DxtAlphaOneBit, DxtModePlain);
        }
    });
}

// The alpha layouts differ, so alpha is decoded and stored again at 4 bits per pixel; the colour
// half moves unchanged.
void Dxt3FromDxt5(const Args& a) {
    EachBlockPair<16, 16>(a, [](uint8_t* out, const uint8_t* in) {
        ArgbColor pixels[16] = {};
        ImgDxtDecodeAlpha5(pixels, in);
        ImgDxtEncodeAlpha3(out, pixels);
        std::memcpy(out + 8, in + 8, 8);
    });
}

// The interpolated half acts as brightness here, so its two extremes are settled without the
// codec.
void Dxt1FromDxtL(const Args& a) {
    EachBlockPair<8, 16>(a, [](uint8_t* out, const uint8_t* in) {
        if (ImgDxtAlphaHalfOpaque(in, DxtAlphaInterpolated)) {
            std::memcpy(out, in + 8, 8);  // full brightness everywhere
        } else if (ImgDxtAlphaHalfTransparent(in, DxtAlphaInterpolated)) {
            // Keeping the first end point above the second selects the four-colour mode, which has
            // no transparent index.
            ImgDxtStore32(out, 1);  // black: c0 = 1, c1 = 0, every index 1
            ImgDxtStore32(out + 4, 0x55555555u);
        } else {
            // The colour with its brightness as alpha, premultiplied and opaque.
            ArgbColor pixels[16];
            ImgDxtDecodeBlock(pixels, in, DxtAlphaInterpolated, DxtModePlain);
            EncodeDxt1(out, pixels, DxtAlphaOpaque, DxtModePremultiplied);
        }
    });
}

// The alpha half has the same layout in both formats, so it moves as is, and a constant colour
// half follows.
void Dxt5FromDxtA(const Args& a) {
    EachBlockPair<16, 8>(a, [](uint8_t* out, const uint8_t* in) {
        std::memcpy(out, in, 8);
        ImgDxtStore32(out + 8, 0xFFFF | 0xFFFEu << 16);  // white in four-colour mode, every index 0
        ImgDxtStore32(out + 12, 0);
    });
}

namespace {

// "DXT1" blocks rebuilt from the source pixels merged with the decoded target.
template <class Merge>
void Dxt1Masked(const Args& a, Merge merge) {
    // The target is decoded before the gather because merge needs the old pixel at the same
    // position p. Positions outside the level repeat the last merged pixel, not their own old
    // value.
    EachTargetBlock<8>(a, [&](uint8_t* out, uint32_t x, uint32_t y) {
        ArgbColor target[16], pixels[16];
        ImgBlockDecodePixels(ImgFormatDxt1, target, out);
        Gather<uint32_t>(a, x, y, pixels, ArgbWiden, [&](uint32_t p, ArgbColor s) { return merge(target[p], s); });
        EncodeDxt1(out, pixels, DxtAlphaOneBit, DxtModePlain);
    });
}

// The alpha half of the gathered source block; the target's colour half stays.
template <void (*EncodeAlpha)(void*, const ArgbColor*)>
void AlphaHalfFromArgb(const Args& a) {
    // No decoding is needed: the alpha half is replaced whole, and bytes 8 to 15 are never
    // written.
    EachTargetBlock<16>(a, [&](uint8_t* out, uint32_t x, uint32_t y) {
        ArgbColor pixels[16];
        Gather<uint32_t>(a, x, y, pixels, ArgbWiden, [](uint32_t, ArgbColor s) { return s; });
        EncodeAlpha(out, pixels);
    });
}

}  // namespace

// Target alpha with source colour; the block is encoded anew because the two share one set of
// indices.
void Dxt1KeepAlphaFromArgb(const Args& a) {
    Dxt1Masked(a, [](ArgbColor t, ArgbColor s) { return (t & 0xFF000000u) | (s & 0xFFFFFF); });
}

// The mirror image of the merge above: source alpha with target colour.
void Dxt1KeepRgbFromArgb(const Args& a) {
    Dxt1Masked(a, [](ArgbColor t, ArgbColor s) { return (s & 0xFF000000u) | (t & 0xFFFFFF); });
}

void Dxt3KeepRgbFromArgb(const Args& a) { AlphaHalfFromArgb<ImgDxtEncodeAlpha3>(a); }

void Dxt5KeepRgbFromArgb(const Args& a) { AlphaHalfFromArgb<ImgDxtEncodeAlpha5>(a); }

// Interpolated alpha has to be converted to explicit nibbles; the encoder writes just the first 8
// bytes.
void Dxt3KeepRgbFromDxtA(const Args& a) {
    EachBlockPair<16, 8>(a, [](uint8_t* out, const uint8_t* in) {
        ArgbColor pixels[16] = {};
        ImgDxtDecodeAlpha5(pixels, in);
        ImgDxtEncodeAlpha3(out, pixels);
    });
}

// Both sides use the interpolated layout, so the bytes can move directly.
void Dxt5KeepRgbFromDxtA(const Args& a) {
    EachBlockPair<16, 8>(a, [](uint8_t* out, const uint8_t* in) { std::memcpy(out, in, 8); });
}

// Serves "DXT3" and "DXT5" alike, since source and target have the same format and so the same
// alpha layout.
void AlphaHalfKeepRgb(const Args& a) {
    EachBlockPair<16, 16>(a, [](uint8_t* out, const uint8_t* in) { std::memcpy(out, in, 8); });
}

// Works on the raw end points and indices without the codec. Blocks whose transparency already
// agrees throughout are left alone, which also preserves their colours.
void Dxt1KeepRgbFromDxt1(const Args& a) {
    EachBlockPair<8, 8>(a, [](uint8_t* out, const uint8_t* in) {
        const uint32_t s0 = ImgDxtLoad16(in), s1 = ImgDxtLoad16(in + 2), sIdx = ImgDxtLoad32(in + 4);
        const uint32_t t0 = ImgDxtLoad16(out), t1 = ImgDxtLoad16(out + 2), tIdx = ImgDxtLoad32(out + 4);
        if (s0 > s1 && t0 > t1) return;  // both fully opaque
        // Equal end points miss this shortcut, but the rebuild below still gives them the right
        // transparency.
        if (s0 < s1 && sIdx == 0xFFFFFFFFu && t0 < t1 && tIdx == 0xFFFFFFFFu) return;  // both fully transparent
        // The target keeps its smaller end point as its only colour.
        uint32_t indices = 0;
        if (s0 <= s1)
            for (uint32_t p = 0; p < 16; ++p)
                if ((sIdx >> (2 * p) & 3) == 3) indices |= 3u << (2 * p);
        // Storing the smaller value first forces three-colour mode, where index 3 is transparent
        // and index 0 is the first end point. With 0xF800 and 0x001F the word becomes 0xF800001F,
        // and opaque pixels show 0x001F.
        const uint32_t lo = t0 < t1 ? t0 : t1, hi = t0 < t1 ? t1 : t0;
        ImgDxtStore32(out, lo | hi << 16);
        ImgDxtStore32(out + 4, indices);
    });
}

}  // namespace imgblockenc
