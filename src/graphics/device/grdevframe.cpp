// The frame cycle: scenes inside frames, the present and the per-frame upkeep.
#include "base/time/time.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/device/grdevlater.h"
#include "graphics/perf/grperf.h"
#include "graphics/perf/grperfgraph.h"

namespace {

// Process-wide, in seconds.
float g_average = 0.03f;
// Time received minus time handed out since the last long frame.
float g_residual = 0;

}  // namespace

float GrDevSmoothFrameTime(float seconds) {
    if (seconds >= 0.25f) {
        // Long frames pass unsmoothed and flush what was carried.
        const float out = seconds + g_residual;
        // The running average is left alone, so one long stall does not stretch the frames after
        // it.
        g_residual = 0;
        return out;
    }
    // From the start state, a frame of 0.046 moves the average from 0.03 to 0.032, returns 0.032
    // and carries 0.014. A second one moves the average to 0.03375 and adds an eighth of the
    // carry, returning 0.0355.
    g_average += (seconds - g_average) * 0.125f;
    const float out = g_residual * 0.125f + g_average;
    g_residual += seconds - out;
    return out;
}

void GrDevFrameRestart() {
    g_average = 0.03f;
    g_residual = 0;
}

void GrDevBeginScene(GrDevice* device) {
    device->frameOpen = 1;
    // Settings changed while a scene is open wait for the next scene, since this return skips the
    // pass.
    if (device->sceneOpen) return;
    if (device->dirtyFlags) GrDevApplySettings(device);
    device->sceneOpen = 1;
}

uint32_t GrDevEndScene(GrDevice* device) {
    ED_ASSERT(device->sceneOpen);
    // Models are unqueued only after the submission, because the back end can call back for model
    // data during it.
    const uint32_t result = GrDevSubmitDevice(device);
    GrDevLater().modelUnqueueAll(device->Id());
    GrDevLater().lightEndScene();
    device->sceneOpen = 0;
    return result;
}

void GrDevClear(HGrDevice handle, uint32_t flags, const uint32_t* colour) {
    GrDevice* device = GrDevFind(handle);
    GrDevBeginScene(device);
    uint32_t argb = colour ? *colour : 0;
    // The hook may change both words, so it runs before the command is written.
    if (device->debugObject) GrDevLater().debugClearHook(device->debugObject, &flags, &argb);
    auto* cmd = GrDevWrite<DdiClearCmd>(device, DdiCmdClear);
    cmd->flags = flags;
    cmd->colour = argb;
}

uint32_t GrDevFlush(HGrDevice handle) {
    GrDevice* device = GrDevFind(handle);
    GrDevBeginScene(device);
    return GrDevEndScene(device);
}

void GrDevPresent(HGrDevice handle) {
    GrDevice* device = GrDevFind(handle);
    GrDevBeginScene(device);
    ED_ASSERT(device->frameOpen);
    if (device->frameTimeGraph) {
        const uint64_t now = TimeGetFileTime();
        // The clock counts units of 100 nanoseconds: 166,667 of them are about 16.67 ms.
        const double ms = static_cast<double>(now - device->lastPresentTime) * 0.0001;
        const float smoothed = GrDevSmoothFrameTime(static_cast<float>(ms * 0.001)) * 1000;
        device->lastPresentTime = now;
        const float sample[2] = {static_cast<float>(ms), smoothed};
        // Samples go to the default device; without one the present still goes on.
        if (GrDevDefaultId() != 0xFFFFFFFF) GrPerfGraphAddSample(device->frameTimeGraph, sample);
    }
    GrDevWrite<DdiPresentCmd>(device, DdiCmdPresent)->skip = device->resetSincePresent;
    // Cleared before the submission below, so a restore reported during it sets the flag again for
    // the next present.
    device->resetSincePresent = 0;
    if (device->sceneOpen) GrDevEndScene(device);
    // Closed before the upkeep, so a settings query from here on applies pending changes again.
    device->frameOpen = 0;

    const GrDevLaterOps& later = GrDevLater();
    later.fontFrameUpkeep();
    later.lightFrameRoll();
    GrPerfFrameTick();
    later.textureResetBudget();
    later.materialPollFiles();
    later.textureUpkeep();
    later.texCubeUpkeep();
    later.fntColorExpire(0);
}
