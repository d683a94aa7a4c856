/*
 * Decodes compressed height samples. For each chunk of 32 x 32 it reads two pairs of base and
 * width and a code table, then 64 blocks of 16 coefficients that TrnHeightInverse turns back into
 * samples. A table has to go through init, read and build in that order before it can decode. Bad
 * input found on the way comes back as false through the callers, and one bit reader carries its
 * position from chunk to chunk.
 */
#include "map/terrain/trnheight.h"

#include <cstring>
#include <memory>

#include "base/core/edassert.h"

void TrnHuffmanInit(TrnHuffman* h, uint32_t symbolCount, uint32_t maxLength) {
    ED_ASSERT(symbolCount >= 2 && symbolCount <= TrnHeightSymbols && maxLength <= TrnHeightMaxCode);
    h->symbolCount = symbolCount;
    h->maxLength = maxLength;
    h->total = 0;
    memset(h->counts, 0, sizeof h->counts);
}

bool TrnHuffmanRead(TrnHuffman* h, TrnBitReader* r) {
    const uint32_t width = TrnBitRead(r, 8) + 1;
    // The bit reader reads at most 31 bits at once; wider counts are refused.
    if (width > 31) return false;
    uint64_t total = 0, kraft = 0;
    for (uint32_t n = 1; n <= h->maxLength; ++n) {
        h->counts[n] = TrnBitRead(r, width);
        total += h->counts[n];
        // A code of n bits uses up 2^(maxLength - n) slots: with maxLength 3 and counts 1, 1, 2
        // the sum is 4 + 2 + 2 = 8, exactly full.
        kraft += uint64_t{h->counts[n]} << (h->maxLength - n);
    }
    // More codes than the code space holds, or than there are symbols, would run
    // the decoder's tables past their ends.
    if (total > h->symbolCount || kraft > (uint64_t{1} << h->maxLength)) return false;
    if (TrnBitEmpty(r)) return false;
    h->total = static_cast<uint32_t>(total);
    uint32_t bits = 0;
    while ((1u << bits) < h->symbolCount) ++bits;  // 10 for 1024 symbols
    for (uint32_t i = 0; i < h->total; ++i) {
        h->symbols[i] = TrnBitRead(r, bits);
        if (h->symbols[i] >= h->symbolCount) return false;
    }
    return true;
}

void TrnHuffmanBuild(TrnHuffman* h) {
    memset(h->lookupSymbol, 0, sizeof h->lookupSymbol);
    memset(h->lookupLength, 0, sizeof h->lookupLength);
    uint32_t code = 0, index = 0;
    for (uint32_t n = 1; n <= h->maxLength; ++n) {
        if (h->counts[n] == 0) {
            // -1 marks an unused length; firstCode and firstIndex aren't set for it, so the
            // decoder tests this first.
            h->lastCode[n] = -1;
        } else {
            h->firstIndex[n] = index;
            h->firstCode[n] = static_cast<int32_t>(code);
            h->lastCode[n] = static_cast<int32_t>(code + h->counts[n] - 1);
        }
        for (uint32_t i = 0; i < h->counts[n]; ++i, ++code, ++index) {
            if (n > 8) continue;
            // A short code owns each table entry that begins with its bits: the 3-bit code 6 fills
            // entries 192 to 223.
            const uint32_t from = code << (8 - n), span = 1u << (8 - n);
            for (uint32_t e = from; e < from + span; ++e) {
                h->lookupSymbol[e] = static_cast<uint16_t>(h->symbols[index]);
                h->lookupLength[e] = static_cast<uint8_t>(n);
            }
        }
        // Codes are numbered in order and widened by a zero bit per length: counts 1, 1, 2 give 0,
        // then 10, then 110 and 111.
        code <<= 1;
    }
}

bool TrnHuffmanDecode(const TrnHuffman* h, TrnBitReader* r, uint32_t* symbol) {
    const uint32_t p = r->window >> 24;
    if (h->lookupLength[p]) {
        TrnBitSkip(r, h->lookupLength[p]);
        *symbol = h->lookupSymbol[p];
        return true;
    }
    // No code of 8 bits or fewer matches, so these 8 bits start a longer one that grows bit by bit
    // until it falls in a length's range.
    TrnBitSkip(r, 8);
    int32_t q = static_cast<int32_t>(p);
    for (uint32_t n = 9; n <= h->maxLength; ++n) {
        q = (q << 1) | static_cast<int32_t>(TrnBitRead(r, 1));
        if (h->lastCode[n] != -1 && q <= h->lastCode[n] && q >= h->firstCode[n]) {
            *symbol = h->symbols[h->firstIndex[n] + (q - h->firstCode[n])];
            return true;
        }
    }
    return false;
}

namespace {
// Splits a mean into four values: s = 10, d1 = 3, d2 = 1, d3 = 2 gives 6, 8, 11, 15, whose mean is
// again 10.
void Inverse1(int32_t s, int32_t d1, int32_t d2, int32_t d3, int32_t out[4]) {
    out[0] = s - d1 - d2;
    out[1] = s - d1 + d2;
    out[2] = s + d1 - d3;
    out[3] = s + d1 + d3;
}

int32_t SignExtend16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
}  // namespace

void TrnHeightInverse(const int32_t coef[16], int32_t samples[16]) {
    int32_t t[4][4];
    for (int k = 0; k < 4; ++k) {
        int32_t col[4];
        Inverse1(coef[k], coef[4 + k], coef[8 + k], coef[12 + k], col);
        for (int m = 0; m < 4; ++m) t[m][k] = col[m];
    }
    for (int m = 0; m < 4; ++m) Inverse1(t[m][0], t[m][1], t[m][2], t[m][3], samples + 4 * m);
}

bool TrnHeightDecodeChunk(TrnBitReader* r, float* page) {
    const int32_t dcBase = SignExtend16(TrnBitRead(r, 16));
    const uint32_t dcWidth = TrnBitRead(r, 4) + 1;
    const int32_t escBase = SignExtend16(TrnBitRead(r, 16));
    const uint32_t escWidth = TrnBitRead(r, 4) + 1;
    TrnBitAlign(r);
    auto table = std::make_unique<TrnHuffman>();
    TrnHuffmanInit(table.get(), TrnHeightSymbols, TrnHeightMaxCode);
    if (!TrnHuffmanRead(table.get(), r)) return false;
    TrnHuffmanBuild(table.get());
    for (uint32_t br = 0; br < 8; ++br) {
        for (uint32_t bk = 0; bk < 8; ++bk) {
            int32_t coef[16], samples[16];
            if (TrnBitEmpty(r)) return false;
            coef[0] = dcBase + static_cast<int32_t>(TrnBitRead(r, dcWidth));
            for (int i = 1; i < 16; ++i) {
                if (TrnBitEmpty(r)) return false;
                uint32_t s;
                if (!TrnHuffmanDecode(table.get(), r, &s)) return false;
                // Symbols are offset by 512, so 500 means -12; the escape symbol is followed by a
                // raw field counted up from escBase.
                coef[i] = s == TrnHeightEscape ? escBase + static_cast<int32_t>(TrnBitRead(r, escWidth))
                                               : static_cast<int32_t>(s) - 512;
            }
            TrnHeightInverse(coef, samples);
            // The page is row by row, 32 wide: br = 1, bk = 2, m = 3, n = 1 lands at 7 * 32 + 8 +
            // 1 = 233.
            for (uint32_t m = 0; m < 4; ++m)
                for (uint32_t n = 0; n < 4; ++n)
                    page[(4 * br + m) * 32 + 4 * bk + n] = static_cast<float>(samples[4 * m + n]);
        }
    }
    TrnBitAlign(r);
    return true;
}

bool TrnHeightDecodeAll(uint32_t width, uint32_t height, const uint8_t* data, uint64_t size, uint64_t* offset,
                        float* out) {
    ED_ASSERT(width % 32 == 0 && height % 32 == 0);
    ED_ASSERT(*offset <= size);
    TrnBitReader r;
    TrnBitReaderStart(&r, data + *offset, data + size);
    const uint64_t chunks = uint64_t(width / 32) * (height / 32);
    // out takes 1024 floats a chunk, so it must hold width * height. On failure *offset stays put,
    // though earlier chunks are already written.
    for (uint64_t k = 0; k < chunks; ++k)
        if (!TrnHeightDecodeChunk(&r, out + k * 1024)) return false;
    TrnBitAlign(&r);
    *offset += TrnBitBytesConsumed(&r);
    return true;
}
