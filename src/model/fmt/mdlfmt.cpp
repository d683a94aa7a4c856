/*
 * Translates codes stored in model files into the values the material code works with, through
 * small tables and bit tests. Codes outside a table give 0 rather than reading past its end. The
 * functions share no mutable state, but MdlStageFlagsUsable expects flags that
 * MdlTranslateStageFlags has already translated.
 */
#include "model/fmt/mdlfmt.h"

#include <cstdio>

#include "base/core/str.h"
#include "base/file/fileid.h"

namespace {

constexpr uint8_t kTexOps[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
constexpr uint8_t kSortOrders[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};

// Stored bit n becomes kStageBits[n].
constexpr uint32_t kStageBits[17] = {0x1,   0x2,   0x8,    0x20,   0x200000, 0x40000, 0x800, 0x80,   0x100,
                                     0x200, 0x400, 0x10,   0x40,   0x4000,   0x8000,  0x20000, 0x80000};

}  // namespace

uint32_t MdlTranslateTexOp(uint32_t stored) { return stored < 13 ? kTexOps[stored] : 0; }

uint32_t MdlTranslateSortOrder(uint32_t stored) {
    stored &= 0x7F;
    return stored < 11 ? kSortOrders[stored] : 0;
}

uint32_t MdlTranslateStageFlags(uint32_t stored) {
    uint32_t r = 0;
    for (uint32_t bit = 0; bit < 17; ++bit)
        if (stored & (1u << bit)) r |= kStageBits[bit];
    // Two bits that exclude each other cancel out, so neither is kept.
    auto both = [&r](uint32_t a, uint32_t b) {
        if ((r & a) && (r & b)) r &= ~(a | b);
    };
    both(0x1, 0x2);
    both(0x8, 0x20);
    both(0x10, 0x40);
    // Each group needs a bit of the other, and this is tested after the pairs have cancelled.
    // Stored 0x7 becomes 0x1, 0x2 and 0x8; the first two cancel, then 0x8 goes too, leaving 0.
    if (!(r & 0x3)) r &= ~0x78u;
    if (!(r & 0x78)) r &= ~0x3u;
    return r;
}

bool MdlStageFlagsUsable(uint32_t flags) { return !(flags & 0x200000) || (flags & 0x7); }

uint32_t MdlTranslateSlot(uint32_t stored, uint32_t textureByte) {
    const uint32_t slot = stored & 0x1F;
    // Stored 1 to 6 become 0 to 5, and the rest become 6.
    uint32_t r = (slot == 0 || slot >= 7) ? 6 : slot - 1;
    if (slot == 5 && !(textureByte & 0x80)) r = 6;
    if (stored & 0x20) r |= 0x20;
    return r;
}

uint32_t MdlTranslateShape(uint32_t stored) { return stored <= 3 ? stored : 0; }

void MdlTranslateMaterialFlags(uint32_t stored, uint32_t* flags, uint32_t* subFlags) {
    uint32_t f = 0, s = 0;
    if (stored & 0x1) f |= 0x80;
    if (stored & 0x2) f |= 0x20000, s |= 0x2;
    if (stored & 0x4) f |= 0x80000;
    // Needs both bits, so stored 0x6 gives flags 0xE0000.
    if ((stored & 0x6) == 0x6) f |= 0x40000;
    if (stored & 0x8) f |= 0x40;
    if (stored & 0x10) s |= 0x4;
    if (stored & 0x20) s |= 0x8;
    *flags = f;
    *subFlags = s;
}

void MdlDisplayName(const char16_t* name, char16_t out[260]) {
    if (const uint32_t id = FileNameToId(name)) {
        char text[16];
        // The width of 8 includes the prefix, so id 0x1234 becomes 0x001234.
        std::snprintf(text, sizeof text, "%#08x", id);
        uint32_t i = 0;
        for (; text[i]; ++i) out[i] = static_cast<char16_t>(text[i]);
        out[i] = 0;
        return;
    }
    StrCopy(out, name, 260);
}
