/*
 * Plays a fixed timetable of key and click inputs through the walking functions, on a clock that
 * advances with the update step. UiWalkDemoStart reads the switch and resets the shared state, so
 * it has to run before UiWalkDemoStep does anything. The step holds the clock at zero until there
 * is a controlled agent and a camera pose, then fires the entries as they fall due.
 */
#include "ui/pregame/uiwalkdemo.h"

#include <cstdlib>
#include <cstring>

#include "base/diag/tell.h"
#include "game/char/chquery.h"
#include "ui/game/gmcam.h"
#include "ui/game/gmwalk.h"
#include "ui/pregame/uiwalk.h"

namespace {

enum class UiDemoInput { KeyDown, KeyUp, Click };

struct UiDemoStep {
    float at;  // seconds after the character could walk
    UiDemoInput input;
    uint32_t action;
    const char* said;
};

// Times must not decrease, because the step stops at the first entry that is not yet due.
constexpr UiDemoStep kUiDemoSteps[] = {
    {1.0f, UiDemoInput::KeyDown, GmActionForward, "forward pressed"},
    {3.0f, UiDemoInput::KeyDown, GmActionTurnLeft, "turn left pressed"},
    {4.0f, UiDemoInput::KeyUp, GmActionTurnLeft, "turn left released"},
    {5.0f, UiDemoInput::KeyUp, GmActionForward, "forward released"},
    {6.0f, UiDemoInput::Click, 0, "click on the ground ahead, to the right"},
    {10.0f, UiDemoInput::KeyDown, GmActionStrafeRight, "strafe right pressed"},
    {11.0f, UiDemoInput::KeyUp, GmActionStrafeRight, "strafe right released"},
};
constexpr uint32_t kUiDemoCount = sizeof kUiDemoSteps / sizeof kUiDemoSteps[0];

struct UiDemo {
    bool on = false;
    bool started = false;
    float clock = 0;
    uint32_t next = 0;
};
UiDemo g_uiDemo;

}  // namespace

void UiWalkDemoStart() {
    const char* value = std::getenv("VELMORA_WALK_DEMO");
    g_uiDemo = UiDemo{};
    g_uiDemo.on = value && std::strcmp(value, "1") == 0;
}

void UiWalkDemoStep(float step) {
    UiDemo& d = g_uiDemo;
    if (!d.on || d.next >= kUiDemoCount) return;
    if (!d.started) {
        if (!ChCliGetControlledAgentId() || !GmCamHasPose()) return;
        d.started = true;
        TellPrintfA("Walk demo: starting");
    }
    d.clock += step;
    // A long step fires all it has passed, in table order: going from 2.9 to 4.1 sends turn left
    // pressed and released together.
    while (d.next < kUiDemoCount && d.clock >= kUiDemoSteps[d.next].at) {
        const UiDemoStep& s = kUiDemoSteps[d.next++];
        TellPrintfA("Walk demo: %s", s.said);
        if (s.input == UiDemoInput::KeyDown) GmWalkOnKeyDown(s.action);
        if (s.input == UiDemoInput::KeyUp) GmWalkOnKeyUp(s.action);
        if (s.input == UiDemoInput::Click) {
            UiWalkPress(0.3f, -0.4f);
            UiWalkRelease();
        }
    }
    // Said once, since the early return above ends later calls.
    if (d.next >= kUiDemoCount) TellPrintfA("Walk demo: done");
}
