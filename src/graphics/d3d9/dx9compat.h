// Driver compatibility flags: from an adapter's PCI vendor and device id, the
// system code and the driver version, the features to switch off, the vendor
// family's name and two quality defaults (device values 20 and 21). Pure tables;
// any thread.
#pragma once
#include <cstdint>

// DxCompatFlags, Direct3D 9 numbering.
enum DxCompatFlags : uint32_t {
    DxCompatNoClipPlanes = 0x1,
    DxCompatOwnSetCursor = 0x2,
    DxCompat16BitTargets = 0x4,
    DxCompatNoHaze = 0x8,
    DxCompatNoAnisotropy = 0x10,
    DxCompatSoftwareVertices = 0x40,
    DxCompatPlainLocks = 0x100,
    DxCompatNoMultisample = 0x200,
    DxCompatNoStageOp23 = 0x400,
    DxCompatNoPixelShaders = 0x800,
    DxCompatNoRenderTargets = 0x1000,
    DxCompatNoReset = 0x2000,
    DxCompatWindowedD16 = 0x4000,
    DxCompatSkipSomeFormats = 0x8000,
    DxCompatNoVertexShaders = 0x10000,
    DxCompatCpuSkinning = 0x20000,
    DxCompatNoWindowed = 0x40000,
    DxCompatAlwaysClearColour = 0x80000,
    DxCompatNoDxt1Alpha = 0x200000,
    DxCompatOldDriver = 0x400000,
    DxCompatDepthForTargets = 0x800000,
    DxCompatSharedBumpTextures = 0x1000000,  // read by the Direct3D 8 back end only
    DxCompatForceVertexShaders = 0x4000000,
    DxCompatVideoMemory16 = 0x8000000,
    DxCompatVideoMemory64 = 0x10000000,
};

// A driver version a.b.c.d as the adapter identifier holds it (a highest).
constexpr uint64_t Dx9DriverVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint64_t{a} << 48) | (uint64_t{b} << 32) | (uint64_t{c} << 16) | d;
}

struct Dx9CompatResult {
    uint32_t flags;
    uint32_t family;      // 0 for an unknown vendor
    uint32_t generation;  // 0 when no device row matched
    uint32_t value20;
    uint32_t value21;
    const char* familyName;  // "" when the family has none
};

// The system code of an operating-system version (its low 16 bits: major in the low
// byte, minor in the high byte): 1..6, or 0 for any other version.
uint32_t Dx9SystemCode(uint32_t osVersion);
// For a hardware device only; flag 0x1 is always in the answer.
Dx9CompatResult Dx9CompatDetect(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t systemCode);

// What differs between the back ends' lookups over the one set of tables.
struct DxCompatVariant {
    bool d3d9Rows;          // the rules only Direct3D 9 has (any family on 95/98/Me, Vista)
    uint32_t defaultValue;  // values 20 and 21 of a generation without a row
};
constexpr DxCompatVariant kDx9CompatVariant = {true, 2};
constexpr DxCompatVariant kDx8CompatVariant = {false, 1};
// The tables alone, Direct3D 9 flag numbering, without the flag every adapter gets.
Dx9CompatResult DxCompatLookup(const DxCompatVariant& variant, uint32_t vendorId, uint32_t deviceId,
                               uint64_t driverVersion, uint32_t systemCode);

// Table sizes, for the tests that check the transcription.
uint32_t Dx9CompatDeviceRowCount();
uint32_t Dx9CompatRuleCount();
uint32_t Dx9CompatGenerationRowCount();
