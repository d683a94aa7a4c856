/*
 * Reads and writes bit fields of up to 31 bits, the highest bit first. The reader keeps a 32-bit
 * window of the next bits and a reserve behind it, refilled up to four bytes at a time. The writer
 * gathers bits in a 32-bit accumulator and puts out four bytes whenever it fills, so TrnBitFlush
 * must follow the last put.
 */
#include "map/terrain/trnbitstore.h"

#include <algorithm>
#include <cstddef>

#include "base/core/edassert.h"

namespace {
// Up to four bytes, left-aligned; how many were taken.
uint32_t Load(TrnBitReader* r, uint32_t* word) {
    const uint32_t left = static_cast<uint32_t>(std::min<std::ptrdiff_t>(r->end - r->next, 4));
    uint32_t w = 0;
    for (uint32_t i = 0; i < left; ++i) w |= uint32_t{r->next[i]} << (24 - 8 * i);
    r->next += left;
    *word = w;
    return left;
}
}  // namespace

void TrnBitReaderStart(TrnBitReader* r, const uint8_t* start, const uint8_t* end) {
    r->next = start;
    r->start = start;
    r->end = end > start ? end : start;
    r->reserve = 0;
    r->reserveBits = 0;
    // The reserve starts empty, so the first skip loads the next bytes.
    r->windowBits = 8 * Load(r, &r->window);
}

void TrnBitSkipRefill(TrnBitReader* r, uint32_t n) {
    ED_ASSERT(n < 32);
    if (n == 0) return;
    // The window has moved on already; the reserve holds fewer than n bits.
    uint32_t word;
    const uint32_t loaded = 8 * Load(r, &word);
    // With n = 10 and 4 reserve bits, the top 6 bits of the new word complete the window and its
    // other 26 become the reserve. The shift stays within 1..31.
    r->window |= word >> (r->reserveBits - n + 32);
    r->reserve = word << (n - r->reserveBits);
    // Only bits that exist count as valid: at the end of the range the window is
    // filled with zeros that never reach the valid count.
    const uint32_t have = r->reserveBits + loaded;
    r->windowBits += std::min(n, have);
    r->reserveBits = have > n ? have - n : 0;
}

void TrnBitAlign(TrnBitReader* r) {
    // Bits are loaded in whole bytes, so the unread count modulo 8 is what remains of the current
    // byte: after 11 bits of a long range, 53 are unread and 5 are skipped.
    if (r->windowBits) TrnBitSkip(r, (r->windowBits + r->reserveBits) % 8);
}

uint64_t TrnBitBytesConsumed(const TrnBitReader* r) {
    return (uint64_t(r->next - r->start) * 8 - r->windowBits - r->reserveBits + 7) / 8;
}

void TrnBitWriterStart(TrnBitWriter* w, uint8_t* start, uint8_t* limit) {
    w->limit = limit;
    w->start = start;
    w->next = start;
    w->freeBits = 32;
    w->acc = 0;
}

namespace {
void Emit(TrnBitWriter* w, uint8_t byte) {
    if (w->next < w->limit) *w->next++ = byte;
}
}  // namespace

void TrnBitPut(TrnBitWriter* w, uint32_t n, uint32_t value) {
    ED_ASSERT(n < 32);
    ED_ASSERT(n == 0 ? value == 0 : value >> n == 0);
    if (n == 0) return;
    if (n <= w->freeBits) {
        w->acc |= value << (w->freeBits - n);
        w->freeBits -= n;
        if (w->freeBits == 0) {
            for (int s = 24; s >= 0; s -= 8) Emit(w, static_cast<uint8_t>(w->acc >> s));
            w->acc = 0;
            w->freeBits = 32;
        }
        return;
    }
    // With 5 bits free and n = 12, the top 5 bits complete the word and the other 7 open the next,
    // leaving 25 free.
    const uint32_t over = n - w->freeBits;
    w->acc |= value >> over;
    for (int s = 24; s >= 0; s -= 8) Emit(w, static_cast<uint8_t>(w->acc >> s));
    w->acc = value << (32 - over);
    w->freeBits = 32 - over;
}

void TrnBitPutRun(TrnBitWriter* w, uint32_t n, bool ones) {
    for (; n >= 31; n -= 31) TrnBitPut(w, 31, ones ? 0x7FFFFFFFu : 0);
    if (n) TrnBitPut(w, n, ones ? (1u << n) - 1 : 0);
}

void TrnBitFlush(TrnBitWriter* w) {
    // Eleven pending bits go out as two bytes, the last padded with zeros.
    while (w->freeBits < 32 && w->next < w->limit) {
        Emit(w, static_cast<uint8_t>(w->acc >> 24));
        w->acc <<= 8;
        w->freeBits += 8;
    }
    w->acc = 0;
    w->freeBits = 32;
}
