/*
 * Answers questions about the composite texture from constant tables. Slot, size and value queries
 * are single checked lookups, while a rectangle query goes through kLayouts by sex and kind to a
 * Layout and then cuts out the run that belongs to the part. The layouts are checked at compile
 * time, so a rectangle outside its texture stops the build. Returned rectangle pointers address
 * static data and stay valid for the life of the program.
 */
#include "text/composite/constcomposite.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"

namespace {

// Slots 0..2 give 8, ConstCompositePartNone. ConstCompositeRects refuses 8 as a part, so a caller
// has to filter it out first.
constexpr uint32_t kPartOfSlot[ConstCompositeSlots] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
constexpr CompositeSize kSizes[ConstCompositeKinds] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
constexpr uint32_t kValues[ConstCompositeKinds] = {15, 19, 19, 23, 23, 23};

// A part's rectangles are rects[offsets[p]] up to rects[offsets[p + 1]].
struct Layout {
    // Twelve is the capacity, not the number in use: kind 0 fills 8 entries and kind 1 fills 9.
    // The rest stay zero and lie beyond the last offset.
    CompositeRect rects[12];
    // One entry more than there are parts, so that the last part also has an end. In kKind0, part
    // 3 runs from 3 to 5 (two rectangles) and part 7 from 8 to 8 (none).
    uint32_t offsets[ConstCompositeParts + 1];
};

// Kind 0 (512 x 256).
constexpr Layout kKind0 = {
    {{0, 0, 256, 128}, {0, 0, 256, 128}, {0, 0, 256, 128},        // parts 0, 1, 2
     {256, 128, 512, 256}, {384, 0, 512, 128},                     // part 3
     {256, 0, 384, 128}, {128, 128, 256, 256}, {0, 128, 128, 256}},  // parts 4, 5, 6
    {0, 1, 2, 3, 5, 6, 7, 8, 8},
};
// Kind 1 (512 x 512), sex 0 and sex 1.
constexpr Layout kKind1Sex0 = {
    {{384, 448, 512, 512}, {256, 448, 384, 512},                  // parts 0, 1
     {256, 256, 512, 384}, {256, 384, 512, 448},                  // part 2
     {0, 0, 256, 256}, {256, 0, 512, 128},                        // part 3
     {256, 128, 512, 256}, {0, 256, 256, 384}, {0, 384, 256, 512}},  // parts 4, 5, 6
    {0, 1, 2, 4, 6, 7, 8, 9, 9},
};
// Unlike sex 0, part 0 has no rectangle here; its area at (384, 448) goes to part 2, which
// therefore has three.
constexpr Layout kKind1Sex1 = {
    {{256, 448, 384, 512},                                         // part 1
     {256, 256, 512, 384}, {256, 384, 512, 448}, {384, 448, 512, 512},  // part 2
     {0, 0, 256, 256}, {256, 0, 512, 128},                        // part 3
     {256, 128, 512, 256}, {0, 256, 256, 384}, {0, 384, 256, 512}},  // parts 4, 5, 6
    {0, 0, 1, 4, 6, 7, 8, 9, 9},
};

// Kind 2 (256 x 128) is ours: kind 0's layout at half size.
constexpr Layout Halved(const Layout& l) {
    Layout h = l;
    // The division is exact because kind 0 uses multiples of 128: {384, 0, 512, 128} becomes {192,
    // 0, 256, 64}. An odd coordinate would be rounded down.
    for (CompositeRect& r : h.rects) r = {r.left / 2, r.top / 2, r.right / 2, r.bottom / 2};
    return h;
}
constexpr Layout kKind2 = Halved(kKind0);
constexpr Layout kEmpty = {{}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Every profession index shares the layouts of index 0 (ours beyond the given
// examples); kind 0 and kind 2 are the same for both sexes.
constexpr const Layout* kLayouts[2][ConstCompositeKinds] = {
    {&kKind0, &kKind1Sex0, &kKind2, &kEmpty, &kEmpty, &kEmpty},
    {&kKind0, &kKind1Sex1, &kKind2, &kEmpty, &kEmpty, &kEmpty},
};

// Overlap is allowed, since parts 0, 1 and 2 of kind 0 share one rectangle. kEmpty passes for the
// 0 x 0 kinds because it has no rectangles to test.
constexpr bool LayoutsFit() {
    for (uint32_t sex = 0; sex < 2; ++sex) {
        for (uint32_t kind = 0; kind < ConstCompositeKinds; ++kind) {
            const Layout& l = *kLayouts[sex][kind];
            for (uint32_t p = 0; p < ConstCompositeParts; ++p) {
                // Offsets may repeat but not fall, and must stay within the array;
                // ConstCompositeRects subtracts neighbouring offsets and would otherwise wrap or
                // read outside it.
                if (l.offsets[p] > l.offsets[p + 1] || l.offsets[p + 1] > std::size(l.rects)) return false;
                for (uint32_t i = l.offsets[p]; i < l.offsets[p + 1]; ++i) {
                    const CompositeRect& r = l.rects[i];
                    // Right and bottom are exclusive, so they may equal the texture size.
                    if (r.left >= r.right || r.top >= r.bottom || r.right > kSizes[kind].width ||
                        r.bottom > kSizes[kind].height) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}
static_assert(LayoutsFit(), "every rectangle lies inside its texture");

}  // namespace

uint32_t ConstCompositePartOfSlot(uint32_t slot) { return CONST_ROW(kPartOfSlot, slot); }

CompositeSize ConstCompositeTextureSize(uint32_t kind) { return CONST_ROW(kSizes, kind); }

uint32_t ConstCompositeTextureValue(uint32_t kind) { return CONST_ROW(kValues, kind); }

const CompositeRect* ConstCompositeRects(uint32_t profession, uint32_t sex, uint32_t kind, uint32_t part,
                                         uint32_t* count) {
    ED_ASSERT(count != nullptr);
    // The profession is only range-checked; it does not affect which layout is chosen.
    if (profession >= ConstCompositeProfessions || part >= ConstCompositeParts) EdAssert("", ED_FILE, __LINE__);
    const Layout& l = *CONST_ROW(CONST_ROW(kLayouts, sex), kind);
    *count = l.offsets[part + 1] - l.offsets[part];
    // Without the null case, a part with no rectangles would get a pointer to the rectangle of a
    // later part or to an unused entry.
    return *count ? &l.rects[l.offsets[part]] : nullptr;
}
