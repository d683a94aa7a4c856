/*
 * Checks the compatibility lookup, first on its own and then through the adapter table.
 * Dx9CompatDetect turns vendor, device, driver version and system code into flags, a family, a
 * generation and two values, and the plain tests compare these with fixed expectations. The
 * fixture tests put the same kind of identity into the recording layer's config, call
 * Dx9GetDirect3D and read the result back from Dx9Adapter. The config, the system version and the
 * forced flags have to be set before that call.
 */
#include "graphics/d3d9/dx9compat.h"

#include <gtest/gtest.h>

#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9testenv.h"

namespace {

// Constexpr, so that the four parts of a driver version can be written directly in the case table.
constexpr uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Dx9DriverVersion(a, b, c, d); }

// The row counts are pinned, so adding or dropping a row in any of the three tables has to be
// matched here.
TEST(Dx9Compat, TablesHoldEveryRow) {
    EXPECT_EQ(Dx9CompatDeviceRowCount(), 129u);
    EXPECT_EQ(Dx9CompatRuleCount(), 62u);
    EXPECT_EQ(Dx9CompatGenerationRowCount(), 34u);
}

// One lookup: the first four values after the name go in, the others are the expected result.
struct Case {
    const char* name;
    uint32_t vendor, device;
    uint64_t driver;
    uint32_t system;
    uint32_t flags, family, generation, value20, value21;
    const char* familyName;
};

// The driver windows are half open. For device 0322, drivers 5664 and 5670 get 0x8 and 0x200,
// while 5673, the upper bound, does not. Flag 0x1 is present in every row, even for a vendor that
// is not known.
const Case kCases[] = {
    {"listed device on XP", 0x10DE, 0x0322, V(6, 14, 10, 5670), 5, 0x1 | 0x8 | 0x200 | 0x400000 | 0x1000000, 6, 47, 0, 1,
     "nvidia"},
    {"unknown device of a known vendor", 0x1002, 0x0001, V(6, 14, 10, 7000), 0, 0x1, 3, 0, 2, 2, "ati"},
    {"first row wins: 4337 is generation 10", 0x1002, 0x4337, 0, 0, 0x1, 3, 10, 2, 2, "ati"},
    {"first row wins: 0324 is generation 47", 0x10DE, 0x0324, V(9, 0, 0, 0), 0, 0x1 | 0x1000000, 6, 47, 0, 1, "nvidia"},
    {"any adapter on 98", 0x8086, 0x7800, 0, 2, 0x1 | 0x80 | 0x8000000 | 0x10800, 4, 26, 0, 0, "intel"},
    {"vendor 10DE on 98 below 6.0.0.0", 0x10DE, 0x0100, V(5, 0, 0, 0), 2,
     0x1 | 0x10800 | 0x2 | 0x4000 | 0x800000 | 0x200000 | 0x1000000, 6, 41, 0, 0, "nvidia"},
    {"vendor 10DE on 98 from 6.0.0.0", 0x10DE, 0x0100, V(6, 14, 10, 9000), 2, 0x1 | 0x10800 | 0x2 | 0x200000 | 0x1000000,
     6, 41, 0, 0, "nvidia"},
    {"driver equal to the upper bound", 0x10DE, 0x0322, V(6, 14, 10, 5673), 0, 0x1 | 0x400000 | 0x1000000, 6, 47, 0, 1,
     "nvidia"},
    {"driver at the lower bound", 0x10DE, 0x0322, V(6, 14, 10, 5664), 0, 0x1 | 0x8 | 0x200 | 0x400000 | 0x1000000, 6, 47,
     0, 1, "nvidia"},
    {"empty range of vendor 1023", 0x1023, 0x9850, 0, 0, 0x1, 9, 0, 2, 2, ""},
    {"unknown vendor", 0xABCD, 0x0001, 0, 6, 0x1, 0, 0, 2, 2, ""},
    {"Vista for vendor 10DE", 0x10DE, 0x0040, V(7, 0, 0, 0), 6, 0x1 | 0x2000 | 0x1000000, 6, 51, 2, 2, "nvidia"},
    {"vendor 12D2 is family 6", 0x12D2, 0x0018, V(7, 0, 0, 0), 0, 0x1 | 0x20 | 0x1000000, 6, 38, 0, 0, "nvidia"},
    {"generation 13 within its driver window", 0x1002, 0x4237, V(6, 14, 10, 6100), 0, 0x1 | 0x10 | 0x40 | 0x400000, 3,
     13, 1, 0, "ati"},
};

TEST(Dx9Compat, DetectsFlagsFamilyAndDefaults) {
    for (const Case& c : kCases) {
        // Names the case in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        const Dx9CompatResult r = Dx9CompatDetect(c.vendor, c.device, c.driver, c.system);
        EXPECT_EQ(r.flags, c.flags) << std::hex << r.flags;
        EXPECT_EQ(r.family, c.family);
        EXPECT_EQ(r.generation, c.generation);
        EXPECT_EQ(r.value20, c.value20);
        EXPECT_EQ(r.value21, c.value21);
        EXPECT_STREQ(r.familyName, c.familyName);
    }
}

// The low byte is the major version and the next byte the minor one, so 0x0105 is 5.1 and gives
// code 5.
TEST(Dx9Compat, SystemCodes) {
    const uint32_t versions[][2] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4},
                                    {0x0105, 5}, {0x0006, 6}, {0x0106, 0}, {0, 0}};
    // The bits set in the upper half show that only the low 16 bits count. A version not in the
    // list, such as 0x0106, gives 0.
    for (const auto& v : versions) EXPECT_EQ(Dx9SystemCode(v[0] | 0x12340000), v[1]) << std::hex << v[0];
}

// The same lookup as the adapter table makes it from the recording layer's identifier.
class Dx9CompatLayer : public Dx9Test {};

// Uses the same device and driver as the first row of kCases, with version 0x0105 standing for
// system code 5, so the flags must match that row.
TEST_F(Dx9CompatLayer, AdapterEntryCarriesTheLookup) {
    config.identifier.vendorId = 0x10DE;
    config.identifier.deviceId = 0x0322;
    config.identifier.driverVersion = V(6, 14, 10, 5670);
    config.caps.maxUserClipPlanes = 6;
    Dx9SetOsVersion(0x0105);
    ASSERT_NE(Dx9GetDirect3D(), nullptr);
    const DxAdapterInfo* a = Dx9Adapter(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->compat, 0x1u | 0x8 | 0x200 | 0x400000 | 0x1000000);
    EXPECT_EQ(a->value20, 0u);
    EXPECT_EQ(a->value21, 1u);
    EXPECT_EQ(std::u16string(a->familyName), u"nvidia");
    // Compatibility flag 0x200: no anti-aliasing bits.
    EXPECT_EQ(a->caps & 0x3C00, 0u);
}

// The -noshaders switch: forced flags join every entry and take the shader bits away.
TEST_F(Dx9CompatLayer, ForcedFlagsTakeTheShadersAway) {
    config.identifier.vendorId = 0x1002;
    config.identifier.deviceId = 0x0001;
    config.caps.pixelShaderVersion = 0xFFFF0104;
    config.caps.vertexShaderVersion = 0xFFFE0101;
    // Forced before the adapter table is built, because the flags are joined to the entries at
    // that point.
    Dx9SetForcedCompat(DxCompatNoPixelShaders | DxCompatNoVertexShaders);
    ASSERT_NE(Dx9GetDirect3D(), nullptr);
    const DxAdapterInfo* a = Dx9Adapter(0);
    ASSERT_NE(a, nullptr);
    // 0x1 is what the lookup itself gives for this device; the other two bits come from the forced
    // set.
    EXPECT_EQ(a->compat, 0x1u | DxCompatNoPixelShaders | DxCompatNoVertexShaders);
    EXPECT_EQ(a->caps & (GrCapPs11 | GrCapVs11 | GrCapVsInUse), 0u);
    Dx9BindRestart();
    EXPECT_NE(Dx9GetDirect3D(), nullptr);
    EXPECT_NE(Dx9Adapter(0)->caps & GrCapPs11, 0u) << "the restart forgets them";
}

// Without forced flags the same device has 0x1 alone, and both values stay at 2.
TEST_F(Dx9CompatLayer, UnknownDeviceKeepsDefaults) {
    config.identifier.vendorId = 0x1002;
    config.identifier.deviceId = 0x0001;
    ASSERT_NE(Dx9GetDirect3D(), nullptr);
    EXPECT_EQ(Dx9Adapter(0)->compat, 0x1u);
    EXPECT_EQ(Dx9Adapter(0)->value20, 2u);
    EXPECT_EQ(Dx9Adapter(0)->value21, 2u);
}

}  // namespace
