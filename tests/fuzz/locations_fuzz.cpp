// Locations data from outside, read as the Stripped source (bloated, and the result
// imported) and as the Bloated form. No input may reach a fatal check or a sanitizer
// report; a bloat that succeeds always imports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "path/loc/loc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    if (LocationsComponent* loc = LocImport(data, uint32_t(size))) LocDestroy(loc);
    TArray<uint8_t> out;
    if (LocBloat(uint32_t(size), data, &out)) {
        LocationsComponent* loc = LocImport(out.Data(), out.Count());
        if (!loc) std::abort();
        LocDestroy(loc);
    }
    return 0;
}
