// libFuzzer target for the compressed format (build with tools/fuzz). Each input is
// decoded as a stream, in both modes, into an output of a size the input chooses;
// and it is compressed and must come back unchanged, alone and against a reference.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/compress/cmp.h"
#include "base/core/edassert.h"

namespace {

std::vector<uint8_t> Reference(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> ref(size);
    for (uint32_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        ref[i] = uint8_t(i % 97 < 60 ? i * 7 : seed >> 24);
    }
    return ref;
}

void RoundTrip(const uint8_t* data, uint32_t size, const std::vector<uint8_t>& ref) {
    std::vector<uint8_t> packed(size + 1), back(size + 1);
    uint32_t packedSize = 0;
    CmpCompress(packed.data(), &packedSize, data, size, ref.empty() ? nullptr : ref.data(),
                uint32_t(ref.size()), 0);
    ED_ASSERT_MSG(packedSize <= size, "compressed size");
    ED_ASSERT_MSG(CmpDecompress(back.data(), size, packed.data(), packedSize,
                                ref.empty() ? nullptr : ref.data(), uint32_t(ref.size())),
                  "round trip failed");
    ED_ASSERT_MSG(size == 0 || memcmp(back.data(), data, size) == 0, "round trip differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint32_t stream = uint32_t(size) - 4;
    const uint32_t extra = (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 65536;
    const std::vector<uint8_t> ref = Reference(uint32_t(data[2]) * 97 + data[3], data[3]);

    // An exact-size heap block, so that the sanitizer sees any access past it.
    std::vector<uint8_t> out(stream + extra + 1);
    CmpDecompress(out.data(), stream + extra + 1, data + 4, stream,
                  ref.empty() ? nullptr : ref.data(), uint32_t(ref.size()));

    RoundTrip(data, uint32_t(size), {});
    if (ref.size() * 2 >= size && size * 2 >= ref.size()) RoundTrip(data, uint32_t(size), ref);
    return 0;
}
