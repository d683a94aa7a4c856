// The choice of back end and the enumeration of adapters and display modes, which
// need no device.
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev_internal.h"

namespace {

constexpr uint32_t kCapReferenceDevice = 0x40000;
constexpr uint32_t kCapVertexShaders = 0x800000;
// Tried in this order, and the first back end that passes wins.
constexpr uint32_t kProbeOrder[] = {DdiApi9, DdiApi8};

// 0 until GrDevGetApi has probed; afterwards the answer is kept for the process.
uint32_t g_api = 0;

uint32_t SendEnumAdapter(uint32_t api, uint32_t adapter, uint32_t nameChars, char16_t* name, uint32_t* caps,
                         uint32_t* second) {
    // The command and the addresses in it are used during the direct send only, so locals such as
    // the probe's caps can serve as outputs.
    DdiEnumAdapterCmd cmd{};
    cmd.header = {sizeof cmd, DdiCmdEnumAdapter};
    cmd.adapter = adapter;
    cmd.nameCapacity = nameChars;
    DdiPtrSet(&cmd.name, name);
    DdiPtrSet(&cmd.caps, caps);
    DdiPtrSet(&cmd.memory, second);
    return GrDevSendDirect(api, 0, &cmd);
}

}  // namespace

uint32_t GrDevGetApi() {
    if (g_api) return g_api;
    // The fallback when no candidate passes, which also keeps the result from ever being 0.
    g_api = DdiApi8;
    for (uint32_t candidate : kProbeOrder) {
        uint32_t caps = 0;
        const uint32_t result = SendEnumAdapter(candidate, 0, 0, nullptr, &caps, nullptr);
        // A failed query or the bit 0x40000 rules a candidate out, and DdiApi9 also needs
        // 0x800000. Caps of 0x800000 select DdiApi9; caps of 0 or 0x840000 move on to DdiApi8.
        if (result != DdiOk || (caps & kCapReferenceDevice)) continue;
        if (candidate == DdiApi9 && !(caps & kCapVertexShaders)) continue;
        g_api = candidate;
        break;
    }
    return g_api;
}

void GrDevForgetApi() { g_api = 0; }

uint32_t GrDevEnumAdapter(uint32_t api, uint32_t adapter, uint32_t nameChars, char16_t* name, uint32_t* caps,
                          uint32_t* second) {
    if (!api) api = GrDevGetApi();
    // Cleared before the query, so a failure that writes nothing leaves an empty name and zeros
    // instead of old data.
    if (name && nameChars) name[0] = 0;
    if (caps) *caps = 0;
    if (second) *second = 0;
    // A null name is sent with capacity 0, so the pointer and the count agree.
    return SendEnumAdapter(api, adapter, name ? nameChars : 0, name, caps, second) == DdiOk;
}

uint32_t GrDevEnumDisplayMode(uint32_t api, uint32_t adapter, uint32_t mode, uint32_t* width, uint32_t* height,
                              uint32_t* bitsPerPixel, uint32_t* refreshRate) {
    ED_ASSERT(width && height && bitsPerPixel && refreshRate);
    if (!api) api = GrDevGetApi();
    *width = *height = *bitsPerPixel = *refreshRate = 0;
    DdiEnumDisplayModeCmd cmd{};
    cmd.header = {sizeof cmd, DdiCmdEnumDisplayMode};
    cmd.adapter = adapter;
    cmd.mode = mode;
    DdiPtrSet(&cmd.width, width);
    DdiPtrSet(&cmd.height, height);
    DdiPtrSet(&cmd.bitsPerPixel, bitsPerPixel);
    DdiPtrSet(&cmd.refreshRate, refreshRate);
    return GrDevSendDirect(api, 0, &cmd) == DdiOk;
}
