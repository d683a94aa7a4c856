/*
 * Checks how the compatibility detection for Direct3D 9 is carried over to Direct3D 8. The first
 * test covers the two small conversions, of flag bits and of system codes. The second feeds whole
 * adapters through DxCompatDetect8 and compares the flags and two values it returns, with the
 * flags already in the Direct3D 8 numbering.
 */
#include "graphics/d3d8/dxcompat.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Dx9DriverVersion(a, b, c, d); }

TEST(DxCompat8, Renumbering) {
    const uint32_t cases[][2] = {
        {0x1, 0x1},         {0x1FFF, 0x1FFF},     {0x2000, 0},          {0x4000, 0x2000},
        {0x40000, 0x20000}, {0x800000, 0x400000}, {0x1000000, 0x800000}, {0x4000000, 0x2000000},
    };
    // Bits below 0x2000 stay, 0x2000 itself disappears, and each higher one moves down a place, as
    // 0x4000 becomes 0x2000.
    for (const auto& c : cases) EXPECT_EQ(DxCompatTo8(c[0]), c[1]) << std::hex << c[0];
    EXPECT_EQ(DxSystemCode8(0x0105), 5u);
    EXPECT_EQ(DxSystemCode8(0x0A04), 2u);
    EXPECT_EQ(DxSystemCode8(0x0006), 0u);  // no Vista entry
}

struct Case {
    const char* name;
    uint32_t vendor, device;
    uint64_t driver;
    uint32_t system, clipPlanes;
    uint32_t flags, value20, value21;
};

const Case kCases[] = {
    {"listed device on XP", 0x10DE, 0x0322, V(6, 14, 10, 5670), 5, 6, 0x8 | 0x200 | 0x200000 | 0x800000, 0, 1},
    {"no clip planes adds 0x1", 0x10DE, 0x0322, V(6, 14, 10, 5670), 5, 0, 0x1 | 0x8 | 0x200 | 0x200000 | 0x800000, 0,
     1},
    {"rows 12-15 give 0x1", 0x10DE, 0x0100, V(7, 0, 0, 0), 5, 6, 0x1 | 0x100000 | 0x800000, 0, 0},
    {"a generation without a row keeps 1, 1", 0x1002, 0x0001, V(6, 14, 10, 7000), 5, 6, 0, 1, 1},
    {"no any-family rule on 98", 0x8086, 0x7800, 0, 2, 6, 0x80 | 0x4000000, 0, 0},
    {"the ATI rule on 98 stays", 0x1002, 0x4742, V(4, 14, 1, 512), 2, 6, 0x4000 | 0x8800, 1, 1},
    {"Vista is no system here", 0x10DE, 0x0040, V(7, 0, 0, 0), DxSystemCode8(0x0006), 6, 0x800000, 2, 2},
    {"old NVIDIA driver: 0x4000 becomes 0x2000", 0x10DE, 0x0040, V(5, 0, 0, 0), 5, 6,
     0x2000 | 0x400000 | 0x800000, 2, 2},
};

TEST(DxCompat8, DetectsInDirect3d8Numbering) {
    for (const Case& c : kCases) {
        // Names the row in a failure, since the loop runs all of them in one test.
        SCOPED_TRACE(c.name);
        const Dx9CompatResult r = DxCompatDetect8(c.vendor, c.device, c.driver, c.system, c.clipPlanes);
        EXPECT_EQ(r.flags, c.flags) << std::hex << r.flags;
        EXPECT_EQ(r.value20, c.value20);
        EXPECT_EQ(r.value21, c.value21);
    }
}

}  // namespace
