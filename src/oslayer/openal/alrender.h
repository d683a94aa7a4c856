// Loopback output for tests: while set, the OpenAL-backed sound systems and devices
// opened afterwards render nothing by themselves; AlLoopbackRender mixes the most
// recently opened one into 16-bit stereo frames at the chosen rate.
#pragma once
#include <cstdint>

void AlLoopbackSet(uint32_t rate);  // 0: the real output again
bool AlLoopbackRender(int16_t* out, uint32_t frames);
