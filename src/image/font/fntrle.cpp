/*
 * Decodes glyph coverage from a stream of 4-bit units: a header with top, width, height and mode,
 * then runs. Between calls either no pixels remain or the current run is loaded and fits in what
 * remains. A failure zeroes both counts, so read loops end as they do at a normal end, and the
 * checked field decides whether it asserts or just sets a flag.
 */
#include "image/font/fntrle.h"

#include "base/core/edassert.h"

const uint8_t kFntCoverage[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

namespace {

// Longest run the data can describe before it must fail: more than any glyph holds.
constexpr uint32_t kMaxPixels = 128u * 128u;

void Fail(FntRle* rle) {
    ED_ASSERT_MSG(rle->checked, "malformed glyph stream");
    rle->failed = 1;
    rle->remaining = 0;
    rle->run = 0;
}

uint32_t Nibble(FntRle* rle) {
    if (rle->failed) return 0;
    if (rle->pos >= rle->end) {
        Fail(rle);
        return 0;
    }
    // The low half of a byte is read first; the position moves on after the high half.
    if (!rle->lowDone) {
        rle->lowDone = 1;
        return *rle->pos & 0xF;
    }
    const uint32_t n = *rle->pos >> 4;
    ++rle->pos;
    rle->lowDone = 0;
    return n;
}

uint32_t Variable(FntRle* rle) {
    const uint32_t n = Nibble(rle);
    // Values below 8 take one unit; others add a second: 9 then 2 is 1 + 16 = 17. The largest is
    // 127, so width and height are at most 128.
    return n < 8 ? n : (n & 7) + 8 * Nibble(rle);
}

// A unit of 15 extends the run: 4 means 5 pixels, 15 then 3 means 19, and 15, 15, 2 means 33.
uint32_t RunLength(FntRle* rle) {
    uint32_t l = Nibble(rle);
    if (l != 15) return l + 1;
    uint32_t length = 16;
    for (;;) {
        const uint32_t n = Nibble(rle);
        length += n;
        // The limit ends an endless chain of 15s; LoadRun then rejects the length as more than the
        // pixels left.
        if (n != 15 || rle->failed || length > kMaxPixels) return length;
    }
}

// Loads the run after the current one (or the first when `first`).
void LoadRun(FntRle* rle, bool first) {
    // Mode 1 stores a table index per run, with a length just for indexes 0 and 15. The other
    // modes store lengths alone, because the value flips between 0 and 255 from run to run.
    if (rle->mode == 1) {
        const uint32_t index = Nibble(rle);
        rle->value = kFntCoverage[index];
        rle->run = index == 0 || index == 15 ? RunLength(rle) : 1;
    } else {
        rle->value = first ? kFntCoverage[rle->mode] : 255 - rle->value;
        rle->run = RunLength(rle);
    }
    if (rle->failed) return;
    if (rle->run == 0 || rle->run > rle->remaining) Fail(rle);
}

// Takes n (<= the current run) pixels; loads the next run when the run is used up.
void Take(FntRle* rle, uint32_t n) {
    rle->run -= n;
    rle->remaining -= n;
    // Loading at once keeps a run ready for the next call. Nothing is read after the last pixel,
    // so the position stays at this stream's end.
    if (rle->run == 0 && rle->remaining > 0) LoadRun(rle, false);
}

}  // namespace

void FntRleBegin(FntRle* rle, const uint8_t* stream, const uint8_t* end) {
    // Saved across the reset because a failure in the header already depends on it.
    const uint32_t checked = rle->checked;
    *rle = FntRle{};
    rle->checked = checked;
    rle->pos = stream;
    rle->end = end;
    rle->top = Variable(rle);
    rle->width = Variable(rle) + 1;
    rle->height = Variable(rle) + 1;
    rle->mode = Nibble(rle);
    if (rle->failed) return;
    if (rle->mode != 0 && rle->mode != 15 && rle->mode != 1) {
        Fail(rle);
        return;
    }
    rle->remaining = rle->width * rle->height;
    LoadRun(rle, true);
}

int FntRleNext(FntRle* rle, uint32_t* coverage) {
    if (rle->remaining == 0) return 0;
    ED_ASSERT(rle->run != 0);
    *coverage = rle->value;
    Take(rle, 1);
    return 1;
}

int FntRleNextRun(FntRle* rle, uint32_t* coverage, uint32_t* length) {
    if (rle->remaining == 0) return 0;
    ED_ASSERT(rle->run != 0 && rle->run <= rle->remaining);
    *coverage = rle->value;
    *length = rle->run;
    Take(rle, rle->run);
    return 1;
}

int FntRleSkip(FntRle* rle, uint32_t n) {
    if (rle->remaining == 0) return 0;
    while (n > 0 && rle->remaining > 0) {
        const uint32_t step = n < rle->run ? n : rle->run;
        n -= step;
        Take(rle, step);
    }
    return 1;
}

// Streams start on whole bytes, so a half-read last byte counts as used.
const uint8_t* FntRleEnd(const FntRle* rle) { return rle->pos + (rle->lowDone ? 1 : 0); }

uint32_t FntRleCheck(const uint8_t* data, size_t size, size_t offset) {
    if (offset >= size) return 0;
    FntRle rle{};
    rle.checked = 1;
    FntRleBegin(&rle, data + offset, data + size);
    FntRleSkip(&rle, UINT32_MAX);
    // Zero is free to mean failure, as a valid stream has at least its header bytes.
    if (rle.failed) return 0;
    const uint8_t* end = FntRleEnd(&rle);
    if (end > data + size) return 0;
    return static_cast<uint32_t>(end - (data + offset));
}
