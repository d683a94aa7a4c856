// FntRle: the decoder of one glyph stream (nibble run-length 8-bit coverage, low
// nibble first). A decoder knows the end of its data: the asserting forms treat a
// malformed stream as a programmer error (built-in data, data already checked);
// FntRleCheck walks untrusted data without ever failing fatally. Pure computation.
#pragma once
#include <cstddef>
#include <cstdint>

// Coverage of each nibble index in the graded mode.
extern const uint8_t kFntCoverage[16];

struct FntRle {
    const uint8_t* pos;    // current byte
    const uint8_t* end;    // end of the data the stream lies in
    uint32_t lowDone;      // low nibble of *pos consumed
    uint32_t width;
    uint32_t height;
    uint32_t top;
    uint32_t remaining;    // pixels left
    uint32_t run;          // pixels left in the current run
    uint32_t value;        // coverage of the current run
    uint32_t mode;         // 0, 15 or 1
    uint32_t checked;      // set: faults set `failed` instead of asserting
    uint32_t failed;
};

// Positions the decoder at the first pixel of the stream at `stream` (< end).
void FntRleBegin(FntRle* rle, const uint8_t* stream, const uint8_t* end);
// 1 with the next pixel's coverage, or 0 when no pixel remains.
int FntRleNext(FntRle* rle, uint32_t* coverage);
// 1 with the whole current run, or 0 when no pixel remains.
int FntRleNextRun(FntRle* rle, uint32_t* coverage, uint32_t* length);
// Skips min(n, pixels left) pixels (UINT32_MAX skips all); 0 when none remained.
int FntRleSkip(FntRle* rle, uint32_t n);
// The position after the stream's last byte.
const uint8_t* FntRleEnd(const FntRle* rle);

// Decodes the whole stream at data[offset] without fatal checks: its length in
// bytes, or 0 when the stream is malformed (invalid mode, zero run with pixels
// left, run longer than the pixels left, reading past `size`).
uint32_t FntRleCheck(const uint8_t* data, size_t size, size_t offset);
