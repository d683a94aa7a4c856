// Test seams of the single-instance check; never used by the client.
#pragma once
#include <cstdint>

// The total wait and the step between looks for the window (60000 and 250 ms).
void OsSingleInstanceSetTimesForTest(uint32_t totalMs, uint32_t stepMs);
// Gives the instance lock back, as the end of the process would.
void OsSingleInstanceReleaseForTest();
