// Frames drawn on the headless GL device (the Direct3D 9 back end over SDL's offscreen
// driver) at 1024 x 768, one frame unit a pixel: the root with the device as the frame
// loop uses it, frames drawn from their layers and the back buffer read back; and the
// canvas on which a test paints what it expects from the rectangles and colours.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/geom/math.h"
#include "graphics/device/grdev.h"
#include "graphics/model/grmodel.h"
#include "support/loglines.h"

// What a test expects, bottom row first like frame space: each pixel a colour and a
// second colour it may also be, or lie between (where a texture's filtering blends).
class FrCanvas {
public:
    static constexpr uint32_t kWidth = 1024, kHeight = 768;
    explicit FrCanvas(uint32_t clear);
    // Blends argb (its alpha) over the rectangle {x0, y0, x1, y1}; both colours change.
    void Fill(const float rect[4], uint32_t argb);
    // The rectangle's pixels may also be the other one of two colours (or in between).
    void Loosen(const float rect[4], uint32_t a, uint32_t b);
    // Anything may stand in the rectangle (text, parts a picture leaves out).
    void Free(const float rect[4]);
    // Bands of the given half-width along the rectangle's edges are free: borders and
    // the texture filter blend there.
    void FreeEdges(const float rect[4], float band);
    uint32_t At(uint32_t x, uint32_t y) const { return pixels_[size_t{y} * kWidth + x]; }
    // Pixels outside ±tolerance per channel of the range; the first few described.
    uint32_t Mismatches(const std::vector<uint32_t>& frame, int tolerance, std::string* where) const;
    // Writes the frame and this canvas as <name>_actual.bmp and <name>_wanted.bmp into
    // the build folder, for a look after a mismatch.
    void WriteBoth(const char* name, const std::vector<uint32_t>& frame) const;

private:
    std::vector<uint32_t> pixels_, other_;
};

class FrameDrawnTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void TearDownTestSuite();
    // Updates and draws two frames (the second from the caches of the first) over the
    // clear colour, the cursor last, and reads the second back: 0x00RRGGBB, bottom row
    // first.
    std::vector<uint32_t> Draw(uint32_t clear);
    HGrDevice device = nullptr;
    // Nothing drawn may log a failure (a refused shader, a missing texture).
    LogLines failures{2};
};

std::u16string FrTestPath(const std::string& native);
// Mesa's EGL and driver stay loaded so the leak checker can name what they keep.
void FrKeepGlDriversLoaded();

// The GL device alone, at 1024 x 768, for tests whose frame engine starts elsewhere;
// null (with a test failure) when it cannot be made. Closing it undoes the set-up.
HGrDevice FrDrawnDeviceOpen();
void FrDrawnDeviceClose(HGrDevice device);
// Two frames drawn over the clear colour as FrameDrawnTest::Draw does (the cursor
// when asked) and the second read back: 0x00RRGGBB, bottom row first.
std::vector<uint32_t> FrDrawnCapture(HGrDevice device, uint32_t clear, bool cursor);

// The camera the models below are drawn with: a perspective of 1 radian out to 100000
// units, from the eye towards the target.
void FrDrawnLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
// The pixel (x right, y down from the top) a world point lands on through the current
// view and projection; false behind the eye or off the frame.
bool FrDrawnProject(const Vec3& p, int* x, int* y);
// Models standing in world coordinates drawn from that camera over the clear colour,
// twice, and the second frame read back: 0x00RRGGBB, top row first.
std::vector<uint32_t> FrDrawnModels(HGrDevice device, const Vec3& eye, const Vec3& target, const Vec3& up,
                                    uint32_t count, const HGrModel* models, uint32_t clear);
