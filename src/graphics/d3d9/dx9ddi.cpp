/*
 * Carries out command blocks by sorting each command to the module that owns it. Dx9DdiProcess
 * gives the block to DxDdiRun with Dx9Execute as the handler, and Dx9Execute switches on the code
 * at byte 4. Lights are stored in the device record right here; draws, materials and textures go
 * through Dx9Later, and the remaining known codes go to Dx9DevCommand. The device records live in
 * the one table g_dx9Table, which makes and frees them through the two functions passed to it.
 */
#include "graphics/d3d9/dx9ddi.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dxddicore.h"

namespace {

DdiCallbacks g_callbacks{};

constexpr float kMaxRange = 1e19f;

template <class T>
T Read(const uint8_t* p, uint32_t offset) {
    return DxDdiRead<T>(p, offset);
}

Dx9Device* Dx9MakeRecord() { return new Dx9Device; }
void Dx9FreeRecord(Dx9Device* dev) {
    // destroyMembers works on the record's contents, so it has to run before the delete.
    Dx9Later(dev).destroyMembers(dev);
    delete dev;
}

DxDdiTable g_dx9Table(&Dx9MakeRecord, &Dx9FreeRecord);

// The light payload: +8 slot, +12 type, +16 diffuse b, g, r, +28 ambient b, g, r,
// +40 vector, +52 near range (unused here), +56 range.
uint32_t SetLight(Dx9Device* dev, const uint8_t* p) {
    const uint32_t slot = Read<uint32_t>(p, 8);
    ED_ASSERT(slot < Dx9LightSlots);
    Dx9Light& light = dev->lights[slot];
    light.type = Read<uint32_t>(p, 12);
    for (uint32_t i = 0; i < 3; ++i) {
        light.vector[i] = Read<float>(p, 40 + 4 * i);
        // The payload holds blue first and the record red first, so the offsets count down: i = 0
        // reads red at 24, i = 2 reads blue at 16.
        light.diffuse[i] = Read<float>(p, 24 - 4 * i);
        light.ambient[i] = Read<float>(p, 36 - 4 * i);
    }
    light.diffuse[3] = light.ambient[3] = 0;
    const float range = Read<float>(p, 56);
    // Taken from the range before the cap below: a range of 64 gives 0.5.
    light.attenuation = 32.0f / range;
    light.range = std::min(range, kMaxRange);
    return DdiOk;
}

uint32_t Dx9Execute(DxDdiTable* table, uint32_t index, const uint8_t* p, uint32_t, uint32_t* consumed) {
    const uint32_t code = Read<uint32_t>(p, 4);
    Dx9Device* dev = table->devices[index];
    switch (code) {
        case DdiCmdDrawBatch:
            *consumed = Read<uint32_t>(p, 12);
            // The batch is dropped but still reported as done; consumed is already set, so the
            // caller knows the batch's length either way.
            if ((dev->lost || dev->driverErrorPending) && dev->sceneOpen) return DdiOk;
            return Dx9Later(dev).drawBatch(dev, p, *consumed);
        case DdiCmdSetTextureSet:
        case DdiCmdDrawDynaset:
        case DdiCmdDrawGeoset: ED_ASSERT_MSG(false, "Encountered draw command outside of draw batch");
        case DdiCmdReleaseResource: return DxDdiRelease(dev, p, nullptr);
        case DdiCmdSetLight: return SetLight(dev, p);
        case DdiCmdPerfGraph: return Dx9Later(dev).perfGraph(dev, reinterpret_cast<const DdiPerfGraphCmd*>(p));
        case DdiCmdPrepareMaterial:
            if (!dev->device) return DdiNoDevice;
            if (dev->lost) return DdiDeviceLost;
            return Dx9Later(dev).prepareMaterial(dev, Read<uint32_t>(p, 8));
        case DdiCmdPreloadTextures:
            if (dev->device && !dev->lost)
                Dx9Later(dev).preloadTextures(dev, reinterpret_cast<const DdiPreloadTexturesCmd*>(p));
            return DdiOk;
        case DdiCmdTextureDirtyRect:
            // A lost device takes no update, so the texture is released instead.
            if (!dev->lost)
                Dx9Later(dev).textureDirtyRect(dev, reinterpret_cast<const DdiTextureDirtyRectCmd*>(p));
            else
                Dx9Later(dev).releaseTexture(dev, Read<uint32_t>(p, 8));
            return DdiOk;
        case 19:
        case DdiCmdSetMaterial:
        case 31: return DdiUnknownCode;
        default:
            if (code > DdiCmdTextureDirtyRect) return DdiUnknownCode;
            return Dx9DevCommand(dev, reinterpret_cast<const DdiCmdHeader*>(p));
    }
}

constexpr DdiBackEndOps kDx9Ops = {&Dx9DdiProcess};

}  // namespace

DdiCallbacks& Dx9Callbacks() { return g_callbacks; }

void Dx9Install() { DdiInstallBackEnd(DdiApi9, &kDx9Ops); }
void Dx9Uninstall() { DdiInstallBackEnd(DdiApi9, nullptr); }

uint32_t Dx9DdiProcess(uint32_t deviceIndex, uint32_t byteCount, const void* block) {
    return DxDdiRun(&g_dx9Table, deviceIndex, byteCount, block, &Dx9Execute);
}

uint32_t Dx9DdiSlotCount() { return g_dx9Table.devices.Count(); }
Dx9Device* Dx9DdiDevice(uint32_t index) { return DxDdiDevice(&g_dx9Table, index); }

void Dx9DdiRestart() { DxDdiRestart(&g_dx9Table); }
