// The builders of the block formats: the source blocks covering each destination
// block are decoded from their palettes and indices (no brightness or premultiply
// rounding of the level decoders), filtered, and the block is encoded again.
#include <algorithm>

#include "image/dxt/imgdxt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/mip/imgmip_internal.h"

namespace {

using namespace imgmip;

// The stored texels of one block as {blue, green, red, alpha}; "DXTA" colour is white.
void DecodeStored(ImgFormat format, const uint8_t* block, Texel out[16]) {
    // Colour is unpacked first, then the alpha byte is replaced for the formats that store alpha
    // in their first 8 bytes.
    ArgbColor texels[16];
    if (format == ImgFormatDxtA) {
        // Colour only; the alpha byte comes from the interpolated branch below.
        std::fill(texels, texels + 16, 0xFFFFFFu);
    } else {
        const uint8_t* colour = format == ImgFormatDxt1 ? block : block + 8;
        const uint32_t c0 = ImgDxtLoad16(colour), c1 = ImgDxtLoad16(colour + 2);
        ArgbColor table[4];
        ImgDxtColorTable(c0, c1, table);
        // The endpoint order selects the table's meaning: with c0 <= c1 entry 3 is the transparent
        // one, so its alpha must be cleared for the one-bit filter to see it.
        if (format == ImgFormatDxt1 && c0 <= c1) table[3] &= 0xFFFFFFu;  // transparent midpoint
        const uint32_t indices = ImgDxtLoad32(colour + 4);
        // Two bits per texel from the lowest up: texel 5 uses bits 10 and 11.
        for (uint32_t i = 0; i < 16; ++i) texels[i] = table[indices >> (2 * i) & 3];
    }
    if (format == ImgFormatDxt2 || format == ImgFormatDxt3) {
        // Four bits of alpha per texel; times 17 stretches 0 .. 15 over 0 .. 255 exactly, so 8
        // becomes 136.
        const uint64_t half = ImgDxtLoad64(block);
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = (texels[i] & 0xFFFFFFu) | static_cast<uint32_t>(half >> (4 * i) & 15) * 17 << 24;
    } else if (format != ImgFormatDxt1) {
        uint32_t table[8];
        ImgDxtAlphaTable(block[0], block[1], table);
        // The shift drops the two endpoint bytes, leaving 48 bits of 3-bit indices.
        const uint64_t indices = ImgDxtLoad64(block) >> 16;
        for (uint32_t i = 0; i < 16; ++i) texels[i] = (texels[i] & 0xFFFFFFu) | table[indices >> (3 * i) & 7] << 24;
    }
    // Alpha lands in field 3, the index Run passes to Filter.
    for (uint32_t i = 0; i < 16; ++i)
        out[i] = {{texels[i] & 0xFF, texels[i] >> 8 & 0xFF, texels[i] >> 16 & 0xFF, texels[i] >> 24}};
}

// One class serves all block formats: the three overrides only choose the operation, and Run does
// the work with the rule and encoder settings given at construction.
class BlockBuilder final : public ImgMipBuilder {
public:
    BlockBuilder(ImgFormat format, Rule rule, DxtAlphaType type, DxtMode mode)
        : ImgMipBuilder(format), rule_(rule), type_(type), mode_(mode) {}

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
    bool Premultiplied() const { return RegKey() == ImgFormatDxt2 || RegKey() == ImgFormatDxt4; }

    // Brings texels to straight colour, so that the weighted filter does not apply alpha a second
    // time to a premultiplied format.
    void DecodeSource(const uint8_t* block, Texel out[16]) const {
        DecodeStored(RegKey(), block, out);
        if (!Premultiplied()) return;
        // Truncating un-premultiply (the level decoders round here).
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = out[i].f[3];
            // Skipped to avoid dividing by zero; the stored colour stays, and the weighted rule
            // gives it no weight unless all alphas are equal.
            if (a == 0) continue;
            // Colour 64 at alpha 128 becomes 16320 / 128 = 127. The cap is needed because stored
            // colour can exceed its alpha.
            for (uint32_t k = 0; k < 3; ++k) out[i].f[k] = std::min(255u, out[i].f[k] * 255 / a);
        }
    }

    // Builds each destination block as 16 texels, group by group from the source blocks that cover
    // it, pads what lies outside the level, and encodes the result in place. Source and
    // destination must not overlap, since later blocks still read the source.
    void Run(Op op, void* dst, uint32_t dstPitch, const ImgSize* dstSize, const void* src, uint32_t srcPitch) const {
        const uint32_t bytes = ImgDxtBlockBytes(RegKey());
        const uint32_t srcWidth = op == Op::Height ? dstSize->width : dstSize->width * 2;
        // Partly filled blocks count whole: a width of 5 takes 2 blocks per row.
        if (dstPitch == 0) dstPitch = (dstSize->width + 3) / 4 * bytes;
        if (srcPitch == 0) srcPitch = (srcWidth + 3) / 4 * bytes;
        // A source block gives a gw x gh group of destination texels; the groups of
        // one destination block form a gridW x gridH grid.
        const uint32_t gw = op == Op::Height ? 4 : 2, gh = op == Op::Width ? 4 : 2;
        // Halving both sides takes 2 x 2 source blocks per destination block, halving the width 2
        // x 1, and halving the height 1 x 2.
        const uint32_t gridW = 4 / gw, gridH = 4 / gh, n = op == Op::Both ? 4 : 2;
        const uint32_t sxStep = op == Op::Height ? 1 : 2, syStep = op == Op::Width ? 1 : 2;
        for (uint32_t by = 0; by * 4 < dstSize->height; ++by) {
            auto* out = static_cast<uint8_t*>(dst) + size_t{by} * dstPitch;
            const uint32_t validH = std::min(4u, dstSize->height - by * 4);
            for (uint32_t bx = 0; bx * 4 < dstSize->width; ++bx, out += bytes) {
                const uint32_t validW = std::min(4u, dstSize->width - bx * 4);
                Texel texels[16];
                // The group at 0, 0 always lies inside the level, so a real group has been stored
                // before any copy from lastX, lastY.
                uint32_t lastX = 0, lastY = 0;
                for (uint32_t gy = 0; gy < gridH; ++gy) {
                    for (uint32_t gx = 0; gx < gridW; ++gx) {
                        const uint32_t ox = gx * gw, oy = gy * gh;
                        // Skipping the read matters: a destination 2 texels wide comes from a
                        // source 4 wide, a single block, so there is no second block in that row.
                        if (ox >= validW || oy >= validH) {
                            // Outside the level: the last block read stands in.
                            for (uint32_t y = 0; y < gh; ++y)
                                for (uint32_t x = 0; x < gw; ++x)
                                    texels[(oy + y) * 4 + ox + x] = texels[(lastY + y) * 4 + lastX + x];
                            continue;
                        }
                        // Block row and column count in source blocks: when both sides halve, bx 1
                        // with gx 1 reads source column 3.
                        const uint8_t* block = static_cast<const uint8_t*>(src) +
                                               size_t{by * gridH + gy} * srcPitch +
                                               size_t{bx * gridW + gx} * bytes;
                        Texel source[16];
                        DecodeSource(block, source);
                        for (uint32_t y = 0; y < gh; ++y) {
                            for (uint32_t x = 0; x < gw; ++x) {
                                // The top left source texel of the filtered set. With a step of 2,
                                // group texel x 1 covers source columns 2 and 3; an axis that is
                                // not halved keeps its position.
                                const uint32_t sx = x * sxStep, sy = y * syStep;
                                // The other entries start at zero, and n stops Filter from reading
                                // those the operation leaves unset.
                                Texel in[4] = {source[sy * 4 + sx]};
                                if (op == Op::Height) {
                                    in[1] = source[(sy + 1) * 4 + sx];
                                } else {
                                    in[1] = source[sy * 4 + sx + 1];
                                    if (op == Op::Both) {
                                        in[2] = source[(sy + 1) * 4 + sx];
                                        in[3] = source[(sy + 1) * 4 + sx + 1];
                                    }
                                }
                                texels[(oy + y) * 4 + ox + x] = Filter(rule_, in, n, 4, 3, 255);
                            }
                        }
                        // Texels of the group beyond a 1-texel side repeat the real ones.
                        for (uint32_t y = 0; y < gh; ++y)
                            for (uint32_t x = 0; x < gw; ++x)
                                if (ox + x >= validW || oy + y >= validH)
                                    texels[(oy + y) * 4 + ox + x] = texels[((oy + y) % validH) * 4 + (ox + x) % validW];
                        lastX = ox;
                        lastY = oy;
                    }
                }
                ArgbColor pixels[16];
                // Packs back into the order DecodeStored took apart: blue lowest, alpha in the top
                // byte. Filter results stay within 0 .. 255, so no field spills into the next.
                for (uint32_t i = 0; i < 16; ++i)
                    pixels[i] = texels[i].f[0] | texels[i].f[1] << 8 | texels[i].f[2] << 16 | texels[i].f[3] << 24;
                uint32_t words;
                ImgDxtEncodeBlock(out, &words, pixels, type_, mode_);
            }
        }
    }

    // Chooses how Filter treats alpha; the two fields below are only handed on to the block
    // encoder.
    Rule rule_;
    DxtAlphaType type_;
    DxtMode mode_;
};

}  // namespace

namespace imgmip {

// The builders are static because the registry hands out pointers to them for the rest of the run.
// They are constructed on the first call, which the registry makes.
ImgMipBuilder* const* BlockBuilders(uint32_t* count) {
    static BlockBuilder dxt1(ImgFormatDxt1, Rule::OneBit, DxtAlphaOneBit, DxtModePlain);
    static BlockBuilder dxt2(ImgFormatDxt2, Rule::Weighted, DxtAlphaExplicit, DxtModePremultiplied);
    static BlockBuilder dxt3(ImgFormatDxt3, Rule::Weighted, DxtAlphaExplicit, DxtModePlain);
    static BlockBuilder dxt4(ImgFormatDxt4, Rule::Weighted, DxtAlphaInterpolated, DxtModePremultiplied);
    static BlockBuilder dxt5(ImgFormatDxt5, Rule::Weighted, DxtAlphaInterpolated, DxtModePlain);
    // Colour is constant white here, so there is nothing to weight and alpha is averaged like any
    // other field.
    static BlockBuilder dxta(ImgFormatDxtA, Rule::Plain, DxtAlphaInterpolated, DxtModeAlphaOnly);
    static BlockBuilder dxtl(ImgFormatDxtL, Rule::Plain, DxtAlphaInterpolated, DxtModePlain);
    static ImgMipBuilder* const all[] = {&dxt1, &dxt2, &dxt3, &dxt4, &dxt5, &dxta, &dxtl};
    *count = sizeof(all) / sizeof(all[0]);
    return all;
}

}  // namespace imgmip
