// The Direct3D 9 back end's library binding and adapter table: which Direct3D-shaped
// layer stands behind the back end, one layer object per process with a reference
// count, and one entry per adapter whose hardware device rasterises in hardware.
// EnumAdapter and EnumDisplayMode answer from here. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/cmd/ddicmd.h"
#include "oslayer/d3d/d3d9.h"

// What "loading the library" makes: the program's layer is the GL one; tests
// install the recording layer. Null create: the GL layer with SDL's own driver.
struct Dx9LayerOps {
    CD3d9* (*create)(void* context);
    void* context;
    const char* videoDriver;  // for the game window's SDL video, null for SDL's choice
    // The layer has the Direct3D 8 shape (create gives a CD3d8): the adapter table is
    // made the Direct3D 8 back end's way.
    bool api8 = false;
};
void Dx9SetLayer(const Dx9LayerOps* ops);
const Dx9LayerOps& Dx9Layer();
const char* Dx9VideoDriver();

// DxAdapterInfo: one usable adapter.
struct DxAdapterInfo {
    uint32_t adapter;  // the layer's ordinal
    uint32_t compat;   // DxCompatFlags
    uint32_t deviceType;
    uint32_t caps;  // GrCapFlags
    uint32_t pciDevice;
    uint32_t pciVendor;
    uint32_t clipPlanes;
    uint32_t shaderConstants;  // 96..256, 0 without vertex shaders
    uint32_t vertexShaderFlag;
    uint32_t qualityLevels;
    const uint32_t* qualityTable;  // anti-aliasing level 0..4 to quality level
    uint32_t value20, value21;
    uint32_t pixelShaderVersion;
    uint32_t textureStages;
    char16_t familyName[32];
    uint32_t vertexShaderVersion;
    uint32_t videoMemory;  // bytes
};

// GrCapFlags the back end reads or writes.
enum GrCapFlags : uint32_t {
    GrCapCubeMipFilter = 0x1,
    GrCapAniso4 = 0x2,
    GrCapAniso8 = 0x4,
    GrCapAniso16 = 0x8,
    GrCapLinearMip = 0x10,
    GrCapGamma = 0x20,
    GrCapHardwareDevice = 0x40,
    GrCapHardwareRaster = 0x80,
    GrCapHardwareTnl = 0x100,
    GrCapDirect3d8 = 0x200,
    GrCapAa1 = 0x400,
    GrCapAa2 = 0x800,
    GrCapAa3 = 0x1000,
    GrCapAa4 = 0x2000,
    GrCapNonPow2 = 0x4000,
    GrCapPs11 = 0x8000,
    GrCapPs14 = 0x10000,
    GrCapPs20 = 0x20000,
    GrCapStencil = 0x200000,
    GrCapVsInUse = 0x400000,
    GrCapVs11 = 0x800000,
    GrCapUByte4 = 0x1000000,
    GrCapWindowed = 0x2000000,
};

// Takes a reference, loading the layer and making the table when there is no
// object; true when Direct3D is available.
bool Dx9Bind();
// Drops a reference (there must be one); the last one releases the object.
void Dx9Unbind();
// The object, loaded when needed, without a reference; null when unavailable.
CD3d9* Dx9GetDirect3D();
uint32_t Dx9AdapterCount();
const DxAdapterInfo* Dx9Adapter(uint32_t index);

// The operating-system version the compatibility lookup and the device read (0 here).
void Dx9SetOsVersion(uint32_t version);
uint32_t Dx9OsVersion();
// Compatibility flags every adapter gets beside its looked-up ones (the -noshaders
// switch gives no pixel and no vertex shaders); set before the table is made.
void Dx9SetForcedCompat(uint32_t flags);

uint32_t Dx9EnumAdapter(const DdiEnumAdapterCmd* cmd);
uint32_t Dx9EnumDisplayMode(const DdiEnumDisplayModeCmd* cmd);

// "DirectX Device Info": the crash report's section, written once per process after
// the first device was made. The text alone, for the tests.
void Dx9DescribeDevice(const DxAdapterInfo& entry);
void Dx9FormatDescription(const D3dAdapterIdentifier& id, uint32_t compat, uint32_t videoMemory, char* out,
                          uint32_t capacity);

// For tests: releases the object whatever its count and forgets the once-per-process
// video memory and description.
void Dx9BindRestart();
