// Test seam of the handle table; never used by the client.
#pragma once
#include <cstdint>

// Blocks of 256 records held, and live handles, at this moment.
void HandleTableCounts(uint32_t* blocks, uint32_t* live);
