// Input pushed as SDL events into SDL's queue, where the SDL window layer reads them: they
// travel the input queue, the event context and the frame engine as a player's input
// does. FrameInjectedDrawnTest runs the frame engine in an event context with the
// headless GL device (1024 x 768, one frame unit a pixel) whose window is the SDL
// layer's, so a test pushes pointer and key events and reads the drawn frame back.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/api/frapi.h"
#include "graphics/device/grdev.h"
#include "platform/event/evt_test_util.h"
#include "drawn/drawn.h"

// Events for the SDL window with that id; x and y are SDL's pixels (top row 0).
void FrPushMotion(uint32_t window, int32_t x, int32_t y, bool held);
void FrPushButton(uint32_t window, bool down, int32_t x, int32_t y);
void FrPushKey(uint32_t window, SDL_Scancode scancode, bool down, uint16_t mod);
// A key press with the text it types, as SDL reports a typed letter or space.
void FrPushTypedChar(uint32_t window, char c);

class FrameInjectedDrawnTest : public EvtTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs f on the test thread with the event context's properties, as its worker would.
    static void In(const std::function<void()>& f);
    // Lets a whole frame period pass n times, so the context runs each time.
    static void Frames(int n);
    // The pointer at a point of frame space (y upward), the left button held or not; the
    // context runs a frame after each.
    void MoveTo(float x, float y);
    void Press(float x, float y);
    void Release(float x, float y);
    void Key(SDL_Scancode scancode, bool down, uint16_t mod);
    void TypeChar(char c);
    // Two frames drawn over the clear colour and the second read back: 0x00RRGGBB,
    // bottom row first.
    std::vector<uint32_t> Draw(uint32_t clear);

    HGrDevice device = nullptr;
    uint32_t window = 0;   // SDL's id of the device's window
    // Nothing drawn or routed may log a failure (a refused shader, a lost event).
    LogLines failures{2};

private:
    bool held_ = false;
};
