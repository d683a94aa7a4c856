// libFuzzer target for file dependency lists: the input is the list as the file
// server sends it. Loaded, then every id expanded with and without the scratch; the
// expansion ends and gives no more pairs than the list holds.
#include <cstdint>

#include "base/core/edassert.h"
#include "client/filedep/fcdep.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    const uint32_t code = FcDepLoad(data, uint32_t(size));
    ED_ASSERT_MSG(code <= 8, "load result");
    TArray<FcDepPair> pairs;
    for (uint32_t b = 1; b <= 16; ++b) pairs.Add({0, b}), pairs.Add({0, 0x1000 + b});
    FcDepScratch* scratch = nullptr;
    FcDepResolve(&pairs, &scratch, false);
    ED_ASSERT_MSG(pairs.Count() <= FcDepCount() + 32, "expansion grew past the list");
    FcDepResolve(&pairs, &scratch, true);
    FcDepScratchFree(scratch);
    TArray<FcDepPair> bare;
    FcDep2(data, uint32_t(size), &bare);
    FcDepClear();
    return 0;
}
