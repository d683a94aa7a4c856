#include "graphics/d3d9/dx9ddi.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9later.h"

namespace {

TArray<Dx9Device*> g_devices(8);
std::thread::id g_owner;
DdiCallbacks g_callbacks{};

constexpr float kMaxRange = 1e19f;
// GrIdType numbers that ReleaseResource routes.
constexpr uint32_t kIdIndexList = 4, kIdVertexList = 5, kIdPerfGraph = 7, kIdMaterial = 8, kIdTexture = 11;

template <class T>
T Read(const uint8_t* p, uint32_t offset) {
    T value;
    memcpy(&value, p + offset, sizeof value);
    return value;
}

void FreeRecord(Dx9Device* dev) {
    Dx9Later().destroyMembers(dev);
    delete dev;
}

void Trim() {
    while (!g_devices.Empty() && !*g_devices.Last()) g_devices.Truncate(g_devices.Count() - 1);
    // An empty table lets the next caller, from any thread, become the owner.
    if (g_devices.Empty()) g_owner = {};
}

uint32_t CreateDevice(uint32_t index, const uint8_t* p) {
    const auto* cmd = reinterpret_cast<const DdiCreateDeviceCmd*>(p);
    const DdiCallbacks* callbacks = DdiPtrGet<const DdiCallbacks>(cmd->callbacks);
    ED_ASSERT(callbacks);
    g_callbacks = *callbacks;
    if (Dx9Device* old = g_devices[index]) {
        // A record still in the slot is torn down, not leaked with its objects.
        Dx9DevDestroy(old);
        FreeRecord(old);
    }
    auto* dev = new Dx9Device;
    dev->index = index;
    g_devices[index] = dev;
    return Dx9DevCreate(dev, cmd->adapter);
}

uint32_t DestroyDevice(uint32_t index) {
    Dx9Device* dev = g_devices[index];
    uint32_t result = DdiOk;
    if (dev) {
        result = Dx9DevDestroy(dev);
        FreeRecord(dev);
    }
    g_devices[index] = nullptr;
    Trim();
    return result;
}

uint32_t ReleaseResource(Dx9Device* dev, const uint8_t* p) {
    const uint32_t type = Read<uint32_t>(p, 8), id = Read<uint32_t>(p, 12);
    switch (type) {
        case kIdIndexList:
        case kIdVertexList: Dx9Later().releaseBuffer(dev, type, id); break;
        case kIdPerfGraph: Dx9Later().releasePerfGraph(dev, id); break;
        case kIdMaterial: Dx9Later().releaseMaterial(dev, id); break;
        case kIdTexture: Dx9Later().releaseTexture(dev, id); break;
        default: ED_ASSERT(false);
    }
    return DdiOk;
}

// The light payload: +8 slot, +12 type, +16 diffuse b, g, r, +28 ambient b, g, r,
// +40 vector, +52 near range (unused here), +56 range.
uint32_t SetLight(Dx9Device* dev, const uint8_t* p) {
    const uint32_t slot = Read<uint32_t>(p, 8);
    ED_ASSERT(slot < Dx9LightSlots);
    Dx9Light& light = dev->lights[slot];
    light.type = Read<uint32_t>(p, 12);
    for (uint32_t i = 0; i < 3; ++i) {
        light.vector[i] = Read<float>(p, 40 + 4 * i);
        light.diffuse[i] = Read<float>(p, 24 - 4 * i);
        light.ambient[i] = Read<float>(p, 36 - 4 * i);
    }
    light.diffuse[3] = light.ambient[3] = 0;
    const float range = Read<float>(p, 56);
    light.attenuation = 32.0f / range;
    light.range = std::min(range, kMaxRange);
    return DdiOk;
}

uint32_t Execute(uint32_t index, const uint8_t* p, uint32_t* consumed) {
    const uint32_t code = Read<uint32_t>(p, 4);
    Dx9Device* dev = g_devices[index];
    switch (code) {
        case DdiCmdCreateDevice: return CreateDevice(index, p);
        case DdiCmdDestroyDevice: return DestroyDevice(index);
        case DdiCmdDrawBatch:
            *consumed = Read<uint32_t>(p, 12);
            if ((dev->lost || dev->driverErrorPending) && dev->sceneOpen) return DdiOk;
            return Dx9Later().drawBatch(dev, p, *consumed);
        case DdiCmdSetTextureSet:
        case DdiCmdDrawDynaset:
        case DdiCmdDrawGeoset: ED_ASSERT_MSG(false, "Encountered draw command outside of draw batch");
        case DdiCmdEnumAdapter: {
            const uint32_t result = Dx9EnumAdapter(reinterpret_cast<const DdiEnumAdapterCmd*>(p));
            Trim();
            return result;
        }
        case DdiCmdEnumDisplayMode: return Dx9EnumDisplayMode(reinterpret_cast<const DdiEnumDisplayModeCmd*>(p));
        case DdiCmdReleaseResource: return ReleaseResource(dev, p);
        case DdiCmdSetLight: return SetLight(dev, p);
        case DdiCmdPerfGraph: return Dx9Later().perfGraph(dev, reinterpret_cast<const DdiPerfGraphCmd*>(p));
        case DdiCmdPrepareMaterial:
            if (!dev->device) return DdiNoDevice;
            if (dev->lost) return DdiDeviceLost;
            return Dx9Later().prepareMaterial(dev, Read<uint32_t>(p, 8));
        case DdiCmdPreloadTextures:
            if (dev->device && !dev->lost)
                Dx9Later().preloadTextures(dev, reinterpret_cast<const DdiPreloadTexturesCmd*>(p));
            return DdiOk;
        case DdiCmdTextureDirtyRect:
            if (!dev->lost)
                Dx9Later().textureDirtyRect(dev, reinterpret_cast<const DdiTextureDirtyRectCmd*>(p));
            else
                Dx9Later().releaseTexture(dev, Read<uint32_t>(p, 8));
            return DdiOk;
        case 19:
        case DdiCmdSetMaterial:
        case 31: return DdiUnknownCode;
        default:
            if (code > DdiCmdTextureDirtyRect) return DdiUnknownCode;
            return Dx9DevCommand(dev, reinterpret_cast<const DdiCmdHeader*>(p));
    }
}

constexpr DdiBackEndOps kOps = {&Dx9DdiProcess};

}  // namespace

DdiCallbacks& Dx9Callbacks() { return g_callbacks; }

void Dx9Install() { DdiInstallBackEnd(DdiApi9, &kOps); }
void Dx9Uninstall() { DdiInstallBackEnd(DdiApi9, nullptr); }

uint32_t Dx9DdiProcess(uint32_t deviceIndex, uint32_t byteCount, const void* block) {
    const std::thread::id self = std::this_thread::get_id();
    if (g_owner == std::thread::id{}) g_owner = self;
    ED_ASSERT(g_owner == self);
    if (deviceIndex + 1 > g_devices.Count()) g_devices.SetCount(deviceIndex + 1, true);
    // The x87 precision step has nothing to do on x86-64: SSE arithmetic is per type.
    uint32_t result = DdiOk;
    const auto* p = static_cast<const uint8_t*>(block);
    uint32_t remaining = byteCount;
    while (remaining) {
        uint32_t consumed = Read<uint32_t>(p, 0);
        result = Execute(deviceIndex, p, &consumed);
        // A command smaller than its header would never advance.
        ED_ASSERT(consumed >= sizeof(DdiCmdHeader));
        if (result == DdiDeviceLost || result == DdiDriverError) result = DdiOk;
        if (consumed >= remaining) break;
        p += consumed;
        remaining -= consumed;
    }
    return result;
}

uint32_t Dx9DdiSlotCount() { return g_devices.Count(); }
Dx9Device* Dx9DdiDevice(uint32_t index) { return index < g_devices.Count() ? g_devices[index] : nullptr; }

void Dx9DdiRestart() {
    for (Dx9Device* dev : g_devices)
        if (dev) FreeRecord(dev);
    g_devices.Truncate(0);
    g_owner = {};
}
