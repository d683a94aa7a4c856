/*
 * Mirrors image levels in place by exchanging pixels, or whole blocks whose index bits are
 * mirrored as well. ImgFlipImage looks up one flipper by kind and direction and runs it down the
 * levels while the flipped sides are whole blocks. Block levels that fit in a single block are
 * then mirrored inside it, and whatever is left is converted to "ARGB 8888" and back. ImgFlipBlock
 * does the bit work for both of the direct block paths.
 */
#include "image/flip/imgflip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "image/blt/imgblt.h"
#include "image/dxt/imgdxtlevel.h"
#include "image/registry/imgregistry.h"

namespace {

using FlipRegistry = ImgRegistry<ImgFlipper, ImgFlipKey, ImgFlipKeyHash>;

constexpr uint32_t kNoKind = ~0u;

// Formats are grouped by bit layout alone, as a flip does not depend on what the colours mean.
// kNoKind sends ImgFlipImage down the conversion path.
uint32_t BlockKind(ImgFormat format) {
    switch (format) {
    case ImgFormatDxt1: return 0;
    case ImgFormatDxt2:
    case ImgFormatDxt3: return 1;
    case ImgFormatDxt4:
    case ImgFormatDxt5:
    case ImgFormatDxtL: return 2;
    case ImgFormatDxtA: return 3;
    default: return kNoKind;
    }
}

uint32_t BlockBytes(uint32_t kind) { return kind == 0 || kind == 3 ? 8 : 16; }

// The partner of element (c, r) of a cols x rows grid under the flip.
struct Mirror {
    uint32_t cols, rows;
    bool fx, fy;
    uint32_t Col(uint32_t c) const { return fx ? cols - 1 - c : c; }
    uint32_t Row(uint32_t r) const { return fy ? rows - 1 - r : r; }
};

// Moves the fields (fieldBits wide, field y * 4 + x from bit `base`) of the top-left
// w x h pixels to their mirrored places; the other fields stay.
uint64_t MirrorFields(uint64_t bits, uint32_t fieldBits, uint32_t base, uint32_t w, uint32_t h, bool fx,
                      bool fy) {
    const uint64_t mask = (uint64_t{1} << fieldBits) - 1;
    const Mirror m{w, h, fx, fy};
    uint64_t out = bits;
    // The area is cleared first and refilled from the unchanged input. The mirror maps the area
    // onto itself, so each cleared field is written exactly once. Rows are 4 fields apart even for
    // a smaller w: with w = 2 and fx, fields 0 and 1 of a row change places while 2 and 3 stay.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) out &= ~(mask << (base + (y * 4 + x) * fieldBits));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t field = bits >> (base + (y * 4 + x) * fieldBits) & mask;
            out |= field << (base + (m.Row(y) * 4 + m.Col(x)) * fieldBits);
        }
    }
    return out;
}

// Visits every pair of a grid exchanged by the flip once (op(a, b)) and every
// element that maps onto itself (op(a, a)).
template <class Op>
void EachMirrorPair(const Mirror& m, Op op) {
    for (uint32_t r = 0; r < m.rows; ++r) {
        for (uint32_t c = 0; c < m.cols; ++c) {
            const uint32_t pc = m.Col(c), pr = m.Row(r);
            // Only the partner with the lower row-major number makes the call, since a second
            // exchange would undo the first. With three columns and fx, column 0 calls for the
            // pair 0 and 2, column 1 for itself and column 2 not at all.
            const uint64_t self = uint64_t{r} * m.cols + c, other = uint64_t{pr} * m.cols + pc;
            if (self <= other) op(c, r, pc, pr);
        }
    }
}

template <uint32_t Bytes>
class PixelFlipper final : public ImgFlipper {
public:
    using ImgFlipper::ImgFlipper;
    void Flip(void* pixels, const ImgSize* size, uint32_t pitch) const override {
        auto* base = static_cast<uint8_t*>(pixels);
        const Mirror m{size->width, size->height, RegKey().flipX != 0, RegKey().flipY != 0};
        // Half the rows are enough, and the middle row of an odd height stays in place. Bytes
        // between the last pixel and the pitch are not moved.
        if (!m.fx) {
            // Whole rows change places.
            for (uint32_t y = 0; y < m.rows / 2; ++y)
                std::swap_ranges(base + size_t{y} * pitch, base + size_t{y} * pitch + size_t{m.cols} * Bytes,
                                 base + size_t{m.rows - 1 - y} * pitch);
            return;
        }
        EachMirrorPair(m, [&](uint32_t c, uint32_t r, uint32_t pc, uint32_t pr) {
            // This element is already in place, and std::swap_ranges must not be given overlapping
            // ranges.
            if (c == pc && r == pr) return;
            std::swap_ranges(base + size_t{r} * pitch + size_t{c} * Bytes,
                             base + size_t{r} * pitch + size_t{c + 1} * Bytes,
                             base + size_t{pr} * pitch + size_t{pc} * Bytes);
        });
    }
};

class BlockFlipper final : public ImgFlipper {
public:
    using ImgFlipper::ImgFlipper;
    void Flip(void* pixels, const ImgSize* size, uint32_t pitch) const override {
        const uint32_t kind = RegKey().kind, bytes = BlockBytes(kind);
        const bool fx = RegKey().flipX != 0, fy = RegKey().flipY != 0;
        auto* base = static_cast<uint8_t*>(pixels);
        // Rounded up, because a side that is not flipped may end in a partial block.
        const Mirror m{(size->width + 3) / 4, (size->height + 3) / 4, fx, fy};
        EachMirrorPair(m, [&](uint32_t c, uint32_t r, uint32_t pc, uint32_t pr) {
            uint8_t* a = base + size_t{r} * pitch + size_t{c} * bytes;
            uint8_t* b = base + size_t{pr} * pitch + size_t{pc} * bytes;
            ImgFlipBlock(a, kind, 4, 4, fx, fy);
            // A block that is its own partner must be mirrored once only; the second call would
            // restore it.
            if (a == b) return;
            ImgFlipBlock(b, kind, 4, 4, fx, fy);
            std::swap_ranges(a, a + bytes, b);
        });
    }
};

template <uint32_t Bytes>
PixelFlipper<Bytes> F(uint32_t kind, uint32_t x, uint32_t y) {
    // ImgFlipper can be neither copied nor moved, so this relies on C++17 building the returned
    // temporary directly in the array element; a named local would not compile.
    return PixelFlipper<Bytes>(ImgFlipKey{kind, x, y});
}
BlockFlipper B(uint32_t kind, uint32_t x, uint32_t y) { return BlockFlipper(ImgFlipKey{kind, x, y}); }

const FlipRegistry& Registry() {
    // A function-local static is built exactly once by whichever call comes first, even one from
    // another static initialiser. The flippers are static too, because the registry is given their
    // addresses.
    static const FlipRegistry* const registry = [] {
        static FlipRegistry r;
        // Each kind has the directions (1, 0), (0, 1) and (1, 1). There is no (0, 0), as
        // ImgFlipImage returns before the lookup in that case.
        static PixelFlipper<1> p8[] = {F<1>(8, 1, 0), F<1>(8, 0, 1), F<1>(8, 1, 1)};
        static PixelFlipper<2> p16[] = {F<2>(16, 1, 0), F<2>(16, 0, 1), F<2>(16, 1, 1)};
        static PixelFlipper<3> p24[] = {F<3>(24, 1, 0), F<3>(24, 0, 1), F<3>(24, 1, 1)};
        static PixelFlipper<4> p32[] = {F<4>(32, 1, 0), F<4>(32, 0, 1), F<4>(32, 1, 1)};
        static BlockFlipper blocks[] = {B(0, 1, 0), B(0, 0, 1), B(0, 1, 1), B(1, 1, 0), B(1, 0, 1), B(1, 1, 1),
                                        B(2, 1, 0), B(2, 0, 1), B(2, 1, 1), B(3, 1, 0), B(3, 0, 1), B(3, 1, 1)};
        auto add = [](auto& list) {
            for (auto& f : list) r.Add(&f);
        };
        add(p8);
        add(p16);
        add(p24);
        add(p32);
        add(blocks);
        return &r;
    }();
    return *registry;
}

struct FlipRegistryAtStart {
    FlipRegistryAtStart() { Registry(); }
} g_flipRegistryAtStart;

// Levels from `first` on, each converted to "ARGB 8888", flipped and converted back.
void FlipThroughArgb(void* const* levels, ImgFormat format, const ImgFlipRequest& rq, uint32_t first,
                     ImgSize size) {
    // Also the usual way out: when the direct paths have handled every level, ImgFlipImage passes
    // first equal to levelCount.
    if (first >= rq.levelCount) return;
    const ImgFlipper* flipper = ImgFlipFind({32, rq.flipX, rq.flipY});
    ED_ASSERT(flipper != nullptr);
    // Sized for the first converted level, the largest one, and reused for the smaller ones with
    // rows packed at width * 4.
    void* scratch = MEM_ALLOC(size.width * size.height * 4, 0);
    for (uint32_t level = first; level < rq.levelCount; ++level) {
        void* scratchLevels[1] = {scratch};
        const void* sourceLevels[1] = {levels[level]};
        ImgBltImage(scratchLevels, nullptr, ImgFormatArgb8888, nullptr, sourceLevels, nullptr, format, nullptr,
                    &size, 1, 0, nullptr);
        flipper->Flip(scratch, &size, size.width * 4);
        const void* backLevels[1] = {scratch};
        void* targetLevels[1] = {levels[level]};
        ImgBltImage(targetLevels, nullptr, format, nullptr, backLevels, nullptr, ImgFormatArgb8888, nullptr, &size,
                    1, 0, nullptr);
        size = {std::max(1u, size.width / 2), std::max(1u, size.height / 2)};
    }
    MemFree(scratch);
}

}  // namespace

// The two single directions share a hash and are told apart by the key comparison: kind 8 gives 1
// ^ 32 ^ 3 = 34 for both, and 2 ^ 32 ^ 3 = 33 for the double flip.
uint32_t ImgFlipKeyHash(const ImgFlipKey& key) {
    uint32_t hash = (key.flipX + key.flipY) ^ (key.kind << 2);
    if (key.kind >= 8) hash ^= static_cast<uint32_t>(std::bit_width(key.kind) - 1);
    return hash;
}

const ImgFlipper* ImgFlipFind(const ImgFlipKey& key) { return Registry().Find(key); }

void ImgFlipBlock(void* block, uint32_t kind, uint32_t w, uint32_t h, bool flipX, bool flipY) {
    ED_ASSERT(kind <= 3 && w >= 1 && w <= 4 && h >= 1 && h <= 4);
    auto* b = static_cast<uint8_t*>(block);
    if (kind == 1) ImgDxtStore64(b, MirrorFields(ImgDxtLoad64(b), 4, 0, w, h, flipX, flipY));
    // The 3-bit indices start behind the two end value bytes, and 16 + 16 * 3 uses up the 64 bits
    // exactly.
    if (kind == 2 || kind == 3) ImgDxtStore64(b, MirrorFields(ImgDxtLoad64(b), 3, 16, w, h, flipX, flipY));
    if (kind != 3) {
        uint8_t* colour = kind == 0 ? b : b + 8;
        // The index word follows the two 565 end points. Under flipX a row byte 0xE4, indices 0,
        // 1, 2, 3 from the left, becomes 0x1B.
        ImgDxtStore32(colour + 4, static_cast<uint32_t>(
                                      MirrorFields(ImgDxtLoad32(colour + 4), 2, 0, w, h, flipX, flipY)));
    }
}

void ImgFlipImage(void* const* levels, ImgFormat format, const ImgFlipRequest* request) {
    const ImgFlipRequest& rq = *request;
    if (!rq.flipX && !rq.flipY) return;
    const bool isBlock = (ImgFmtFlags(format) & ImgFormatFlagBlock) != 0;
    ImgSize size{rq.width, rq.height};
    if (isBlock && BlockKind(format) == kNoKind) {
        // "DXTN" has no block kind of its own.
        FlipThroughArgb(levels, format, rq, 0, size);
        return;
    }
    const uint32_t bpp = ImgFmtBitsPerPixel(format);
    const uint32_t bw = isBlock ? 4 : 1, kind = isBlock ? BlockKind(format) : bpp;
    // Registered keys hold 0 or 1 and are compared by value, so the request's flags must be
    // exactly 0 or 1. Any other value, or a pixel size without a flipper, fails the assertion.
    const ImgFlipper* flipper = ImgFlipFind({kind, rq.flipX, rq.flipY});
    ED_ASSERT(flipper != nullptr);
    auto halve = [&size] { size = {std::max(1u, size.width / 2), std::max(1u, size.height / 2)}; };

    uint32_t level = 0;
    // Only a flipped side has to be whole blocks. With bw = 1 pixel formats pass every level here;
    // a 16 x 16 block image passes 16, 8 and 4.
    for (; level < rq.levelCount && (!rq.flipX || size.width % bw == 0) && (!rq.flipY || size.height % bw == 0);
         ++level, halve()) {
        // Bytes in a row of blocks: width 10 at 4 bits per pixel is rounded to 12, and 12 * 4 * 4
        // / 8 = 24 is three blocks of 8 bytes.
        const uint32_t pitch = (size.width + bw - 1) / bw * bw * bpp * bw / 8;
        flipper->Flip(levels[level], &size, pitch);
    }
    if (isBlock) {
        // Levels such as 2 x 2 and 1 x 1. Their real size is passed on so that texels outside the
        // level are not moved into it.
        for (; level < rq.levelCount && size.width <= 4 && size.height <= 4; ++level, halve())
            ImgFlipBlock(levels[level], kind, size.width, size.height, rq.flipX != 0, rq.flipY != 0);
    }
    // Takes what neither path could: 12 x 12 is whole blocks, but its next level 6 x 6 is not and
    // exceeds one block, so it and all later levels are converted.
    FlipThroughArgb(levels, format, rq, level, size);
}
