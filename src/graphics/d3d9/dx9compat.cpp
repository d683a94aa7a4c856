/*
 * Turns an adapter's vendor, device, driver version and system code into compatibility flags by
 * walking constant tables. The vendor gives a family and the device range a generation; these two,
 * with the system and driver version, select the rules whose flags are ORed together. The
 * generation then picks two default values and the family a name. Dx9CompatDetect is the Direct3D
 * 9 entry over the general lookup, whose variant decides whether the rows meant for Direct3D 9
 * count and what a generation without values gets.
 */
#include "graphics/d3d9/dx9compat.h"

#include <iterator>

namespace {

// Rows of one vendor have to carry the same family, since the lookup takes the family from each
// row of the vendor it passes, even when the device lies in none of them.
struct DeviceRow {
    uint16_t vendor;
    uint16_t from;
    uint16_t to;  // inclusive
    uint8_t family;
    uint8_t generation;
};

// 0x12D2 and 0x10DE both lead to family 6, so a rule for that family covers the two alike.
constexpr uint16_t kV121A = 0x121A, kV3D3D = 0x3D3D, kV1002 = 0x1002, kV8086 = 0x8086, kV102B = 0x102B,
                   kV12D2 = 0x12D2, kV10DE = 0x10DE, kV5333 = 0x5333, kV1039 = 0x1039, kV1023 = 0x1023;

// Searched in order: the first row of the vendor whose range holds the device wins,
// so a device listed twice belongs to the earlier generation.
constexpr DeviceRow kDevices[] = {
    {kV121A, 0x0003, 0x0004, 1, 1}, {kV121A, 0x0005, 0x0005, 1, 2}, {kV121A, 0x0007, 0x0007, 1, 3},
    {kV121A, 0x0009, 0x0009, 1, 4},
    {kV3D3D, 0x0004, 0x0005, 2, 5}, {kV3D3D, 0x1004, 0x1004, 2, 5},
    {kV3D3D, 0x0007, 0x0007, 2, 6}, {kV3D3D, 0x0009, 0x0009, 2, 6}, {kV3D3D, 0x0100, 0x0100, 2, 6},
    {kV3D3D, 0x0301, 0x0301, 2, 6}, {kV3D3D, 0x3D04, 0x3D07, 2, 6},
    {kV3D3D, 0x000A, 0x000A, 2, 7},
    {kV1002, 0x4742, 0x4750, 3, 8}, {kV1002, 0x4C47, 0x4C54, 3, 8},
    {kV1002, 0x5041, 0x5058, 3, 9}, {kV1002, 0x5245, 0x534E, 3, 9}, {kV1002, 0x4C46, 0x4C46, 3, 9},
    {kV1002, 0x4335, 0x4337, 3, 10},
    {kV1002, 0x4337, 0x4337, 3, 11}, {kV1002, 0x4C59, 0x4C5A, 3, 11},
    {kV1002, 0x4C57, 0x4C57, 3, 12},
    {kV1002, 0x4237, 0x4237, 3, 13}, {kV1002, 0x4437, 0x4437, 3, 13}, {kV1002, 0x5159, 0x515A, 3, 13},
    {kV1002, 0xCAB3, 0xCAB3, 3, 13},
    {kV1002, 0x5144, 0x5144, 3, 14},
    {kV1002, 0x5157, 0x5157, 3, 15},
    {kV1002, 0x4242, 0x4242, 3, 16}, {kV1002, 0x5148, 0x5155, 3, 16},
    {kV1002, 0x4966, 0x496F, 3, 17}, {kV1002, 0x4C64, 0x4C64, 3, 17}, {kV1002, 0x4C66, 0x4C66, 3, 17},
    {kV1002, 0x4C67, 0x4C6F, 3, 17},
    {kV1002, 0x514D, 0x516D, 3, 18}, {kV1002, 0x5833, 0x5838, 3, 18}, {kV1002, 0x7834, 0x7834, 3, 18},
    {kV1002, 0x5960, 0x5964, 3, 19}, {kV1002, 0x5940, 0x5942, 3, 19}, {kV1002, 0x5D44, 0x5D44, 3, 19},
    {kV1002, 0x5C41, 0x5C41, 3, 19}, {kV1002, 0x5C43, 0x5C43, 3, 19}, {kV1002, 0x5C61, 0x5C63, 3, 19},
    {kV1002, 0x4150, 0x4152, 3, 20},
    {kV1002, 0x4E44, 0x4E45, 3, 21}, {kV1002, 0x4E64, 0x4E65, 3, 21}, {kV1002, 0x4E50, 0x4E50, 3, 21},
    {kV1002, 0x4148, 0x4148, 3, 22}, {kV1002, 0x4168, 0x4168, 3, 22}, {kV1002, 0x4E48, 0x4E49, 3, 22},
    {kV1002, 0x4E4A, 0x4E4B, 3, 22}, {kV1002, 0x4E68, 0x4E6B, 3, 22},
    {kV1002, 0x5B60, 0x5B60, 3, 23}, {kV1002, 0x5B70, 0x5B70, 3, 23}, {kV1002, 0x5B64, 0x5B64, 3, 23},
    {kV1002, 0x5B74, 0x5B74, 3, 23},
    {kV1002, 0x3E50, 0x3E50, 3, 24}, {kV1002, 0x3E70, 0x3E70, 3, 24}, {kV1002, 0x3E54, 0x3E54, 3, 24},
    {kV1002, 0x3E74, 0x3E74, 3, 24},
    {kV1002, 0x4A48, 0x4A4E, 3, 25}, {kV1002, 0x4A68, 0x4A6E, 3, 25}, {kV1002, 0x5548, 0x5554, 3, 25},
    {kV1002, 0x5568, 0x5568, 3, 25},
    {kV8086, 0x7800, 0x7800, 4, 26},
    {kV8086, 0x7120, 0x712A, 4, 27},
    {kV8086, 0x1132, 0x1132, 4, 28},
    {kV8086, 0x2562, 0x2562, 4, 29},
    {kV8086, 0x2582, 0x2582, 4, 30}, {kV8086, 0x2782, 0x2782, 4, 30}, {kV8086, 0x2592, 0x2592, 4, 30},
    {kV8086, 0x2792, 0x2792, 4, 30},
    {kV8086, 0x2772, 0x2772, 4, 31}, {kV8086, 0x2776, 0x2776, 4, 31}, {kV8086, 0x27A2, 0x27A2, 4, 31},
    {kV8086, 0x27A6, 0x27A6, 4, 31}, {kV8086, 0x2972, 0x2973, 4, 31},
    {kV8086, 0x29A2, 0x29A3, 4, 32}, {kV8086, 0x2A02, 0x2A03, 4, 32}, {kV8086, 0x2992, 0x2993, 4, 32},
    {kV102B, 0x1000, 0x1001, 5, 33},
    {kV102B, 0x0520, 0x0521, 5, 34},
    {kV102B, 0x0525, 0x0525, 5, 35},
    {kV102B, 0x1525, 0x1525, 5, 36},
    {kV102B, 0x1527, 0x1527, 5, 37}, {kV102B, 0x2527, 0x2527, 5, 37},
    {kV12D2, 0x0018, 0x0019, 6, 38},
    {kV10DE, 0x0020, 0x0020, 6, 39},
    {kV10DE, 0x0028, 0x002D, 6, 40}, {kV10DE, 0x00A0, 0x00A0, 6, 40}, {kV10DE, 0x002E, 0x002F, 6, 40},
    {kV10DE, 0x0100, 0x010F, 6, 41},
    {kV10DE, 0x0110, 0x011F, 6, 42}, {kV10DE, 0x0150, 0x015F, 6, 42}, {kV10DE, 0x0170, 0x0173, 6, 42},
    {kV10DE, 0x0174, 0x017C, 6, 45},
    {kV10DE, 0x0180, 0x018F, 6, 42},
    {kV10DE, 0x0200, 0x020F, 6, 43},
    {kV10DE, 0x0250, 0x025F, 6, 44}, {kV10DE, 0x0280, 0x028F, 6, 44},
    {kV10DE, 0x0300, 0x030F, 6, 46}, {kV10DE, 0x0310, 0x031F, 6, 46},
    {kV10DE, 0x0321, 0x0324, 6, 47},
    {kV10DE, 0x0330, 0x0338, 6, 46}, {kV10DE, 0x0341, 0x0343, 6, 46},
    {kV10DE, 0x031A, 0x031B, 6, 48}, {kV10DE, 0x0324, 0x032C, 6, 48},
    {kV10DE, 0x014F, 0x014F, 6, 49}, {kV10DE, 0x0221, 0x0221, 6, 49}, {kV10DE, 0x00F3, 0x00F3, 6, 49},
    {kV10DE, 0x0161, 0x0162, 6, 49}, {kV10DE, 0x0167, 0x0167, 6, 49}, {kV10DE, 0x0164, 0x0164, 6, 49},
    {kV10DE, 0x00F1, 0x00F2, 6, 50}, {kV10DE, 0x0140, 0x0148, 6, 50},
    {kV10DE, 0x0040, 0x004E, 6, 51}, {kV10DE, 0x00F0, 0x00F0, 6, 51}, {kV10DE, 0x00F9, 0x00F9, 6, 51},
    {kV10DE, 0x00C0, 0x00C1, 6, 51}, {kV10DE, 0x00C2, 0x00C2, 6, 51}, {kV10DE, 0x00C8, 0x00C8, 6, 51},
    {kV10DE, 0x00C9, 0x00C9, 6, 51},
    {kV10DE, 0x0091, 0x0092, 6, 52}, {kV10DE, 0x0099, 0x0099, 6, 52},
    {kV5333, 0x8A20, 0x8A21, 7, 53},
    {kV5333, 0x8A22, 0x8A23, 7, 54}, {kV5333, 0x8C10, 0x8C12, 7, 54},
    {kV5333, 0x9102, 0x9102, 7, 55},
    {kV1039, 0x6300, 0x6300, 8, 56},
    // An empty range: the vendor is known, no device of it has a generation.
    {kV1023, 0x9880, 0x9800, 9, 57},
};
// Change this number together with the table; a row lost or doubled by accident then stops the
// build.
static_assert(std::size(kDevices) == 129);

// Zero in a rule stands for any value, so a rule can't single out family 0, generation 0 or system
// 0. An adapter of an unknown vendor meets only the rules whose family is kAny.
constexpr uint32_t kAny = 0;
// These have to agree with the codes in kSystems.
constexpr uint32_t kWin95 = 1, kWin98 = 2, kWinMe = 3, kVista = 6;
constexpr uint64_t kNoLimit = ~uint64_t{0};

// The lower bound is inclusive and the upper exclusive, so a rule for a single driver build spans
// two neighbours: from 4.13.1.1240 and below 4.13.1.1241 takes 1240 alone. Family, generation and
// system each have to match as well, or be kAny.
struct Rule {
    uint8_t family;
    uint8_t generation;
    uint8_t system;
    uint64_t from;
    uint64_t below;
    uint32_t flags;
    bool d3d9Only = false;  // rows the Direct3D 8 table lacks
};

constexpr uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Dx9DriverVersion(a, b, c, d); }

// Every matching row adds its flags.
constexpr Rule kRules[] = {
    {3, 8, kAny, 0, kNoLimit, 0x8000},
    {3, 9, kAny, 0, kNoLimit, 0x8000},
    {6, 38, kAny, 0, kNoLimit, 0x20},
    {6, kAny, kAny, 0, V(6, 0, 0, 0), 0x4000},
    {6, kAny, kAny, V(4, 13, 1, 1240), V(4, 13, 1, 1241), 0x100},
    {6, kAny, kAny, V(5, 13, 1, 1240), V(5, 13, 1, 1241), 0x100},
    {6, kAny, kAny, 0, V(6, 13, 10, 4072), 0x800000},
    {6, 41, kAny, 0, kNoLimit, 0x200000},
    {6, 42, kAny, 0, kNoLimit, 0x200000},
    {6, 43, kAny, 0, kNoLimit, 0x200000},
    {6, 43, kAny, 0, kNoLimit, 0x400},
    {6, 41, kAny, 0, kNoLimit, 0x1},
    {6, 42, kAny, 0, kNoLimit, 0x1},
    {6, 43, kAny, 0, kNoLimit, 0x1},
    {6, 44, kAny, 0, kNoLimit, 0x1},
    {6, kAny, kAny, 0, kNoLimit, 0x1000000},
    {3, 13, kAny, 0, kNoLimit, 0x10},
    {3, 14, kAny, 0, kNoLimit, 0x10},
    {3, 15, kAny, 0, kNoLimit, 0x10},
    {6, 46, kAny, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 46, kAny, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 47, kAny, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 47, kAny, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 48, kAny, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 48, kAny, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {4, kAny, kAny, 0, kNoLimit, 0x80},
    {6, kAny, kWin98, 0, kNoLimit, 0x2},
    {6, kAny, kWinMe, 0, kNoLimit, 0x2},
    {3, 13, kAny, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 13, kAny, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {3, 10, kAny, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 10, kAny, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {4, 27, kAny, 0, kNoLimit, 0x1000},
    {6, 39, kAny, 0, kNoLimit, 0x1000},
    {6, 40, kAny, 0, kNoLimit, 0x1000},
    {6, kAny, kAny, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x200},
    {6, kAny, kAny, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x200},
    {3, 16, kAny, 0, kNoLimit, 0x20000},
    {3, 17, kAny, 0, kNoLimit, 0x20000},
    {3, 18, kAny, 0, kNoLimit, 0x20000},
    {3, 19, kAny, 0, kNoLimit, 0x20000},
    {4, 30, kAny, 0, kNoLimit, 0x4000040},
    {4, 31, kAny, 0, kNoLimit, 0x4000040},
    {4, 32, kAny, 0, kNoLimit, 0x4000040},
    {4, 26, kAny, 0, kNoLimit, 0x8000000},
    {4, 27, kAny, 0, kNoLimit, 0x8000000},
    {4, 28, kAny, 0, kNoLimit, 0x8000000},
    {4, 29, kAny, 0, kNoLimit, 0x8000000},
    {4, 30, kAny, 0, kNoLimit, 0x10000000},
    {4, 31, kAny, 0, kNoLimit, 0x10000000},
    {4, 32, kAny, 0, kNoLimit, 0x10000000},
    {3, kAny, kWin95, V(4, 14, 1, 512), kNoLimit, 0x10800},
    {3, kAny, kWin98, V(4, 14, 1, 512), kNoLimit, 0x10800},
    {3, kAny, kWinMe, V(4, 14, 1, 512), kNoLimit, 0x10800},
    {kAny, kAny, kWin95, 0, kNoLimit, 0x10800, true},
    {kAny, kAny, kWin98, 0, kNoLimit, 0x10800, true},
    {kAny, kAny, kWinMe, 0, kNoLimit, 0x10800, true},
    {6, kAny, kVista, 0, kNoLimit, 0x2000, true},
    {3, kAny, kAny, V(4, 14, 10, 0), V(4, 14, 10, 9138), 0x400000},
    {3, kAny, kAny, V(6, 14, 10, 0), V(6, 14, 10, 6476), 0x400000},
    {6, kAny, kAny, V(4, 14, 10, 0), V(4, 14, 10, 6176), 0x400000},
    {6, kAny, kAny, V(6, 14, 10, 0), V(6, 14, 10, 6177), 0x400000},
};
// The order of the rules has no effect, because flags are only added and no rule looks at what
// another has set.
static_assert(std::size(kRules) == 62);

// A generation should have one row at most: the lookup does not stop at a match, so the last of
// two rows would win.
struct GenerationRow {
    uint8_t generation, value20, value21;
};
constexpr GenerationRow kGenerations[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 1, 1},
    {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0}, {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1},
    {32, 1, 1}, {38, 0, 0}, {39, 0, 0}, {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {45, 0, 1},
    {46, 1, 1}, {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};
// A generation without a row, such as 18, and generation 0 keep the variant's default, which is 2
// for Direct3D 9 and 1 for Direct3D 8.
static_assert(std::size(kGenerations) == 34);

// Indexed by family; the names are what GetDescription hands the engine.
constexpr const char* kFamilyNames[] = {"", "", "3dlabs", "ati", "intel", "matrox", "nvidia", "", "sis", ""};

// Version 4.10 is stored as 0x0A04, minor 10 above major 4, and gives code 2.
struct SystemRow {
    uint16_t version;
    uint8_t code;
};
constexpr SystemRow kSystems[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// The wildcard works on the rule's side only; an adapter value of 0 does not match a rule that
// names a number.
bool Matches(uint32_t want, uint32_t have) { return want == kAny || want == have; }

}  // namespace

uint32_t Dx9SystemCode(uint32_t osVersion) {
    for (const SystemRow& row : kSystems)
        if (row.version == (osVersion & 0xFFFF)) return row.code;
    // Code 0 meets no rule that names a system, so version 6.1, stored as 0x0106, does not get the
    // rules written for 6.0.
    return 0;
}

Dx9CompatResult Dx9CompatDetect(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t systemCode) {
    Dx9CompatResult r = DxCompatLookup(kDx9CompatVariant, vendorId, deviceId, driverVersion, systemCode);
    // The tables set this flag just for generations 41 to 44. Here it is added whatever the lookup
    // found, so a caller of DxCompatLookup does not get it for the others.
    r.flags |= DxCompatNoClipPlanes;
    return r;
}

Dx9CompatResult DxCompatLookup(const DxCompatVariant& variant, uint32_t vendorId, uint32_t deviceId,
                               uint64_t driverVersion, uint32_t systemCode) {
    Dx9CompatResult r = {0, 0, 0, variant.defaultValue, variant.defaultValue, ""};
    for (const DeviceRow& row : kDevices) {
        if (row.vendor != vendorId) continue;
        // Set before the range test, so a device in no row still gets its vendor's family, and
        // with it the family-wide rules, while its generation stays 0.
        r.family = row.family;
        if (deviceId >= row.from && deviceId <= row.to) {
            r.generation = row.generation;
            // Stopping here makes the earlier row win: device 0x4337 lies in rows of generations
            // 10 and 11 and becomes 10.
            break;
        }
    }
    // Needs the family and generation found above. For example, vendor 0x10DE, device 0x0200,
    // driver 6.14.10.6000 and system code 5 give family 6 and generation 43. The generation adds
    // 0x200000, 0x400 and 0x1, the family 0x1000000, and the driver, being below 6.14.10.6177,
    // adds 0x400000, so the flags come to 0x1600401. The rules for 6.14.10.5664 up to 5672 pass it
    // by.
    for (const Rule& rule : kRules) {
        if (rule.d3d9Only && !variant.d3d9Rows) continue;
        if (!Matches(rule.family, r.family) || !Matches(rule.generation, r.generation) ||
            !Matches(rule.system, systemCode))
            continue;
        if (driverVersion >= rule.from && driverVersion < rule.below) r.flags |= rule.flags;
    }
    for (const GenerationRow& row : kGenerations) {
        if (row.generation != r.generation) continue;
        r.value20 = row.value20;
        r.value21 = row.value21;
    }
    // The family is used directly as an index, so a new family number needs its own entry in the
    // names. The result points at a constant string that lives as long as the program and must not
    // be freed.
    r.familyName = kFamilyNames[r.family];
    return r;
}

uint32_t Dx9CompatDeviceRowCount() { return std::size(kDevices); }
uint32_t Dx9CompatRuleCount() { return std::size(kRules); }
uint32_t Dx9CompatGenerationRowCount() { return std::size(kGenerations); }
