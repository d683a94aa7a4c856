// Drawn frames against golden images: a 256 x 256 device on the headless GL layer,
// two frames drawn (the second from the caches the first filled) with the second
// read back, and a comparison with tests/graphics/golden/<name>.bmp (no channel off
// by more than 3, at most 0.5 % of pixels off by more than 1). On a mismatch the
// frame is written into the build folder as <name>_actual.bmp for a look;
// VL_UPDATE_GOLDEN=1 writes it over the golden instead.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/d3d9/dx9testenv.h"
#include "graphics/device/grdev.h"

constexpr uint32_t Dx9GoldenSide = 256;

// The engine on the GL layer; after each test the lights' scene ends and the
// transform stacks are back at identity, so later tests are not drawn through a
// golden's camera.
class Dx9GoldenTest : public Dx9GlTest {
protected:
    void TearDown() override;
    // A validated 256 x 256 device (null after a failed expectation).
    static HGrDevice Open();
    // Two frames of `draw` without their presents; the second one's pixels as 0x00RRGGBB.
    static std::vector<uint32_t> Frames(HGrDevice device, const std::function<void()>& draw);
    // Compares with the golden `name` (or rewrites it); failures are reported here.
    static void ExpectGolden(const char* name, const std::vector<uint32_t>& frame);
};

// The same frames through the Direct3D 8 back end (API 2).
class Dx8GoldenTest : public Dx9GoldenTest {
protected:
    void SetUp() override {
        api8 = true;
        Dx9GoldenTest::SetUp();
    }
    void TearDown() override {
        Dx9GoldenTest::TearDown();
        api8 = false;
    }
};
