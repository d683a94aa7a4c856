// The credits roll's motion: the list rises 16 units a second from below the window
// and is gone once it has moved its own height plus the window's. Pure; any thread.
#pragma once
#include <cstdint>

inline constexpr float UiCreditsUnitsPerMs = 0.016f;

struct UiCreditsRoll {
    uint32_t lastMs = 0;
    float offset = 0;
    float endOffset = 0;  // list height + window height
};
// Advances to now; false once the roll has ended (the list is then destroyed).
bool UiCreditsRollStep(UiCreditsRoll& roll, uint32_t nowMs);
