// libFuzzer target for chunk files: opened in place from an exact-size copy,
// written out, reopened and written again, which must give the same bytes.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "base/data/riff.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !RiffGetType(uint32_t(size), data)) return 0;
    FuzzQuietLog quiet;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::copy(data, data + size, exact.get());
    HRiff file = RiffOpen(RiffModeBorrow, uint32_t(size), exact.get());
    TArray<uint8_t> once, twice;
    RiffWrite(file, &once);
    ED_ASSERT_MSG(once.Count() == RiffGetSize(file) && RiffGetSize(file) <= size, "written size");
    HandleClose(file);
    HRiff again = RiffOpen(0, once.Count(), once.Data());
    RiffWrite(again, &twice);
    ED_ASSERT_MSG(twice.Count() == once.Count() &&
                      std::equal(once.begin(), once.end(), twice.begin()),
                  "a written chunk file reads back differently");
    HandleClose(again);
    return 0;
}
