/*
 * Creates and destroys device records and keeps their banked values in step with the back end. A
 * stored value sets its valid bit and, when its bank is current, the dirty bits from a table;
 * GrDevApplySettings later sends those bits in one command and clears them on success. Value
 * queries run the same pass first, but only while no frame is open. The first successful creation
 * fills the default slot that GrDevFind falls back on for a null handle.
 */
#include "graphics/device/grdev.h"

#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/time/prop.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcallbacks.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/device/grdevlater.h"
#include "graphics/id/gridsets.h"
#include "graphics/perf/grperfgraph.h"

GrDevice* g_grDevDefault = nullptr;

namespace {

// Raised in the constructor, so a device the back end refuses is counted until its record is
// released.
uint32_t g_liveDevices = 0;

// Indexed by value number. Values may share a bit, as width and height do (10 and 11, both
// 0x2000), and index 16 marks two at once (0x2400 = 0x2000 + 0x400). A zero entry means that
// storing the value never requests a settings pass.
constexpr uint32_t kDirtyFlags[GrDevValueCount] = {
    0x1, 0x4, 0x8, 0x10, 0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x2400, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The series order must match the sample array GrDevPresent builds: raw milliseconds first,
// smoothed second.
GrPerfGraph* MakeFrameTimeGraph() {
    const char16_t* series[] = {u"Time", u"Smooth time"};
    const uint32_t colours[] = {0xFF4040FF, 0xFFFFFF00};
    const float range[2] = {0, 100};
    return GrPerfGraphCreateInternal(u"Frame Time (ms)", 2, series, colours, range, 0, nullptr);
}

void ReleaseRef(RefObject** object) {
    if (*object) (*object)->Release();
    *object = nullptr;
}

void CheckBank(uint32_t bank) { ED_ASSERT(bank < GrDevBankCount); }
void CheckIndex(uint32_t index) { ED_ASSERT(index < GrDevValueCount); }

// Value queries see the settings as the back end has them when no frame is open.
void ApplyOutsideFrame(GrDevice* device) {
    // Inside a frame the pending flags stay set and the query answers from the stored values as
    // they are.
    if (!device->frameOpen) GrDevApplySettings(device);
}

}  // namespace

GrDevice::GrDevice() : GrIdObject(GrIdTypeDevice) {
    ++g_liveDevices;
    frameTimeGraph = MakeFrameTimeGraph();
    fogStack.AddSpace(1)[0] = GrFogState{};
    // No marking is needed here, because a new record starts with every dirty bit set.
    for (uint32_t bank = 0; bank < GrDevBankCount; ++bank) GrDevStoreValue(this, bank, GrDevValueTextureLevel, 3, false);
}

GrDevice::~GrDevice() {
    const GrDevLaterOps& later = GrDevLater();
    later.modelUnqueueAll(Id());
    later.fontFrameUpkeep();
    // The destroy command is submitted before the members below are freed, because the back end's
    // callbacks can still read this record, its title included.
    GrDevWrite<DdiCmdHeader>(this, DdiCmdDestroyDevice);
    GrDevSubmitDevice(this);
    GrIdDeviceDestroyed(Id());
    ReleaseRef(&debugObject);
    ReleaseRef(&cursorTexture);
    ReleaseRef(&renderTarget);
    MemFree(title);
    title = nullptr;
    if (frameTimeGraph) frameTimeGraph->Release();
    frameTimeGraph = nullptr;
    // The default pointer holds no reference, so it would dangle if it were not cleared here. Null
    // handles then assert until another device is created and takes the slot.
    if (g_grDevDefault == this) g_grDevDefault = nullptr;
    if (--g_liveDevices == 0) {
        later.viewShutdown();
        later.fntColorExpire(1);
    }
}

GrDevice* GrDevFromId(uint32_t deviceId) {
    // Every queued model asks for its device's detail level: mostly the default device.
    if (g_grDevDefault && g_grDevDefault->Id() == deviceId) return g_grDevDefault;
    return GrIdFromIdAs<GrDevice>(GrIdTypeDevice, deviceId);
}

HGrDevice GrDeviceCreate(uint32_t api, uint32_t creationWord, HGrDevice templateDevice) {
    GrDevice* model = templateDevice ? GrIdFromHandleAs<GrDevice>(GrIdTypeDevice, templateDevice) : nullptr;
    auto* device = new GrDevice;
    device->AddRef();
    device->api = api ? api : GrDevGetApi();
    if (model) {
        // The template's values arrive without marking; the new record's dirty bits are all set
        // already, so the first settings pass covers them. The title is duplicated because each
        // destructor frees its own.
        memcpy(device->values, model->values, sizeof device->values);
        memcpy(device->validBits, model->validBits, sizeof device->validBits);
        device->currentBank = model->currentBank;
        ED_ASSERT(device->title == nullptr);
        if (model->title) device->title = StrDupA(model->title);
    }
    auto* cmd = GrDevWrite<DdiCreateDeviceCmd>(device, DdiCmdCreateDevice);
    cmd->adapter = creationWord;
    DdiPtrSet(&cmd->callbacks, GrDevCallbacks());
    // Submitted at once, so a refusal is known before the default slot is filled or a handle
    // exists.
    if (!GrDevSubmitDevice(device)) {
        device->Release();
        return nullptr;
    }
    if (!g_grDevDefault) g_grDevDefault = device;
    PROP_ASSERT_INTERACTIVE();
    HGrDevice handle = HandleCreate(device, "HGrDevice", HandleKey("grdv"), nullptr, nullptr);
    // Drops the creation reference taken by AddRef above; from here on the handle keeps the device
    // alive.
    device->Release();
    return handle;
}

uint32_t GrDevExists() { return g_grDevDefault != nullptr; }
uint32_t GrDevCount() { return g_liveDevices; }
// Null resolves to the current default, so it changes nothing, and it asserts when there is no
// default.
void GrDevSetDefault(HGrDevice device) { g_grDevDefault = GrDevFind(device); }
uint32_t GrDevDefaultId() { return g_grDevDefault ? g_grDevDefault->Id() : 0xFFFFFFFF; }

uint32_t GrDevValueDirtyFlag(uint32_t index) {
    CheckIndex(index);
    return kDirtyFlags[index];
}

void GrDevStoreValue(GrDevice* device, uint32_t bank, uint32_t index, uint32_t value, bool mark) {
    CheckBank(bank);
    CheckIndex(index);
    device->values[bank][index] = value;
    // The valid bit tells a stored 0 from a value that was never set.
    device->validBits[bank] |= 1u << index;
    // Storing a width (index 10) in the current bank marks 0x2000. The same store in another bank
    // marks nothing; selecting that bank with marking on later sets every bit instead.
    if (mark && bank == device->currentBank) device->dirtyFlags |= kDirtyFlags[index];
}

void GrDevSelectBank(GrDevice* device, uint32_t bank, bool mark) {
    // Reselecting the current bank must not mark anything, or it would cause a full settings pass
    // for no change.
    if (bank == device->currentBank) return;
    device->currentBank = bank;
    if (mark) device->dirtyFlags = GrDevAllDirty;
}

uint32_t GrDevApplySettings(GrDevice* device) {
    // Nothing pending counts as success, so GrDevValidate returns 1 without sending anything.
    if (!device->dirtyFlags) return 1;
    GrDevWrite<DdiApplySettingsCmd>(device, DdiCmdApplySettings)->dirtyFlags = device->dirtyFlags;
    const uint32_t ok = GrDevSubmitDevice(device);
    // A failed pass keeps the flags, so the next validation tries again.
    if (ok) device->dirtyFlags = 0;
    return ok;
}

void GrDevSetModeValue(HGrDevice device, uint32_t bank, uint32_t index, uint32_t value) {
    CheckBank(bank);
    CheckIndex(index);
    // Only this setter refuses 22 and 23; the back end's SetValue callback goes straight to
    // GrDevStoreValue and can write them.
    ED_ASSERT(index != 22 && index != 23);
    GrDevStoreValue(GrDevFind(device), bank, index, value, true);
}

uint32_t GrDevGetModeValue(HGrDevice device, uint32_t bank, uint32_t index) {
    CheckBank(bank);
    CheckIndex(index);
    GrDevice* dev = GrDevFind(device);
    // The pass runs before the read because the back end can replace values by callback during it.
    ApplyOutsideFrame(dev);
    uint32_t value = 0;
    GrDevReadValue(dev, bank, index, &value);
    return value;
}

void GrDevSetMode(HGrDevice device, uint32_t bank) {
    CheckBank(bank);
    GrDevSelectBank(GrDevFind(device), bank, true);
}

uint32_t GrDevGetMode(HGrDevice device) {
    GrDevice* dev = GrDevFind(device);
    ApplyOutsideFrame(dev);
    return dev->currentBank;
}

uint32_t GrDevGetCap(HGrDevice device, uint32_t index) {
    CheckIndex(index);
    GrDevice* dev = GrDevFind(device);
    ApplyOutsideFrame(dev);
    uint32_t value = 0;
    GrDevReadValue(dev, dev->currentBank, index, &value);
    return value;
}

uint32_t GrDevGetDetailLevel(uint32_t deviceId) { return GrDevDetailLevel(GrDevFromId(deviceId)); }

uint32_t GrDevValidate(HGrDevice device) {
    GrDevice* dev = GrDevFind(device);
    ED_ASSERT(!dev->sceneOpen);
    return GrDevApplySettings(dev);
}

uint32_t GrDevGetResetCount(HGrDevice device) { return GrDevFind(device)->resetCount; }

void GrDevRestore(HGrDevice device) {
    GrDevice* dev = GrDevFind(device);
    // The reset command bypasses the buffers, so what is queued has to go out first to keep the
    // order of commands.
    GrDevSubmitDevice(dev);
    const DdiCmdHeader cmd = {sizeof(DdiCmdHeader), DdiCmdResetDevice};
    GrDevSendDirect(dev->api, dev->Id(), &cmd);
    // The back end's DeviceRestored callback raises the same count.
    ++dev->resetCount;
}

void GrDevClearCapFlags(HGrDevice device, uint32_t flags) {
    GrDevice* dev = GrDevFind(device);
    GrDevWrite<DdiClearCapFlagsCmd>(dev, DdiCmdClearCapFlags)->flags = flags;
    GrDevSubmitDevice(dev);
}

uint32_t GrDevGetDebugMode(HGrDevice device) { return GrDevFind(device)->debugMode; }
uint32_t GrDevGetDeviceApi(HGrDevice device) { return GrDevFind(device)->api; }
