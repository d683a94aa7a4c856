/*
 * Lets a back end call into the engine while it works on a device's commands. GrDeviceCreate puts
 * the address of one constant table into the create command. The functions defined here find the
 * device record by id: some lend its values, title and constants, others write a value, switch the
 * bank or note a restore. The remaining entries point straight at functions of other engine
 * modules, such as textures, geometry, materials and models.
 */
#include "graphics/device/grdevcallbacks.h"

#include "graphics/device/grdev_internal.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/id/gridsets.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/model/grmodel.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmatstages.h"
#include "graphics/material/grmattex.h"
#include "graphics/perf/grperf.h"
#include "graphics/perf/grperfgraph.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexcube.h"
#include "graphics/view/grview.h"

namespace {

// Ignores its argument; it is there so that the table entry is not null.
void DebugHook(uint32_t) {}

// Lends a pointer into the device's own array, so it holds only until that array grows or the
// device goes. The count is in constants of four floats: a count of 2 means 8 floats. An empty
// array gives a null pointer.
void GetConstants(uint32_t deviceId, uint32_t* count, const float** values) {
    GrDevice* device = GrDevFromId(deviceId);
    *count = device->constants.Count();
    *values = device->constants.Count() ? device->constants.Data()->value : nullptr;
}

uint32_t GetValue(uint32_t deviceId, uint32_t index, uint32_t* value) {
    // A device whose bank was never chosen has no values yet, rather than a fatal check.
    const GrDevice* device = GrDevFromId(deviceId);
    // Returns 0 and leaves the output untouched when the value was never stored.
    return GrDevReadValue(device, device->currentBank, index, value);
}

uint32_t GetBank(uint32_t deviceId, uint32_t* bank) {
    const GrDevice* device = GrDevFromId(deviceId);
    // While no bank is selected the output is left untouched, so the caller must test the result
    // first.
    if (device->currentBank >= GrDevBankCount) return 0;
    *bank = device->currentBank;
    return 1;
}

void* GetParentWindow(uint32_t deviceId) {
    // The 32-bit word is widened to pointer size before the cast; 0 gives a null pointer.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(GrDevFromId(deviceId)->reserved));
}

const char* GetTitle(uint32_t deviceId) {
    const GrDevice* device = GrDevFromId(deviceId);
    // The string still belongs to the device, so the pointer must not be freed or kept past the
    // device's end.
    return device->title ? device->title : "Untitled";
}

void SetValue(uint32_t deviceId, uint32_t bank, uint32_t index, uint32_t value, uint32_t markDirty) {
    // With markDirty 0 the back end can correct a value without requesting another settings pass.
    GrDevStoreValue(GrDevFromId(deviceId), bank, index, value, markDirty != 0);
}

uint32_t SelectBank(uint32_t deviceId, uint32_t bank, uint32_t markAllDirty) {
    ED_ASSERT(bank < GrDevBankCount);
    GrDevice* device = GrDevFromId(deviceId);
    const uint32_t previous = device->currentBank;
    GrDevSelectBank(device, bank, markAllDirty != 0);
    // The first selection returns GrDevNoBank (3), which cannot be passed back in to restore the
    // earlier state, because the assert above refuses it.
    return previous;
}

void DeviceRestored(uint32_t deviceId) {
    GrDevice* device = GrDevFromId(deviceId);
    // The flag travels with the next present and is then cleared, while the count only rises, so a
    // caller can detect a restore by comparing counts.
    device->resetSincePresent = 1;
    ++device->resetCount;
}

// Designated initializers must follow the member order of DdiCallbacks, and an entry left out
// becomes null.
const DdiCallbacks kCallbacks = {
    .DdiGetTextureSet = &GrMaterialDdiGetTextures,
    .DdiDebugHook = &DebugHook,
    .DdiGetConstantTable = &GetConstants,
    .DdiGetValue = &GetValue,
    .DdiGetBank = &GetBank,
    .DdiGetParentWindow = &GetParentWindow,
    .DdiGetTitle = &GetTitle,
    .DdiSetValue = &SetValue,
    .DdiSelectBank = &SelectBank,
    .DdiDeviceRestored = &DeviceRestored,
    .DdiDynasetFvf = &DdiDynasetFvf,
    .DdiDynasetIndexCount = &DdiDynasetIndexCount,
    .DdiDynasetVertexCount = &DdiDynasetVertexCount,
    .DdiDynasetFill = &DdiDynasetFill,
    .GrFvfPlaneDistances = &GrFvfPlaneDistances,
    .DdiConvertFvf = &DdiConvertFvf,
    .DdiGetGeosetIndices = &GrGeosetDdiGetIndices,
    .DdiGetGeosetVertices = &GrGeosetDdiGetVertices,
    .DdiMarkResident = &DdiMarkResident,
    .DdiGetModel = &GrModelDdiGetDebugId,
    .GrPerfAddCounter = &GrPerfAddCounter,
    .DdiGetPerfGraphInfo = &GrPerfGraphCbDescribe,
    .DdiSetPerfGraphValue = &GrPerfGraphCbSetSlot,
    .DdiGetMaterialPass = &GrMaterialDdiGetPass,
    .GrMatConstRegister = &GrMatConstRegister,
    .DdiGetMatConst = &DdiGetMatConst,
    .DdiGetMaterialShaderData = &GrMaterialDdiGetChunk,
    .DdiGetMaterialPartA = &GrMaterialProgramDdiGetPixel,
    .DdiGetMaterialPartB = &GrMaterialProgramDdiGetVertex,
    .DdiGetMaterialWord = &GrMaterialDdiIsFileBased,
    .DdiTextureDataDone = &DdiTextureDataDone,
    .DdiTextureBlt = &DdiTextureBlt,
    .DdiTextureBltRect = &DdiTextureBltRect,
    .DdiTextureCubeBlt = &DdiTextureCubeBlt,
    .DdiGetTextureInfo = &DdiGetTextureInfo,
    .DdiGetTextureLevelFormat = &DdiGetTextureLevelFormat,
    .DdiGetTextureKind = &DdiGetTextureKind,
    .DdiTextureExists = &DdiTextureExists,
    .DdiGetViewMatrices = &GrViewGetDeviceMatrices,
    .DdiGetDepthPlanes = &GrModelDdiGetDepthRows,
    .DdiGetPartMatrices = &GrModelDdiGetPartMatrices,
    .DdiGetPartTransforms = &GrModelDdiGetPartMatrices4x4,
    .DdiGetBumpMatrices = &GrModelDdiGetBumpMatrices,
    .DdiGetTextureMatrices = &GrModelDdiGetTexTransforms,
};

}  // namespace

const DdiCallbacks* GrDevCallbacks() { return &kCallbacks; }
