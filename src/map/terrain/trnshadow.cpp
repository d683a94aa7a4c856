/*
 * Packs shadow masks into run lengths and back, and turns light values into DXT5 alpha blocks.
 * Encoder and decoder share one rule: a row starts with clear bits, and the value flips after each
 * byte other than 255. TrnShadowStage decodes into the terrain's shadow buffer and passes the
 * texture task on to stage 2. The light encoder stands apart from the mask code.
 */
#include "map/terrain/trnshadow.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbitstore.h"

namespace {
struct ByteOut {
    uint8_t* pos;
    uint8_t* limit;
    uint32_t written;
    void Put(uint8_t b) {
        if (pos < limit) {
            *pos++ = b;
            ++written;
        }
    }
};

void PutRun(ByteOut* out, uint32_t n) {
    ED_ASSERT(n > 0);
    // Taking n - 1 keeps the closing byte in 1..254, so a run ends with a byte that flips the
    // value: 254 is one byte, 508 is 255, 254 and 600 is 255, 255, 92.
    const uint32_t full = (n - 1) / 254;
    for (uint32_t i = 0; i < full; ++i) out->Put(255);
    out->Put(static_cast<uint8_t>(n - 254 * full));
}
}  // namespace

bool TrnShadowEncode(const uint8_t* mask, uint32_t bitsPerRow, uint32_t stride, uint32_t rows, uint8_t* out,
                     uint8_t* limit, uint32_t* length) {
    ByteOut o{out, limit, 0};
    for (uint32_t row = 0; row < rows; ++row) {
        TrnBitReader r;
        TrnBitReaderStart(&r, mask + row * stride, mask + (row + 1) * stride);
        uint32_t value = TrnBitRead(&r, 1);
        // The decoder starts a row clear, so a row that begins set needs an empty run first: 11100
        // becomes 0, 3, 2.
        if (value) o.Put(0);
        uint32_t run = 1;
        for (uint32_t i = 1; i < bitsPerRow; ++i) {
            const uint32_t bit = TrnBitRead(&r, 1);
            if (bit == value) {
                ++run;
            } else {
                PutRun(&o, run);
                run = 1;
                value = bit;
            }
        }
        PutRun(&o, run);
    }
    *length = o.written;
    return true;
}

bool TrnShadowDecode(const uint8_t* code, uint32_t length, uint8_t* mask, uint32_t bitsPerRow, uint32_t stride,
                     uint32_t rows) {
    const uint8_t* p = code;
    const uint8_t* end = code + length;
    for (uint32_t row = 0; row < rows; ++row) {
        TrnBitWriter w;
        TrnBitWriterStart(&w, mask + row * stride, mask + (row + 1) * stride);
        uint32_t written = 0;
        bool value = false;
        while (written < bitsPerRow && p < end) {
            const uint8_t b = *p++;
            const uint32_t n = b < 254 ? b : 254;
            // Checked before the write, so a run cannot spill out of its row. Rows decoded earlier
            // stay in the mask on failure.
            if (written + n > bitsPerRow) return false;
            TrnBitPutRun(&w, n, value);
            written += n;
            if (b != 255) value = !value;
        }
        if (written != bitsPerRow) return false;
        TrnBitFlush(&w);
    }
    return true;
}

bool TrnShadowStage(Terrain* t, uint32_t* budget) {
    TrnTextureTask* task = TrnTaskCurrentTexture(&t->tasks);
    ED_ASSERT(task);
    if (*budget < 300) return false;
    *budget -= 300;
    ED_ASSERT(task->x < t->chunksX && task->y < t->chunksY);
    ED_ASSERT(TrnChunkGet(&t->chunks, task->x, task->y));
    const TrnShadowEntry& e = t->layers.shadows.entries[task->y * t->chunksX + task->x];
    uint8_t* mask = t->tex.shadowBuffer;
    if (!TrnShadowDecode(e.data, e.length, mask, TrnShadowRowBits, TrnShadowRowBytes, TrnShadowRows)) {
        // A failed decode may leave part of the mask written; clearing it lets the task go on
        // without shadow bits.
        memset(mask, 0, TrnShadowMaskBytes);
        LogPrintfA(2, "Shadow decompression failure");
    }
    task->stage = 2;
    task->scratch = 0;
    return true;
}

void TrnLightBlockEncode(const uint8_t* src, uint32_t stride, uint32_t color, uint8_t out[16], uint8_t* half) {
    static const uint32_t* scale = [] {
        static uint32_t s[256];
        // This is 7 / i in 16.16 fixed point. Entry 0 stays 0, so a flat block gets level 0
        // without a division by zero.
        for (uint32_t i = 1; i < 256; ++i) s[i] = 0x70000 / i;
        return s;
    }();
    // DXT5 gives the two end values codes 0 and 1 and the steps between them 2 to 7, so level 7
    // maps to 1.
    static constexpr uint8_t kIndex[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    int lo = 255, hi = 0;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            lo = std::min<int>(lo, src[r * stride + c]);
            hi = std::max<int>(hi, src[r * stride + c]);
        }
    if (hi < lo) lo = hi = 0;
    out[0] = static_cast<uint8_t>(255 - lo);
    out[1] = static_cast<uint8_t>(255 - hi);
    const uint32_t s = scale[hi - lo];
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t v = src[(i / 4) * stride + i % 4];
        // With lo 10, hi 80 and v 50 the level is 4 and the code 5, which decodes to alpha 205,
        // that is 255 - 50.
        const uint32_t level = ((v - lo) * s + 0x8000) >> 16;
        bits |= uint64_t{kIndex[level & 7]} << (3 * i);
    }
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    memcpy(out + 8, &color, 4);
    memset(out + 12, 0, 4);
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c) {
            const uint8_t* q = src + 2 * r * stride + 2 * c;
            half[r * stride + c] = static_cast<uint8_t>((q[0] + q[1] + q[stride] + q[stride + 1]) >> 2);
        }
}
