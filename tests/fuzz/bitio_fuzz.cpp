// libFuzzer target for bit streams: the input's front chooses read widths, the rest
// is the stream (an exact-size heap copy). Reads stay inside the bytes and flag the
// first read past the end; what was read writes back to the same bits.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/core/edassert.h"
#include "base/data/bitio.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    uint32_t widthCount;
    const uint8_t* widths = in.Piece(64, &widthCount);
    uint32_t length;
    const uint8_t* rest = in.Rest(&length);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    std::copy(rest, rest + length, bytes.get());
    BitReader r;
    BitReaderInit(&r, bytes.get(), length);
    TArray<uint8_t> out;
    BitWriter w;
    BitWriterInit(&w, &out);
    uint64_t bits = 0;
    for (uint32_t i = 0; i < widthCount; ++i) {
        const uint32_t n = widths[i] % 33;
        const uint32_t value = BitReaderRead(&r, n);
        bits += n;
        ED_ASSERT_MSG(BitReaderBytesUsed(&r) <= length, "reader left its bytes");
        ED_ASSERT_MSG((r.error != 0) == (bits > uint64_t{length} * 8), "overrun flag");
        if (!r.error) BitWriterWrite(&w, n, value);
    }
    BitWriterFlush(&w);
    if (!r.error) {
        ED_ASSERT_MSG(out.Count() == (bits + 7) / 8, "written length");
        for (uint32_t i = 0; i + 1 < out.Count(); ++i) ED_ASSERT_MSG(out[i] == bytes[i], "written bits");
    }
    return 0;
}
