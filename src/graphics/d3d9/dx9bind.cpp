/*
 * Owns the single Direct3D-shaped object of the process and the table of adapters made from it.
 * Load creates the object on first need and fills g_adapters; Dx9Bind and Dx9Unbind count users,
 * and the last release drops object and table together through Free. The enumeration calls look an
 * adapter up in the table and ask the object for names and modes. Layer, system version and forced
 * compatibility flags are read while the table is made, so they have to be set before the first
 * load.
 */
#include "graphics/d3d9/dx9bind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9compat.h"
#include "oslayer/d3dgl/d3dgl.h"

namespace {

constexpr uint32_t kQualityTable10DE[5] = {0, 0, 1, 2, 2};
constexpr uint32_t kQualityTableOther[5] = {0, 0, 0, 1, 1};
constexpr uint32_t kVendor10DE = 0x10DE;

// For the GL layer the context is the name of the video driver, or null.
CD3d9* CreateGl(void* context) {
    D3dGlSettings settings;
    settings.videoDriver = static_cast<const char*>(context);
    return D3dGlCreate9(&settings);
}

constexpr Dx9LayerOps kGlLayer = {&CreateGl, nullptr, nullptr};

Dx9LayerOps g_layer = kGlLayer;
CD3d9* g_d3d = nullptr;
// Counts Dx9Bind calls, including those that found no Direct3D.
uint32_t g_refs = 0;
TArray<DxAdapterInfo> g_adapters;
uint32_t g_osVersion = 0;
uint32_t g_forcedCompat = 0;
// The amount is settled once and outlives Free, so a later rebind reports the same figure. The
// separate flag lets 0 be a valid result.
bool g_videoMemoryKnown = false;
uint32_t g_videoMemory = 0;
bool g_described = false;

// Drops the high word, which tells vertex from pixel shaders: 0xFFFE0101 becomes 0x101, so both
// kinds compare against the same numbers.
uint32_t Version(uint32_t shaderVersion) { return shaderVersion & 0xFFFF; }

bool MultiSample(CD3d9* d3d, uint32_t ordinal, uint32_t samples, uint32_t* quality) {
    return !D3dFailed(d3d->CheckDeviceMultiSampleType(ordinal, D3dDevTypeHal, D3dFmtX8R8G8B8, false,
                                                      static_cast<D3dMultiSample>(samples), quality));
}

// False means the adapter is left out of the table: it has no hardware device or does not
// rasterise in hardware. The entry is untouched in that case.
bool MakeEntry(CD3d9* d3d, uint32_t ordinal, DxAdapterInfo* e) {
    D3dCaps caps{};
    if (D3dFailed(d3d->GetDeviceCaps(ordinal, D3dDevTypeHal, &caps))) return false;
    if (!(caps.devCaps & D3dDevCapsHwRasterization)) return false;
    *e = {};
    e->adapter = ordinal;
    e->deviceType = D3dDevTypeHal;
    e->clipPlanes = caps.maxUserClipPlanes;
    e->pixelShaderVersion = caps.pixelShaderVersion;
    e->vertexShaderVersion = caps.vertexShaderVersion;
    // A stage needs both a blend unit and a texture bound at the same time, so the smaller limit
    // counts.
    e->textureStages = std::min(caps.maxTextureBlendStages, caps.maxSimultaneousTextures);

    D3dAdapterIdentifier id{};
    ED_ASSERT(!D3dFailed(d3d->GetAdapterIdentifier(ordinal, 0, &id)));
    // The Direct3D 8 tables differ in rows and defaults (its only Vista row is among the
    // missing ones); flags keep Direct3D 9 numbers here.
    const bool api8 = g_layer.api8;
    const uint32_t system = Dx9SystemCode(g_osVersion);
    const Dx9CompatResult compat =
        api8 ? DxCompatLookup(kDx8CompatVariant, id.vendorId, id.deviceId, id.driverVersion, system)
             : Dx9CompatDetect(id.vendorId, id.deviceId, id.driverVersion, system);
    e->compat = compat.flags;
    e->pciVendor = id.vendorId;
    e->pciDevice = id.deviceId;
    e->value20 = compat.value20;
    e->value21 = compat.value21;
    // Stops at 31 characters; the entry was zeroed above, so the name stays terminated.
    for (uint32_t i = 0; i < 31 && compat.familyName[i]; ++i) e->familyName[i] = compat.familyName[i];
    if (e->clipPlanes == 0) e->compat |= 0x1;
    e->compat |= g_forcedCompat;

    // Must follow the compatibility flags, which may fix the amount at 16 or 64 MB in place of
    // asking the layer. The first adapter to get here decides it for the whole table.
    if (!g_videoMemoryKnown) {
        g_videoMemoryKnown = true;
        if (e->compat & DxCompatVideoMemory16)
            g_videoMemory = 16u << 20;
        else if (e->compat & DxCompatVideoMemory64)
            g_videoMemory = 64u << 20;
        else
            g_videoMemory = d3d->GetAdapterVideoMemory(ordinal);
    }
    e->videoMemory = g_videoMemory;

    uint32_t f = GrCapHardwareDevice;
    if (!api8) {
        f |= GrCapWindowed;
    } else {
        f |= GrCapDirect3d8;
        // A Direct3D 8 adapter must report windowed rendering and not be barred from it by its
        // flags; on the other path it is taken as given.
        if ((caps.caps2 & D3dCapsWindowed) && !(e->compat & DxCompatNoWindowed)) f |= GrCapWindowed;
        if (caps.declTypes & D3dDtCapsUByte4) f |= GrCapUByte4;
    }
    if (caps.devCaps & D3dDevCapsHwRasterization) f |= GrCapHardwareRaster;
    if (caps.devCaps & D3dDevCapsHwTransformAndLight) f |= GrCapHardwareTnl;
    if (caps.caps2 & D3dCaps2FullScreenGamma) f |= GrCapGamma;
    if ((caps.textureFilterCaps & D3dPtfMinFAnisotropic) && !(e->compat & DxCompatNoAnisotropy)) {
        // The levels add up: a maximum of 8 sets both GrCapAniso4 and GrCapAniso8.
        if (caps.maxAnisotropy >= 4) f |= GrCapAniso4;
        if (caps.maxAnisotropy >= 8) f |= GrCapAniso8;
        if (caps.maxAnisotropy >= 16) f |= GrCapAniso16;
    }
    if (caps.textureFilterCaps & D3dPtfMipFLinear) f |= GrCapLinearMip;
    if (caps.cubeTextureFilterCaps & D3dPtfMipFPoint) f |= GrCapCubeMipFilter;
    const uint32_t ps = Version(caps.pixelShaderVersion);
    if (ps >= 0x101) f |= GrCapPs11;
    if (ps >= 0x104) f |= GrCapPs14;
    if (ps >= 0x200) f |= GrCapPs20;
    if (Version(caps.vertexShaderVersion) >= 0x101) f |= GrCapVs11;
    // Counts conditional support too, so the bit does not promise mipmaps or wrapping on such
    // textures.
    if ((caps.textureCaps & D3dPtexCapsNonPow2Conditional) || !(caps.textureCaps & D3dPtexCapsPow2))
        f |= GrCapNonPow2;
    // Vertex shaders run in software here, so the reported version is replaced by 1.1 whatever the
    // hardware said. This comes before the tests below, which can still take the capability away.
    if (e->compat & DxCompatForceVertexShaders) {
        ED_ASSERT(e->compat & DxCompatSoftwareVertices);
        e->vertexShaderVersion = D3dShaderVersion(1, 1, false);
        f |= GrCapVs11 | GrCapHardwareTnl;
    }
    // Vertex shaders are offered only beside pixel shaders. The test precedes the two
    // compatibility switches, so switching off pixel shaders alone leaves vertex shaders in place.
    if ((f & GrCapVs11) && !(f & GrCapPs11)) f &= ~GrCapVs11;
    if (e->compat & DxCompatNoPixelShaders) f &= ~GrCapPs11;
    if (e->compat & DxCompatNoVertexShaders) f &= ~GrCapVs11;
    if (f & GrCapVs11) {
        f |= GrCapVsInUse;
        e->vertexShaderFlag = 128;
        // A report of 1024 becomes 256, and one of 0, possible when vertices are done in software,
        // becomes 96. Without vertex shaders the field keeps its 0.
        e->shaderConstants = std::clamp(caps.maxVertexShaderConst, 96u, 256u);
    }
    if (!(e->compat & DxCompatNoMultisample)) {
        constexpr uint32_t kSamples[4] = {2, 3, 4, 8};
        constexpr uint32_t kBits[4] = {GrCapAa1, GrCapAa2, GrCapAa3, GrCapAa4};
        for (uint32_t i = 0; i < 4; ++i)
            if (MultiSample(d3d, ordinal, kSamples[i], nullptr)) f |= kBits[i];
        uint32_t q = 0;
        // Direct3D 8 knows plain sample counts only.
        if (!api8 && !(f & (GrCapAa1 | GrCapAa2 | GrCapAa3)) && MultiSample(d3d, ordinal, D3dMultiSampleNonMaskable, &q)) {
            f |= GrCapAa1;
            e->qualityLevels = 1;
            // The tables differ at level 2, which gives quality 1 in the first and 0 in the
            // second. In keeping with that, other vendors get no GrCapAa2.
            if (e->pciVendor == kVendor10DE) {
                e->qualityTable = kQualityTable10DE;
                if (q > 0) f |= GrCapAa2;
                if (q > 1) f |= GrCapAa3;
            } else {
                e->qualityTable = kQualityTableOther;
                if (q > 0) f |= GrCapAa3;
            }
        }
    }
    e->caps = f;
    return true;
}

// Skipped adapters leave no gap, so a table index can differ from the layer's ordinal. If ordinal
// 0 is refused, ordinal 1 becomes index 0; calls to the layer must use the entry's adapter field.
void MakeTable(CD3d9* d3d) {
    g_adapters.Truncate(0);
    const uint32_t count = d3d->GetAdapterCount();
    for (uint32_t a = 0; a < count; ++a) {
        DxAdapterInfo entry;
        if (MakeEntry(d3d, a, &entry)) g_adapters.Add(entry);
    }
    g_adapters.SetCapacity(g_adapters.Count(), g_adapters.Count());
}

// A failed load leaves g_d3d null, so the next call tries again. Success means the layer has an
// adapter, though the table may still be empty if none of them qualified.
bool Load() {
    if (g_d3d) return true;
    CD3d9* d3d = g_layer.create(g_layer.context);
    if (!d3d) return false;
    if (d3d->GetAdapterCount() == 0) {
        // A layer without an adapter is no Direct3D.
        d3d->Release();
        return false;
    }
    g_d3d = d3d;
    MakeTable(d3d);
    return true;
}

// The entries describe this object's adapters, so they go with it. Pointers from Dx9Adapter are
// invalid afterwards.
void Free() {
    g_adapters.Truncate(0);
    if (g_d3d) g_d3d->Release();
    g_d3d = nullptr;
}

// Output slots are optional; one without a pointer is skipped.
template <class T>
void Put(const DdiPtr& slot, T value) {
    if (T* p = DdiPtrGet<T>(slot)) *p = value;
}

}  // namespace

// The struct is copied, but the context and driver name it points to must outlive their use. An
// object already loaded stays until it is freed.
void Dx9SetLayer(const Dx9LayerOps* ops) { g_layer = ops ? *ops : kGlLayer; }
const Dx9LayerOps& Dx9Layer() { return g_layer; }
const char* Dx9VideoDriver() { return g_layer.videoDriver; }

bool Dx9Bind() {
    const bool available = Load();
    // Counted even when loading failed, so every Dx9Bind needs its Dx9Unbind whatever it returned.
    ++g_refs;
    return available;
}

void Dx9Unbind() {
    ED_ASSERT(g_refs > 0);
    if (--g_refs == 0) Free();
}

CD3d9* Dx9GetDirect3D() { return Load() ? g_d3d : nullptr; }
uint32_t Dx9AdapterCount() { return g_adapters.Count(); }
const DxAdapterInfo* Dx9Adapter(uint32_t index) { return index < g_adapters.Count() ? &g_adapters[index] : nullptr; }

void Dx9SetOsVersion(uint32_t version) { g_osVersion = version; }
uint32_t Dx9OsVersion() { return g_osVersion; }
void Dx9SetForcedCompat(uint32_t flags) { g_forcedCompat = flags; }

uint32_t Dx9EnumAdapter(const DdiEnumAdapterCmd* cmd) {
    CD3d9* d3d = Dx9GetDirect3D();
    if (!d3d) return DdiUnavailable;
    const DxAdapterInfo* entry = Dx9Adapter(cmd->adapter);
    if (!entry) return DdiNoDevice;
    D3dAdapterIdentifier id{};
    ED_ASSERT(!D3dFailed(d3d->GetAdapterIdentifier(entry->adapter, 0, &id)));
    char16_t* name = DdiPtrGet<char16_t>(cmd->name);
    if (name && cmd->nameCapacity) {
        // The description's bytes as the ANSI code page's first 256 characters.
        uint32_t i = 0;
        // Room is kept for the terminator: a capacity of 4 takes three characters. The cast below
        // stops sign extension, so byte 0xE9 becomes 0x00E9 and not 0xFFE9.
        for (; i + 1 < cmd->nameCapacity && i < sizeof id.description && id.description[i]; ++i)
            name[i] = static_cast<unsigned char>(id.description[i]);
        name[i] = 0;
    }
    Put<uint32_t>(cmd->caps, entry->caps);
    Put<uint32_t>(cmd->memory, entry->videoMemory);
    return DdiOk;
}

uint32_t Dx9EnumDisplayMode(const DdiEnumDisplayModeCmd* cmd) {
    CD3d9* d3d = Dx9GetDirect3D();
    if (!d3d) return DdiUnavailable;
    const DxAdapterInfo* entry = Dx9Adapter(cmd->adapter);
    if (!entry) return DdiNoDevice;
    // Mode numbers count within the X8R8G8B8 list, and the first one past its end tells the caller
    // to stop.
    if (cmd->mode >= d3d->GetAdapterModeCount(entry->adapter, D3dFmtX8R8G8B8)) return DdiNoSuchMode;
    D3dDisplayMode mode{};
    ED_ASSERT(!D3dFailed(d3d->EnumAdapterModes(entry->adapter, D3dFmtX8R8G8B8, cmd->mode, &mode)));
    Put<uint32_t>(cmd->width, mode.width);
    Put<uint32_t>(cmd->height, mode.height);
    Put<uint32_t>(cmd->refreshRate, mode.refreshRate);
    // The 32-bit formats report 24 as well, since only colour bits count; every other format
    // reports 16.
    const bool bits24 = mode.format == D3dFmtR8G8B8 || mode.format == D3dFmtA8R8G8B8 || mode.format == D3dFmtX8R8G8B8;
    Put<uint32_t>(cmd->bitsPerPixel, bits24 ? 24 : 16);
    return DdiOk;
}

void Dx9FormatDescription(const D3dAdapterIdentifier& id, uint32_t compat, uint32_t videoMemory, char* out,
                          uint32_t capacity) {
    // The version packs four 16-bit parts, highest first: 0x0006000E000A1234 prints as
    // 6.14.0010.4660. Memory is rounded to the nearest megabyte, in 64 bits so that adding half a
    // megabyte near 4 GB cannot wrap.
    const uint64_t v = id.driverVersion;
    // One byte longer than the source and zeroed, so the text is terminated even if the
    // description fills its field.
    char description[sizeof id.description + 1] = {};
    memcpy(description, id.description, sizeof id.description);
    snprintf(out, capacity,
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
             "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             id.vendorId, id.deviceId, static_cast<uint32_t>(v >> 48) & 0xFFFF, static_cast<uint32_t>(v >> 32) & 0xFFFF,
             static_cast<uint32_t>(v >> 16) & 0xFFFF, static_cast<uint32_t>(v) & 0xFFFF, description, compat,
             static_cast<uint32_t>((uint64_t{videoMemory} + 0x80000) >> 20));
}

void Dx9DescribeDevice(const DxAdapterInfo& entry) {
    // Without an object nothing is marked as done, so a later call can still write the section.
    if (g_described || !g_d3d) return;
    g_described = true;
    D3dAdapterIdentifier id{};
    ED_ASSERT(!D3dFailed(g_d3d->GetAdapterIdentifier(entry.adapter, 0, &id)));
    char text[1024];
    Dx9FormatDescription(id, entry.compat, entry.videoMemory, text, sizeof text);
    EdWriteSection("DirectX Device Info", text);
}

// The installed layer is kept; everything else returns to its starting state, including the system
// version and forced flags, which must be set again.
void Dx9BindRestart() {
    Free();
    g_refs = 0;
    g_videoMemoryKnown = false;
    g_videoMemory = 0;
    g_described = false;
    g_osVersion = 0;
    g_forcedCompat = 0;
}
