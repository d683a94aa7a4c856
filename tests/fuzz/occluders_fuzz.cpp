// Occluder data from outside: imported and gathered around a few eyes. No input may
// reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "path/occluders/occluders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    OccludersComponent* occ = OccludersImport(data, uint32_t(size));
    if (!occ) return 0;
    for (const Vec3& eye : {Vec3{0, 0, 0}, Vec3{20000, 0, 0}, Vec3{-5, 1e6f, 3}}) {
        TArray<Vec3> vertices;
        uint32_t count = 0;
        OccludersGather(occ, eye, &vertices, &count);
    }
    OccludersDestroy(occ);
    return 0;
}
