// The device record and the operations the device's own files share (and the
// device-state and drawing modules of this folder use).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/device/grdev.h"
#include "graphics/id/grid.h"

class GrPerfGraph;

struct GrFogState {
    uint32_t colour;
    float fogStart;
    float fogEnd;
    float hazeLow;
    float hazeHigh;
};

struct GrConstant {
    float value[4];
};

constexpr uint32_t GrDevBufferCount = 3;
constexpr uint32_t GrDevNotSubmitting = 3;
constexpr uint32_t GrDevAllDirty = 0xFFFFFFFF;

class GrDevice : public GrIdObject {
public:
    GrDevice();
    ~GrDevice() override;

    RefObject* debugObject = nullptr;
    uint32_t debugMode = 0;
    uint32_t resetSincePresent = 0;
    TArray<GrFogState> fogStack{12};
    uint32_t frameOpen = 0;
    uint32_t sceneOpen = 0;
    uint32_t api = 0;
    TArray<GrConstant> constants{16};
    uint32_t values[GrDevBankCount][GrDevValueCount] = {};
    uint32_t validBits[GrDevBankCount] = {};
    uint32_t currentBank = GrDevNoBank;
    uint32_t reserved = 0;
    TArray<uint8_t> commandBuffers[GrDevBufferCount] = {TArray<uint8_t>(65536), TArray<uint8_t>(65536),
                                                        TArray<uint8_t>(65536)};
    uint32_t submittingBuffer = GrDevNotSubmitting;
    RefObject* cursorTexture = nullptr;
    RefObject* renderTarget = nullptr;
    uint32_t resetCount = 0;
    char* title = nullptr;
    uint32_t dirtyFlags = GrDevAllDirty;
    uint64_t lastPresentTime = 0;
    GrPerfGraph* frameTimeGraph = nullptr;
};

extern GrDevice* g_grDevDefault;
// The device behind a handle, null meaning the default device; a missing one is fatal.
// Inline: every drawing call asks.
inline GrDevice* GrDevFind(HGrDevice device) {
    if (!device) {
        ED_ASSERT(g_grDevDefault != nullptr);
        return g_grDevDefault;
    }
    return GrIdFromHandleFast<GrDevice>(GrIdTypeDevice, device);
}
GrDevice* GrDevFromId(uint32_t deviceId);

// GrDevAlloc's way when the buffer must grow first.
[[gnu::cold]] void* GrDevAllocGrow(GrDevice* device, uint32_t buffer, uint32_t bytes);
// A command in one of the device's buffers (the submission rule applied). Inline: a
// steady frame writes thousands of commands, nearly all into room the buffer has.
inline void* GrDevAlloc(GrDevice* device, uint32_t buffer, uint32_t bytes) {
    ED_ASSERT(buffer < GrDevBufferCount);
    ED_ASSERT(bytes >= sizeof(DdiCmdHeader) && bytes % 4 == 0);
    // The buffer being sent is closed: its newcomers wait in the next one.
    if (buffer == device->submittingBuffer) buffer = (buffer + 1) % GrDevBufferCount;
    TArray<uint8_t>& commands = device->commandBuffers[buffer];
    // Written as the array's own growth test, which then folds away.
    if (commands.Count() + bytes > commands.Capacity()) [[unlikely]]
        return GrDevAllocGrow(device, buffer, bytes);
    auto* cmd = reinterpret_cast<DdiCmdHeader*>(commands.AddSpace(bytes));
    cmd->size = bytes;
    return cmd;
}
// A command of the device's own writers: buffer 2, or 0 while 2 is being sent.
template <class T>
T* GrDevWrite(GrDevice* device, uint32_t code) {
    auto* cmd = static_cast<DdiCmdHeader*>(GrDevAlloc(device, 2, sizeof(T)));
    cmd->code = code;
    return reinterpret_cast<T*>(cmd);
}
uint32_t GrDevSubmitDevice(GrDevice* device);
// One command built on the stack, straight to the API's back end.
uint32_t GrDevSendDirect(uint32_t api, uint32_t deviceIndex, const void* command);

// The bank's value when it was ever stored (a bank above 2 holds none).
inline bool GrDevReadValue(const GrDevice* device, uint32_t bank, uint32_t index, uint32_t* value) {
    ED_ASSERT(index < GrDevValueCount);
    if (bank >= GrDevBankCount || !((device->validBits[bank] >> index) & 1)) return false;
    *value = device->values[bank][index];
    return true;
}
// GrDevGetDetailLevel of a device in hand.
inline uint32_t GrDevDetailLevel(const GrDevice* device) {
    uint32_t level = 3;
    GrDevReadValue(device, device->currentBank, GrDevValueTextureLevel, &level);
    return level;
}
void GrDevStoreValue(GrDevice* device, uint32_t bank, uint32_t index, uint32_t value, bool mark);
void GrDevSelectBank(GrDevice* device, uint32_t bank, bool mark);
uint32_t GrDevApplySettings(GrDevice* device);
// The dirty flag a value marks (0: none).
uint32_t GrDevValueDirtyFlag(uint32_t index);

void GrDevBeginScene(GrDevice* device);
uint32_t GrDevEndScene(GrDevice* device);
// Seconds in, seconds out: long frames pass, short ones are smoothed.
float GrDevSmoothFrameTime(float seconds);

// For tests only: the back-end choice and the frame-time smoothing as at start.
void GrDevForgetApi();
void GrDevFrameRestart();
