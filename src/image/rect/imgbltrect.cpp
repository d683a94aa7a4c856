/*
 * Converts a rectangle level by level. Edges are held in blocks and halved per level; whole target
 * blocks inside the rectangle are converted from the source, and the partly covered border is
 * rebuilt from the target level above. That border lies between an outer rectangle rounded
 * outwards and an inner one rounded inwards. Once source and target stop lining up, or no whole
 * block is left, the remaining levels are rebuilt over the outer rectangle. Levels go from fine to
 * coarse, because a rebuild reads the level before it.
 */
#include "image/rect/imgbltrect.h"

#include <algorithm>
#include <bit>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/mem/imgmem.h"
#include "image/mip/imgmip.h"
#include "image/palette/imgpal.h"

namespace {

// A rectangle edge at the current level, in blocks of its own image: the whole
// block plus the exact fraction r / d shifted out by the halvings so far.
struct Edge {
    uint32_t whole;
    uint32_t r = 0;
    uint32_t d = 1;

    // Divides whole + r / d by two without rounding: edge 5 becomes 2 + 1/2, then 1 + 1/4. An even
    // edge with no fraction leaves d at 1.
    void Halve() {
        if (whole & 1) {
            r += d;
            d *= 2;
        } else if (r != 0) {
            d *= 2;
        }
        whole >>= 1;
    }
    uint32_t FirstWhole() const { return whole + (r != 0 ? 1 : 0); }
    // From the true edge to the first whole block, in 1 / d blocks.
    uint32_t Advance() const { return r != 0 ? d - r : 0; }
};

bool IsPow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
uint32_t Log2(uint32_t v) { return static_cast<uint32_t>(std::bit_width(v) - 1); }

// Moves the side that advanced less on by the difference, in its own blocks.
void LineUp(uint32_t& dst, const Edge& t, uint32_t lbT, uint32_t& src, const Edge& s, uint32_t lbS) {
    // With 4-pixel target blocks at edge 2 + 1/2 and 1-pixel source blocks at edge 10, aT = 1, t.d
    // = 2, aS = 0 and s.d = 1, so src moves by (1 << 2) / 2 = 2 and both start 2 pixels past their
    // edge. Equal block sizes need no move: the fractions are zero at level 0 and matched by
    // SamePhase after that.
    const uint32_t aT = t.Advance(), aS = s.Advance(), den = s.d * t.d;
    if (lbS < lbT)
        src += (((aT * s.d) << (lbT - lbS)) - aS * t.d) / den;
    else if (lbS > lbT)
        dst += (((aS * t.d) << (lbS - lbT)) - aT * s.d) / den;
}

// Whether the source and target edges still fall on the same sub-pixel and, with
// blocks, the same sub-block position.
bool SamePhase(const Edge& t, uint32_t lbT, const Edge& s, uint32_t lbS) {
    // Fractions are compared over the common denominator s.d * t.d, so nothing is rounded. With
    // 1-pixel blocks, target edge 4 and source edge 6 become 2 and 3, still in phase, then 1 and 1
    // + 1/2: the remainders are 0 and 1 of mod 2, and the result is false.
    const uint64_t mod = uint64_t{s.d} * t.d;
    if ((uint64_t{s.r} << lbS) * t.d % mod != (uint64_t{t.r} << lbT) * s.d % mod) return false;
    if (lbS == 0 && lbT == 0) return true;
    const uint64_t a = (uint64_t{s.r} * t.d) << (lbS > lbT ? lbS - lbT : 0);
    const uint64_t b = (uint64_t{s.d} * t.r) << (lbT > lbS ? lbT - lbS : 0);
    return a % mod == b % mod;
}

// Clips to the target's right and bottom. The unsigned subtractions need the point inside the
// target and an ordered source rectangle, so ImgBltRectProblem tests those before calling this. A
// 64-wide source at x = 48 of a 64-wide target gives 48 to 64.
ImgRect TargetRect(const ImgBltRectArgs& a) {
    const ImgPoint p = a.dstPoint;
    return {p.x, p.y, p.x + std::min(a.srcRect.right - a.srcRect.left, a.dstSize.width - p.x),
            p.y + std::min(a.srcRect.bottom - a.srcRect.top, a.dstSize.height - p.y)};
}

}  // namespace

// Later tests lean on earlier ones: formats are checked before their flags and block sizes are
// looked up, and corners before TargetRect subtracts them. The first broken rule decides the text
// returned.
const char* ImgBltRectProblem(const ImgBltRectArgs& a) {
    if (a.dstFormat >= ImgFormatCount || a.srcFormat >= ImgFormatCount) return "unknown format";
    const uint32_t dstFlags = ImgFmtFlags(a.dstFormat), srcFlags = ImgFmtFlags(a.srcFormat);
    if ((dstFlags & ImgFormatFlagPalettized) && !a.dstPalette) return "palettised target without palette";
    if ((srcFlags & ImgFormatFlagPalettized) && !a.srcPalette) return "palettised source without palette";
    if (!IsPow2(a.dstSize.width) || !IsPow2(a.dstSize.height) || !IsPow2(a.srcSize.width) ||
        !IsPow2(a.srcSize.height))
        return "size not a power of two";
    if (a.dstSize.width > ImgMaxSide || a.dstSize.height > ImgMaxSide || a.srcSize.width > ImgMaxSide ||
        a.srcSize.height > ImgMaxSide)
        return "size too large";
    const ImgRect& s = a.srcRect;
    if (a.dstPoint.x > a.dstSize.width || a.dstPoint.y > a.dstSize.height) return "target point outside";
    if (s.left > a.srcSize.width || s.top > a.srcSize.height || s.right < s.left || s.bottom < s.top)
        return "source rectangle malformed";
    // Reading past the source's right or bottom would leave its memory.
    if (s.right > a.srcSize.width || s.bottom > a.srcSize.height) return "source rectangle outside";
    if ((a.flags & ImgBltPreserveAlpha) && (a.flags & ImgBltPreserveRgb)) return "flags 2 and 4 together";
    if ((a.flags & ImgBltPreserveRgb) && !(dstFlags & ImgFormatFlagThreeColor)) return "flag 4 without colour";
    if ((a.flags & ImgBltPreserveAlpha) && !(dstFlags & ImgFormatFlagAlpha)) return "flag 2 without alpha";
    ImgSize bt, bs;
    ImgFmtBlockSize(&bt, a.dstFormat);
    ImgFmtBlockSize(&bs, a.srcFormat);
    if (a.dstSize.width % bt.width || a.dstSize.height % bt.height || a.srcSize.width % bs.width ||
        a.srcSize.height % bs.height)
        return "size not whole blocks";
    if (a.levelCount == 0 || a.levelCount > ImgBltMaxLevels) return "level count";
    if (a.levelCount > ImgCalcMipCount(&a.dstSize) || a.levelCount > ImgCalcMipCount(&a.srcSize))
        return "more levels than the images hold";
    const ImgRect d = TargetRect(a);
    if (d.left % bt.width || d.right % bt.width || d.top % bt.height || d.bottom % bt.height)
        return "target rectangle not whole blocks";
    if (s.left % bs.width || s.right % bs.width || s.top % bs.height || s.bottom % bs.height)
        return "source rectangle not whole blocks";
    if (d.right <= d.left || d.bottom <= d.top) return "empty rectangle";
    return nullptr;
}

void ImgBltRebuildRect(void* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                       const ImgSize* blockSize, uint32_t bytesPerBlock, const ImgRect* rect, uint32_t level) {
    ED_ASSERT(IsPow2(size->width) && IsPow2(size->height));
    ED_ASSERT(rect->left < rect->right && rect->top < rect->bottom);
    ED_ASSERT(level >= 1);
    auto* finer = static_cast<uint8_t*>(levels[level - 1]) + size_t{2 * rect->top} * pitches[level - 1] +
                  size_t{2 * rect->left} * bytesPerBlock;
    auto* coarser = static_cast<uint8_t*>(levels[level]) + size_t{rect->top} * pitches[level] +
                    size_t{rect->left} * bytesPerBlock;
    ImgSize region{(rect->right - rect->left) * blockSize->width * 2,
                   (rect->bottom - rect->top) * blockSize->height * 2};
    // A region wider or taller than level i - 1 itself (a level under one block) is
    // that level's whole side.
    if (uint64_t{region.width} << (level - 1) > size->width) region.width = std::max(1u, size->width >> (level - 1));
    if (uint64_t{region.height} << (level - 1) > size->height)
        region.height = std::max(1u, size->height >> (level - 1));
    // The builder is handed a two-level image, with the region as its level 0 and the rectangle as
    // its level 1. The pitches stay those of the full levels, so rows step across the whole image.
    void* const table[2] = {finer, coarser};
    const uint32_t regionPitches[2] = {pitches[level - 1], pitches[level]};
    ImgMipBuild(table, format, &region, regionPitches, 1, 2);
}

void ImgBltRect(const ImgBltRectArgs& a, uint32_t* passes) {
    const char* problem = ImgBltRectProblem(a);
    ED_ASSERT_MSG(problem == nullptr, problem);
    const bool dstPalettized = ImgFmtFlags(a.dstFormat) & ImgFormatFlagPalettized;
    const bool srcPalettized = ImgFmtFlags(a.srcFormat) & ImgFormatFlagPalettized;
    const ImgPalette* dstPalette = dstPalettized ? a.dstPalette : nullptr;
    const ImgPalette* srcPalette = srcPalettized ? a.srcPalette : nullptr;
    const ImgRect d = TargetRect(a);

    const ImgBlitter* first;
    const ImgBlitter* second;
    ImgBltFindBlitters(a.dstFormat, a.srcFormat, a.flags, dstPalette == srcPalette, &first, &second);
    uint8_t* scratch = nullptr;
    if (second) {
        // The intermediate holds four bytes a pixel for the level 0 rectangle. Smaller levels
        // convert fewer pixels, so one buffer serves the whole walk.
        const uint64_t bytes = uint64_t{d.right - d.left} * (d.bottom - d.top) * 4;
        ED_ASSERT(bytes <= ImgMemMaxBytes);
        scratch = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(bytes), 0));
    }
    uint32_t dstPacked[ImgBltMaxLevels], srcPacked[ImgBltMaxLevels];
    const uint32_t* dstPitches = a.dstPitches;
    const uint32_t* srcPitches = a.srcPitches;
    if (!dstPitches) {
        ImgBltCalcPitches(a.dstFormat, a.dstSize.width, a.levelCount, dstPacked);
        dstPitches = dstPacked;
    }
    if (!srcPitches) {
        ImgBltCalcPitches(a.srcFormat, a.srcSize.width, a.levelCount, srcPacked);
        srcPitches = srcPacked;
    }
    ImgPalLookup* lookup = dstPalettized ? ImgPalLookupCreate(dstPalette) : nullptr;

    ImgSize bt, bs;
    ImgFmtBlockSize(&bt, a.dstFormat);
    ImgFmtBlockSize(&bs, a.srcFormat);
    const uint32_t lbwT = Log2(bt.width), lbhT = Log2(bt.height), lbwS = Log2(bs.width), lbhS = Log2(bs.height);
    const uint32_t bytesT = ImgFmtBitsPerPixel(a.dstFormat) * bt.width * bt.height / 8;
    const uint32_t bytesS = ImgFmtBitsPerPixel(a.srcFormat) * bs.width * bs.height / 8;

    // Target outer rectangle O (left and top tracked as edges) and inner right and bottom.
    Edge tLeft{d.left >> lbwT}, tTop{d.top >> lbhT};
    Edge sLeft{a.srcRect.left >> lbwS}, sTop{a.srcRect.top >> lbhS};
    uint32_t oRight = d.right >> lbwT, oBottom = d.bottom >> lbhT;
    uint32_t iRight = oRight, iBottom = oBottom;
    auto outer = [&] { return ImgRect{tLeft.whole, tTop.whole, oRight, oBottom}; };
    // Empty strips are dropped here. Level 0 depends on it: the outer and inner rectangles are
    // equal there, so no strip reaches ImgBltRebuildRect, which needs a level above.
    auto rebuild = [&](ImgRect r, uint32_t level) {
        if (r.left < r.right && r.top < r.bottom)
            ImgBltRebuildRect(a.dstLevels, a.dstFormat, &a.dstSize, dstPitches, &bt, bytesT, &r, level);
    };

    uint32_t stop = a.levelCount;  // the first level the walk does not reach
    for (uint32_t level = 0;; ++level) {
        uint32_t tx = tLeft.FirstWhole(), ty = tTop.FirstWhole();
        uint32_t sx = sLeft.FirstWhole(), sy = sTop.FirstWhole();
        LineUp(tx, tLeft, lbwT, sx, sLeft, lbwS);
        LineUp(ty, tTop, lbhT, sy, sTop, lbhS);
        // LineUp may have pushed the start past the last whole target block. The edges already
        // belong to this level, so the rebuild loop starts at it.
        if (!(tx < iRight && ty < iBottom)) {
            ED_ASSERT(level != 0);  // level 0 always covers a whole block
            stop = level;
            break;
        }
        ED_ASSERT(a.dstLevels[level] && a.srcLevels[level]);
        auto* dst = static_cast<uint8_t*>(a.dstLevels[level]) + size_t{ty} * dstPitches[level] + size_t{tx} * bytesT;
        const auto* src = static_cast<const uint8_t*>(a.srcLevels[level]) + size_t{sy} * srcPitches[level] +
                          size_t{sx} * bytesS;
        const ImgSize size{(iRight - tx) * bt.width, (iBottom - ty) * bt.height};
        if (!second) {
            first->Convert(dst, dstPalette, lookup, dstPitches[level], src, srcPalette, srcPitches[level], &size);
        } else {
            first->Convert(scratch, nullptr, nullptr, size.width * 4, src, srcPalette, srcPitches[level], &size);
            second->Convert(dst, dstPalette, lookup, dstPitches[level], scratch, nullptr, size.width * 4, &size);
        }
        // Top and bottom strips span the full outer width, left and right ones just the rows
        // between, so no block is rebuilt twice. A strip block partly outside the rectangle also
        // draws on the target's existing pixels in the level above.
        const ImgRect o = outer();
        rebuild({o.left, o.top, o.right, ty}, level);
        rebuild({o.left, iBottom, o.right, o.bottom}, level);
        if (iBottom > ty) {
            rebuild({o.left, ty, tx, iBottom}, level);
            rebuild({iRight, ty, o.right, iBottom}, level);
        }
        if (level + 1 == a.levelCount) break;

        tLeft.Halve();
        tTop.Halve();
        sLeft.Halve();
        sTop.Halve();
        // The outer edge rounds up and the inner one down: a right edge of 5 becomes 3 and 2, and
        // block 2, half covered, falls in the right strip.
        oRight = (oRight + 1) >> 1;
        oBottom = (oBottom + 1) >> 1;
        iRight >>= 1;
        iBottom >>= 1;
        const bool goOn = iRight > tLeft.whole && iBottom > tTop.whole && SamePhase(tLeft, lbwT, sLeft, lbwS) &&
                          SamePhase(tTop, lbhT, sTop, lbhS);
        // The edges have been halved already, so outer() describes level + 1, the level where
        // rebuilding begins.
        if (!goOn) {
            stop = level + 1;
            break;
        }
    }
    // Levels the walk did not reach are rebuilt wholly over the outer rectangle.
    ImgRect o = outer();
    // Each rebuilt level is the input of the next, and o is rounded outwards when halved: blocks 3
    // to 5 become 1 to 3.
    for (uint32_t j = stop; j < a.levelCount; ++j) {
        rebuild(o, j);
        o = {o.left >> 1, o.top >> 1, (o.right + 1) >> 1, (o.bottom + 1) >> 1};
    }

    if (lookup) ImgPalLookupFree(lookup);
    MemFree(scratch);
    if (passes) *passes = second ? 2 : 1;
}
