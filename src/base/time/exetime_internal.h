// Test seams of the executive clock, and how a kept clock notices them (the client
// never replaces the source).
#pragma once
#include <cstdint>

// The offset that a first multimedia time t fixes for the process.
uint32_t ExeTimeOffsetFor(uint32_t t);

// Replaces the multimedia time source (null restores the system's) and forgets the
// offset, so the next ExeTimeGetMs fixes it afresh from the new source.
using ExeRawMsSource = uint32_t (*)();
void ExeTimeSetRawSourceForTest(ExeRawMsSource source);

// Changes each time the source is replaced, after which the clock may have jumped
// either way: a clock kept from its readings starts afresh.
uint32_t ExeTimeSourceGeneration();
