// The fixture of the map's drawn tests that draw models by hand: the headless GL
// device open and every visibility cell visible while a test runs, put back after.
#pragma once
#include <gtest/gtest.h>

#include "drawn/drawn.h"
#include "graphics/light/grlight.h"
#include "map/vis/mapvis.h"

class MapDrawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = FrDrawnDeviceOpen();
        ASSERT_NE(device, nullptr);
        MapVisReset();
        MapVisFillVisible();
    }
    void TearDown() override {
        MapVisReset();
        GrLightEndScene();
        if (device) FrDrawnDeviceClose(device);
    }
    HGrDevice device = nullptr;
};
