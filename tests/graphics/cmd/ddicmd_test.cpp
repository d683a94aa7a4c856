// The command records as bytes: every field at its offset, pointers in 8-byte slots
// at 4-byte offsets, read back whole from any 4-byte boundary.
#include "graphics/cmd/ddicmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/support/recbackend.h"

namespace {

// Returns the record's bytes as they lie in memory. The vector is sizeof long, so any padding the
// compiler put between fields would change the length as well as the offsets, and the comparison
// would fail.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> out(sizeof record);
    memcpy(out.data(), &record, sizeof record);
    return out;
}

// Eight different bytes reveal swapped halves or a wrong byte order within a slot. kB has an empty
// upper half, which must still appear as four zero bytes.
const void* const kA = reinterpret_cast<const void*>(uintptr_t{0x1122334455667788});
const void* const kB = reinterpret_cast<const void*>(uintptr_t{0x0000000099AABBCC});

// One record under test: a label for failures, a function that builds the record and returns its
// bytes, and the bytes it must equal.
struct Layout {
    const char* name;
    std::function<std::vector<uint8_t>()> fill;
    std::vector<uint8_t> expected;
};

TEST(DdiCmd, RecordLayouts) {
    // Each record opens with its own size and its command code, both little-endian words: size 28
    // reads 1c000000. Floats follow the same order, so 1.0f, which is 0x3F800000, reads 0000803f.
    const Layout cases[] = {
        {"GetDescription",
         [] {
             // The second pointer starts at 8 + 8 + 4 = 20, which is no multiple of 8. A plain
             // 64-bit pointer would be moved to 24 and the record would grow from 28 to 32 bytes.
             DdiGetDescriptionCmd c{{28, DdiCmdGetDescription}, {}, 40, {}};
             DdiPtrSet(&c.current, kA);
             DdiPtrSet(&c.name, kB);
             return Bytes(c);
         },
         RecHex("1c000000 07000000 88776655 44332211 28000000 ccbbaa99 00000000")},
        {"GetWindow",
         [] {
             DdiGetWindowCmd c{{16, DdiCmdGetWindow}, {}};
             DdiPtrSet(&c.window, kA);
             return Bytes(c);
         },
         RecHex("10000000 08000000 88776655 44332211")},
        {"CreateDevice",
         [] {
             // The pointer follows a single word and so sits at offset 12, giving 8 + 4 + 8 = 20
             // bytes.
             DdiCreateDeviceCmd c{{20, DdiCmdCreateDevice}, 2, {}};
             DdiPtrSet(&c.callbacks, kB);
             return Bytes(c);
         },
         RecHex("14000000 0c000000 02000000 ccbbaa99 00000000")},
        {"CaptureBackBuffer",
         [] {
             // Two pointers with three words between them: 8 + 8 + 12 + 8 = 36 bytes. 640 is 0x280
             // and reads 80020000.
             DdiCaptureCmd c{{36, DdiCmdCaptureBackBuffer}, {}, 5, 640, -1, {}};
             DdiPtrSet(&c.convert, kA);
             DdiPtrSet(&c.target, kB);
             return Bytes(c);
         },
         RecHex("24000000 10000000 88776655 44332211 05000000 80020000 ffffffff ccbbaa99 00000000")},
        {"EnumAdapter",
         [] {
             DdiEnumAdapterCmd c{{40, DdiCmdEnumAdapter}, 1, 64, {}, {}, {}};
             DdiPtrSet(&c.name, kA);
             // A null pointer still takes its full eight bytes, so the slot behind it keeps its
             // offset.
             DdiPtrSet(&c.caps, nullptr);
             DdiPtrSet(&c.memory, kB);
             return Bytes(c);
         },
         RecHex("28000000 1a000000 01000000 40000000 88776655 44332211 00000000 00000000 ccbbaa99 00000000")},
        {"EnumDisplayMode",
         [] {
             // Alternating the two patterns over four slots in a row shows a swap of neighbours,
             // such as width and height.
             DdiEnumDisplayModeCmd c{{48, DdiCmdEnumDisplayMode}, 0, 9, {}, {}, {}, {}};
             DdiPtrSet(&c.width, kA);
             DdiPtrSet(&c.height, kB);
             DdiPtrSet(&c.bitsPerPixel, kA);
             DdiPtrSet(&c.refreshRate, kB);
             return Bytes(c);
         },
         RecHex("30000000 1b000000 00000000 09000000 88776655 44332211 ccbbaa99 00000000"
                "88776655 44332211 ccbbaa99 00000000")},
        {"PerfGraph",
         [] {
             DdiPerfGraphCmd c{{20, DdiCmdPerfGraph}, 7, {}};
             DdiPtrSet(&c.values, kA);
             return Bytes(c);
         },
         RecHex("14000000 1e000000 07000000 88776655 44332211")},
        {"SetFog",
         [] { return Bytes(DdiSetFogCmd{{24, DdiCmdSetFog}, 0xFF808080, 1.0f, -2.0f, 1}); },
         RecHex("18000000 09000000 808080ff 0000803f 000000c0 01000000")},
        {"SetViewport",
         [] { return Bytes(DdiSetViewportCmd{{28, DdiCmdSetViewport}, {0, 0.5f, 1, 0.25f}, 0}); },
         RecHex("1c000000 14000000 00000000 0000003f 0000803f 0000803e 00000000")},
        {"SetCursor",
         [] { return Bytes(DdiSetCursorCmd{{20, DdiCmdSetCursor}, -1, 3, -4}); },
         RecHex("14000000 04000000 ffffffff 03000000 fcffffff")},
        {"DrawBatch",
         [] { return Bytes(DdiDrawBatchCmd{{16, DdiCmdDrawBatch}, 0xABCD, 120}); },
         RecHex("10000000 15000000 cdab0000 78000000")},
    };
    for (const Layout& c : cases) EXPECT_EQ(c.fill(), c.expected) << c.name;
}

TEST(DdiCmd, PointerSlotsReadBackFromAnyWordBoundary) {
    alignas(8) uint8_t block[40] = {};
    int target = 0;
    // The offsets run from 0 to 32, and every second one is only 4-byte aligned because the block
    // itself starts on an 8-byte boundary.
    for (uint32_t offset = 0; offset + 8 <= sizeof block; offset += 4) {
        auto* slot = reinterpret_cast<DdiPtr*>(block + offset);
        DdiPtrSet(slot, &target);
        EXPECT_EQ(DdiPtrGet<int>(*slot), &target) << offset;
        // Storing null must clear both halves of the slot. It also wipes the four bytes shared
        // with the next slot, so that slot cannot pass on leftovers.
        DdiPtrSet(slot, nullptr);
        EXPECT_EQ(DdiPtrGet(*slot), nullptr) << offset;
    }
}

}  // namespace
