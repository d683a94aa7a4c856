// The builders of the pixel formats: each stored field filtered as it is, without
// widening.
#include <cstring>

#include "image/mip/imgmip_internal.h"

namespace {

using namespace imgmip;

// Describes a pixel as bit fields, so one loader and one storer serve all the formats. Entries of
// shift and bits at or beyond the field count are never read.
struct Layout {
    uint32_t bytes;   // per pixel, 1 to 4
    uint32_t fields;  // fields from bit 0 upwards
    uint8_t shift[4];
    uint8_t bits[4];
    int alpha;  // field index of alpha, or -1
    Rule rule;
};

// Handles a format wholly through its layout: Run loads two or four neighbouring source pixels,
// filters their fields at stored precision and stores one pixel.
class PixelBuilder final : public ImgMipBuilder {
public:
    PixelBuilder(ImgFormat format, Layout layout) : ImgMipBuilder(format), layout_(layout) {}

    void Halve2x2(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                  uint32_t srcPitch) const override {
        Run(Op::Both, dst, dstPitch, dstSize, src, srcPitch);
    }
    void HalveWidth(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                    uint32_t srcPitch) const override {
        Run(Op::Width, dst, dstPitch, dstSize, src, srcPitch);
    }
    void HalveHeight(void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src,
                     uint32_t srcPitch) const override {
        Run(Op::Height, dst, dstPitch, dstSize, src, srcPitch);
    }

private:
    Texel Load(const uint8_t* p) const {
        uint32_t v = 0;
        // Copies just the pixel's own bytes into a zeroed word, so a 3-byte pixel does not read
        // its neighbour and no alignment is needed. The first byte must be the lowest, as on a
        // little-endian machine.
        std::memcpy(&v, p, layout_.bytes);
        Texel t{};
        // For the "RGB 565" value 0xF800, field 2 is 0xF800 >> 11 & 31 = 31 and the others are 0.
        for (uint32_t k = 0; k < layout_.fields; ++k) t.f[k] = v >> layout_.shift[k] & ((1u << layout_.bits[k]) - 1);
        return t;
    }
    // Only the fields are written: spare bits (bit 15 of "RGB 555") become 0.
    void Store(uint8_t* p, const Texel& t) const {
        uint32_t v = 0;
        // No mask is needed: an average never exceeds its largest input, and a one-bit alpha is 0
        // or alphaMax.
        for (uint32_t k = 0; k < layout_.fields; ++k) v |= t.f[k] << layout_.shift[k];
        std::memcpy(p, &v, layout_.bytes);
    }

    // Pitches of 0 are replaced by packed rows; the source width is rebuilt from the destination,
    // doubled unless only the height halves.
    void Run(Op op, void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src, uint32_t srcPitch) const {
        const uint32_t bytes = layout_.bytes;
        const uint32_t srcWidth = op == Op::Height ? dstSize->width : dstSize->width * 2;
        if (dstPitch == 0) dstPitch = dstSize->width * bytes;
        if (srcPitch == 0) srcPitch = srcWidth * bytes;
        const uint32_t n = op == Op::Both ? 4 : 2;
        // All bits of the alpha field set: 1 for "ARGB 1555". Formats without alpha pass 0, which
        // Filter does not use.
        const uint32_t alphaMax = layout_.alpha >= 0 ? (1u << layout_.bits[layout_.alpha]) - 1 : 0;
        for (uint32_t y = 0; y < dstSize->height; ++y) {
            uint8_t* out = static_cast<uint8_t*>(dst) + size_t{y} * dstPitch;
            // Destination row 3 reads source rows 6 and 7 when the height halves.
            const uint32_t sy = op == Op::Width ? y : 2 * y;
            const uint8_t* row0 = static_cast<const uint8_t*>(src) + size_t{sy} * srcPitch;
            // Dereferenced only when the height halves; a width-only source has no second row.
            const uint8_t* row1 = row0 + srcPitch;
            for (uint32_t x = 0; x < dstSize->width; ++x, out += bytes) {
                // Operations on one axis set only the first two, and n of 2 keeps Filter away from
                // the rest.
                Texel in[4];
                if (op == Op::Height) {
                    in[0] = Load(row0 + size_t{x} * bytes);
                    in[1] = Load(row1 + size_t{x} * bytes);
                } else {
                    in[0] = Load(row0 + size_t{2 * x} * bytes);
                    in[1] = Load(row0 + size_t{2 * x + 1} * bytes);
                    if (op == Op::Both) {
                        in[2] = Load(row1 + size_t{2 * x} * bytes);
                        in[3] = Load(row1 + size_t{2 * x + 1} * bytes);
                    }
                }
                // Five-bit values 10 and 11 average to 11 in five bits, with no trip through
                // eight.
                Store(out, Filter(layout_.rule, in, n, layout_.fields, layout_.alpha, alphaMax));
            }
        }
    }

    Layout layout_;
};

}  // namespace

namespace imgmip {

// The builders live as long as the program, since the registry keeps handing out their addresses.
ImgMipBuilder* const* PixelBuilders(uint32_t* count) {
    // "XRGB 8888" filters its top byte as "ARGB 8888" filters alpha.
    static const Layout argb8888{4, 4, {0, 8, 16, 24}, {8, 8, 8, 8}, 3, Rule::Weighted};
    static PixelBuilder b0(ImgFormatArgb8888, argb8888), b1(ImgFormatXrgb8888, argb8888);
    static PixelBuilder b2(ImgFormatArgb4444, {2, 4, {0, 4, 8, 12}, {4, 4, 4, 4}, 3, Rule::Weighted});
    // With a single alpha bit the filter votes between opaque and transparent instead of
    // averaging.
    static PixelBuilder b3(ImgFormatArgb1555, {2, 4, {0, 5, 10, 15}, {5, 5, 5, 1}, 3, Rule::OneBit});
    static PixelBuilder b4(ImgFormatRgb888, {3, 3, {0, 8, 16, 0}, {8, 8, 8, 0}, -1, Rule::Plain});
    static PixelBuilder b5(ImgFormatRgb565, {2, 3, {0, 5, 11, 0}, {5, 6, 5, 0}, -1, Rule::Plain});
    static PixelBuilder b6(ImgFormatRgb555, {2, 3, {0, 5, 10, 0}, {5, 5, 5, 0}, -1, Rule::Plain});
    static PixelBuilder b8(ImgFormatAl88, {2, 2, {0, 8, 0, 0}, {8, 8, 0, 0}, 1, Rule::Weighted});
    static PixelBuilder b9(ImgFormatAl44, {1, 2, {0, 4, 0, 0}, {4, 4, 0, 0}, 1, Rule::Weighted});
    // One byte is one field for all three formats, so they share a layout. None names an alpha
    // field, as there is no separate colour for alpha to weight.
    static const Layout byte{1, 1, {0, 0, 0, 0}, {8, 0, 0, 0}, -1, Rule::Plain};
    static PixelBuilder b10(ImgFormatAl8, byte), b11(ImgFormatL8, byte), b12(ImgFormatA8, byte);
    static ImgMipBuilder* const all[] = {&b0, &b1, &b2, &b3, &b4, &b5, &b6, &b8, &b9, &b10, &b11, &b12};
    *count = sizeof(all) / sizeof(all[0]);
    return all;
}

}  // namespace imgmip
