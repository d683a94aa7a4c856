/*
 * Reads a block of run-length coded horizon samples and applies them to one chunk's height pairs.
 * MapVisDataRead checks the 16-byte header and copies the rest; that copy starts with a table of
 * one 32-bit offset per chunk, row by row, and MapVisDataApply follows an offset to its record.
 * Offsets count from the start of the copied data, not from the header.
 */
#include "map/visdata/mapvisdata.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"

namespace {

constexpr double kChunk = 3072.0;
constexpr double kMaxChunks = 65536.0;

// Copied rather than cast, since offsets in the data need not be aligned to 4 bytes.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

MapVisData* MapVisDataRead(const MapRect& rect, uint32_t size, const void* data) {
    if (size < 16 || !data) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (std::memcmp(bytes, "VISD", 4) != 0 || ReadU32(bytes + 4) != 0) return nullptr;
    const uint32_t n = ReadU32(bytes + 12);
    // Size is at least 16 here, so the subtraction cannot wrap.
    if (n > size - 16) return nullptr;
    const double across = std::ceil((double(rect.maxX) - rect.minX) / kChunk);
    const double down = std::ceil((double(rect.maxY) - rect.minY) / kChunk);
    // Written as a negated range test so that a NaN from a bad rectangle is refused too.
    if (!(across >= 0 && across <= kMaxChunks && down >= 0 && down <= kMaxChunks)) {
        LogPrintfA(2, "MapVisDataRead: map rectangle too large for vis data");
        return nullptr;
    }
    auto* vis = new (MEM_ALLOC(sizeof(MapVisData), 0)) MapVisData();
    vis->across = uint32_t(across);
    vis->down = uint32_t(down);
    std::memcpy(&vis->margin, bytes + 8, 4);
    if (n) std::memcpy(vis->data.AddSpace(n), bytes + 16, n);
    return vis;
}

void MapVisDataApply(const MapVisData* vis, uint32_t x, uint32_t y, float heights[2 * MapVisSamples]) {
    ED_ASSERT(vis && heights);
    if (x >= vis->across || y >= vis->down) return;
    const uint8_t* data = vis->data.Data();
    const uint64_t n = vis->data.Count();
    // For 10 chunks across, chunk (3, 2) has its offset at (2 * 10 + 3) * 4 = byte 92. The 64-bit
    // product cannot wrap for sides up to 65536.
    const uint64_t slot = (uint64_t(y) * vis->across + x) * 4;
    if (slot + 4 > n) {
        LogPrintfA(2, "MapVisDataApply: chunk (%u,%u) has no offset in the data", x, y);
        return;
    }
    const uint32_t offset = ReadU32(data + slot);
    if (offset == MapVisNone) return;
    if (uint64_t(offset) + 8 > n) {
        LogPrintfA(2, "MapVisDataApply: chunk (%u,%u) offset %u past the data (%u bytes)", x, y, offset,
                   uint32_t(n));
        return;
    }
    float base, step;
    std::memcpy(&base, data + offset, 4);
    std::memcpy(&step, data + offset + 4, 4);
    // Decoded first and applied only when the whole record is sound.
    uint8_t codes[MapVisSamples] = {};
    uint32_t sample = 0;
    uint64_t at = uint64_t(offset) + 8;
    int32_t previous = -1;
    while (sample < MapVisSamples && at < n) {
        const uint8_t b = data[at++];
        codes[sample++] = b;
        // Two equal bytes in a row are followed by a count of further repeats: 5 5 3 7 decodes to
        // five 5s and a 7.
        if (b != previous) {
            previous = b;
            continue;
        }
        // Forgetting the value lets the next byte start afresh, even when it equals the run's.
        previous = -1;
        if (at >= n) break;
        const uint32_t run = data[at++];
        if (sample + run > MapVisSamples) {
            LogPrintfA(2, "MapVisDataApply: chunk (%u,%u) run of %u past %u samples", x, y, run, MapVisSamples);
            return;
        }
        std::memset(codes + sample, b, run);
        sample += run;
    }
    for (uint32_t i = 0; i < sample; ++i) {
        // Code 0 means no horizon for that sample. With base 100 and step -4, code 10 gives 60,
        // which replaces the min only if it is lower.
        if (!codes[i]) continue;
        const float height = base + float(codes[i]) * step;
        if (height < heights[2 * i]) heights[2 * i] = height;
    }
}

void MapVisDataDestroy(MapVisData* vis) {
    if (!vis) return;
    // Storage came from MEM_ALLOC with placement new, so the destructor and the free are separate
    // steps.
    vis->~MapVisData();
    MemFree(vis);
}
