// FntHist: the coverage histogram of a range's glyph data, from which automatic
// fonts derive their thresholds. Pure computation on the calling thread.
#pragma once
#include <cstdint>

struct FntHist {
    uint32_t counts[256];
};

// Counts every pixel of the streams from `start` to `end` (which must end a stream).
void FntHistBuild(FntHist* hist, const uint8_t* start, const uint8_t* end);
// The value in from..to with the largest count (the first on ties).
uint32_t FntHistPeak(const FntHist* hist, uint32_t from, uint32_t to);
// The value below which `percent` of the from..to counts lie; `from` for an empty range.
uint32_t FntHistPercentile(const FntHist* hist, uint32_t from, uint32_t to, uint32_t percent);
