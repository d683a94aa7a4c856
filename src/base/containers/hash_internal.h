// The 256 words of the table hash; only the base library and its tests read them.
#pragma once
#include <cstdint>

extern const uint32_t kHashWords[256];
