#include "graphics/d3d8/dxddi.h"

#include "base/core/edassert.h"
#include "graphics/cmd/ddibackend.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dxddicore.h"
#include "oslayer/d3dgl/d3dgl.h"

namespace {

CD3d9* CreateGl8(void* context) {
    D3dGlSettings settings;
    settings.videoDriver = static_cast<const char*>(context);
    return D3dGlCreate8(&settings);
}

Dx9Device* MakeRecord() {
    // The binding is shared by the back ends; this one needs the Direct3D 8 shape.
    if (!Dx9Layer().api8) {
        const Dx9LayerOps gl8 = {&CreateGl8, nullptr, Dx9Layer().videoDriver, true};
        Dx9SetLayer(&gl8);
    }
    auto* dev = new DxDevice;
    dev->variant = &DxDevVariant8();
    return dev;
}
void FreeRecord(Dx9Device* dev) {
    Dx9Later(dev).destroyMembers(dev);
    delete DxDev(dev);
}

DxDdiTable g_table(&MakeRecord, &FreeRecord);

void ReleaseProgram(Dx9Device* dev, uint32_t type, uint32_t id) { DxShadReleaseProgram(DxDev(dev), type, id); }

uint32_t Execute(DxDdiTable* table, uint32_t index, const uint8_t* p, uint32_t remaining, uint32_t* consumed) {
    const uint32_t code = DxDdiRead<uint32_t>(p, 4);
    Dx9Device* dev = table->devices[index];
    switch (code) {
        case DdiCmdDrawBatch:
            *consumed = DxDdiRead<uint32_t>(p, 12);
            ED_ASSERT_MSG(*consumed <= remaining, "draw batch past the end of the block");
            if (dev->driverErrorPending || (dev->lost && dev->sceneOpen)) return DdiOk;
            return Dx9Later(dev).drawBatch(dev, p, *consumed);
        case DdiCmdSetTextureSet:
        case DdiCmdDrawDynaset:
        case DdiCmdDrawGeoset: ED_ASSERT_MSG(false, "Encountered draw command outside of draw batch");
        case DdiCmdReleaseResource: return DxDdiRelease(dev, p, &ReleaseProgram);
        case DdiCmdSetLight: return DxDevSetLight(DxDev(dev), p);
        case DdiCmdPerfGraph: return Dx9Later(dev).perfGraph(dev, reinterpret_cast<const DdiPerfGraphCmd*>(p));
        // Passed on without the device checks: their handlers check what they need.
        case DdiCmdPrepareMaterial: return Dx9Later(dev).prepareMaterial(dev, DxDdiRead<uint32_t>(p, 8));
        case DdiCmdPreloadTextures:
            Dx9Later(dev).preloadTextures(dev, reinterpret_cast<const DdiPreloadTexturesCmd*>(p));
            return DdiOk;
        case DdiCmdTextureDirtyRect:
            if (!dev->lost) Dx9Later(dev).textureDirtyRect(dev, reinterpret_cast<const DdiTextureDirtyRectCmd*>(p));
            return DdiOk;
        case DdiCmdSetFog: return DxDevSetFog(DxDev(dev), reinterpret_cast<const DdiSetFogCmd*>(p));
        case DdiCmdSetHaze: return DxDevSetHaze(DxDev(dev), reinterpret_cast<const DdiSetHazeCmd*>(p));
        case DdiCmdResetDevice: return DxDevResetDevice(DxDev(dev));
        case 19:
        case DdiCmdSetMaterial:
        case 31: ED_ASSERT_MSG(false, "unknown command code");
        default:
            ED_ASSERT_MSG(code <= DdiCmdTextureDirtyRect, "unknown command code");
            return Dx9DevCommand(dev, reinterpret_cast<const DdiCmdHeader*>(p));
    }
}

constexpr DdiBackEndOps kOps = {&DxDdiProcess};

}  // namespace

void DxInstall() { DdiInstallBackEnd(DdiApi8, &kOps); }
void DxUninstall() { DdiInstallBackEnd(DdiApi8, nullptr); }

uint32_t DxDdiProcess(uint32_t deviceIndex, uint32_t byteCount, const void* block) {
    return DxDdiRun(&g_table, deviceIndex, byteCount, block, &Execute);
}

uint32_t DxDdiSlotCount() { return g_table.devices.Count(); }
DxDevice* DxDdiDevice(uint32_t index) { return static_cast<DxDevice*>(DxDdiDevice(&g_table, index)); }
void DxDdiRestart() { DxDdiRestart(&g_table); }
