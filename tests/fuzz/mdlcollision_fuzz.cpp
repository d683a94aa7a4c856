// libFuzzer target for model collision streams: both readers over the whole input.
#include <cstdint>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "model/collision/mdlcollision.h"

// Checks the surface lists against each other after parsing, with no regard to whether the reader
// accepted the input, so they must agree even for malformed data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzQuietLog quiet;
    // A heap copy of just the input's size lets a sanitizer catch reads past its end.
    const std::vector<uint8_t> exact(data, data + size);
    uint32_t fileFlags = 0, classFlags = 0;
    TArray<ModelCollisionRecord> lines, shapes;
    ModelParseCollisionInfo(exact.data(), uint32_t(exact.size()), u"fuzz", &fileFlags, &classFlags, &lines, &shapes);
    TArray<uint32_t> kinds, counts;
    TArray<ModelCollisionPlane> planes;
    ModelParseCollisionSurfaces(exact.data(), uint32_t(exact.size()), u"fuzz", &kinds, &counts, &planes);
    if (kinds.Count() != counts.Count()) __builtin_trap();
    // Summed in 64 bits so huge counts cannot wrap into a match: 0xFFFFFFFF and 2 would make 1 in
    // 32 bits.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    if (total != planes.Count()) __builtin_trap();
    for (uint32_t k : kinds)
        if (k != 12 && k != 13 && k != 14 && k != 4 && k != 8) __builtin_trap();
    return 0;
}
