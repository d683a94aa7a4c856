/*
 * Counts coverage values run by run over streams stored back to back, then answers peak and
 * percentile queries from those counts.
 */
#include "image/font/fnthist.h"

#include <cstring>

#include "base/core/edassert.h"
#include "image/font/fntrle.h"

void FntHistBuild(FntHist* hist, const uint8_t* start, const uint8_t* end) {
    std::memset(hist->counts, 0, sizeof(hist->counts));
    const uint8_t* p = start;
    while (p < end) {
        FntRle rle{};
        FntRleBegin(&rle, p, end);
        uint32_t v, n;
        while (FntRleNextRun(&rle, &v, &n)) hist->counts[v] += n;
        p = FntRleEnd(&rle);
        ED_ASSERT(p <= end);
    }
}

uint32_t FntHistPeak(const FntHist* hist, uint32_t from, uint32_t to) {
    ED_ASSERT(to >= from && to < 256);
    uint32_t best = from;
    for (uint32_t v = from + 1; v <= to; ++v)
        if (hist->counts[v] > hist->counts[best]) best = v;
    return best;
}

uint32_t FntHistPercentile(const FntHist* hist, uint32_t from, uint32_t to, uint32_t percent) {
    if (to < from) return from;
    ED_ASSERT(to < 256);
    uint32_t total = 0;
    for (uint32_t v = from; v <= to; ++v) total += hist->counts[v];
    if (total == 0) return from;
    // Dividing first keeps the product within 32 bits for large totals, at the cost of some
    // rounding.
    uint32_t target = total >= 42949672 ? percent * (total / 100) : percent * total / 100;
    for (uint32_t v = from; v <= to; ++v) {
        // Finds the value holding the target pixel: counts 10, 30, 60 at 50 percent start at 50,
        // drop to 40, then 10, and stop at the third value.
        if (hist->counts[v] > target) return v;
        target -= hist->counts[v];
    }
    return to;
}
