// Test seams of the executive clock; never used by the client.
#pragma once
#include <cstdint>

// The offset that a first multimedia time t fixes for the process.
uint32_t ExeTimeOffsetFor(uint32_t t);

// Replaces the multimedia time source (null restores the system's) and forgets the
// offset, so the next ExeTimeGetMs fixes it afresh from the new source.
using ExeRawMsSource = uint32_t (*)();
void ExeTimeSetRawSourceForTest(ExeRawMsSource source);
