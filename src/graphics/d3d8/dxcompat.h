// Driver compatibility flags of the Direct3D 8 back end: the Direct3D 9 tables
// (graphics/d3d9/dx9compat.h) read without the rows only Direct3D 9 has, with flags
// renumbered (from 0x2000 up each is half its Direct3D 9 value), no Vista system code,
// defaults 1 and 1, and the clip-plane flag only where a rule or the adapter asks for
// it. Pure tables; any thread.
#pragma once
#include <cstdint>

#include "graphics/d3d9/dx9compat.h"

// DxCompatFlags, Direct3D 8 numbering (as the crash report shows them). The device
// records keep Direct3D 9 numbers, so the shared device code reads one set of names.
enum DxCompat8Flags : uint32_t {
    DxCompat8NoClipPlanes = 0x1,
    DxCompat8NoHaze = 0x8,
    DxCompat8SoftwareVertices = 0x40,
    DxCompat8WindowedD16 = 0x2000,
    DxCompat8SkipSomeFormats = 0x4000,
    DxCompat8NoVertexShaders = 0x8000,
    DxCompat8CpuSkinning = 0x10000,
    DxCompat8NoWindowed = 0x20000,
    DxCompat8AlwaysClearColour = 0x40000,
    DxCompat8NoDxt1Alpha = 0x100000,
    DxCompat8OldDriver = 0x200000,
    DxCompat8DepthForTargets = 0x400000,
    DxCompat8SharedBumpTextures = 0x800000,
    DxCompat8ForceVertexShaders = 0x2000000,
};

// Direct3D 9 flags in Direct3D 8 numbering; 0x2000 has no counterpart and goes.
constexpr uint32_t DxCompatTo8(uint32_t flags9) { return (flags9 & 0x1FFFu) | ((flags9 & ~0x3FFFu) >> 1); }
// As Dx9SystemCode, without Vista (0 there).
uint32_t DxSystemCode8(uint32_t osVersion);
// For a hardware device; `clipPlanes` is the number of user clip planes it offers.
Dx9CompatResult DxCompatDetect8(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t systemCode,
                                uint32_t clipPlanes);
