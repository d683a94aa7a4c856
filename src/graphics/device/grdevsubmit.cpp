// The command buffers and their submission to the device's back end.
#include "graphics/cmd/ddibackend.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/device/grdevlater.h"
#include "graphics/id/gridsets.h"

// The command lies inside the buffer's own array, so fill it in before adding another to the same
// buffer. The size goes into the header here.
void* GrDevAllocGrow(GrDevice* device, uint32_t buffer, uint32_t bytes) {
    auto* cmd = reinterpret_cast<DdiCmdHeader*>(device->commandBuffers[buffer].AddSpace(bytes));
    cmd->size = bytes;
    return cmd;
}

void* GrDevAllocCommand(uint32_t deviceId, uint32_t buffer, uint32_t bytes) {
    ED_ASSERT(buffer < GrDevBufferCount);
    return GrDevAlloc(GrDevFromId(deviceId), buffer, bytes);
}

uint32_t GrDevSubmitDevice(GrDevice* device) {
    // The mark set in the loop and reset after it makes a nested submission of the same device
    // fatal.
    ED_ASSERT(device->submittingBuffer == GrDevNotSubmitting);
    GrIdEmitWanted(device->Id());
    // Runs before the loop, so whatever it queues still goes out with this submission.
    GrDevLater().textureFlushDirty();
    bool sent = false, accepted = true;
    for (uint32_t b = 0; b < GrDevBufferCount; ++b) {
        device->submittingBuffer = b;
        TArray<uint8_t>& buffer = device->commandBuffers[b];
        if (buffer.Empty()) continue;
        const uint32_t result = DdiProcess(device->api, device->Id(), buffer.Count(), buffer.Data());
        // Emptied whatever the result: a command is never sent twice.
        buffer.Truncate(0);
        sent = true;
        accepted = result == DdiOk;
    }
    device->submittingBuffer = GrDevNotSubmitting;
    GrIdClearWanted(device->Id());
    // With every buffer empty nothing is sent, and that counts as success.
    return !sent || accepted;
}

uint32_t GrDevSubmit(HGrDevice device) { return GrDevSubmitDevice(GrDevFind(device)); }

// Bypasses the command buffers. The length is read from the header, so the caller must have filled
// in the size.
uint32_t GrDevSendDirect(uint32_t api, uint32_t deviceIndex, const void* command) {
    return DdiProcess(api, deviceIndex, static_cast<const DdiCmdHeader*>(command)->size, command);
}
