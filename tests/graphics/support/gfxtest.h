// The fixture of the graphics engine's tests: a recording back end behind both
// APIs, the back-end choice, frame-time smoothing and performance counters as at
// start, and a check that a test leaves no device behind.
#pragma once
#include <gtest/gtest.h>

#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/support/recbackend.h"

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A device on API 3 whose creation block is already recorded; closed by TearDown.
    HGrDevice Device();
    GrDevice* Dev(HGrDevice handle) { return GrDevFind(handle); }
    // The blocks recorded since the last call.
    std::vector<RecBlock> Take();

    RecBackEnd rec;
    std::vector<HGrDevice> devices;
};
