/*
 * Wraps the dictionary coder in a small format whose first 4 bits name the mode. CmpCompress picks
 * plain or reference coding, runs the encoder, and falls back to a raw copy when too little is
 * saved. CmpDecompress recognises raw data by its size alone, and otherwise reads the mode and
 * runs the matching decoder. Raw data carries no mark, so the caller must pass back the exact
 * sizes, and the same reference if one was used.
 */
#include "base/compress/cmp.h"

#include <cstring>

#include "base/compress/cmpdict.h"
#include "base/compress/cmpio.h"
#include "base/compress/cmprefindex.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"

namespace {

constexpr uint32_t kModePlain = 0;
constexpr uint32_t kModeReference = 1;

// Ranges are half-open, so buffers that merely touch do not overlap, and an empty one overlaps
// nothing. Comparing as integers gives an order even between unrelated buffers.
bool Overlaps(const void* a, uint64_t aSize, const void* b, uint64_t bSize) {
    const auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return aSize && bSize && pa < pb + bSize && pb < pa + aSize;
}

}  // namespace

void CmpCompress(void* destination, uint32_t* compressedSize, const void* source,
                 uint32_t sourceSize, const void* reference, uint32_t referenceSize,
                 uint32_t flags) {
    ED_ASSERT(flags == 0);
    ED_ASSERT(!Overlaps(source, sourceSize, destination, sourceSize));
    ED_ASSERT(!Overlaps(reference, referenceSize, destination, sourceSize));
    const auto* src = static_cast<const uint8_t*>(source);
    const auto* ref = static_cast<const uint8_t*>(reference);
    // A source of 1000 bytes accepts references of 500 to 2000 bytes. Doubling in 64 bits keeps
    // large sizes from wrapping.
    const bool useReference = ref && uint64_t{referenceSize} * 2 >= sourceSize &&
                              uint64_t{sourceSize} * 2 >= referenceSize &&
                              referenceSize <= kCmpRefIndexMaxSize;

    CmpIoWriter writer(destination, sourceSize);
    writer.Write(useReference ? kModeReference : kModePlain, 4);
    if (useReference)
        CmpDictEncodeRef(writer, src, sourceSize, ref, referenceSize);
    else
        CmpDictEncode(writer, src, sourceSize);
    writer.Finish();

    uint32_t size = writer.BytesWritten();
    // Of 1000 source bytes, a 996-byte stream is kept and a 997-byte one is replaced by the raw
    // copy. A kept stream is therefore always shorter than the source, which leaves equal sizes to
    // mean raw.
    ED_ASSERT(size <= sourceSize);
    // Keep the compressed form only when it saves at least a word.
    if (uint64_t{size} + 4 > sourceSize) {
        if (sourceSize) memcpy(destination, source, sourceSize);
        size = sourceSize;
    }
    *compressedSize = size;
}

bool CmpDecompress(void* destination, uint32_t destinationSize, const void* source,
                   uint32_t sourceSize, const void* reference, uint32_t referenceSize) {
    ED_ASSERT(destinationSize >= sourceSize);
    ED_ASSERT(reference || referenceSize == 0);
    ED_ASSERT(!Overlaps(destination, destinationSize, source, sourceSize));
    ED_ASSERT(!Overlaps(destination, destinationSize, reference, referenceSize));
    auto* out = static_cast<uint8_t*>(destination);

    // This must come before any read of the mode, since raw data has none and its first bits would
    // be taken for one. Two zero sizes also end here, as success.
    if (sourceSize == destinationSize) {
        CmpCopyStored(out, static_cast<const uint8_t*>(source), sourceSize);
        return true;
    }
    CmpIoReader reader(source, sourceSize);
    bool ok = false;
    switch (reader.Read(4)) {
        case kModePlain:
            ok = CmpDictDecode(reader, out, destinationSize);
            break;
        case kModeReference:
            ok = CmpDictDecodeRef(reader, out, destinationSize,
                                  static_cast<const uint8_t*>(reference), referenceSize);
            break;
        // Mode values 2 to 15 leave ok false and are reported as corrupt.
        default:
            break;
    }
    if (!ok) LogPrintfA(2, "CmpDecompress(): corrupt data");
    return ok;
}
