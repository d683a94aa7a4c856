// The standard CRC-32 (reflected polynomial 0xEDB88320, as zlib). The value passes
// in and out in its final form: start with 0 and continue with the previous result,
// so chained calls equal one call over the joined data. Pure function, any thread.
#pragma once
#include <cstdint>

uint32_t CrcCalc(uint32_t crc, const void* data, uint32_t length);

// Tests: whether long buffers may take the carry-less multiplication form, where the
// processor has it (the default); both forms give the same values.
void CrcUseCarrylessMultiply(bool on);
