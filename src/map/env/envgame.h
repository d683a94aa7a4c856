// The game's environment requests on the current map: fades between tagged settings
// and the environment override (a fireworks show with its night settings). Without
// a current map or an environment they do nothing. Game thread only.
#pragma once
#include <cstdint>

// destination and source tags; the seconds have no effect.
void EnvGameFade(uint32_t destination, uint32_t source, float seconds);
// Six archive files as file-id names start the show with `variant`; null stops it.
void EnvGameOverride(const char16_t (*names)[3], uint32_t variant);
