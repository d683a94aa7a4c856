// The graphics engine's device on the headless GL back end for the benchmarks that draw
// through the engine.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "base/time/handle.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev.h"

// A side x side windowed device on SDL's offscreen driver (llvmpipe held to two
// threads); null, with the benchmark skipped, without one.
inline HGrDevice BenchEngineDevice(benchmark::State& state, uint32_t side) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    Dx9Install();
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    if (!device) {
        state.SkipWithError("no device on the back end");
        return nullptr;
    }
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, side);
    GrDevSetModeValue(device, 2, 11, side);
    if (!GrDevValidate(device)) {
        HandleClose(device);
        state.SkipWithError("no GL adapter");
        return nullptr;
    }
    return device;
}
